// The navigation panel of the overlay: one bar built from a skin, placed in its area, fed
// with pointer events in its own pixels, its presses turned into show actions.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gfx/device/DeviceTypes.h"
#include "image/BitmapStore.h"
#include "ini/IniFile.h"
#include "playback/CustomNavBar.h"
#include "show/ActionInfo.h"

namespace dax::playback {

// Anchor and alignment of an item in an area, in percent: anchor -100 is the area's left (top)
// edge, 0 its centre, 100 its right (bottom) edge; the alignment names the item's point that
// sits on the anchor, on the same scale.
struct TAnchor {
  double x = 0, y = 0;
  double alignX = 0, alignY = 0;
};

// Position indexes: "Left-Top" 0, "Top" 1, "Right-Top" 2, "Right" 3, "Right-Bottom" 4,
// "Bottom" 5, "Left-Bottom" 6, "Left" 7, "Center" 8.
constexpr int kCenterPosition = 8;
// The index of a position name (any case); kCenterPosition for others.
int PositionIndex(std::string_view name);
// The anchor of position `index` with an offset inward of `offset` percent.
TAnchor AnchorOf(int index, double offset);
// The top-left corner of a width × height item placed in `area`.
gfx::TIntRect PlaceIn(const gfx::TIntRect& area, const TAnchor& anchor, int width, int height);

// What the engine lends the panel's bar.
struct TNavEngineCallbacks {
  std::function<void(float volume)> setVolume;
  std::function<void(double timeMs)> goToTime;
  std::function<bool()> paused;
};

struct TNavPanelSetup {
  std::string position = "Center";  // opt_cp
  double offset = 0;                // percent
  int hue = 0;                      // degrees
  double viewScale = 10;            // percent of the area's height
  bool useViewScale = false;        // else the DPI scale
  double dpiScale = 1;              // the display's vertical DPI / 96
  std::vector<std::string> buttons;
  bool videoExit = true;
  gfx::TIntRect area;
  double duration = 0;  // ms
  float volume = 1;     // the show's volume as the bar starts, 0...1
  // A texture by its path (skin folder + name); the caller gives the placeholder for a missing
  // file. Empty: textures load as empty bitmaps.
  std::function<TBitmap(const std::string& path)> loadTexture;
};

// The result of a pointer event on the panel.
struct TNavHit {
  bool over = false;  // the pointer is over the bar
  show::TDaxActionInfo action;
};

class TNavPanel {
 public:
  TNavPanel() = default;
  ~TNavPanel();
  TNavPanel(const TNavPanel&) = delete;
  TNavPanel& operator=(const TNavPanel&) = delete;

  // Sets up `bar` (null: the panel has none) from the skin in `folder` (ending with "/"); false
  // when the panel ends up without a bar.
  bool Build(TRef<TCustomNavBar> bar, const ini::TIniFile& skin, const std::string& folder,
             const TNavPanelSetup& setup, TNavEngineCallbacks engine);

  bool HasBar() const { return static_cast<bool>(bar_); }
  bool VideoStyle() const { return videoStyle_; }
  // The chosen buttons the bar knows, in the order shown.
  const std::vector<std::string>& ShownNames() const { return shownNames_; }

  // A pointer event in window pixels (type 0 move, 1 down, 2 up; button 1 the left one).
  TNavHit Pointer(int type, int button, int shift, int x, int y);
  // Per frame: the show time for the bar.
  void SetTime(double ms);

  bool Hovered() const { return hovered_; }
  // The bar's place in the window; empty: it takes no pointer.
  const gfx::TIntRect& Rect() const { return rect_; }
  // The bar's current picture (a new one on every change of its image; the previous one
  // goes to Released()).
  const image::TImage& Picture() const { return picture_; }
  // True once after each change of the picture or its place.
  bool TakeChange() { return std::exchange(changed_, false); }
  // Pictures replaced since the last call, for the drawer to let go of their textures.
  std::vector<image::TImage> TakeReleased() { return std::exchange(released_, {}); }

  // The show action of a button the bar fired (index into ShownNames(); -1 play/pause,
  // -2 exit of the video bar).
  show::TDaxActionInfo ActionOfButton(int index) const;

 private:
  void TakeImage();

  TRef<TCustomNavBar> bar_;
  TNavEngineCallbacks engine_;
  std::vector<std::string> shownNames_;
  TAnchor anchor_;
  gfx::TIntRect area_;
  gfx::TIntRect rect_;
  image::TImage picture_;
  std::vector<image::TImage> released_;
  int pictures_ = 0;
  bool videoStyle_ = false;
  bool videoExit_ = true;
  bool imageChanged_ = false;
  bool changed_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
  show::TDaxActionInfo fired_;
};

// The action kind a button name gives (NavButtonAction), as a show action.
show::TDaxActionInfo NavNameAction(std::string_view name);

}  // namespace dax::playback
