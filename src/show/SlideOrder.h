// Slide order: the order of a show's slide sections, slide-section lookup, and the keyed
// shuffle used for random play lists. Each show keeps its own order.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "foundation/RefObject.h"
#include "ini/IniFile.h"

namespace dax::show {

struct TSlideOrderPair {
  int32_t slide = 0;  // 0-based
  int32_t key = 0;
};

// The order of one show's slide sections; starts as the identity.
class TSlideRandomList : public TRefObject {
 public:
  explicit TSlideRandomList(int32_t count);

  // Slide number (0-based) at position i, extending the list with identity entries as
  // needed. i must not be negative.
  int32_t SlideAt(int64_t i);
  int64_t Count();
  // Puts the slides into a random order with ShuffleByKeys. The player itself never does;
  // an order set here is what SlideSection then follows.
  void Shuffle();

 private:
  std::mutex lock_;
  std::vector<TSlideOrderPair> pairs_;
};

// The section of slide i (0-based): "Slide" + (order[i] + 1) with an order (a show that names a
// "ProjectFilePath" keeps one), else "Slide" + (i + 1). Null when absent or when i is negative.
const ini::TIniSection* SlideSection(const ini::TIniFile& document, TSlideRandomList* order,
                                     int64_t i);

// Gives every pair a random key in 0...999999, then sorts ascending by key with a selection
// sort that picks, among equal keys, the one nearest the end. The keys may collide, so the
// order is knowingly not uniform.
void ShuffleByKeys(TSlideOrderPair* pairs, size_t count);

}  // namespace dax::show
