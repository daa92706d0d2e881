/*
 * Keeps show time continuous across starts and stops. While running, show time is the music's
 * position minus base_. While stopped, it is base_ itself. Start turns the frozen time into that
 * offset, and Stop turns the last shown time back into the frozen time. Music comes from the maker
 * passed in, is kept paused until Start, and is rebuilt at a stop when flagged.
 */
#include "playback/PlayClock.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"

namespace dax::playback {

namespace {
// Music positions and limits within this are the same.
constexpr double kMusicToleranceMs = 1;
}  // namespace

TPlayClock::TPlayClock(TMusicMaker makeMusic, bool smoothing)
    : makeMusic_(std::move(makeMusic)), smoothing_(smoothing) {}

TPlayClock::~TPlayClock() {
  DropMusic();
}

// Started and then paused at once, so the music exists but does not run until Start; the volume
// asked for so far is applied to each new music.
void TPlayClock::MakeMusic(show::TDaxSource& source) {
  music_ = makeMusic_(source);
  music_->Start();
  music_->Pause();
  music_->SetVolume(volume_);
}

void TPlayClock::EnsureMusic(show::TDaxSource& source) {
  if (!music_) MakeMusic(source);
}

void TPlayClock::DropMusic() {
  if (!music_) return;
  music_->Stop();
  music_.reset();
}

void TPlayClock::Start(double from, double limit) {
  if (running_) return;
  // The limit is set only when it differs by more than the tolerance, so repeated starts with the
  // same limit leave the music alone.
  if (music_ && std::fabs(music_->Limit() - limit) > kMusicToleranceMs) music_->SetLimit(limit);
  if (music_) music_->Play();
  running_ = true;
  // Show time goes on from where it stood, whatever the music's position.
  base_ = (music_ ? music_->Position() : 0) - from;
  interpolator_.SetReset(false);
}

void TPlayClock::Stop(double at, show::TDaxSource* source) {
  if (!running_) return;
  // From here on CurrentTime returns base_, which is set to `at` below.
  interpolator_.SetReset(true);
  running_ = false;
  if (music_) music_->Pause();
  base_ = at;
  // Without a source the flag stays set, and a later stop with a source does the rebuild.
  if (recreateMusic_ && source) {
    recreateMusic_ = false;
    DropMusic();
    MakeMusic(*source);
  }
}

double TPlayClock::CurrentTime() {
  if (!running_ || !music_) return base_;
  // Example: Start(2000) with the music at 5000 gives base_ 3000; with the music at 5500 this
  // reads 2500.
  const double raw = music_->Position() - base_;
  return smoothing_ ? interpolator_.Next(raw) : raw;
}

bool TPlayClock::MusicReady(double t, double limit) {
  if (!music_) return false;
  // The music is moved only while stopped; while running its position is the show time, and moving
  // it would make show time jump.
  if (!running_ && (std::fabs(music_->Position() - t) > kMusicToleranceMs ||
                    std::fabs(music_->Limit() - limit) > kMusicToleranceMs)) {
    music_->SetPosition(t, limit);
  }
  const bool ready = music_->Ready();
  if (running_ && !ready) Log().Write("TDaxEngine.IsMusicReady: False");
  return ready;
}

void TPlayClock::MoveMusic(double t, double limit) {
  if (music_) music_->SetPosition(t, limit);
}

std::optional<int64_t> TPlayClock::MusicFrame() {
  return music_ ? music_->Frame() : std::nullopt;
}

void TPlayClock::SetVolume(float volume) {
  // NaN becomes 0 and other values are clamped to [0, 1], so 1.5 becomes 1; the atomic lets any
  // thread call this.
  volume_.store(std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f));
}

void TPlayClock::ApplyVolume() {
  // Only touches the music when its volume differs from the one asked for.
  if (music_ && music_->Volume() != volume_) music_->SetVolume(volume_);
}

}  // namespace dax::playback
