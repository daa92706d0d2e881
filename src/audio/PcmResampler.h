// Converts PCM frames of one layout (rate; 1, 2 or 6 channels; 8, 16, 24 bits or 32-bit float)
// to another (rate; 1 or 2 channels; 8 or 16 bits) by quadratic interpolation over the last
// three input frames. Frame by frame, so the mixer can pull exactly the frames it needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/MediaInfo.h"

namespace dax::audio {

class TPcmResampler {
 public:
  // False when either format is outside the layouts above.
  bool SetFormats(const TWaveFormat& input, const TWaveFormat& output);

  // True when the next output frame needs another input frame first.
  bool NeedsInput() const { return step_ >= outRate_; }
  // Takes one input frame (InputFrameBytes() bytes).
  void PushFrame(const uint8_t* frame);
  // Writes one output frame as two 16-bit values (left, right) before any output conversion.
  void EmitStereo(int32_t& left, int32_t& right);
  // Writes one output frame in the output format (OutputFrameBytes() bytes).
  void EmitFrame(uint8_t* out);

  // Output frames that Process would produce from `inputFrames` frames in the current state.
  size_t OutputFrames(size_t inputFrames) const;
  // Converts a whole block; returns the output frames written (OutputFrames(inputFrames)).
  size_t Process(const uint8_t* input, size_t inputFrames, uint8_t* output);

  size_t InputFrameBytes() const { return inFrameBytes_; }
  size_t OutputFrameBytes() const { return outFrameBytes_; }
  void Reset();

 private:
  int32_t Interpolate(const int32_t* history) const;

  uint32_t inRate_ = 0;
  uint32_t outRate_ = 1;
  int inChannels_ = 0;
  int inBits_ = 0;
  bool inFloat_ = false;
  int outChannels_ = 0;
  int outBits_ = 0;
  size_t inFrameBytes_ = 0;
  size_t outFrameBytes_ = 0;
  // Position inside the current input step in units of 1 / outRate_ input frames; the step
  // from p1 to p2 is t = 1 + step_ / outRate_.
  uint64_t step_ = 0;
  bool primed_ = false;
  // p0, p1, p2 per channel (left, right).
  int32_t left_[3] = {0, 0, 0};
  int32_t right_[3] = {0, 0, 0};
};

}  // namespace dax::audio
