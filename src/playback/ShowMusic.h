// The show's clock as the engine sees the music player: a position that runs while playing
// and stops at a limit. The soundtrack's player is one (DaxMusicPlayer.h); silent music stands
// in where no player is made (engine tests, an engine set up without a music maker).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "foundation/Clock.h"

namespace dax::playback {

class IShowMusic {
 public:
  virtual ~IShowMusic() = default;
  virtual void Start() {}
  virtual void Stop() {}
  // Show time the music stands at, in ms.
  virtual double Position() = 0;
  virtual double Limit() = 0;
  // Moves to `ms`; the position never runs past `limit`.
  virtual void SetPosition(double ms, double limit) = 0;
  virtual void SetLimit(double limit) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual bool Ready() = 0;
  virtual float Volume() = 0;
  virtual void SetVolume(float volume) = 0;
  // The music clock's frame behind Position(), when the music has one.
  virtual std::optional<int64_t> Frame() { return std::nullopt; }
};

// Silent music: a position at rate 1 on a clock, always ready.
class TSilentMusic : public IShowMusic {
 public:
  explicit TSilentMusic(IClock& clock) : clock_(clock) {}

  double Position() override;
  double Limit() override;
  void SetPosition(double ms, double limit) override;
  void SetLimit(double limit) override;
  void Play() override;
  void Pause() override;
  bool Ready() override { return true; }
  float Volume() override;
  void SetVolume(float volume) override;

 private:
  double PositionLocked();

  IClock& clock_;
  std::mutex lock_;
  bool playing_ = false;
  double base_ = 0;        // position when the clock last started or moved
  int64_t startTick_ = 0;  // clock tick at that moment
  double limit_ = 0;
  float volume_ = 1;
};

}  // namespace dax::playback
