// A navigation bar of fixed geometry for the panel and overlay tests: 100 × 20 pixels at
// scale 1, buttons 20 pixels wide from x = 10, each the index of its place in the shown list.
#pragma once

#include <string>
#include <vector>

#include "playback/CustomNavBar.h"

namespace dax::playback::fake {

class TFakeBar : public TCustomNavBar {
 public:
  static constexpr int kWidth = 100, kHeight = 20, kButtonLeft = 10, kButtonWidth = 20;

  bool Load(const ini::TIniFile& skin, const std::string& folder) override {
    loadedFolder = folder;
    names_ = {"home", "forward", "help", "backward"};
    return skin.ReadBool("Common", "Loads", true);
  }
  void SetHeight(int pixels) override { height = pixels; }
  void SetScale(double value) override { scale = value; }
  void Layout() override { Render(kWidth, kHeight); }
  void SetTime(double ms) override { lastTime = ms; }
  void Pointer(int button, uint32_t, int type, int y, int x) override {
    events.push_back({type, button, x, y});
    if (type != kNavUp) return;
    const int index = (x - kButtonLeft) / kButtonWidth;
    if (x >= kButtonLeft && y >= 0 && y < kHeight && index < static_cast<int>(buttons_.size()))
      callbacks_.fired(index);
  }
  std::vector<gfx::TIntRect> ButtonRects() const override { return {}; }

  // A new bitmap of that size (0 × 0: the bar switched off), reported as a change.
  void Render(int width, int height) {
    image_ = width > 0 ? TBitmap(width, height) : TBitmap();
    MarkDirty({0, 0, width, height});
    if (callbacks_.imageChanged) callbacks_.imageChanged();
  }
  // What the panel lent the bar.
  TNavBarCallbacks& Callbacks() { return callbacks_; }
  const std::vector<int>& Buttons() const { return buttons_; }
  int Hue() const { return hue_; }

  struct TEvent {
    int type, button, x, y;
  };
  std::vector<TEvent> events;
  std::string loadedFolder;
  int height = 0;
  double scale = 0;
  double lastTime = -1;
};

}  // namespace dax::playback::fake
