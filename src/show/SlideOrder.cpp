/*
 * Keeps one show's slide order as pairs of slide number and sort key, starting as the identity,
 * growing on demand in SlideAt and reordered by Shuffle, with every member call holding the list's
 * mutex. SlideSection maps a play position, through an order when one is given, to a "SlideN"
 * section name, and ShuffleByKeys sorts pairs after giving them fresh random keys.
 */
#include "show/SlideOrder.h"

#include <algorithm>
#include <utility>

#include "foundation/Numbers.h"
#include "foundation/Random.h"
#include "show/SlideTimeline.h"

namespace dax::show {
namespace {

constexpr int32_t kShuffleKeyRange = 1000000;
// Positions beyond this are answered as identity without storing them.
constexpr int64_t kMaxStoredPositions = 4 * static_cast<int64_t>(kMaxSlideCount);

}  // namespace

TSlideRandomList::TSlideRandomList(int32_t count) {
  pairs_.resize(static_cast<size_t>(std::clamp(count, 0, kMaxSlideCount)));
  for (size_t i = 0; i < pairs_.size(); ++i) pairs_[i].slide = static_cast<int32_t>(i);
}

int32_t TSlideRandomList::SlideAt(int64_t i) {
  std::lock_guard guard(lock_);
  if (i < static_cast<int64_t>(pairs_.size())) return pairs_[static_cast<size_t>(i)].slide;
  // Positions this far out are answered as themselves, capped at INT32_MAX, so a huge i cannot
  // make the list grow.
  if (i >= kMaxStoredPositions || i >= INT32_MAX)
    return static_cast<int32_t>(std::min<int64_t>(i, INT32_MAX));
  // Fills every gap up to i with identity entries: with 3 stored, i = 5 pushes slides 3, 4 and 5
  // and returns 5.
  while (static_cast<int64_t>(pairs_.size()) <= i)
    pairs_.push_back({static_cast<int32_t>(pairs_.size()), 0});
  return pairs_[static_cast<size_t>(i)].slide;
}

void TSlideRandomList::Shuffle() {
  std::lock_guard guard(lock_);
  ShuffleByKeys(pairs_.data(), pairs_.size());
}

int64_t TSlideRandomList::Count() {
  std::lock_guard guard(lock_);
  return static_cast<int64_t>(pairs_.size());
}

const ini::TIniSection* SlideSection(const ini::TIniFile& document, TSlideRandomList* order,
                                     int64_t i) {
  if (i < 0) return nullptr;
  const int64_t number = order ? order->SlideAt(i) : i;
  // With order[0] = 2, i = 0 looks up "Slide3".
  return document.FindSection("Slide" + FormatInt(number + 1));
}

void ShuffleByKeys(TSlideOrderPair* pairs, size_t count) {
  for (size_t i = 0; i < count; ++i) pairs[i].key = Random().Uniform(kShuffleKeyRange);
  for (size_t k = count; k >= 2; --k) {
    size_t best = k - 1;
    for (size_t j = k - 1; j-- > 0;)
      if (pairs[j].key > pairs[best].key) best = j;
    std::swap(pairs[best], pairs[k - 1]);
  }
}

}  // namespace dax::show
