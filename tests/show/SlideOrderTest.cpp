/*
 * Checks how a show source maps slide indexes to its [SlideN] sections. The mapping goes through a
 * per-show slide order, which exists only when the show has a project path and grows when a lookup
 * asks past its end. It also checks that ShuffleByKeys sorts pairs by random keys without losing
 * any slide. Finally it checks that a shuffled order decides which section each index resolves to.
 */
#include "show/SlideOrder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ShowFixtures.h"
#include "foundation/Random.h"

namespace dax::show {
namespace {

using test::Source;

TEST(SlideOrder, SectionsOfSlides) {
  auto src = Source("[Times]\nopt_slidescount=2\n[Slide1]\n[Slide2]\n");
  EXPECT_EQ(src->SlideSection(-1), nullptr);
  EXPECT_EQ(src->SlideSection(1)->Name(), "Slide2");
  EXPECT_EQ(src->SlideOrder(), nullptr);  // no project path: no order of its own

  const std::string project =
      "[Main]\nProjectFilePath=C:\\P\\Trip.dax\n[Times]\nopt_slidescount=2\n"
      "[Slide1]\n[Slide2]\n[Slide5]\n";
  auto trip = Source(project);
  EXPECT_EQ(trip->SlideSection(0)->Name(), "Slide1");
  EXPECT_EQ(trip->SlideSection(4)->Name(), "Slide5");  // the list grows with identity entries
  // Index 3 would map to Slide4, which the document lacks, so the lookup gives null.
  EXPECT_EQ(trip->SlideSection(3), nullptr);
  ASSERT_NE(trip->SlideOrder(), nullptr);
  // The lookup of index 4 grew the order from the 2 counted slides to 5 entries.
  EXPECT_EQ(trip->SlideOrder()->Count(), 5);
  // Each show keeps its own order, even for the same project.
  auto again = Source(project);
  EXPECT_NE(again->SlideOrder(), trip->SlideOrder());
  // This show never asked past index 1, so its order keeps only the 2 counted slides.
  EXPECT_EQ(again->SlideOrder()->Count(), 2);
}

TEST(SlideOrder, ShuffleByKeysSortsByRandomKeys) {
  Random().Seed(99);
  std::vector<TSlideOrderPair> pairs(200);
  for (int i = 0; i < 200; ++i) pairs[static_cast<size_t>(i)].slide = i;
  ShuffleByKeys(pairs.data(), pairs.size());
  std::set<int32_t> slides;
  bool moved = false;
  for (size_t i = 0; i < pairs.size(); ++i) {
    slides.insert(pairs[i].slide);
    moved = moved || pairs[i].slide != static_cast<int32_t>(i);
    // Each key lies in 0..999999, and keys must never fall from one pair to the next.
    EXPECT_GE(pairs[i].key, 0);
    EXPECT_LT(pairs[i].key, 1000000);
    if (i > 0) {
      EXPECT_LE(pairs[i - 1].key, pairs[i].key);
    }
  }
  // Finding 200 distinct slides shows the sort moved pairs without dropping or duplicating any.
  EXPECT_EQ(slides.size(), 200u);
  EXPECT_TRUE(moved);
  ShuffleByKeys(pairs.data(), 0);  // nothing to do

  // a show's order, once shuffled, is the order slide sections are found in
  std::string text = "[Main]\nProjectFilePath=shuffled.dax\n[Times]\nopt_slidescount=30\n";
  for (int i = 1; i <= 30; ++i) text += "[Slide" + std::to_string(i) + "]\n";
  auto src = Source(text);
  TSlideRandomList* order = src->SlideOrder();
  ASSERT_NE(order, nullptr);
  order->Shuffle();
  std::set<std::string> names;
  bool reordered = false;
  for (int i = 0; i < 30; ++i) {
    const std::string name = src->SlideSection(i)->Name();
    // Orders count slides from 0 and section names count from 1, so index i resolves to
    // Slide(SlideAt(i) + 1); for example, SlideAt(0) == 4 gives Slide5.
    EXPECT_EQ(name, "Slide" + std::to_string(order->SlideAt(i) + 1));
    reordered = reordered || name != "Slide" + std::to_string(i + 1);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 30u);
  EXPECT_TRUE(reordered);
}

}  // namespace
}  // namespace dax::show
