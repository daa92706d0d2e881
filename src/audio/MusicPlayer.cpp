/*
 * Manages the output device's lifetime and the shared services that music channels use. The
 * constructor starts the device with the mixer and, on a threaded device, a loop that runs Step
 * every kHousekeepingMs. The destructor ends that loop before stopping the device and the clock.
 * Registered channels receive master-volume changes under lock_, while the open and close
 * callbacks sit under their own lock. A process-wide factory behind its own mutex lets
 * CreateMusicPlayer build a player.
 */
#include "audio/MusicPlayer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/Assert.h"

namespace dax::audio {
namespace {

constexpr int64_t kHousekeepingMs = 10;

// Function-local statics exist from first use, whichever of SetMusicPlayerFactory or
// CreateMusicPlayer runs first.
std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}

TMusicPlayerFactory& Factory() {
  static TMusicPlayerFactory factory;
  return factory;
}

}  // namespace

TMusicPlayerClass::TMusicPlayerClass(IAudioDevice& device, IClock& ticks)
    : device_(device),
      ticks_(ticks),
      killer_(ticks, device.PeriodFrames() * 1000.0 / kMixRate),
      clock_(device, ticks) {
  // A device that is not ready gets no start and no thread, and Create then returns null.
  if (!device_.Ready()) return;
  device_.Start(&mixer_);
  // The thread starts after the device, so Step always works on a started mixer.
  if (device_.Threaded()) thread_ = std::thread([this] { Housekeeping(); });
}

TMusicPlayerClass::~TMusicPlayerClass() {
  // Setting quit_ and joining first means no Step runs while the device stops.
  quit_.store(true);
  if (thread_.joinable()) thread_.join();
  if (device_.Ready()) device_.Stop();
  clock_.Stop();
  if (killer_.Count() > 0)
    ReportAssertion("Voices left to the killer at the end", __FILE__, __LINE__);
}

void TMusicPlayerClass::Housekeeping() {
  while (!quit_.load()) {
    Step();
    ticks_.SleepMs(kHousekeepingMs);
  }
}

void TMusicPlayerClass::Step() {
  // Only a threaded device is refilled from here.
  if (device_.Threaded()) mixer_.Refill();
  killer_.Step();
  clock_.Update();
}

int64_t TMusicPlayerClass::Clock() {
  // The clock starts on its first read.
  if (!clock_.Running()) clock_.Start();
  return clock_.Read();
}

double TMusicPlayerClass::ClockExact() {
  if (!clock_.Running()) clock_.Start();
  return clock_.ReadExact();
}

float TMusicPlayerClass::MasterVolume() {
  std::lock_guard<std::mutex> lock(lock_);
  return master_;
}

void TMusicPlayerClass::SetMasterVolume(float volume) {
  std::lock_guard<std::mutex> lock(lock_);
  // NaN becomes 0, so channels never receive NaN.
  master_ = std::isnan(volume) ? 0.0f : volume;
  for (TChannelMusic* channel : channels_) channel->SetMasterVolume(master_);
}

void TMusicPlayerClass::SetOpenCallback(TSoundOpenFn open) {
  std::lock_guard<std::mutex> lock(callbackLock_);
  open_ = std::move(open);
}

void TMusicPlayerClass::SetCloseCallback(TSoundCloseFn close) {
  std::lock_guard<std::mutex> lock(callbackLock_);
  close_ = std::move(close);
}

void TMusicPlayerClass::SetSpecialNameHooks(TSpecialNameHooks hooks) {
  special_ = std::move(hooks);
}

TSoundOpenFn TMusicPlayerClass::OpenCallback() {
  std::lock_guard<std::mutex> lock(callbackLock_);
  // Returns a copy, so the callback can be invoked after the lock is released.
  return open_;
}

TSoundCloseFn TMusicPlayerClass::CloseCallback() {
  std::lock_guard<std::mutex> lock(callbackLock_);
  return close_;
}

void TMusicPlayerClass::Register(TChannelMusic* channel) {
  std::lock_guard<std::mutex> lock(lock_);
  channels_.push_back(channel);
}

void TMusicPlayerClass::Unregister(TChannelMusic* channel) {
  std::lock_guard<std::mutex> lock(lock_);
  // std::erase removes every occurrence of the pointer.
  std::erase(channels_, channel);
}

std::unique_ptr<TChannelMusic> TMusicPlayerClass::CreateChannel(const std::string& name,
                                                                double startMs, TSoundOpenFn open,
                                                                TSoundCloseFn close) {
  if (!Ready()) return nullptr;
  auto channel = std::make_unique<TChannelMusic>(*this, name, std::move(open), std::move(close));
  // A channel that could not make its voice yields null.
  if (!channel->Ok()) return nullptr;
  float master = MasterVolume();
  // A master of 1 is left alone, since a new channel needs no change for it.
  if (master != 1.0f) channel->SetMasterVolume(master);
  // -1 is the marker for no seek.
  if (startMs != -1) channel->Seek(startMs);
  return channel;
}

std::unique_ptr<TMusicPlayerClass> TMusicPlayerClass::Create(IAudioDevice& device, IClock& ticks) {
  auto player = std::make_unique<TMusicPlayerClass>(device, ticks);
  // The clock needs a device that plays; without one the show runs on the tick clock.
  if (!player->Ready()) return nullptr;
  return player;
}

void SetMusicPlayerFactory(TMusicPlayerFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryLock());
  Factory() = std::move(factory);
}

std::unique_ptr<TMusicPlayerClass> CreateMusicPlayer() {
  TMusicPlayerFactory factory;
  {
    std::lock_guard<std::mutex> lock(FactoryLock());
    // The factory is copied under the lock and called outside it, so a factory that calls
    // SetMusicPlayerFactory cannot deadlock.
    factory = Factory();
  }
  if (!factory) return nullptr;
  try {
    return factory();
  } catch (const std::exception&) {
    // An exception from the factory is reported as no player.
    return nullptr;
  }
}

}  // namespace dax::audio
