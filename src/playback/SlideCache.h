// The window of ready slides ahead of the play position: at most three draw containers,
// sorted by index, refilled one per step.
#pragma once

#include <array>
#include <functional>

#include "playback/SlideProducer.h"

namespace dax::playback {

class TSlideCache {
 public:
  static constexpr int kMaxDepth = 3;
  using TContainers = std::array<TRef<TDrawContainer>, kMaxDepth>;
  // After each insertion or removal, with the containers as they now are.
  using TOnChange = std::function<void(const TContainers& containers, int count)>;
  // A container was made; it is inserted after this returns.
  using TOnCreated = std::function<void(TDrawContainer& container)>;

  TSlideCache(TSlideProducer& producer, int depth);

  void SetOnChange(TOnChange onChange) { onChange_ = std::move(onChange); }
  void SetOnCreated(TOnCreated onCreated) { onCreated_ = std::move(onCreated); }

  // Evicts what fell out of the window and makes at most one container; true when it made one.
  bool Update(double time);
  void Clear();

  int Count() const { return count_; }
  const TContainers& Containers() const { return containers_; }
  int Depth() const { return depth_; }

 private:
  void Changed() const;

  TSlideProducer& producer_;
  int depth_;
  TContainers containers_;
  int count_ = 0;
  TOnChange onChange_;
  TOnCreated onCreated_;
};

}  // namespace dax::playback
