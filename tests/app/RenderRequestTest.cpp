#include "app/RenderDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShowFixtures.h"
#include "app/Runtime.h"

namespace dax::app {
namespace {

std::optional<TRenderRequest> Parse(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> all = {"show.dxshow", "-render", "out"};
  all.insert(all.end(), args.begin(), args.end());
  return RenderRequestOf(TCommandsStorage::FromArguments(all), error);
}

TEST(RenderRequest, BadValuesNameTheirSwitch) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // empty: accepted
  } cases[] = {
      {{"-times", "0", "1500"}, ""},
      {{"-times", "9007199254740"}, ""},
      // Past 2^53 µs the engine's steps vanish in the time: it would never get there.
      {{"-times", "1e17"}, "-times"},
      {{"-times", "9007199254741"}, "-times"},
      {{"-times", "-5"}, "-times"},  // taken for a switch of its own: -times has no value
      {{"-times", "nan"}, "-times"},
      {{"-duration", "-5"}, "-duration"},
      {{"-duration", "1e300"}, "-duration"},
      {{"-size", "-5x10"}, "-size"},
      {{"-size", "5x-10"}, "-size"},
      {{"-size", "8193x10"}, "-size"},
      {{"-fps", "-1"}, "-fps"},
      {{"-fps", "0"}, "-fps"},
      {{"-gpuclass", "-1"}, "-gpuclass"},
      {{"-fps", "30", "-duration", "2000", "-size", "320x200", "-gpuclass", "1"}, ""},
      // Steps come at play times: chosen times have none.
      {{"-fps", "10", "-input", "steps.txt"}, ""},
      {{"-times", "500", "-input", "steps.txt"}, "-input"},
      {{"-input"}, "-input"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    std::string error;
    std::optional<TRenderRequest> request = Parse(c.args, &error);
    if (*c.error == 0) {
      EXPECT_TRUE(request) << error;
      continue;
    }
    EXPECT_FALSE(request);
    EXPECT_EQ(error.rfind(std::string(c.error) + " ", 0), 0u) << error;
  }
}

TEST(RenderRequest, AFrameThatIsNotReadyInTimeEndsTheRender) {
  TRuntime runtime;
  TRef<const show::TOpenedShow> show = show::test::Opened(
      "[Main]\nopt_scr_width=64\nopt_scr_height=48\n[Times]\nopt_slidescount=3\n"
      "opt_synchpos1=1000\nopt_synchpos2=2000\nopt_synchpos3=3000\n[Slide1]\n[Slide2]\n"
      "[Slide3]\n");
  TRenderRequest request;
  request.times = {1500};
  // No time to wait: the loader makes one slide a step, so the first step finds the slides
  // around 1500 ms missing.
  request.readyTimeoutMs = 0;
  EXPECT_EQ(RunHeadless(show, request, "daxviewer"), kExitNotReady);
  request.readyTimeoutMs = 60000;
  EXPECT_EQ(RunHeadless(show, request, "daxviewer"), 0);
}

}  // namespace
}  // namespace dax::app
