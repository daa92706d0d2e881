// Where the running show stops or launches a program next: per-slide pause and loop stops,
// per-slide program launches, and the end of a show that does not repeat.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "show/DaxSource.h"

namespace dax::playback {

// The next per-slide stop and the next per-slide program launch.
struct TRepStopInfo {
  static constexpr int64_t kNoSlide = 2147483646;
  static constexpr double kNever = 3.4e38;

  bool stopActive = false;
  int64_t stopSlide = 0;
  double stopTime = 0;
  double loopLength = 0;  // 0: pause there
  int64_t launchSlide = kNoSlide;
  double launchTime = kNever;
  std::string launchFileName;

  // Where show time `t`, at or past the stop, goes on: back by whole loops to below the stop;
  // none for a pause stop (a loop length of 0 or less, or none a step could make, pauses).
  std::optional<double> LoopBack(double t) const;
};

class TStopPlan {
 public:
  // The show the plan is for (may be none) and whether per-slide actions count. The plan
  // stays as it was until the next NextStop and NextLaunch: a show opened while another plays
  // goes on with the running plan.
  void SetShow(show::TDaxSource* source, bool perSlideActions);

  // The first stop after show time `x`: a slide's pause or loop end, else the end of a show
  // that does not repeat. Searches one pass of the show at most.
  void NextStop(double x);
  // The first launch after show time `x`, over one pass of the show.
  void NextLaunch(double x);
  // When a launch is due at `t`: its file name (may be empty), and the plan moves to the next.
  std::optional<std::string> TakeLaunch(double t);

  bool StopReached(double t) const { return info_.stopActive && t >= info_.stopTime; }
  double StopTime() const { return info_.stopTime; }
  const TRepStopInfo& Info() const { return info_; }

 private:
  show::TDaxSource* source_ = nullptr;
  bool perSlideActions_ = false;
  TRepStopInfo info_;
};

}  // namespace dax::playback
