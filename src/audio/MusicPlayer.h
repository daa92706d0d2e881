// The output device manager: the device, the mixer and its voices, the killer, the master
// volume, the callbacks that open sounds by name, and the music clock. On a device with its
// own thread one housekeeping thread refills every voice, frees drained ones and steers the
// clock every 10 ms; on the virtual device the caller steps it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/ChannelKiller.h"
#include "audio/ChannelMusic.h"
#include "audio/Mixer.h"
#include "audio/MusicClock.h"
#include "audio/StreamWrapper.h"
#include "foundation/Clock.h"

namespace dax::audio {

class TMusicPlayerClass {
 public:
  // Both are borrowed and must outlive the player; channels must be freed before it. With a
  // device that has its own thread, ticks must move by itself (the housekeeping thread sleeps
  // on it).
  TMusicPlayerClass(IAudioDevice& device, IClock& ticks);
  ~TMusicPlayerClass();
  TMusicPlayerClass(const TMusicPlayerClass&) = delete;
  TMusicPlayerClass& operator=(const TMusicPlayerClass&) = delete;

  bool Ready() const { return device_.Ready(); }
  // Music clock in ms; started on the first read.
  int64_t Clock();
  // The same with its fraction (frames ÷ 44.1 on a device without a thread).
  double ClockExact();
  // The device frame at which clock time ms falls (rounded up).
  int64_t FrameAt(double ms) { return clock_.FrameAt(ms); }
  float MasterVolume();
  void SetMasterVolume(float volume);
  void SetOpenCallback(TSoundOpenFn open);
  void SetCloseCallback(TSoundCloseFn close);
  void SetSpecialNameHooks(TSpecialNameHooks hooks);

  // Null when the device is not ready or no voice could be made. startMs -1: no seek. The
  // sound is opened through open and close: the asking player's own (each show has its own
  // files), the callbacks set here when empty.
  std::unique_ptr<TChannelMusic> CreateChannel(const std::string& name, double startMs = -1,
                                               TSoundOpenFn open = {}, TSoundCloseFn close = {});

  // One housekeeping pass: refill (devices with a thread), free drained voices, steer the clock.
  void Step();

  // Creates a player and tries its clock once; null when the device is not ready.
  static std::unique_ptr<TMusicPlayerClass> Create(IAudioDevice& device, IClock& ticks);

  TMixer& Mixer() { return mixer_; }
  TChannelKiller& Killer() { return killer_; }
  TMusicClock& MusicClock() { return clock_; }
  IAudioDevice& Device() { return device_; }
  IClock& Ticks() { return ticks_; }

  // For channels.
  TSoundOpenFn OpenCallback();
  TSoundCloseFn CloseCallback();
  const TSpecialNameHooks& SpecialNameHooks() const { return special_; }
  void Register(TChannelMusic* channel);
  void Unregister(TChannelMusic* channel);

 private:
  void Housekeeping();

  IAudioDevice& device_;
  IClock& ticks_;
  TMixer mixer_;
  TChannelKiller killer_;
  TMusicClock clock_;
  TSpecialNameHooks special_;

  // Channels and the master volume; held while calling into channels, so channels never call
  // back under it.
  std::mutex lock_;
  std::vector<TChannelMusic*> channels_;
  float master_ = 1;
  // The callbacks, which channels read while holding their own locks.
  std::mutex callbackLock_;
  TSoundOpenFn open_;
  TSoundCloseFn close_;

  std::atomic<bool> quit_{false};
  std::thread thread_;
};

// The start-up factory the audio unit registers; the player asks it for its device manager.
using TMusicPlayerFactory = std::function<std::unique_ptr<TMusicPlayerClass>()>;
void SetMusicPlayerFactory(TMusicPlayerFactory factory);
// Null when no factory is set or it gives none.
std::unique_ptr<TMusicPlayerClass> CreateMusicPlayer();

}  // namespace dax::audio
