// Arbitrary text as a composite description: reading it, writing it back (what we write reads
// back to the same text), the text as a "VolumeParams" string, and, when it is valid, up to one
// second of mixing and a seek, with every file name served as a small WAV (stereo 44.1 kHz or,
// by the name, mono 22.05 kHz 8-bit to be resampled).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "audio/CompositeConverter.h"

namespace {

std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, double seconds) {
  uint16_t align = uint16_t(channels * bits / 8);
  size_t frames = size_t(rate * seconds);
  std::string data;
  for (size_t i = 0; i < frames * align; ++i) data += char((i * 37 + 11) & 0xFF);
  std::string fmt =
      Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) + Le(bits, 2);
  std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(uint32_t(data.size()), 4) + data;
  return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}

const std::string& StereoWav() {
  static const std::string wav = Wav(2, 44100, 16, 0.3);
  return wav;
}

const std::string& MonoWav() {
  static const std::string wav = Wav(1, 22050, 8, 0.3);
  return wav;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dax::audio;
  std::string text(reinterpret_cast<const char*>(data), size);
  // Descriptions start with the marker; most inputs should get past it.
  if (!IsCompositeDescription(text)) text = std::string(kCompositeMarker) + text;

  auto params = TCompositeParams::Parse(text);
  std::string written = params->Serialize();
  if (TCompositeParams::Parse(written)->Serialize() != written) std::abort();

  TCompositeItem item("a.wav", 0);
  item.duration = size % 3000;
  AddVolumeParams(item, std::string_view(text).substr(kCompositeMarker.size()), double(size % 7));

  if (!params->Valid()) return 0;
  auto open = [](const std::string& name) -> std::unique_ptr<dax::TStream> {
    return std::make_unique<dax::TMemoryStream>(name.size() % 2 ? MonoWav() : StereoWav());
  };
  TCompositeConverter converter(text, open, nullptr);
  TMediaInfo info;
  if (!converter.Open(info)) return 0;
  converter.MakeAvailable(176400);
  converter.Output().Clear();
  uint32_t at = 0;
  if (size >= 4) std::memcpy(&at, data + size - 4, 4);
  converter.Seek(double(at % 20000));
  converter.MakeAvailable(40000);
  return 0;
}
