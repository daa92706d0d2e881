// Shared by the JPEG and PNG targets: a picture goes through the loader registry and its store
// as the slide loader takes it, with the load-progress hook aborting after a chosen number of
// calls. The first input byte picks the target size (so the level), the abort point and the
// requested format.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Exceptions.h"
#include "foundation/Progress.h"
#include "foundation/Stream.h"
#include "image/BitmapStore.h"
#include "image/ImageLoader.h"
#include "image/StandardLoaders.h"

namespace dax::image::fuzz {

// Full-size pictures above this are not decoded: a hostile header may ask for gigabytes.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 20;

// In Yield mode the hook asks the clock for the time once a call: the clock counts the calls
// and throws the abort at the chosen one, deep inside a decode.
class TAbortingClock : public IClock {
 public:
  explicit TAbortingClock(int abortAt) : abortAt_(abortAt) {}
  int64_t NowMs() override {
    if (++calls_ == abortAt_) throw EOperationAborted();
    return 0;
  }
  void SleepMs(int64_t) override {}

 private:
  int abortAt_;
  int calls_ = 0;
};

struct TFuzzMode {
  int reduction = 0;  // the target is the picture's size shifted right by this, 0..3
  int abortAt = 0;    // 0: the hook never aborts
  bool otherFormat = false;
  bool flag = false;  // left to the target
};

inline TFuzzMode ModeOf(uint8_t byte) {
  return {byte & 3, byte >> 2 & 7, (byte & 0x20) != 0, (byte & 0x40) != 0};
}

// Decodes the level once under the mode's hook, then once more without it: an aborted or failed
// decode must leave the store usable. Unexpected exceptions escape and count as a crash.
inline void DecodeThroughLoader(const uint8_t* data, size_t size, const std::string& name,
                                const TFuzzMode& mode) {
  RegisterStandardImageLoaders();
  TImage image =
      OpenImage(std::make_unique<TMemoryStream>(std::vector<uint8_t>(data, data + size)), name);
  if (!image) return;
  if (static_cast<int64_t>(image.Width()) * image.Height() > kMaxFuzzPixels) return;
  const int level = LevelFromSize(image.Width(), image.Height(), image.Width() >> mode.reduction,
                                  image.Height() >> mode.reduction);
  const TSize expected = MipLevelSize(image.Width(), image.Height(), level);
  const std::optional<TPixelFormat> format =
      mode.otherFormat ? std::optional(TPixelFormat::R5G6B5) : std::nullopt;
  for (bool hooked : {true, false}) {
    TAbortingClock clock(mode.abortAt);
    SetLoadProgressClock(&clock);
    SetLoadProgressMode(hooked && mode.abortAt > 0 ? TProgressMode::Yield : TProgressMode::None);
    try {
      TLevelBitmap bitmap = image.Store()->GetMipLevel(level, format);
      if (!bitmap || bitmap->Width() != expected.width || bitmap->Height() != expected.height)
        std::abort();
    } catch (const EImageError&) {
    } catch (const EOperationAborted&) {
    }
    SetLoadProgressMode(TProgressMode::None);
    SetLoadProgressClock(nullptr);
  }
}

}  // namespace dax::image::fuzz
