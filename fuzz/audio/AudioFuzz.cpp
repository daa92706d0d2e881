// Sound files from bytes: media information, opening the decoder, a capped decode and three
// seeks. The first byte chooses the extension: ".wav", ".mp3" or ".ogg" (through our OGG
// plug-in from the build tree).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "audio/ConverterFactory.h"
#include "audio/MediaInfo.h"
#include "audio/SoundPlugins.h"
#include "audio/StreamWrapper.h"

namespace {

constexpr size_t kChunk = 16384;
constexpr int kRounds = 64;
constexpr const char* kExtensions[] = {".wav", ".mp3", ".ogg"};

void Drain(dax::audio::TWavConverter& converter, int rounds) {
  for (int k = 0; k < rounds; ++k) {
    bool more = converter.MakeAvailable(kChunk);
    converter.Output().Clear();
    if (!more) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A show naming an OGG plug-in gets ours; it fills the OGG slot and its media information.
  dax::audio::TSoundPlugins::SetUp("", "daxogg.dll", dax::audio::TSoundPlugins::DefaultFolder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dax::audio;
  if (size < 1) return 0;
  const std::string extension = kExtensions[data[0] % 3];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  TMediaInfo info;
  {
    dax::TMemoryStream stream(bytes);
    if (!TMediaInfoExtractor::Extract(stream, extension, info)) return 0;
  }
  std::unique_ptr<dax::TStream> stream = std::make_unique<dax::TMemoryStream>(bytes);
  if (info.mpegInRiff)
    stream = std::make_unique<TMp3ShiftStream>(std::move(stream), info.dataOffset);
  auto converter = TConverterFactory::Create(*stream, info, "fuzz" + extension);
  if (!converter || !converter->Open(info)) return 0;
  Drain(*converter, kRounds);
  // Seek targets from the last bytes of the input: within, at and beyond the duration.
  for (int k = 0; k < 3; ++k) {
    uint32_t v = 0;
    if (size >= 4 * (size_t(k) + 1)) std::memcpy(&v, data + size - 4 * (k + 1), 4);
    double ms = k == 0   ? double(v % (uint64_t(info.durationMs) + 1))
                : k == 1 ? double(info.durationMs)
                         : double(v);
    converter->Seek(ms);
    Drain(*converter, 4);
  }
  return 0;
}
