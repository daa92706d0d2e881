// A navigation bar drawn from a skin: the interface the navigation panel uses for both kinds,
// the standard bar (a grid of cells with a row of buttons) and the video-player bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/RefObject.h"
#include "gfx/device/DeviceTypes.h"
#include "ini/IniFile.h"

namespace dax::playback {

// What a bar asks of its owner. Any may be empty.
struct TNavBarCallbacks {
  // The bar's bitmap changed (inside `TCustomNavBar::Dirty()`).
  std::function<void()> imageChanged;
  // A button fired: its index in the shown list; -1 the video bar's play/pause, -2 its exit.
  std::function<void(int index)> fired;
  std::function<bool()> paused;
  // The video bar: seek to a show time (ms) and set the volume (0...1).
  std::function<void(double ms)> seek;
  std::function<void(float volume)> setVolume;
  // The video bar's exit button is wanted (opt_nav_videoexit).
  std::function<bool()> exitWanted;
  // A texture file by its name as the skin gives it, joined to the skin folder
  // ("folder/" + name); the caller gives its placeholder picture when the file is missing.
  std::function<TBitmap(const std::string& path)> loadTexture;
};

// Pointer event types, as the panel hands them on.
enum : int { kNavMove = 0, kNavDown = 1, kNavUp = 2 };

class TCustomNavBar : public TRefObject {
 public:
  // Reads the skin; `folder` must end with "/" or "\". False when the skin cannot make a bar
  // (the reason is logged): the panel then has none.
  virtual bool Load(const ini::TIniFile& skin, const std::string& folder) = 0;
  // The button names the skin provides, among the names this kind of bar knows, lower-case.
  const std::vector<std::string>& Names() const { return names_; }
  // The available width; the height in pixels, or a scale instead.
  void SetWidth(int width) { width_ = width; }
  virtual void SetHeight(int pixels) = 0;
  virtual void SetScale(double scale) = 0;
  // The buttons to show: indexes into Names().
  void SetButtons(std::vector<int> indexes) { buttons_ = std::move(indexes); }
  // Hue shift in degrees, applied to every pixel drawn.
  void SetHue(int degrees) { hue_ = degrees; }
  // Lays the bar out and renders it whole.
  virtual void Layout() = 0;
  virtual void SetDuration(double ms) { (void)ms; }
  // The video bar: the volume it starts from (0...1).
  virtual void SetVolume(float volume) { (void)volume; }
  // Per frame: the show time (the video bar shows it; toggle buttons follow "paused").
  virtual void SetTime(double ms) { (void)ms; }
  // A pointer event in bar pixels; button 1 is the left one.
  virtual void Pointer(int button, uint32_t shift, int type, int y, int x) = 0;

  // The rendered bar (A8R8G8B8, straight alpha, as pictures are); empty when the bar is
  // switched off.
  const TBitmap& Image() const { return image_; }
  // Screen pixels per image pixel: the standard bar renders its skin at texture size and
  // leaves the scaling to the panel; the video bar renders at its scale.
  virtual double ImageScale() const { return 1; }
  // The part redrawn since the last ClearDirty.
  gfx::TIntRect Dirty() const { return dirty_; }
  void ClearDirty() { dirty_ = {}; }
  // Each shown button's rectangle in bar pixels, in the order shown (video bar: play/pause
  // first, then the chosen buttons, then volume and exit when present).
  virtual std::vector<gfx::TIntRect> ButtonRects() const = 0;

  void SetCallbacks(TNavBarCallbacks callbacks) { callbacks_ = std::move(callbacks); }

 protected:
  ~TCustomNavBar() override = default;
  void MarkDirty(const gfx::TIntRect& r);

  TNavBarCallbacks callbacks_;
  std::vector<std::string> names_;
  std::vector<int> buttons_;
  int width_ = 0;
  int hue_ = 0;
  TBitmap image_;
  gfx::TIntRect dirty_;
};

// The bar a skin asks for: "Common"/"VideoStyle" true makes a video bar, else a standard one.
TRef<TCustomNavBar> MakeNavBar(const ini::TIniFile& skin);

// Button names and their action kinds (compared lower-case): "home" 7, "forward" 3,
// "backward" 2, "print" 6, "pause" 5, "help" 4, "exit" 1; 0 for others.
int NavButtonAction(std::string_view name);

// Pixel helpers both bars share (ours). Grey = (77 R + 150 G + 29 B) >> 8. The hue is turned in
// HSV in 256ths of a turn (degrees × 256 / 360); greys stay, a shift of 0 changes nothing.
void GreyPixels(TBitmap& bitmap);
// Source over destination, straight (not premultiplied) alpha, as 0xAARRGGBB.
uint32_t Over(uint32_t src, uint32_t dst);
void ShiftHue(TBitmap& bitmap, const gfx::TIntRect& area, int degrees);

}  // namespace dax::playback
