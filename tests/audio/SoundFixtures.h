// Sound files for the audio tests: a RIFF writer for any format chunk, an MS ADPCM encoder for
// any block align and coefficient table, silent MPEG Layer I frames, a multi-tone signal, and
// the external tools (ffmpeg, sox) that make and decode files independently of our decoders.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/MediaInfo.h"
#include "audio/WavConverter.h"

namespace dax::audio::test {

using TCoefficients = std::vector<std::pair<int16_t, int16_t>>;
const TCoefficients& StandardCoefficients();

// Interleaved samples of three tones whose sum peaks near -6 dBFS.
std::vector<float> MultiTone(size_t frames, int channels, int rate);
std::vector<int16_t> ToPcm16(const std::vector<float>& samples);

std::string Le16(uint16_t v);
std::string Le32(uint32_t v);
// "fmt " chunk with the 18-byte format (extraSize taken from extra) and the extra bytes.
std::string FmtChunk(const TWaveFormat& format, const std::string& extra = "",
                     bool withExtraSize = true);
std::string Chunk(const std::string& id, const std::string& body);
// RIFF WAVE around the chunks.
std::string Riff(const std::string& chunks);
std::string PcmWav(const std::vector<int16_t>& samples, int channels, int rate);
std::string FloatWav(const std::vector<float>& samples, int channels, int rate);

// MS ADPCM WAV: blocks of blockAlign bytes, predictors drawn from the table with a fixed seed,
// the last block as short as its samples allow.
std::string AdpcmWav(const std::vector<int16_t>& samples, int channels, int rate, int blockAlign,
                     const TCoefficients& coefficients, uint32_t seed = 1);

// MPEG-1 Layer I frames of silence (all allocations zero), padded as an encoder pads them.
std::string SilentLayer1(int frames, int bitrateIndex, int rateIndex, bool mono);

// MPEG-1 Layer I at 32 kHz, 448 kbit/s: random valid allocations (fitted to the frame),
// scalefactors and sample codes, so that decoders have real work; peaks stay below full scale.
std::string RandomLayer1(int frames, bool mono, uint32_t seed);

// Runs a shell command; fails the test with its output when it does not exit 0.
void RunTool(const std::string& command);
std::string Quote(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Everything the converter gives from its current position, at most limit bytes.
std::string DecodeAll(TWavConverter& converter, size_t limit = 64u << 20);
bool InfoOf(const std::string& bytes, const std::string& extension, TMediaInfo& info);

std::vector<int16_t> AsPcm16(const std::string& bytes);
// Signal-to-noise ratio of test against reference, in dB.
double SnrDb(const std::vector<double>& reference, const std::vector<int16_t>& test);

}  // namespace dax::audio::test
