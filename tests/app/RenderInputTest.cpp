/*
 * Tests ParseInputScript, which turns lines of "time kind arguments" into TInputStep values. Steps
 * come back sorted by time, equal times keep the script's order, and each keeps its 1-based source
 * line. Comments, blank lines, CRLF endings, extra spaces and upper-case kinds are accepted. A bad
 * line yields no steps and an error naming the line and the offending token. Empty text is a valid
 * script with no steps.
 */
#include "app/RenderInput.h"

#include <gtest/gtest.h>

#include <string>

#include "playback/InputEvents.h"

namespace dax::app {
namespace {

using TKind = TInputStep::TKind;

TEST(InputScript, StepsInTimeOrderWithTheirLines) {
  std::string error;
  auto steps = ParseInputScript(
      "# a comment, then a blank line\r\n"
      "\n"
      "1500 key F1\r\n"
      "1200.5 move 10 -20\n"
      "1200.5 down 10 20\n"
      "  1600   up 11 21  \n"
      "1700 key Escape\n"
      "1800 KEY a\n"
      "1900 key Right",
      &error);
  ASSERT_TRUE(steps) << error;
  struct Want {
    double time;
    TKind kind;
    int x, y, key, line;
  } want[] = {
      // Equal times keep the script's order.
      {1200.5, TKind::Move, 10, -20, 0, 4},
      {1200.5, TKind::Down, 10, 20, 0, 5},
      {1500, TKind::Key, 0, 0, 112, 3},
      {1600, TKind::Up, 11, 21, 0, 6},
      {1700, TKind::Key, 0, 0, playback::vk::kEscape, 7},
      {1800, TKind::Key, 0, 0, 'A', 8},
      {1900, TKind::Key, 0, 0, playback::vk::kRight, 9},
  };
  // All seven step lines survive; the comment and blank line add no steps.
  ASSERT_EQ(steps->size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const TInputStep& s = (*steps)[i];
    EXPECT_EQ(s.timeMs, want[i].time);
    EXPECT_EQ(s.kind, want[i].kind);
    EXPECT_EQ(s.x, want[i].x);
    EXPECT_EQ(s.y, want[i].y);
    EXPECT_EQ(s.key, want[i].key);
    EXPECT_EQ(s.line, want[i].line);
  }
}

// Times must be non-negative and finite, so 1e300 fails like "soon". Key names must be known and
// present. Coordinates must be exactly two whole numbers that fit in range.
TEST(InputScript, ABadLineIsNamed) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"100 move 1 2\n\n200 jump 3 4\n", "line 3: \"jump\" is none of move, down, up, key"},
      {"soon key F1", "line 1: \"soon\" is no time in ms"},
      {"-5 key F1", "line 1: \"-5\" is no time in ms"},
      {"1e300 key F1", "line 1: \"1e300\" is no time in ms"},
      {"100 key Nope", "line 1: \"Nope\" is no key name"},
      {"100 key", "line 1: \"\" is no key name"},
      {"100 move 1", "line 1: move takes X Y (whole pixels)"},
      {"100 down 1 2 3", "line 1: down takes X Y (whole pixels)"},
      {"100 up 1.5 2", "line 1: up takes X Y (whole pixels)"},
      {"100 move 1 99999999999", "line 1: move takes X Y (whole pixels)"},
      {"100", "line 1: \"\" is none of move, down, up, key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, &error));
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  // Empty text succeeds with no steps, unlike "100", which fails for lacking a kind.
  auto empty = ParseInputScript("", &error);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace dax::app
