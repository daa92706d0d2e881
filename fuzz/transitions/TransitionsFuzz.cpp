// Random transition descriptors (values that are no number, huge, negative or any text)
// through the factory, then updated and emitted at random times on the recording backend:
// nothing may crash, hang, leak or put a vertex that is not finite on the screen.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/Clock.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/Effecter.h"
#include "gfx/device/RecordingBackend.h"
#include "show/DaxEffect.h"
#include "transitions/TransitionKinds.h"

namespace {

using namespace dax;

// Both sides of the square device rectangle; slide rectangles below may fall partly or wholly
// outside it.
constexpr int kScreen = 512;

// The clock always reads 1000 ms and never sleeps, so the recording engine sees no time pass while
// inputs run.
class TFixedClock : public IClock {
 public:
  int64_t NowMs() override { return 1000; }
  void SleepMs(int64_t) override {}
};

class TBytes {
 public:
  TBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Past the end every read gives 0, so a short input still drives every step below.
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    // Big-endian; missing bytes shift in as zeros.
    for (int k = 0; k < 4; ++k) v = v << 8 | Byte();
    return v;
  }
  bool Left() const { return at_ < size_; }
  // A number the way a document or a clock could give one, the hostile ones often.
  double Number() {
    // Six of ten selector values give a fixed hostile value; 6 to 9 read four more bytes as a
    // signed integer over 1000, e.g. selector 7 then 00 00 03 E8 gives 1000 / 1000 = 1.0.
    switch (Byte() % 10) {
      case 0:
        return NAN;
      case 1:
        return INFINITY;
      case 2:
        return -INFINITY;
      case 3:
        return 1e308;
      case 4:
        return -1e308;
      case 5:
        return 0;
      default:
        return static_cast<int32_t>(U32()) / 1000.0;
    }
  }
  // A value text for one option.
  std::string Text() {
    switch (Byte() % 4) {
      case 0: {
        std::string flags;
        // Zero to nine flag characters, so the flag text may be empty.
        for (int k = Byte() % 10; k > 0; --k) flags += Byte() % 2 ? '1' : '0';
        return flags;
      }
      case 1:
        return Byte() % 2 ? "nan" : "-inf";
      default: {
        // 64 bytes hold any %.17g double, e.g. "1.0000000000000001e+308".
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", Number());
        return text;
      }
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The clock is declared before the engine because members are built in declaration order and the
// engine is built from it.
struct TStage {
  TFixedClock clock;
  TRef<gfx::TRecordingEngine> engine = MakeRef<gfx::TRecordingEngine>(clock);
  TRef<gfx::TDrawDevice> device =
      MakeRef<gfx::TDrawDevice>(1, gfx::TIntRect{0, 0, kScreen, kScreen}, false);
  TRef<gfx::T3DDrawer> drawer = MakeRef<gfx::T3DDrawer>(engine.Get());
  TRef<gfx::T3DTexture> texture;
};

template <typename F>
void InFrame(gfx::T3DDrawer& drawer, F f) {
  struct TItem : gfx::TDrawItem {
    explicit TItem(F& f) : f(f) {}
    void Draw(gfx::TDeviceDrawer&) override { f(); }
    F& f;
  };
  // The item holds a reference to f, which lives only for this call.
  TRef<TItem> item = MakeRef<TItem>(f);
  drawer.DrawItem(*item);
}

TStage& Stage() {
  // Built on the first call and never freed, so every input reuses one attached drawer and
  // texture; a failed setup aborts rather than letting inputs pass untested.
  static TStage* stage = [] {
    auto* s = new TStage;
    if (!s->drawer->Attach(s->device.Get())) std::abort();
    InFrame(*s->drawer, [] {});
    if (!s->drawer->IsReady()) std::abort();
    s->texture = s->drawer->Renderer()->CreateTexture(gfx::kTexTargetRgb, 64, 64, 1);
    if (!s->texture) std::abort();
    return s;
  }();
  return *stage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStage& stage = Stage();
  TBytes in(data, size);
  const uint32_t kind = in.Byte() % 14;
  auto effect = MakeRef<show::TDaxEffect>(kind);
  // Each parameter slot of the kind is set from generated text only when its byte is odd.
  for (const show::TParamSlot& at : show::ParamLayout(kind).params)
    if (in.Byte() % 2) effect->ReadParam(at, in.Text());
  effect->SetSeed(static_cast<int32_t>(in.U32()));
  auto holder = MakeRef<show::TDaxFilter>();
  holder->effect = effect;
  holder->duration = in.Number();
  // Left and top fall in -32..31, and width and height are even values from 0 to 510, so a slide
  // may be empty or extend past the screen.
  const int left = in.Byte() % 64 - 32, top = in.Byte() % 64 - 32;
  const gfx::TIntRect slide{left, top, left + in.Byte() * 2, top + in.Byte() * 2};
  stage.drawer->SetSlideRect(slide);
  TRef<gfx::TDrawFilter> filter = transitions::MakeTransitionFilter(*holder, slide, nullptr, 0);
  // A kind the factory rejects ends the input here.
  if (!filter) return 0;
  // At most four frames, and none once the input is used up; reads inside a frame may still run
  // past the end and get zeros.
  for (int frame = 0; frame < 4 && in.Left(); ++frame) {
    filter->Update(in.Number());
    const bool next = in.Byte() % 2;
    const float uMax = static_cast<float>(in.Number()), vMax = static_cast<float>(in.Number());
    InFrame(*stage.drawer, [&] {
      gfx::TTileController& tiles = stage.drawer->Effecter().Tiles();
      tiles.Begin();
      filter->Emit(tiles, stage.texture.Get(), next, uMax, vMax);
      tiles.Flush();
    });
  }
  return 0;
}
