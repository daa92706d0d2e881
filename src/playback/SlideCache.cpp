/*
 * Keeps the draw containers for slide indexes from the producer's current one to depth - 1 beyond
 * it, sorted by index. Each Update evicts what left that window, keeping at least one container,
 * and makes the lowest missing one. onChange_ sees the list after every insertion or removal.
 */
#include "playback/SlideCache.h"

#include "foundation/Assert.h"

namespace dax::playback {

TSlideCache::TSlideCache(TSlideProducer& producer, int depth) : producer_(producer), depth_(depth) {
  // Depth must be 1 to 3, the size of the fixed array.
  DAX_ASSERT(depth >= 1 && depth <= kMaxDepth, "Assertion failure");
  // A show without slides has only its lead-in to show.
  if (producer_.Source().SlideCount() == 0) depth_ = 1;
}

void TSlideCache::Changed() const {
  if (onChange_) onChange_(containers_, count_);
}

// Example: depth 3, current slide 5, window 5..7, holding 4, 5 and 6. Slide 4 is evicted and 7 is
// made, leaving 5, 6 and 7.
bool TSlideCache::Update(double time) {
  const int64_t first = producer_.FindCurrent(time).first;
  const int64_t last = first + depth_ - 1;
  // The last remaining container is never evicted: there is always something to draw.
  for (int k = 0; k < count_ && count_ >= 2;) {
    const int64_t index = containers_[static_cast<size_t>(k)]->index;
    if (index >= first && index <= last) {
      ++k;
      continue;
    }
    TRef<TDrawContainer> evicted = std::move(containers_[static_cast<size_t>(k)]);
    for (int j = k; j + 1 < count_; ++j)
      containers_[static_cast<size_t>(j)] = std::move(containers_[static_cast<size_t>(j) + 1]);
    --count_;
    Changed();
    evicted.Reset();  // freed only after the engine has the new list
  }
  int64_t missing = first;
  // The search stops at the first index not held, so slides are made in order, one per Update.
  for (; missing <= last; ++missing) {
    bool held = false;
    for (int k = 0; k < count_; ++k)
      held = held || containers_[static_cast<size_t>(k)]->index == missing;
    if (!held) break;
  }
  if (missing > last) return false;
  DAX_ASSERT(count_ < kMaxDepth, "Assertion failure");
  TRef<TDrawContainer> made = producer_.CreateContainer(missing);
  if (onCreated_) onCreated_(*made);
  int at = 0;
  while (at < count_ && containers_[static_cast<size_t>(at)]->index < missing) ++at;
  for (int j = count_; j > at; --j)
    containers_[static_cast<size_t>(j)] = std::move(containers_[static_cast<size_t>(j) - 1]);
  containers_[static_cast<size_t>(at)] = std::move(made);
  ++count_;
  Changed();
  return true;
}

void TSlideCache::Clear() {
  // Clear does not call onChange_.
  for (auto& c : containers_) c.Reset();
  count_ = 0;
}

}  // namespace dax::playback
