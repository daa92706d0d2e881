// The slide loader: a thread that keeps the window of ready slides filled ahead of the play
// clock and hands every change to the engine as a snapshot.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Clock.h"
#include "foundation/ThreadEventList.h"
#include "playback/DaxThread.h"
#include "playback/EngineEvents.h"
#include "playback/SlideCache.h"
#include "playback/SlideProducer.h"

namespace dax::playback {

// The loader's target time: where the engine wants slides ready. Written by the engine, read
// by the loader thread without a lock; frames get their time from the engine, not from here.
class TTiming {
 public:
  double Time() const { return time_.load(std::memory_order_relaxed); }
  void SetTime(double ms) { time_.store(ms, std::memory_order_relaxed); }

 private:
  std::atomic<double> time_{0};
};

// The containers as they are after a change; shares them, so a container the engine still
// lists is never freed under it.
class TSlideData : public TEventData {
 public:
  static constexpr int32_t kEvent = engine_event::kSlideList;
  TSlideCache::TContainers containers;
  int count = 0;
};

class TDaxSlideLoader : public TDaxThread {
 public:
  static constexpr int64_t kStepMs = 10;

  TDaxSlideLoader(TRef<show::TDaxSource> source, int depth, IClock& clock,
                  TRef<show::TDaxSlideHost> host = nullptr);
  ~TDaxSlideLoader() override;

  // Snapshots are sent (waiting until handled) to `target`.
  void SetSnapshotTarget(TThreadEventList* target) { target_ = target; }
  void SetOnCreated(TSlideCache::TOnCreated onCreated) {
    cache_.SetOnCreated(std::move(onCreated));
  }

  void SetScreen(int width, int height, bool cover);
  TSlideRect SlideRect() const { return producer_.SlideRect(); }

  TTiming& Timing() { return timing_; }
  const TTiming& Timing() const { return timing_; }
  TSlideProducer& Producer() { return producer_; }
  int Depth() const { return cache_.Depth(); }

  // One step of the thread without its sleep: at most one slide is made. A step that fails
  // is logged and tried again next time.
  void LoadStep();
  // Posted snapshots instead of sent ones, for a loader stepped on its target's own thread
  // (a send there would wait for itself).
  void SetPostSnapshots(bool post) { post_ = post; }

 protected:
  void Step() override;

 private:
  void SendSnapshot(const TSlideCache::TContainers& containers, int count);

  IClock& clock_;
  TTiming timing_;
  TSlideProducer producer_;
  TSlideCache cache_;
  TThreadEventList* target_ = nullptr;
  bool post_ = false;
};

}  // namespace dax::playback
