/*
 * Drives the voices of one channel. Construction reads the sound's media information and makes a
 * first voice. Play, Stop and Seek start, fade or replace the current (last) voice under the
 * channel's lock, and started voices go to the player's mixer and killer. The killer later returns
 * each drained voice through FreeVoice. The saved position carries the place over from a stopped
 * or freed voice to the next one.
 */
#include "audio/ChannelMusic.h"

#include <algorithm>
#include <cmath>

#include "audio/MusicPlayer.h"
#include "audio/Volume.h"
#include "foundation/Assert.h"

namespace dax::audio {
namespace {

constexpr int kSwitchFadeMs = 10;
constexpr int kFreePolls = 300;
constexpr int64_t kFreePollMs = 10;

}  // namespace

TChannelMusic::TChannelMusic(TMusicPlayerClass& player, const std::string& name)
    : player_(player), name_(name) {
  const TSpecialNameHooks& hooks = player_.SpecialNameHooks();
  // A hook that gives information marks the sound special. A hook that only recognises the name
  // leaves the channel unregistered with no voice, as does a file that fails to open or to yield
  // information.
  if (hooks.info && hooks.info(name_, info_)) {
    special_ = true;
  } else if (hooks.recognises && hooks.recognises(name_)) {
    return;
  } else {
    TSoundName sound = SplitSoundName(name_);
    auto stream = TStreamWrapperClass::Open(sound.fileName, player_.OpenCallback());
    if (!stream) return;
    bool known = false;
    try {
      known = TMediaInfoExtractor::Extract(*stream, SoundExtension(sound.fileName), info_);
    } catch (const std::exception&) {
      // A throwing extractor counts as an unknown format, and the stream is closed either way.
      known = false;
    }
    TStreamWrapperClass::Close(std::move(stream), player_.CloseCallback());
    if (!known) return;
  }
  player_.Register(this);
  std::lock_guard<std::mutex> lock(lock_);
  ok_ = NewVoice() != nullptr;
}

TChannelMusic::~TChannelMusic() {
  player_.Unregister(this);
  bool threaded = player_.Device().Threaded();
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = voices_.begin(); it != voices_.end();) {
      TMusicChannel& voice = **it;
      // A prepared voice never reached the mixer or the killer, so it goes at once; the others
      // fade and wait for the killer.
      if (voice.State() == TMusicChannel::TState::Prepared) {
        it = voices_.erase(it);
        continue;
      }
      voice.Stop(kSwitchFadeMs);
      ++it;
    }
  }
  // Nothing plays the virtual device behind our back, so its voices can go at once.
  for (int poll = 0; threaded && poll < kFreePolls; ++poll) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (voices_.empty()) return;
    }
    player_.Ticks().SleepMs(kFreePollMs);
  }
  std::lock_guard<std::mutex> lock(lock_);
  if (threaded && !voices_.empty())
    ReportAssertion("Channel voices not freed: " + name_, __FILE__, __LINE__);
  // Whatever voices are left are taken out of the killer and the mixer directly.
  player_.Killer().Forget(this);
  for (auto& voice : voices_) player_.Mixer().Remove(voice.get());
  voices_.clear();
}

TMusicChannel* TChannelMusic::NewVoice() {
  TVoiceSetup setup;
  setup.name = name_;
  setup.info = info_;
  setup.open = player_.OpenCallback();
  setup.close = player_.CloseCallback();
  setup.special = special_;
  setup.specialHooks = &player_.SpecialNameHooks();
  auto voice = std::make_unique<TMusicChannel>(setup);
  // Callers hold lock_. An unusable voice is dropped and never appended.
  if (!voice->Usable()) return nullptr;
  ApplyVolume(*voice);
  voices_.push_back(std::move(voice));
  return voices_.back().get();
}

void TChannelMusic::ApplyVolume(TMusicChannel& voice) {
  voice.SetVolumeIndex(VolumeToHundredths(volume_ * master_) - kSilentVolume);
}

void TChannelMusic::StartVoice(TMusicChannel& voice, int fadeInMs) {
  voice.Play(fadeInMs);
  player_.Mixer().Add(&voice);
  player_.Killer().Add(this, &voice);
}

bool TChannelMusic::Play(int fadeInMs) {
  std::lock_guard<std::mutex> lock(lock_);
  TMusicChannel* voice = Current();
  if (voice && voice->State() == TMusicChannel::TState::Playing) return false;
  // A fading voice is not restarted, so a new one resumes from the saved position. A prepared
  // current voice starts where it was preloaded.
  if (!voice || voice->State() == TMusicChannel::TState::FadingOut) {
    voice = NewVoice();
    if (!voice) return false;
    voice->Preload(savedPosition_);
  }
  StartVoice(*voice, fadeInMs);
  return true;
}

void TChannelMusic::Stop(int fadeOutMs) {
  std::lock_guard<std::mutex> lock(lock_);
  TMusicChannel* voice = Current();
  if (!voice || voice->State() != TMusicChannel::TState::Playing) return;
  // The position is saved before the fade so that a later Play resumes here.
  savedPosition_ = voice->PositionMs();
  voice->Stop(fadeOutMs);
}

void TChannelMusic::Seek(double ms) {
  std::lock_guard<std::mutex> lock(lock_);
  TMusicChannel* voice = Current();
  // A voice not yet started just moves, and no new voice is needed.
  if (voice && voice->State() == TMusicChannel::TState::Prepared) {
    voice->Preload(ms);
    return;
  }
  bool wasPlaying = voice && voice->State() == TMusicChannel::TState::Playing;
  if (wasPlaying) voice->Stop(kSwitchFadeMs);
  savedPosition_ = ms;
  // Without a running voice, the new one stays prepared at ms until Play.
  voice = NewVoice();
  if (!voice) return;
  voice->Preload(ms);
  // A short cross-fade: the old voice fades out while the new one fades in.
  if (wasPlaying) StartVoice(*voice, kSwitchFadeMs);
}

double TChannelMusic::Position() {
  std::lock_guard<std::mutex> lock(lock_);
  TMusicChannel* voice = Current();
  return voice ? voice->PositionMs() : savedPosition_;
}

bool TChannelMusic::Playing() {
  std::lock_guard<std::mutex> lock(lock_);
  TMusicChannel* voice = Current();
  // A drained voice has finished its sound but has not yet been freed by the killer, so it no
  // longer counts as playing.
  return voice && voice->State() == TMusicChannel::TState::Playing && !voice->Drained();
}

float TChannelMusic::Volume() {
  std::lock_guard<std::mutex> lock(lock_);
  return volume_;
}

void TChannelMusic::SetVolume(float volume) {
  std::lock_guard<std::mutex> lock(lock_);
  volume_ = std::isnan(volume) ? 0.0f : volume;
  // Only the current voice takes the new volume; voices fading out keep theirs.
  if (TMusicChannel* voice = Current()) ApplyVolume(*voice);
}

void TChannelMusic::SetMasterVolume(float volume) {
  std::lock_guard<std::mutex> lock(lock_);
  master_ = std::isnan(volume) ? 0.0f : volume;
  if (TMusicChannel* voice = Current()) ApplyVolume(*voice);
}

void TChannelMusic::SetEndNotification(std::function<void()> notify) {
  std::lock_guard<std::mutex> lock(lock_);
  endNotification_ = std::move(notify);
}

void TChannelMusic::FreeVoice(TMusicChannel* voice) {
  std::function<void()> notify;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = std::find_if(voices_.begin(), voices_.end(),
                           [&](const auto& v) { return v.get() == voice; });
    if (it == voices_.end()) return;
    // Only the current voice's position is kept; a replaced older voice's position is not.
    if (it + 1 == voices_.end()) savedPosition_ = voice->PositionMs();
    // A voice that faded out before the end is no end of the sound.
    if (voice->ReachedEnd() && voice->State() == TMusicChannel::TState::Playing)
      notify = endNotification_;
    player_.Mixer().Remove(voice);
    voices_.erase(it);
  }
  // Outside the lock: the notified code may well call back into the channel.
  if (notify) notify();
}

size_t TChannelMusic::VoiceCount() {
  std::lock_guard<std::mutex> lock(lock_);
  return voices_.size();
}

TMusicChannel* TChannelMusic::CurrentVoice() {
  std::lock_guard<std::mutex> lock(lock_);
  return Current();
}

}  // namespace dax::audio
