// Builds the soundtrack model from arbitrary document bytes, reads every description it wrote
// back and mixes one second of each, every file name served as a small generated WAV: nothing
// may crash, hang or leak.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/CompositeConverter.h"
#include "container/FileAccessor.h"
#include "ini/IniFile.h"
#include "playback/MusicSource.h"
#include "show/DaxSource.h"

namespace {

using namespace dax;

constexpr int kRate = 44100;
// One simulated second of the mix format.
constexpr size_t kSecondBytes = 176400;
// Descriptions mixed per input, so that a show of many slides stays quick.
constexpr int64_t kMaxMixed = 16;

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// 0.3 s of a stereo 16-bit tone: long enough to end inside the mixed second.
const std::string& SmallWav() {
  static const std::string wav = [] {
    const uint32_t frames = kRate * 3 / 10;
    std::string out = "RIFF";
    PutLe(out, 36 + frames * 4, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 2, 2);
    PutLe(out, kRate, 4);
    PutLe(out, kRate * 4, 4);
    PutLe(out, 4, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, frames * 4, 4);
    for (uint32_t f = 0; f < frames; ++f) {
      const auto v = static_cast<int16_t>(8000 * std::sin(f * 0.06));
      PutLe(out, static_cast<uint16_t>(v), 2);
      PutLe(out, static_cast<uint16_t>(v), 2);
    }
    return out;
  }();
  return wav;
}

void Mix(const std::string& description) {
  audio::TCompositeParams::Parse(description);
  audio::TCompositeConverter converter(
      description,
      [](const std::string&) -> std::unique_ptr<TStream> {
        return std::make_unique<TMemoryStream>(SmallWav());
      },
      [](std::unique_ptr<TStream>) {});
  audio::TMediaInfo info;
  if (!converter.Open(info)) return;
  converter.MakeAvailable(kSecondBytes);
  converter.Output().Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = MakeRef<ini::TIniFile>();
  doc->LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string error;
  TRef<show::TDaxSource> source =
      show::TDaxSource::TryCreate(container::DefaultAccessor(), doc, "daxviewer", error);
  if (!source) return 0;
  auto music = MakeRef<playback::TDaxMusicSource>(source);
  const playback::TPlayList& list = music->PlayList();
  for (int64_t k = 0; k < 3; ++k) list.Entry(k);
  int64_t mixed = 0;
  if (list.Count() > 0) {
    Mix(list.Entry(0).fileName);
    ++mixed;
  }
  for (int64_t i = 0; i < music->SlideCount() && mixed < kMaxMixed; ++i) {
    const playback::TSlideMusicInfo& slide = music->Slide(i);
    if (slide.comment.empty()) continue;
    Mix(slide.comment);
    ++mixed;
  }
  return 0;
}
