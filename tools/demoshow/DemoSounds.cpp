/*
 * Synthesises the show's sounds as sample vectors at 22 050 Hz and packs each into WAV bytes.
 * Chord sums weighted sine partials under a slow tremolo, while Chime mixes two sines under an
 * exponential decay. Both pass their samples to Wav, which writes the RIFF header and then one
 * 16-bit little-endian value per sample.
 */
#include "DemoSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dax::demoshow {
namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Appends the low `bytes` bytes of v, least significant first: 0x1234 with 2 bytes gives 0x34 and
// then 0x12.
void Le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string Wav(const std::vector<double>& samples) {
  // Mono 16-bit uses two bytes per sample, so a 16 s chord's 352 800 samples give 705 600 bytes.
  const auto data = static_cast<uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size counts everything after this field: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header, which makes 36, plus the data.
  Le(out, 36 + data, 4);
  out += "WAVEfmt ";
  Le(out, 16, 4);
  Le(out, 1, 2);  // PCM
  Le(out, 1, 2);  // mono
  Le(out, kRate, 4);
  Le(out, kRate * 2, 4);
  Le(out, 2, 2);
  Le(out, 16, 2);
  out += "data";
  Le(out, data, 4);
  for (double s : samples) {
    // Clamping keeps the rounded value inside int16: 1.0 gives 32767 and -1.0 gives -32767.
    const long v = std::lround(std::clamp(s, -1.0, 1.0) * 32767);
    // The casts keep the two's-complement bits, so -1 is written as 0xFFFF.
    Le(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(v))), 2);
  }
  return out;
}

// A chord of the given partials, each with a slow tremolo, at a quiet level.
std::string Chord(const std::vector<double>& hz, double tremoloHz) {
  // 16000 × 22050 / 1000 = 352 800 samples, and the product fits in int.
  const int n = kChordLength * kRate / 1000;
  std::vector<double> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0;
    for (size_t k = 0; k < hz.size(); ++k)
      v += std::sin(2 * kPi * hz[k] * t) * (1.0 - 0.25 * static_cast<double>(k) / hz.size());
    const double tremolo = 0.85 + 0.15 * std::sin(2 * kPi * tremoloHz * t);
    // The tremolo stays between 0.85 and 1.0, and the weighted sum divided by the count stays at
    // most 1, so the peak is at most 0.45.
    s[static_cast<size_t>(i)] = 0.45 * tremolo * v / static_cast<double>(hz.size());
  }
  return Wav(s);
}

}  // namespace

std::string ChordA() {
  return Chord({220.0, 277.18, 329.63, 440.0}, 0.25);
}

std::string ChordB() {
  return Chord({196.0, 246.94, 293.66, 392.0}, 0.2);
}

std::string Chime() {
  const int n = kChimeLength * kRate / 1000;
  std::vector<double> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double v = std::sin(2 * kPi * 1318.5 * t) + 0.5 * std::sin(2 * kPi * 1975.5 * t);
    // The two sines peak at 1.5 together, times 0.3 that is 0.45, and exp(-3t) has fallen to about
    // 0.011 by 1.5 s.
    s[static_cast<size_t>(i)] = 0.3 * std::exp(-3.0 * t) * v;
  }
  return Wav(s);
}

}  // namespace dax::demoshow
