// Helpers of the device-layer tests: a stepping clock and a log catcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "support/TempDir.h"

namespace dax::gfx::test {

// Time moves only by sleeping or by Step; every sleep is recorded.
class TStepClock : public IClock {
 public:
  int64_t NowMs() override { return now_; }
  void SleepMs(int64_t ms) override {
    sleeps.push_back(ms);
    now_ += ms;
  }
  void Step(int64_t ms) { now_ += ms; }
  std::vector<int64_t> sleeps;

 private:
  int64_t now_ = 1000;
};

// Sends the process log to a file while alive; Text() reads what was written.
class TLogCatcher {
 public:
  TLogCatcher() { Log().OpenFile(dir_.File("log.txt")); }
  ~TLogCatcher() { Log().Close(); }
  std::string Text() { return dax::test::ReadFileBytes(dir_.File("log.txt")); }
  bool Has(const std::string& text) { return Text().find(text) != std::string::npos; }
  size_t Count(const std::string& text) {
    const std::string all = Text();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }

 private:
  dax::test::TTempDir dir_;
};

}  // namespace dax::gfx::test
