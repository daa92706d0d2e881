// The show clock as the engine runs it: the music (or a silent stand-in) as the time source,
// the time base, the frame interpolator and whether the clock runs. The engine decides when it
// runs; the clock only keeps show time continuous across starts and stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "playback/FrameInterpolator.h"
#include "playback/ShowMusic.h"
#include "show/DaxSource.h"

namespace dax::playback {

class TPlayClock {
 public:
  using TMusicMaker = std::function<std::unique_ptr<IShowMusic>(show::TDaxSource&)>;

  // smoothing: times through the frame interpolator (off: raw music times).
  TPlayClock(TMusicMaker makeMusic, bool smoothing);
  ~TPlayClock();
  TPlayClock(const TPlayClock&) = delete;
  TPlayClock& operator=(const TPlayClock&) = delete;

  // Music for `source`, started and kept paused, unless there is some already.
  void EnsureMusic(show::TDaxSource& source);
  // Stops and frees the music.
  void DropMusic();
  // The next stop makes the music anew (a show opened while another one plays keeps the old
  // music until then).
  void RecreateMusicAtNextStop() { recreateMusic_ = true; }

  // Whether show time runs. Read by other threads.
  bool Running() const { return running_.load(); }
  // Runs on from show time `from`, the music stopping at `limit`.
  void Start(double from, double limit);
  // Stops at show time `at` (the time shown last); music marked for it is made anew for
  // `source` (when there is one).
  void Stop(double at, show::TDaxSource* source);
  // While running, the (smoothed) show time taken from the music; otherwise the frozen time.
  double CurrentTime();
  // Freezes show time at `t`; only while stopped.
  void Freeze(double t) { base_ = t; }
  double FrozenTime() const { return base_; }

  // Stopped: moves the music to `t` with `limit` unless it stands there already. Whether the
  // music is ready to play (logged when it is not while the clock runs).
  bool MusicReady(double t, double limit);
  // Moves the music to `t` with `limit` (after a stop or a loop).
  void MoveMusic(double t, double limit);
  // The music clock's frame behind the last time, when the music has one.
  std::optional<int64_t> MusicFrame();

  // Any thread: the volume asked for, applied by ApplyVolume on the engine's thread.
  void SetVolume(float volume);
  void ApplyVolume();

 private:
  void MakeMusic(show::TDaxSource& source);

  TMusicMaker makeMusic_;
  bool smoothing_;
  std::unique_ptr<IShowMusic> music_;
  bool recreateMusic_ = false;
  std::atomic<bool> running_{false};
  // Stopped: the frozen show time. Running: music position minus show time.
  double base_ = 0;
  TFrameInterpolator interpolator_;
  std::atomic<float> volume_{1};
};

}  // namespace dax::playback
