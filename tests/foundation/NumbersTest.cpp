/*
 * Checks the number helpers. FormatFloat writes the shortest text without trailing zeros,
 * RoundHalfEven rounds ties to the even neighbour, ParseInt64 and ParseDouble accept only whole,
 * locale-free texts, and FormatInt writes 64-bit integers.
 */
#include "foundation/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dax {
namespace {

// Negative zero and values as small as 1e-17 print as "0". A value with no short form, such as
// 1/3, keeps 16 significant digits.
TEST(Numbers, FormatFloatDropsTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.5, "0.5"},
      {3, "3"},
      {-2.25, "-2.25"},
      {0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {1e-17, "0"},
      {123456789.125, "123456789.125"},
      {1.0 / 3, "0.3333333333333333"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatFloat(c.value), c.text);
  }
}

// Ties go to the even neighbour on both sides of zero: 2.5 gives 2 and −1.5 gives −2. Values that
// are not ties round to the nearest integer.
TEST(Numbers, RoundHalfEven) {
  struct Case {
    double value;
    int64_t rounded;
  } cases[] = {{0.5, 0},   {1.5, 2}, {2.5, 2}, {-0.5, 0},  {-1.5, -2},
               {-2.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}, {7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RoundHalfEven(c.value), c.rounded);
  }
}

// A result that tests false means the parse failed. The largest int64 is accepted and one more is
// rejected, and a comma is never taken as a decimal point.
TEST(Numbers, ParseIsWholeTextAndLocaleFree) {
  EXPECT_EQ(ParseInt64("-42"), -42);
  EXPECT_EQ(ParseInt64("+7"), 7);
  EXPECT_EQ(ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_FALSE(ParseInt64("9223372036854775808"));
  EXPECT_FALSE(ParseInt64("12a"));
  EXPECT_FALSE(ParseInt64(""));
  EXPECT_FALSE(ParseInt64("+"));
  EXPECT_EQ(ParseDouble("2.5"), 2.5);
  EXPECT_FALSE(ParseDouble("2,5"));
  EXPECT_EQ(FormatInt(-2147483648LL), "-2147483648");
}

}  // namespace
}  // namespace dax
