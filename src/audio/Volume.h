// Volume as the output works with it: hundredths of a decibel from -10 000 (silence) to 0, and
// the linear level 2^(v / 600) each step plays at.
#pragma once

#include <cstdint>

namespace dax::audio {

constexpr int32_t kSilentVolume = -10000;

// x <= 0 (and NaN) give -10 000; otherwise round(600 log2 x), clamped to -10 000..0.
int32_t VolumeToHundredths(float x);
// 2^(v / 600); 0 gives 1 and -10 000 gives 0.
float HundredthsToVolume(int32_t hundredths);
// The linear level of every step, indexed by hundredths + 10 000 (10 001 entries).
const float* LevelTable();

}  // namespace dax::audio
