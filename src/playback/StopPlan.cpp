#include "playback/StopPlan.h"

#include <algorithm>
#include <cmath>

namespace dax::playback {

std::optional<double> TRepStopInfo::LoopBack(double t) const {
  if (!(loopLength > 0) || !std::isfinite(loopLength) || !std::isfinite(t)) return std::nullopt;
  // Whole loops at once: a tiny loop length would take forever one at a time.
  double back = t - std::floor((t - stopTime) / loopLength + 1) * loopLength;
  // Rounding (times far past the stop) may land outside the last loop: start it over.
  if (!(back < stopTime && back >= stopTime - loopLength)) back = stopTime - loopLength;
  // A loop too short to move the time at all is a pause.
  if (!(back < stopTime)) return std::nullopt;
  return back;
}

void TStopPlan::SetShow(show::TDaxSource* source, bool perSlideActions) {
  source_ = source;
  perSlideActions_ = perSlideActions;
}

void TStopPlan::NextStop(double x) {
  const bool repeat = !source_ || source_->EndMode() == show::TEndMode::Repeat;
  const int64_t slideCount = source_ ? source_->SlideCount() : 0;
  info_.stopActive = false;
  info_.loopLength = 0;
  info_.stopTime = repeat ? TRepStopInfo::kNever : source_->ShowDuration();
  if (!source_ || !perSlideActions_ || slideCount <= 0) {
    info_.stopSlide = std::max<int64_t>(slideCount - 1, 0);
    return;
  }
  int64_t from = std::max<int64_t>(source_->SlideAtTime(x), 0);
  // One pass over the show: under "repeat" the scan would otherwise run through every loop.
  const int64_t last = repeat ? from + slideCount - 1 : slideCount - 1;
  info_.stopSlide = last;
  for (int64_t i = from; i <= last; ++i) {
    show::TSlideTiming timing;
    source_->SlideTiming(i, timing);
    double loop = 0;
    if (timing.end <= x || !source_->SlideEndAction(i, loop)) continue;
    info_.stopActive = true;
    info_.stopSlide = i;
    info_.stopTime = timing.end;
    info_.loopLength = source_->SlideEndActionKind(i) == show::TSlideEndAction::Loop ? loop : 0;
    return;
  }
}

void TStopPlan::NextLaunch(double x) {
  info_.launchSlide = TRepStopInfo::kNoSlide;
  info_.launchTime = TRepStopInfo::kNever;
  info_.launchFileName.clear();
  const int64_t slideCount = source_ ? source_->SlideCount() : 0;
  if (!source_ || !perSlideActions_ || slideCount <= 0) return;
  const int64_t from = std::max<int64_t>(source_->SlideAtTime(x), 0);
  for (int64_t i = from; i < from + slideCount; ++i) {
    show::TSlideTiming timing;
    source_->SlideTiming(i, timing);
    std::string name;
    if (!source_->SlideRunApp(i, name) || !(timing.start + 1 > x)) continue;
    info_.launchSlide = i;
    info_.launchTime = timing.start + 1;
    info_.launchFileName = name;
    return;
  }
}

std::optional<std::string> TStopPlan::TakeLaunch(double t) {
  if (!(t >= info_.launchTime)) return std::nullopt;
  std::string name = info_.launchFileName;
  NextLaunch(info_.launchTime);
  return name;
}

}  // namespace dax::playback
