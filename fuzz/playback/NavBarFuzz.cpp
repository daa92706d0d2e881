// Builds a navigation bar from arbitrary skin documents: the first 16 bytes give the sizes of
// the textures it asks for (a name picks one of eight sizes), the rest is the skin. The bar is
// loaded, sized, laid out and handed pointer events all over it: nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ini/IniFile.h"
#include "playback/CustomNavBar.h"
#include "playback/InputEvents.h"

namespace {

using namespace dax;

constexpr size_t kHeader = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const std::vector<uint8_t> header(data, data + kHeader);
  auto skin = MakeRef<ini::TIniFile>();
  skin->LoadFromBytes(
      std::string_view(reinterpret_cast<const char*>(data + kHeader), size - kHeader));
  TRef<playback::TCustomNavBar> bar = playback::MakeNavBar(*skin);
  if (!bar) return 0;

  playback::TNavBarCallbacks callbacks;
  bool paused = false;
  callbacks.paused = [&paused] { return paused; };
  callbacks.exitWanted = [] { return true; };
  callbacks.fired = [](int) {};
  callbacks.seek = [](double) {};
  callbacks.setVolume = [](float) {};
  callbacks.loadTexture = [&header](const std::string& path) -> TBitmap {
    const size_t slot = std::hash<std::string>()(path) % 8;
    // Up to 1020 x 1020, 0 included: a texture may be empty.
    const int width = header[2 * slot] * 4, height = header[2 * slot + 1] * 4;
    if (width == 0 || height == 0) return {};
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        b.SetPixel(x, y, static_cast<uint32_t>((x * 7 + y * 13) & 0xFF) * 0x01010101u);
    return b;
  };
  bar->SetCallbacks(std::move(callbacks));
  if (!bar->Load(*skin, "skin/")) return 0;

  bar->SetWidth(header[0] * 8 + 1);
  if (header[1] & 1)
    bar->SetHeight(header[1] * 2);
  else
    bar->SetScale(header[1] / 16.0);
  std::vector<int> buttons;
  for (size_t k = 0; k < bar->Names().size(); ++k) buttons.push_back(static_cast<int>(k));
  buttons.push_back(-1);
  buttons.push_back(static_cast<int>(buttons.size()) + 3);
  bar->SetButtons(buttons);
  bar->SetHue(header[2] * 3 - 300);
  bar->Layout();
  bar->SetDuration(header[3] * 60000.0);

  const int w = bar->Image().Width(), h = bar->Image().Height();
  // Pointer events over the bar and a little beyond it, pressing now and then.
  for (int step = 0; step < 64; ++step) {
    const int x = (step * 37) % (w + 20) - 10, y = (step * 11) % (h + 20) - 10;
    const int type = step % 5 == 1   ? playback::kNavDown
                     : step % 5 == 3 ? playback::kNavUp
                                     : playback::kNavMove;
    bar->Pointer(type == playback::kNavMove ? 0 : 1, step % 3 == 0 ? playback::shift::kLeft : 0,
                 type, y, x);
    if (step % 16 == 0) paused = !paused;
    bar->SetTime(step * 500.0);
  }
  for (const gfx::TIntRect& r : bar->ButtonRects()) {
    bar->Pointer(1, 0, playback::kNavDown, r.top + r.Height() / 2, r.left + r.Width() / 2);
    bar->Pointer(1, 0, playback::kNavUp, r.top + r.Height() / 2, r.left + r.Width() / 2);
  }
  bar->ClearDirty();
  return 0;
}
