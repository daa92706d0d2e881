/*
 * Plays the mixer's output through SDL's default audio device. The constructor initialises the
 * audio subsystem and opens the device paused, asking for the mixer's rate, channel count and
 * period as native 16-bit samples; on any failure device_ stays 0 and Start and Stop do nothing.
 * Start installs the source and unpauses, and Stop pauses and removes it. The callback mixes or
 * writes silence, then publishes the frame count and time under a sequence counter that Timing
 * reads.
 */
#include "platform/SdlAudioDevice.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <string>

#include "foundation/Log.h"

namespace dax::platform {
namespace {

void Trace(const std::string& text) {
  if (Log().Enabled()) Log().Write(text);
}

}  // namespace

TSdlAudioDevice::TSdlAudioDevice(IClock& clock) : clock_(clock) {
  Trace("SDL_InitSubSystem(SDL_INIT_AUDIO)");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Trace(std::string("SDL_InitSubSystem(SDL_INIT_AUDIO) failed: ") + SDL_GetError());
    return;
  }
  subsystem_ = true;
  Trace("SDL_InitSubSystem(SDL_INIT_AUDIO) done");
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(audio::kMixRate);
  want.format = AUDIO_S16SYS;
  want.channels = audio::kMixChannels;
  want.samples = static_cast<Uint16>(audio::kPeriodFrames);
  want.callback = &TSdlAudioDevice::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  Trace("SDL_OpenAudioDevice");
  // No allowed changes: SDL converts our format to the hardware's.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    Trace(std::string("SDL_OpenAudioDevice failed: ") + SDL_GetError());
    return;
  }
  // The period SDL actually granted is kept, and a zero from SDL falls back to the requested one.
  period_ = have.samples ? have.samples : audio::kPeriodFrames;
  Trace("SDL_OpenAudioDevice done");
}

TSdlAudioDevice::~TSdlAudioDevice() {
  if (device_ != 0) {
    Trace("SDL_CloseAudioDevice");
    SDL_CloseAudioDevice(device_);
    Trace("SDL_CloseAudioDevice done");
  }
  // The subsystem is quit only when its initialisation succeeded, which keeps the two balanced.
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TSdlAudioDevice::Start(audio::IMixSource* source) {
  if (device_ == 0) return;
  Trace("SDL_PauseAudioDevice(0)");
  // The source is swapped under the device lock, so a callback never runs while it changes.
  SDL_LockAudioDevice(device_);
  source_ = source;
  SDL_UnlockAudioDevice(device_);
  SDL_PauseAudioDevice(device_, 0);
  Trace("SDL_PauseAudioDevice(0) done");
}

void TSdlAudioDevice::Stop() {
  if (device_ == 0) return;
  Trace("SDL_PauseAudioDevice(1)");
  SDL_PauseAudioDevice(device_, 1);
  // The device lock waits for a running callback, so the source is no longer used after it.
  SDL_LockAudioDevice(device_);
  source_ = nullptr;
  SDL_UnlockAudioDevice(device_);
  Trace("SDL_PauseAudioDevice(1) done");
}

void TSdlAudioDevice::Timing(uint64_t& frames, double& lastMs) const {
  // A callback takes microseconds; a reader that met one tries again.
  for (;;) {
    const uint32_t before = sequence_.load();
    frames = frames_.load();
    lastMs = last_.load();
    // An odd value means a callback is mid-update, and a changed value means one ran during the
    // reads; reading 4 then 5 retries.
    if ((before & 1) == 0 && sequence_.load() == before) return;
  }
}

void TSdlAudioDevice::Callback(void* user, uint8_t* stream, int len) {
  auto* self = static_cast<TSdlAudioDevice*>(user);
  // Converts bytes to frames; a 4096-byte buffer with two channels holds 1024 frames.
  size_t frames = static_cast<size_t>(len) / (audio::kMixChannels * sizeof(int16_t));
  if (self->source_)
    self->source_->Mix(reinterpret_cast<int16_t*>(stream), frames, self->frames_.load());
  else
    std::memset(stream, 0, static_cast<size_t>(len));
  const double now = self->clock_.NowMsExact();
  // The counter is odd while frames_ and last_ change, and even again afterwards.
  self->sequence_.fetch_add(1);
  self->frames_.fetch_add(frames);
  self->last_.store(now);
  self->sequence_.fetch_add(1);
}

}  // namespace dax::platform
