/*
 * Maps linear volume to hundredths of a decibel at 600 per doubling (0.5 gives -600) and back, and
 * caches the level of every step from -10000 to 0.
 */
#include "audio/Volume.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/Numbers.h"

namespace dax::audio {

int32_t VolumeToHundredths(float x) {
  if (!(x > 0)) return kSilentVolume;
  int64_t v = RoundHalfEven(600.0 * std::log2(static_cast<double>(x)));
  return static_cast<int32_t>(std::clamp<int64_t>(v, kSilentVolume, 0));
}

float HundredthsToVolume(int32_t hundredths) {
  if (hundredths <= kSilentVolume) return 0.0f;
  if (hundredths >= 0) return 1.0f;
  return static_cast<float>(std::exp2(hundredths / 600.0));
}

const float* LevelTable() {
  static const std::array<float, 10001> table = [] {
    std::array<float, 10001> t{};
    // Entry 9400 holds 2^(-1) = 0.5; entry 0 holds silence.
    for (int i = 0; i <= 10000; ++i) t[i] = HundredthsToVolume(i - 10000);
    return t;
  }();
  return table.data();
}

}  // namespace dax::audio
