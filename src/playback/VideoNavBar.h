// The video-player bar: play/pause, a few chosen buttons, a time track with its thumb, the time
// display, a volume button and slider, and an exit button, drawn from a video skin.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "playback/CustomNavBar.h"

namespace dax::playback {

// "mm:ss / mm:ss", or "hh:mm:ss / hh:mm:ss" when the duration is an hour or more; the time is
// held to 0...duration.
std::string FormatVideoTime(double timeMs, double durationMs);

class TVideoNavBar : public TCustomNavBar {
 public:
  TVideoNavBar();

  bool Load(const ini::TIniFile& skin, const std::string& folder) override;
  void SetHeight(int pixels) override;
  void SetScale(double scale) override;
  void Layout() override;
  void SetDuration(double ms) override;
  void SetTime(double ms) override;
  void SetVolume(float volume) override;
  void Pointer(int button, uint32_t shift, int type, int y, int x) override;
  std::vector<gfx::TIntRect> ButtonRects() const override;

  // The scale the layout settled on (after halving); 0 before a layout or when switched off.
  double Scale() const { return on_ ? scale_ : 0; }
  // The time track (the thumb travels inside it), the time display and the volume slider.
  gfx::TIntRect TrackRect() const { return geo_.track; }
  gfx::TIntRect DigitsRect() const { return geo_.digits; }
  gfx::TIntRect SliderRect() const { return geo_.slider; }
  int ThumbWidth() const { return geo_.thumbWidth; }
  std::string TimeText() const { return FormatVideoTime(ShownTime(), duration_); }
  float Volume() const { return volume_; }
  bool Muted() const { return muted_; }

 protected:
  ~TVideoNavBar() override = default;

 private:
  enum class TDrag { None, Track, Volume };
  struct TButton {
    gfx::TIntRect rect;
    int action = 0;  // what it does: -1 play/pause, -2 exit, -3 volume, else a shown index
    int frame = 0;   // in the button strips
    int state = 0;   // 0 normal, 1 hover, 2 pressed: the strip it is cut from
  };
  // Skin sizes, in skin pixels (a texture pixel at scale 1).
  struct TSkin {
    int barWidth = 0, barHeight = 0;
    int trackHeight = 0;
    int buttonWidth = 0, buttonHeight = 0;
    int digitWidth = 0, digitHeight = 0;
    int volumeLength = 0;
    int leftSpace = 0, buttonsTrackSpace = 0, trackDigitsSpace = 0, digitsSoundSpace = 0,
        soundTrackSpace = 0, rightSpace = 0;
    int bgLeft = 0, bgRight = 0, lineLeft = 0, lineRight = 0;
    double defaultScale = 10;
  };
  // Where everything goes at one scale, in bar pixels.
  struct TGeometry {
    int width = 0, height = 0;
    std::vector<TButton> controls;
    gfx::TIntRect track, digits, slider;
    int thumbWidth = 0, thumbHeight = 0;
    int lineHeight = 0, digitHeight = 0;
  };

  // The geometry at `scale`; nullopt when the bar cannot be drawn at it.
  std::optional<TGeometry> Arrange(double scale) const;
  void MakeGlyphs(int height);
  void Render(const gfx::TIntRect& area);
  void RenderButton(const TButton& b, const gfx::TIntRect& clip);
  void RenderSlider(const gfx::TIntRect& rect, double fraction, const gfx::TIntRect& clip);
  void RenderDigits(const gfx::TIntRect& clip);
  void Refresh(const gfx::TIntRect& area);

  bool IsPaused() const;
  double ShownTime() const { return drag_ == TDrag::Track ? dragTime_ : time_; }
  double TrackFraction() const;
  int ButtonAt(int x, int y) const;
  double FractionAt(const gfx::TIntRect& rect, int x) const;
  void Seek(int x);
  void ChangeVolume(float volume);
  void Activate(const TButton& b);
  void Hover(int x, int y, bool inside);

  TSkin skin_;
  bool loaded_ = false;
  double requestedScale_ = 0;
  double scale_ = 0;
  bool on_ = false;
  bool laidOut_ = false;

  TBitmap back_, line_, thumb_;
  std::array<TBitmap, 3> strips_;   // normal, hover, click
  std::array<TBitmap, 12> glyphs_;  // "0"..."9", ":", " / ": white on transparent, or empty
  int glyphHeight_ = -1;

  TGeometry geo_;

  double duration_ = 0;
  double time_ = 0;
  double dragTime_ = 0;
  std::string shownText_;
  int shownThumb_ = -1;
  bool paused_ = false;
  bool wasPlaying_ = false;
  TDrag drag_ = TDrag::None;
  int pressed_ = -1;
  float volume_ = 1;
  float mutedVolume_ = 1;
  bool muted_ = false;
};

}  // namespace dax::playback
