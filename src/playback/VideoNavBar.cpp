#include "playback/VideoNavBar.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "text/TextProducer.h"

// Our geometry, from the skin's sizes and gaps (each times the scale), left to right:
//   LeftSpace, play/pause, the chosen buttons side by side, ButtonsTrackSpace, the time track
//   (whatever width is left), TrackDigitsSpace, the time display, DigitsSoundBtnSpace, the
//   volume button, SoundBtnTrackSpace, the volume slider (VolumeControlLength), RightSpace.
// With an exit button the row ends one button width earlier: the exit button sits in the top
// right corner of the bar, top-aligned. Buttons are centred vertically; the track, the time
// display and the slider take the bar's whole height for drawing and hit-testing.
// The thumb's centre marks the time: at 0 its left edge meets the track's left end, at the
// duration its right edge meets the track's right end. The slider's knob (the thumb picture)
// follows the volume the same way. No second row.
// The time display has one cell per character: a digit is DigitSize wide, ":" half of that,
// " / " two digits; each glyph is centred in its cell.
// Textures are drawn at the scale: one skin pixel is one texture pixel at scale 1.

namespace dax::playback {
namespace {

constexpr int kMaxSide = 8192;
// The frames of each button strip, left to right.
constexpr int kFramePlay = 0, kFramePause = 1, kFrameBackward = 2, kFrameForward = 3,
              kFrameSound = 4, kFrameMuted = 5, kFrameExit = 6;
// Shown buttons beyond this are dropped: two names, each perhaps twice, is plenty.
constexpr size_t kMaxChosen = 8;
// The halving stops once the thumb has this much more track than its own width.
constexpr int kTrackSpare = 100;
constexpr int kMaxHalvings = 64;
constexpr double kHourMs = 3600000;
constexpr const char* kGlyphTexts[12] = {"0", "1", "2", "3", "4", "5",
                                         "6", "7", "8", "9", ":", " / "};
constexpr int kGlyphColon = 10, kGlyphSlash = 11;

// What a control does besides firing its shown index.
constexpr int kActPlay = -1, kActExit = -2, kActVolume = -3;

gfx::TIntRect Intersect(const gfx::TIntRect& a, const gfx::TIntRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

bool Contains(const gfx::TIntRect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Two comma-separated integers; nullopt unless exactly two parse.
std::optional<std::pair<int64_t, int64_t>> ReadPair(const ini::TIniFile& skin,
                                                    std::string_view section,
                                                    std::string_view key) {
  const std::string text = skin.ReadString(section, key, "");
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const std::optional<int64_t> a = ParseInt64(TrimBlanks(std::string_view(text).substr(0, comma)));
  const std::optional<int64_t> b = ParseInt64(TrimBlanks(std::string_view(text).substr(comma + 1)));
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

int ClampSize(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, kMaxSide));
}

// Pictures come as A8R8G8B8; other formats are made so, or dropped when they cannot be.
TBitmap AsArgb(TBitmap bitmap) {
  if (bitmap.Empty()) return {};
  if (bitmap.Format() == TPixelFormat::A8R8G8B8) return bitmap;
  if (bitmap.Format() != TPixelFormat::X8R8G8B8) return {};
  TBitmap out(bitmap.Width(), bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) out.SetPixel(x, y, bitmap.Pixel(x, y) | 0xFF000000u);
  return out;
}

// Draws the part `from` of `src` stretched onto `to` (nearest pixel), only inside `clip`.
// A part reaching outside its picture is cut to it, and its target shrinks alike.
void DrawPart(TBitmap& dst, const TBitmap& src, gfx::TIntRect from, gfx::TIntRect to,
              const gfx::TIntRect& clip) {
  if (src.Empty() || from.Empty() || to.Empty()) return;
  const gfx::TIntRect inside = Intersect(from, {0, 0, src.Width(), src.Height()});
  if (inside.Empty()) return;
  if (!(inside == from)) {
    const int64_t fw = from.Width(), fh = from.Height(), tw = to.Width(), th = to.Height();
    to = {static_cast<int>(to.left + (inside.left - from.left) * tw / fw),
          static_cast<int>(to.top + (inside.top - from.top) * th / fh),
          static_cast<int>(to.left + (inside.right - from.left) * tw / fw),
          static_cast<int>(to.top + (inside.bottom - from.top) * th / fh)};
    from = inside;
    if (to.Empty()) return;
  }
  const gfx::TIntRect area = Intersect(Intersect(to, clip), {0, 0, dst.Width(), dst.Height()});
  if (area.Empty()) return;
  const int64_t fw = from.Width(), fh = from.Height(), tw = to.Width(), th = to.Height();
  for (int y = area.top; y < area.bottom; ++y) {
    const int sy = from.top + static_cast<int>(((y - to.top) * 2 + 1) * fh / (2 * th));
    for (int x = area.left; x < area.right; ++x) {
      const int sx = from.left + static_cast<int>(((x - to.left) * 2 + 1) * fw / (2 * tw));
      dst.SetPixel(x, y, Over(src.Pixel(sx, sy), dst.Pixel(x, y)));
    }
  }
}

// A picture drawn in three slices: its `srcLeft` and `srcRight` ends at `dstLeft` and
// `dstRight` pixels wide, the middle stretched; ends wider than their room share it.
void DrawSlices(TBitmap& dst, const TBitmap& src, int srcLeft, int srcRight, int64_t dstLeft,
                int64_t dstRight, const gfx::TIntRect& to, const gfx::TIntRect& clip) {
  if (src.Empty() || to.Empty()) return;
  const int w = src.Width(), h = src.Height();
  srcLeft = std::min(srcLeft, w);
  srcRight = std::min(srcRight, w - srcLeft);
  if (dstLeft + dstRight > to.Width()) {
    const int64_t sum = dstLeft + dstRight;
    dstLeft = dstLeft * to.Width() / sum;
    dstRight = to.Width() - dstLeft;
  }
  const int l = to.left + static_cast<int>(dstLeft), r = to.right - static_cast<int>(dstRight);
  DrawPart(dst, src, {0, 0, srcLeft, h}, {to.left, to.top, l, to.bottom}, clip);
  DrawPart(dst, src, {srcLeft, 0, w - srcRight, h}, {l, to.top, r, to.bottom}, clip);
  DrawPart(dst, src, {w - srcRight, 0, w, h}, {r, to.top, to.right, to.bottom}, clip);
}

// Skin pixels at a scale, in bar pixels; held to a range whose sums cannot overflow.
int64_t S(double skinPixels, double scale) {
  const double v = skinPixels * scale;
  return std::isfinite(v) ? RoundHalfEven(std::clamp(v, 0.0, 1e12)) : 0;
}

void TwoDigits(std::string& out, int64_t v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

std::string Clock(double ms, bool hours) {
  const auto seconds = static_cast<int64_t>(ms / 1000);
  std::string out;
  if (hours) {
    TwoDigits(out, seconds / 3600);
    out += ':';
  }
  TwoDigits(out, hours ? seconds / 60 % 60 : seconds / 60);
  out += ':';
  TwoDigits(out, seconds % 60);
  return out;
}

}  // namespace

std::string FormatVideoTime(double timeMs, double durationMs) {
  if (!std::isfinite(durationMs) || durationMs < 0) durationMs = 0;
  // Beyond 99 hours two digits cannot say it anyway.
  durationMs = std::min(durationMs, 100 * kHourMs - 1000);
  if (!std::isfinite(timeMs)) timeMs = 0;
  timeMs = std::clamp(timeMs, 0.0, durationMs);
  const bool hours = durationMs >= kHourMs;
  return Clock(timeMs, hours) + " / " + Clock(durationMs, hours);
}

TVideoNavBar::TVideoNavBar() {
  names_ = {"backward", "forward"};
}

bool TVideoNavBar::Load(const ini::TIniFile& skin, const std::string& folder) {
  loaded_ = false;
  on_ = false;
  image_ = {};
  // "" is the show's root, as the standard bar takes it.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
    Log().Write("Path delimiter nof found!");
    return false;
  }
  const auto bar = ReadPair(skin, "Pixel positions", "BarSize");
  if (!bar || bar->first <= 0 || bar->second <= 0 || bar->first > kMaxSide ||
      bar->second > kMaxSide) {
    TLogLine("Video bar skin: \"BarSize\" needs a width and a height from 1 to ")
        .Int(kMaxSide)
        .Add(", not \"")
        .Add(skin.ReadString("Pixel positions", "BarSize", ""))
        .Add("\"");
    return false;
  }
  TSkin s;
  s.barWidth = static_cast<int>(bar->first);
  s.barHeight = static_cast<int>(bar->second);
  const auto pair = [&](std::string_view key, int& a, int& b) {
    const auto p = ReadPair(skin, "Pixel positions", key);
    a = p ? ClampSize(p->first) : 0;
    b = p ? ClampSize(p->second) : 0;
  };
  pair("BtnSize", s.buttonWidth, s.buttonHeight);
  pair("DigitSize", s.digitWidth, s.digitHeight);
  const auto size = [&](std::string_view section, std::string_view key) {
    return ClampSize(skin.ReadInt64(section, key, 0));
  };
  s.trackHeight = size("Pixel positions", "TrackHeight");
  s.volumeLength = size("Pixel positions", "VolumeControlLength");
  s.leftSpace = size("Pixel positions", "LeftSpace");
  s.buttonsTrackSpace = size("Pixel positions", "ButtonsTrackSpace");
  s.trackDigitsSpace = size("Pixel positions", "TrackDigitsSpace");
  s.digitsSoundSpace = size("Pixel positions", "DigitsSoundBtnSpace");
  s.soundTrackSpace = size("Pixel positions", "SoundBtnTrackSpace");
  s.rightSpace = size("Pixel positions", "RightSpace");
  s.bgLeft = size("Common", "BgLeft");
  s.bgRight = size("Common", "BgRight");
  s.lineLeft = size("Common", "TrackLineLeft");
  s.lineRight = size("Common", "TrackLineRight");
  const double scale = skin.ReadFloat("Common", "DefaultScale", 10);
  s.defaultScale = std::isfinite(scale) && scale > 0 ? scale : 10;
  skin_ = s;

  const auto texture = [&](std::string_view section, std::string_view key) -> TBitmap {
    const std::string name = skin.ReadString(section, key, "");
    if (name.empty() || !callbacks_.loadTexture) return {};
    return AsArgb(callbacks_.loadTexture(folder + name));
  };
  back_ = texture("Common", "flnm_back");
  line_ = texture("Trackbar", "flnm_Line");
  thumb_ = texture("Trackbar", "flnm_Polzun");
  strips_[0] = texture("Buttons", "flnm_Normal");
  strips_[1] = texture("Buttons", "flnm_Hover");
  strips_[2] = texture("Buttons", "flnm_Click");
  loaded_ = true;
  return true;
}

void TVideoNavBar::SetHeight(int pixels) {
  requestedScale_ = skin_.barHeight > 0 ? static_cast<double>(pixels) / skin_.barHeight : 0;
  if (requestedScale_ <= 0) requestedScale_ = -1;  // no height: no bar
}

void TVideoNavBar::SetScale(double scale) {
  requestedScale_ = std::isfinite(scale) && scale > 0 ? scale : -1;
}

void TVideoNavBar::SetVolume(float volume) {
  volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
  muted_ = false;
  if (!on_) return;
  Refresh(geo_.slider);
  for (const TButton& b : geo_.controls)
    if (b.action == kActVolume) Refresh(b.rect);
}

std::optional<TVideoNavBar::TGeometry> TVideoNavBar::Arrange(double scale) const {
  if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
  TGeometry g;
  const int64_t height = S(skin_.barHeight, scale);
  const int64_t width = width_ > 0 ? width_ : S(skin_.barWidth, scale);
  if (height < 1 || height > kMaxSide || width < 1 || width > kMaxSide) return std::nullopt;
  g.width = static_cast<int>(width);
  g.height = static_cast<int>(height);

  const int64_t bw = S(skin_.buttonWidth, scale);
  const int bh = static_cast<int>(std::min(S(skin_.buttonHeight, scale), height));
  const int buttonTop = (g.height - bh) / 2;
  const bool exit = callbacks_.exitWanted && callbacks_.exitWanted();
  g.thumbWidth = static_cast<int>(std::min<int64_t>(S(thumb_.Width(), scale), kMaxSide + 1));
  g.thumbHeight = static_cast<int>(std::min<int64_t>(S(thumb_.Height(), scale), kMaxSide));
  g.lineHeight = static_cast<int>(std::min(S(skin_.trackHeight, scale), height));
  g.digitHeight = static_cast<int>(std::min(S(skin_.digitHeight, scale), height));

  // Every sum stays far inside int64: each part is at most 8192 × 8192 × (buttons + 10).
  int64_t x = S(skin_.leftSpace, scale);
  std::vector<std::pair<int64_t, TButton>> left;
  const auto add = [&](int64_t at, int action, int frame) {
    TButton b;
    b.action = action;
    b.frame = frame;
    left.emplace_back(at, b);
  };
  add(x, kActPlay, kFramePlay);
  x += bw;
  size_t chosen = 0;
  for (size_t i = 0; i < buttons_.size() && chosen < kMaxChosen; ++i) {
    const int index = buttons_[i];
    if (index < 0 || static_cast<size_t>(index) >= names_.size()) continue;
    add(x, static_cast<int>(i),
        names_[static_cast<size_t>(index)] == "backward" ? kFrameBackward : kFrameForward);
    x += bw;
    ++chosen;
  }
  const int64_t trackLeft = x + S(skin_.buttonsTrackSpace, scale);

  const bool hours = duration_ >= kHourMs;
  const int64_t digit = S(skin_.digitWidth, scale), colon = S(skin_.digitWidth / 2.0, scale);
  const int64_t digitsWidth = (hours ? 12 : 8) * digit + (hours ? 4 : 2) * colon + 2 * digit;
  int64_t right = width - (exit ? bw : 0) - S(skin_.rightSpace, scale);
  const int64_t sliderRight = right;
  right -= S(skin_.volumeLength, scale);
  const int64_t sliderLeft = right;
  right -= S(skin_.soundTrackSpace, scale) + bw;
  const int64_t volumeLeft = right;
  right -= S(skin_.digitsSoundSpace, scale);
  const int64_t digitsRight = right;
  right -= digitsWidth;
  const int64_t digitsLeft = right;
  right -= S(skin_.trackDigitsSpace, scale);
  const int64_t trackLength = right - trackLeft;
  // No room for the thumb: the bar switches itself off.
  if (trackLength <= 0 || trackLength < g.thumbWidth) return std::nullopt;

  // From here every position lies between 0 and the width.
  const auto at = [&](int64_t l, int64_t r) {
    return gfx::TIntRect{static_cast<int>(l), 0, static_cast<int>(r), g.height};
  };
  for (auto& [position, b] : left) {
    b.rect = {static_cast<int>(position), buttonTop, static_cast<int>(position + bw),
              buttonTop + bh};
    g.controls.push_back(b);
  }
  g.track = at(trackLeft, right);
  g.digits = at(digitsLeft, digitsRight);
  TButton volume;
  volume.action = kActVolume;
  volume.frame = kFrameSound;
  volume.rect = {static_cast<int>(volumeLeft), buttonTop, static_cast<int>(volumeLeft + bw),
                 buttonTop + bh};
  g.controls.push_back(volume);
  g.slider = at(sliderLeft, sliderRight);
  if (exit) {
    TButton b;
    b.action = kActExit;
    b.frame = kFrameExit;
    b.rect = {static_cast<int>(width - bw), 0, g.width, bh};
    g.controls.push_back(b);
  }
  return g;
}

void TVideoNavBar::Layout() {
  on_ = false;
  laidOut_ = true;
  image_ = {};
  dirty_ = {};
  geo_ = {};
  drag_ = TDrag::None;
  pressed_ = -1;
  if (!loaded_ || requestedScale_ < 0) return;
  double scale = requestedScale_ > 0 ? requestedScale_ : skin_.defaultScale;
  std::optional<TGeometry> g = Arrange(scale);
  if (!g) {
    TLogLine("Video bar: no room for the time track at scale ").Float(scale).Add(": no bar");
    return;
  }
  // Smaller buttons and gaps leave the track more room; a halving that gains less than a
  // pixel will not gain one later either (the gaps have rounded away), so it ends there.
  for (int i = 0; i < kMaxHalvings && g->track.Width() - g->thumbWidth <= kTrackSpare; ++i) {
    std::optional<TGeometry> half = Arrange(scale / 2);
    if (!half || half->track.Width() < g->track.Width() + 1) break;
    scale /= 2;
    g = std::move(half);
  }
  scale_ = scale;
  geo_ = std::move(*g);
  image_ = TBitmap(geo_.width, geo_.height);
  paused_ = IsPaused();
  MakeGlyphs(geo_.digitHeight);
  on_ = true;
  Refresh({0, 0, geo_.width, geo_.height});
}

void TVideoNavBar::MakeGlyphs(int height) {
  if (height == glyphHeight_) return;
  glyphHeight_ = height;
  for (TBitmap& glyph : glyphs_) glyph = {};
  if (height <= 0) return;
  std::string font = text::TFontCache::Instance().DefaultFontName();
  if (font.empty()) font = "sans-serif";
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    try {
      text::TTextParams params;
      params.fontName = font;
      params.lines = {kGlyphTexts[i]};
      const text::TObtainedText source = text::ObtainOutlines(params, nullptr, "");
      // Without a font there is nothing to draw: the display stays empty.
      if (!source.font) continue;
      const double em = static_cast<double>(source.text.ascent) + source.text.descent;
      if (!(em > 0)) continue;
      const text::TTextProducer producer(source.text, source.owner);
      std::optional<TBitmap> bitmap =
          producer.Produce(0xFFFFFFFF, 0x00FFFFFF, 0, 0, false, false, height / em);
      if (bitmap && bitmap->Format() == TPixelFormat::A8R8G8B8) glyphs_[i] = std::move(*bitmap);
    } catch (const std::exception& e) {
      TLogLine("Video bar: no time digits: ").Add(e.what());
      return;
    }
  }
}

void TVideoNavBar::SetDuration(double ms) {
  if (!std::isfinite(ms) || ms < 0) ms = 0;
  const bool hoursBefore = duration_ >= kHourMs;
  duration_ = ms;
  // The display's width depends on whether hours are shown.
  if (laidOut_ && hoursBefore != (duration_ >= kHourMs)) {
    Layout();
    return;
  }
  if (on_) {
    Refresh(geo_.digits);
    Refresh(geo_.track);
  }
}

double TVideoNavBar::TrackFraction() const {
  if (!(duration_ > 0)) return 0;
  return std::clamp(ShownTime() / duration_, 0.0, 1.0);
}

bool TVideoNavBar::IsPaused() const {
  return callbacks_.paused ? callbacks_.paused() : paused_;
}

void TVideoNavBar::SetTime(double ms) {
  if (std::isfinite(ms)) time_ = ms;
  if (!on_) return;
  const bool paused = IsPaused();
  if (paused != paused_) {
    paused_ = paused;
    Refresh(geo_.controls.front().rect);
  }
  if (drag_ == TDrag::Track) return;  // the drag decides what the track shows
  const int travel = std::max(geo_.track.Width() - geo_.thumbWidth, 0);
  const auto thumb = static_cast<int>(RoundHalfEven(TrackFraction() * travel));
  if (thumb != shownThumb_) Refresh(geo_.track);
  if (TimeText() != shownText_) Refresh(geo_.digits);
}

void TVideoNavBar::Render(const gfx::TIntRect& area) {
  const gfx::TIntRect clip = Intersect(area, {0, 0, image_.Width(), image_.Height()});
  if (clip.Empty()) return;
  for (int y = clip.top; y < clip.bottom; ++y)
    for (int x = clip.left; x < clip.right; ++x) image_.SetPixel(x, y, 0);
  const double s = scale_;
  DrawSlices(image_, back_, skin_.bgLeft, skin_.bgRight, S(skin_.bgLeft, s), S(skin_.bgRight, s),
             {0, 0, image_.Width(), image_.Height()}, clip);

  const int lineTop = (geo_.height - geo_.lineHeight) / 2;
  const gfx::TIntRect& t = geo_.track;
  DrawSlices(image_, line_, skin_.lineLeft, skin_.lineRight, S(skin_.lineLeft, s),
             S(skin_.lineRight, s), {t.left, lineTop, t.right, lineTop + geo_.lineHeight}, clip);
  RenderSlider(t, TrackFraction(), clip);
  // Only a redraw of the whole track shows the thumb's place: a part of it may keep the old one.
  if (clip == Intersect(t, {0, 0, image_.Width(), image_.Height()}))
    shownThumb_ =
        static_cast<int>(RoundHalfEven(TrackFraction() * std::max(t.Width() - geo_.thumbWidth, 0)));

  for (const TButton& b : geo_.controls) RenderButton(b, clip);
  RenderDigits(clip);

  const gfx::TIntRect& v = geo_.slider;
  DrawSlices(image_, line_, skin_.lineLeft, skin_.lineRight, S(skin_.lineLeft, s),
             S(skin_.lineRight, s), {v.left, lineTop, v.right, lineTop + geo_.lineHeight}, clip);
  RenderSlider(v, muted_ ? 0 : volume_, clip);

  ShiftHue(image_, clip, hue_);
  MarkDirty(clip);
}

void TVideoNavBar::RenderSlider(const gfx::TIntRect& rect, double fraction,
                                const gfx::TIntRect& clip) {
  const int travel = std::max(rect.Width() - geo_.thumbWidth, 0);
  const int left = rect.left + static_cast<int>(RoundHalfEven(fraction * travel));
  const int top = (geo_.height - geo_.thumbHeight) / 2;
  DrawPart(image_, thumb_, {0, 0, thumb_.Width(), thumb_.Height()},
           {left, top, left + geo_.thumbWidth, top + geo_.thumbHeight},
           Intersect(clip, {rect.left, 0, rect.right, geo_.height}));
}

void TVideoNavBar::RenderButton(const TButton& b, const gfx::TIntRect& clip) {
  int frame = b.frame;
  if (b.action == kActPlay) frame = paused_ ? kFramePlay : kFramePause;
  if (b.action == kActVolume) frame = muted_ || volume_ <= 0 ? kFrameMuted : kFrameSound;
  const TBitmap& strip = strips_[static_cast<size_t>(std::clamp(b.state, 0, 2))];
  // A strip with fewer frames shows what it has: the cut-out is clipped to the picture.
  const int w = skin_.buttonWidth, h = skin_.buttonHeight;
  DrawPart(image_, strip, {frame * w, 0, (frame + 1) * w, h}, b.rect, clip);
}

void TVideoNavBar::RenderDigits(const gfx::TIntRect& clip) {
  const std::string text = TimeText();
  const gfx::TIntRect& d = geo_.digits;
  const gfx::TIntRect area = Intersect(clip, d);
  // Only a redraw of the whole display shows the text: another part's redraw (the track's as
  // the thumb moves) must not mark a new time as shown.
  if (area == Intersect(d, {0, 0, image_.Width(), image_.Height()})) shownText_ = text;
  if (area.Empty()) return;
  const int digit = static_cast<int>(S(skin_.digitWidth, scale_));
  const int colon = static_cast<int>(S(skin_.digitWidth / 2.0, scale_));
  int x = d.left;
  for (size_t i = 0; i < text.size(); ++i) {
    int glyph = 0, cell = digit;
    if (text[i] == ':') {
      glyph = kGlyphColon;
      cell = colon;
    } else if (text[i] == ' ') {
      glyph = kGlyphSlash;
      cell = 2 * digit;
      i += 2;  // " / " is one glyph
    } else {
      glyph = text[i] - '0';
    }
    const TBitmap& g = glyphs_[static_cast<size_t>(glyph)];
    if (!g.Empty()) {
      const int left = x + (cell - g.Width()) / 2, top = (geo_.height - g.Height()) / 2;
      DrawPart(image_, g, {0, 0, g.Width(), g.Height()},
               {left, top, left + g.Width(), top + g.Height()},
               Intersect(area, {x, 0, x + cell, geo_.height}));
    }
    x += cell;
  }
}

void TVideoNavBar::Refresh(const gfx::TIntRect& area) {
  if (!on_) return;
  Render(area);
  if (callbacks_.imageChanged) callbacks_.imageChanged();
}

int TVideoNavBar::ButtonAt(int x, int y) const {
  for (size_t i = 0; i < geo_.controls.size(); ++i)
    if (Contains(geo_.controls[i].rect, x, y)) return static_cast<int>(i);
  return -1;
}

double TVideoNavBar::FractionAt(const gfx::TIntRect& rect, int x) const {
  const int travel = rect.Width() - geo_.thumbWidth;
  const double f = travel > 0 ? (x - rect.left - geo_.thumbWidth / 2.0) / travel
                              : static_cast<double>(x - rect.left) / std::max(rect.Width(), 1);
  return std::clamp(f, 0.0, 1.0);
}

void TVideoNavBar::Seek(int x) {
  dragTime_ = FractionAt(geo_.track, x) * duration_;
  if (callbacks_.seek) callbacks_.seek(dragTime_);
  Refresh(geo_.track);
  Refresh(geo_.digits);
}

void TVideoNavBar::ChangeVolume(float volume) {
  volume = std::clamp(volume, 0.0f, 1.0f);
  if (volume == volume_ && !muted_) return;
  volume_ = volume;
  muted_ = false;
  if (callbacks_.setVolume) callbacks_.setVolume(volume_);
  Refresh(geo_.slider);
  for (const TButton& b : geo_.controls)
    if (b.action == kActVolume) Refresh(b.rect);
}

void TVideoNavBar::Activate(const TButton& b) {
  switch (b.action) {
    case kActPlay:
      paused_ = !paused_;
      Refresh(b.rect);
      if (callbacks_.fired) callbacks_.fired(-1);
      break;
    case kActExit:
      if (callbacks_.fired) callbacks_.fired(-2);
      break;
    case kActVolume:
      if (muted_) {
        ChangeVolume(mutedVolume_);
      } else {
        mutedVolume_ = volume_;
        volume_ = 0;
        muted_ = true;
        if (callbacks_.setVolume) callbacks_.setVolume(0);
        Refresh(geo_.slider);
        Refresh(b.rect);
      }
      break;
    default:
      if (callbacks_.fired) callbacks_.fired(b.action);
      break;
  }
}

void TVideoNavBar::Hover(int x, int y, bool inside) {
  const int under = inside ? ButtonAt(x, y) : -1;
  for (size_t i = 0; i < geo_.controls.size(); ++i) {
    TButton& b = geo_.controls[i];
    const bool here = static_cast<int>(i) == under;
    const int state =
        pressed_ >= 0 ? (static_cast<int>(i) == pressed_ && here ? 2 : 0) : (here ? 1 : 0);
    if (state != b.state) {
      b.state = state;
      Refresh(b.rect);
    }
  }
}

void TVideoNavBar::Pointer(int button, uint32_t shift, int type, int y, int x) {
  (void)shift;
  if (!on_) return;
  const bool inside = x >= 0 && y >= 0 && x < image_.Width() && y < image_.Height();
  const bool left = button == 1;
  if (type == kNavDown) {
    if (!left || !inside || drag_ != TDrag::None) return;
    pressed_ = ButtonAt(x, y);
    if (pressed_ >= 0) {
      Hover(x, y, inside);
    } else if (Contains(geo_.track, x, y)) {
      drag_ = TDrag::Track;
      dragTime_ = time_;
      // The show holds still under the thumb; the release lets it go on.
      wasPlaying_ = !IsPaused();
      if (wasPlaying_) {
        paused_ = true;
        Refresh(geo_.controls.front().rect);
        if (callbacks_.fired) callbacks_.fired(-1);
      }
    } else if (Contains(geo_.slider, x, y)) {
      drag_ = TDrag::Volume;
      ChangeVolume(static_cast<float>(FractionAt(geo_.slider, x)));
    }
    return;
  }
  if (type == kNavMove) {
    if (drag_ == TDrag::Track)
      Seek(x);
    else if (drag_ == TDrag::Volume)
      ChangeVolume(static_cast<float>(FractionAt(geo_.slider, x)));
    else
      Hover(x, y, inside);
    return;
  }
  if (type != kNavUp || !left) return;
  if (drag_ == TDrag::Track) {
    Seek(x);
    time_ = dragTime_;
    drag_ = TDrag::None;
    if (wasPlaying_) {
      paused_ = false;
      Refresh(geo_.controls.front().rect);
      if (callbacks_.fired) callbacks_.fired(-1);
    }
  } else if (drag_ == TDrag::Volume) {
    ChangeVolume(static_cast<float>(FractionAt(geo_.slider, x)));
    drag_ = TDrag::None;
  } else if (pressed_ >= 0) {
    const int was = pressed_;
    pressed_ = -1;
    if (ButtonAt(x, y) == was) Activate(geo_.controls[static_cast<size_t>(was)]);
  }
  pressed_ = -1;
  Hover(x, y, inside);
}

std::vector<gfx::TIntRect> TVideoNavBar::ButtonRects() const {
  std::vector<gfx::TIntRect> rects;
  if (!on_) return rects;
  for (const TButton& b : geo_.controls)
    rects.push_back(Intersect(b.rect, {0, 0, image_.Width(), image_.Height()}));
  return rects;
}

}  // namespace dax::playback
