// Smooths the show time of successive frames: the music clock advances in steps, frames
// should not. After a reset the raw times pass through until 32 intervals are known.
#pragma once

#include <array>

namespace dax::playback {

class TFrameInterpolator {
 public:
  static constexpr int kRing = 32;
  static constexpr int kSkip = 16;

  TFrameInterpolator() { Clear(); }
  double Next(double x);
  // On: raw times pass through. Off: one more raw frame, then smoothing resumes.
  void SetReset(bool on);
  void Clear();

 private:
  int skip_ = kSkip;
  bool reset_ = false;
  bool resetEnd_ = false;
  int count_ = 0;
  int index_ = 0;
  std::array<double, kRing> ring_{};
  double sum_ = 0;
  double lastIn_ = 0;
  double lastOut_ = 0;
};

}  // namespace dax::playback
