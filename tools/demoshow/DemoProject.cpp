#include "DemoProject.h"

#include "DemoSounds.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace dax::demoshow {
namespace {

// Every slide lasts from its start to the next slide's start plus the transition into that
// one: keyframes at kFull hold the last pose through the outgoing transition.
constexpr int kFull = kSlideLength + kTransitionLength;

std::string Num(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e9) return std::to_string(static_cast<long long>(v));
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

// One keyframe. A keyframe defines every animated value, so each pose is written out whole;
// the defaults are the player's own.
struct TPose {
  int time = 0;
  double opacity = 100;
  double x = 0, y = 0, z = 0;  // percent of the parent's size from its centre; z in pixels
  double scale = 100;
  double angle = 0, tiltX = 0, tiltY = 0;
  double centerX = 0, centerY = 0;  // pivot, percent of the object's size from its centre
  double zoom = 100, offsX = 0, offsY = 0;
  // A colour filter: its name, then its keys ("Hue=120").
  std::vector<std::string> filter = {};
};

class TDocument {
 public:
  void Line(const std::string& line) { text_ += std::string(depth_ * 2, ' ') + line + "\r\n"; }
  void Section(const std::string& name) {
    depth_ = 0;
    Line("[" + name + "]");
  }
  void Begin(const std::string& name, const std::string& type) {
    Line("object " + name + ":" + type);
    ++depth_;
  }
  // A slide object: its identity comes from a counter, so every run writes the same text.
  void BeginObject(const std::string& name, const std::string& type) {
    Begin(name, type);
    char guid[64];
    std::snprintf(guid, sizeof guid, "{DE300000-0000-4000-8000-%012d}", ++guids_);
    Line(std::string("GUID=") + guid);
  }
  void End() {
    --depth_;
    Line("end");
  }
  void Keys(const std::vector<TPose>& poses) {
    int index = 0;
    for (const TPose& p : poses) {
      Begin("K" + std::to_string(++index), "KeyPoint");
      Line("Time=" + Num(p.time));
      if (p.opacity != 100) Line("Opacity=" + Num(p.opacity));
      if (p.x != 0 || p.y != 0) Line("Position=" + Num(p.x) + "," + Num(p.y));
      if (p.z != 0) Line("ZPos=" + Num(p.z));
      if (p.scale != 100) Line("ScaleX=" + Num(p.scale));
      if (p.scale != 100) Line("ScaleY=" + Num(p.scale));
      if (p.angle != 0) Line("Angle=" + Num(p.angle));
      if (p.tiltX != 0) Line("AngleX=" + Num(p.tiltX));
      if (p.tiltY != 0) Line("AngleY=" + Num(p.tiltY));
      if (p.centerX != 0 || p.centerY != 0)
        Line("CenterPos=" + Num(p.centerX) + "," + Num(p.centerY));
      if (p.zoom != 100) Line("Zoom=" + Num(p.zoom));
      if (p.offsX != 0) Line("OffsX=" + Num(p.offsX));
      if (p.offsY != 0) Line("OffsY=" + Num(p.offsY));
      if (!p.filter.empty()) {
        Begin(p.filter[0], "Filter");
        for (size_t k = 1; k < p.filter.size(); ++k) Line(p.filter[k]);
        End();
      }
      End();
    }
  }
  void Image(const std::string& name, const std::string& file, const std::vector<std::string>& keys,
             const std::vector<TPose>& poses) {
    BeginObject(name, "Image");
    Line("ImageName=" + file);
    for (const std::string& k : keys) Line(k);
    Keys(poses);
    End();
  }
  // fill: "Solid", "HGradient", "VGradient", "TLBRGradient" or "TRBLGradient"; colours as
  // "#RRGGBB".
  void Box(const std::string& name, int width, int height, const std::string& fill,
           const std::string& color1, int alpha1, const std::string& color2, int alpha2,
           const std::vector<TPose>& poses, const std::function<void()>& children = {}) {
    BeginObject(name, "Box");
    Line("Size=" + Num(width) + "," + Num(height));
    Line("FillMode=" + fill);
    Line("Color1=" + color1);
    Line("Color2=" + color2);
    if (alpha1 != 255) Line("Alpha1=" + Num(alpha1));
    if (alpha2 != 255) Line("Alpha2=" + Num(alpha2));
    Line("Antialiased=1");
    Keys(poses);
    if (children) children();
    End();
  }
  // A text fitted into its parent; `text` may hold macros.
  void Text(const std::string& name, const std::string& text, const std::vector<std::string>& keys,
            const std::vector<TPose>& poses) {
    BeginObject(name, "Text");
    Line("Text=" + text);
    Line("FontName=DejaVu Sans");
    for (const std::string& k : keys) Line(k);
    Keys(poses);
    End();
  }
  // The slide section's keys before its objects: background and the transition bringing
  // the slide in, a reference to one of the show's definitions.
  void BeginSlide(int number, const std::string& id, const std::string& transition) {
    Section("Slide" + std::to_string(number));
    Line("slideid=" + id);
    Begin("TheEffect", "AnEffect");
    Line("ref=" + transition);
    Line("time=" + Num(kTransitionLength));
    End();
  }
  void SolidBackground(int colorRef) {
    Line("bstyle=1");
    Line("bcolor=" + Num(colorRef));
  }
  // direction 1 runs left to right, 2 top to bottom.
  void GradientBackground(int colorRef1, int colorRef2, int direction) {
    Line("bstyle=3");
    Line("bcolor1=" + Num(colorRef1));
    Line("bcolor2=" + Num(colorRef2));
    Line("bcolorstyle=" + Num(direction));
  }
  void BeginRoot() { Begin("Container", "Root"); }

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int depth_ = 0;
  int guids_ = 0;
};

// Background colours are written as the document stores them: red in the low byte.
constexpr int ColorRef(int r, int g, int b) {
  return r | g << 8 | b << 16;
}

// The landscape cut to the slide's shape: its middle band at zoom 100.
const std::vector<std::string> kWideLandscape = {"EnableAspect=1", "Aspect=1.7778",
                                                 "Antialiased=1"};

void PanSlide(TDocument& doc) {
  doc.BeginSlide(1, "pan and zoom", "fade");
  doc.SolidBackground(0);
  doc.BeginRoot();
  // Drifts across the picture from the lower left towards the sun while closing in.
  doc.Image("Landscape", kLandscapeName, kWideLandscape,
            {{.time = 0, .zoom = 115, .offsX = -100, .offsY = 80},
             {.time = kFull, .zoom = 230, .offsX = 75, .offsY = -30}});
  doc.Box("Band", 900, 96, "HGradient", "#0C1030", 230, "#0C1030", 0,
          {{.time = 0, .opacity = 0, .x = -20, .y = 62},
           {.time = 1500, .x = -15, .y = 36},
           {.time = kFull, .x = -15, .y = 36}},
          [&] {
            // Slide numbers come from the player's text macros.
            doc.Text("Title", "daxviewer demo - slide <%SlideIndex%> of <%SlidesCount%>",
                     {"TextColor=#FFE9C8", "FontStyle=Bold"}, {{.time = 0, .scale = 80}});
          });
  doc.Box("Accent", 900, 8, "HGradient", "#FF8A3D", 255, "#FF3D8A", 0,
          {{.time = 0, .opacity = 0, .x = -20, .y = 55},
           {.time = 1500, .x = -15, .y = 29.5},
           {.time = kFull, .x = -15, .y = 29.5}});
  doc.End();
}

void ZoomSlide(TDocument& doc) {
  doc.BeginSlide(2, "zoom", "push");
  doc.GradientBackground(ColorRef(10, 22, 60), ColorRef(8, 110, 120), 2);
  doc.BeginRoot();
  // The card grows out of the middle, then the camera closes in on its star.
  // It casts a soft shadow down and to the right.
  doc.Image(
      "Emblem", kEmblemName,
      {"Antialiased=1", "ShadowEnable=1", "ShadowSize=24", "ShadowDistance=30", "ShadowOpacity=70"},
      {{.time = 0, .opacity = 0, .scale = 8},
       {.time = 900, .scale = 30},
       {.time = 3500, .scale = 88},
       {.time = kFull, .scale = 92, .zoom = 190, .offsY = -10}});
  doc.End();
}

void RotationSlide(TDocument& doc) {
  doc.BeginSlide(3, "rotation", "clock");
  doc.GradientBackground(ColorRef(36, 14, 58), ColorRef(4, 4, 12), 1);
  // The slide's own sound: a chime once the wheel has started to turn.
  doc.Begin("SlideSound", "Music");
  doc.Begin("Chime", "TSoundComment");
  doc.Line(std::string("FileName=") + kChimeName);
  doc.Line("Duration=" + Num(kChimeLength));
  doc.Line("Pause=800");
  doc.End();
  doc.End();
  doc.BeginRoot();
  // One full turn over the slide; linear keys make the speed even.
  doc.Image("Wheel", kWheelName, {"Antialiased=1"},
            {{.time = 0, .scale = 78}, {.time = kFull, .scale = 78, .angle = 360}});
  doc.Box("LeftSquare", 200, 200, "TLBRGradient", "#FF6A3D", 255, "#FFD23F", 255,
          {{.time = 0, .x = -36}, {.time = kFull, .x = -36, .angle = -270}});
  // Pivot on its own corner: it swings instead of spinning in place.
  doc.Box("RightSquare", 160, 160, "TRBLGradient", "#3DDCFF", 255, "#7A3DFF", 255,
          {{.time = 0, .x = 27, .centerX = 50, .centerY = 50},
           {.time = kFull, .x = 27, .angle = 360, .centerX = 50, .centerY = 50}});
  doc.End();
}

void TiltSlide(TDocument& doc) {
  doc.BeginSlide(4, "tilt", "gates");
  doc.SolidBackground(ColorRef(16, 12, 30));
  doc.BeginRoot();
  // A floor in perspective for the two cards to stand over.
  doc.Box("Floor", 1800, 700, "VGradient", "#2A1E5A", 0, "#9A8AE0", 210,
          {{.time = 0, .y = 40, .tiltX = 72}, {.time = kFull, .y = 40, .tiltX = 72}});
  doc.Image("Postcard", kLandscapeName,
            {"EnableAspect=1", "Aspect=1.3333", "EnableBorder=1", "BorderWidth=8",
             "BorderColor=#FFFFFF", "Antialiased=1"},
            {{.time = 0, .x = -20, .scale = 52, .tiltY = -55},
             {.time = 3000, .x = -20, .scale = 52, .tiltY = 50},
             {.time = kFull, .x = -20, .scale = 52, .tiltY = -15}});
  doc.Image("Card", kEmblemName, {"Antialiased=1"},
            {{.time = 0, .x = 21, .z = 0, .scale = 40, .tiltX = 55},
             {.time = 3000, .x = 21, .z = 60, .scale = 40, .tiltX = -45},
             {.time = kFull, .x = 21, .z = 0, .scale = 40, .tiltX = 0}});
  doc.End();
}

void FadeSlide(TDocument& doc) {
  doc.BeginSlide(5, "fades", "slide");
  doc.SolidBackground(0);
  doc.BeginRoot();
  // A close-up of the sun turns to dusk and fades out as the card fades in; then a row of
  // tiles appears one after another.
  const std::vector<std::string> dusk = {"HSL", "Hue=-50", "Saturation=40", "Lightness=-10"};
  doc.Image("Sunset", kLandscapeName, kWideLandscape,
            {{.time = 0, .zoom = 260, .offsX = 45, .offsY = -5},
             {.time = 1800, .zoom = 300, .offsX = 45, .offsY = -5, .filter = dusk},
             {.time = 3000, .opacity = 0, .zoom = 330, .offsX = 45, .offsY = -5, .filter = dusk}});
  doc.Image("Emblem", kEmblemName, {"Antialiased=1"},
            {{.time = 1800, .opacity = 0, .y = -8, .scale = 60},
             {.time = 3000, .y = -8, .scale = 60},
             {.time = kFull, .opacity = 35, .y = -8, .scale = 60}});
  const char* colors[5][2] = {{"#FF5E5B", "#FFB86B"},
                              {"#FFD23F", "#9BE564"},
                              {"#3DDC97", "#3DB5FF"},
                              {"#3D7AFF", "#8A5CFF"},
                              {"#C45CFF", "#FF5EC4"}};
  for (int k = 0; k < 5; ++k) {
    const double x = -32 + 16 * k;
    const int shown = 3200 + 450 * k;
    doc.Box("Tile" + std::to_string(k + 1), 170, 120, "VGradient", colors[k][0], 255, colors[k][1],
            255,
            {{.time = shown, .opacity = 0, .x = x, .y = 38, .scale = 60},
             {.time = shown + 700, .x = x, .y = 30},
             {.time = kFull, .x = x, .y = 30}});
  }
  doc.End();
}

void GradientSlide(TDocument& doc) {
  doc.BeginSlide(6, "gradient boxes", "curl");
  doc.GradientBackground(ColorRef(20, 20, 28), ColorRef(60, 50, 90), 1);
  doc.BeginRoot();
  // The four gradient fills fly in from the corners.
  struct TTile {
    const char* name;
    const char* fill;
    const char* color1;
    const char* color2;
    double x, y;
  };
  const TTile tiles[] = {{"Horizontal", "HGradient", "#FF3D6E", "#FFC23D", -18, -17},
                         {"Vertical", "VGradient", "#3DFFB4", "#3D6EFF", 18, -17},
                         {"Diagonal", "TLBRGradient", "#B43DFF", "#3DE0FF", -18, 17},
                         {"OtherDiagonal", "TRBLGradient", "#FFFFFF", "#FF7A3D", 18, 17}};
  for (const TTile& t : tiles) {
    doc.Box(
        t.name, 420, 220, t.fill, t.color1, 255, t.color2, 255,
        {{.time = 0, .opacity = 0, .x = t.x * 2.4, .y = t.y * 2.4, .angle = t.x > 0 ? 25.0 : -25.0},
         {.time = 1600, .x = t.x, .y = t.y},
         {.time = kFull, .x = t.x, .y = t.y, .scale = 106}});
  }
  // A sheen sweeping across: white fading in and out along its width.
  doc.Box("SheenLeft", 160, 720, "HGradient", "#FFFFFF", 0, "#FFFFFF", 120,
          {{.time = 1800, .x = -80, .angle = 12}, {.time = 4200, .x = 80, .angle = 12}});
  doc.Box("SheenRight", 160, 720, "HGradient", "#FFFFFF", 120, "#FFFFFF", 0,
          {{.time = 1800, .x = -67.5, .angle = 12}, {.time = 4200, .x = 92.5, .angle = 12}});
  doc.End();
}

// The slide that plays the "cards" transition: the outgoing slide as a card turning away to
// the left while the incoming one turns in from the right and fills the screen.
void CardsEffect(TDocument& doc) {
  doc.Section("effect_cards");
  doc.Line("opt_scr_width=" + Num(kDesignWidth));
  doc.Line("opt_scr_height=" + Num(kDesignHeight));
  doc.Line("CustomEffTime=" + Num(kTransitionLength));
  doc.BeginRoot();
  doc.BeginObject("Outgoing", "Image");
  doc.Line("ReplaceWithEffectBuffer=1");
  doc.Keys(
      {{.time = 0}, {.time = kTransitionLength, .opacity = 0, .x = -30, .scale = 40, .tiltY = 60}});
  doc.End();
  doc.BeginObject("Incoming", "Image");
  doc.Line("ReplaceWithEffectBuffer=2");
  doc.Keys(
      {{.time = 0, .opacity = 0, .x = 30, .scale = 40, .tiltY = -60}, {.time = kTransitionLength}});
  doc.End();
  doc.End();
}

// Short slides, each brought in by another family of transitions: a gradient and a turning
// square, in colours far enough apart that every transition shows.
void ParadeSlides(TDocument& doc) {
  struct TParade {
    const char* transition;
    int color1, color2;
    const char* box1;
    const char* box2;
  };
  const TParade parade[kParadeSlides] = {
      {"sweep", ColorRef(120, 30, 40), ColorRef(250, 150, 60), "#FFFFFF", "#3D6EFF"},
      {"circle", ColorRef(20, 60, 120), ColorRef(80, 200, 220), "#FFD23F", "#FF3D6E"},
      {"page", ColorRef(30, 90, 40), ColorRef(200, 230, 90), "#7A3DFF", "#3DDCFF"},
      {"mosaic", ColorRef(90, 20, 100), ColorRef(240, 120, 200), "#3DFFB4", "#FFFFFF"},
      {"flip", ColorRef(200, 120, 20), ColorRef(250, 230, 150), "#3D7AFF", "#0C1030"},
      {"swap", ColorRef(10, 40, 70), ColorRef(60, 160, 120), "#FF8A3D", "#FF3D8A"},
      {"cards", ColorRef(60, 10, 30), ColorRef(220, 60, 90), "#FFFFFF", "#FFD23F"},
  };
  constexpr int kParadeFull = kParadeLength + kTransitionLength;
  for (int k = 0; k < kParadeSlides; ++k) {
    const TParade& p = parade[k];
    doc.BeginSlide(kPictureSlides + 1 + k, std::string("parade ") + p.transition, p.transition);
    doc.GradientBackground(p.color1, p.color2, 1 + k % 2);
    doc.BeginRoot();
    doc.Box("Square", 360, 360, "TLBRGradient", p.box1, 255, p.box2, 255,
            {{.time = 0, .x = -12, .angle = -20}, {.time = kParadeFull, .x = 12, .angle = 70}});
    doc.Text("Name", p.transition, {"TextColorHover=#FFD23F"},
             {{.time = 0, .opacity = 0, .y = 40, .scale = 14},
              {.time = kTransitionLength, .y = 34, .scale = 14},
              {.time = kParadeFull, .y = 34, .scale = 14}});
    doc.End();
  }
}

// The page F1 shows over the show, which waits while it is open.
void HelpDialog(TDocument& doc) {
  doc.Section("dialog_1_");
  doc.Line("help=1");
  doc.Line("DialogPause=1");
  // A dialog is a page of its own: it covers the show while it is open.
  doc.GradientBackground(ColorRef(12, 16, 48), ColorRef(40, 20, 60), 2);
  doc.BeginRoot();
  const char* lines[] = {"F1 or Esc  closes this page", "Space  pause and play",
                         "Right, Left  next and previous slide", "Esc  ends the show"};
  doc.Box("Panel", 720, 360, "VGradient", "#0C1030", 235, "#1A2A60", 235, {{.time = 0}}, [&] {
    doc.Box("Heading", 640, 72, "Solid", "#000000", 0, "#000000", 0, {{.time = 0, .y = -33}}, [&] {
      doc.Text("Keys", "daxviewer demo", {"TextColor=#FFD23F", "FontStyle=Bold"}, {});
    });
    for (size_t k = 0; k < std::size(lines); ++k) {
      const double y = -8 + 15 * static_cast<double>(k);
      doc.Box("Line" + std::to_string(k + 1), 640, 44, "Solid", "#000000", 0, "#000000", 0,
              {{.time = 0, .y = y}},
              [&] { doc.Text("Text", lines[k], {"TextColor=#FFE9C8"}, {}); });
    }
  });
  doc.End();
}

}  // namespace

std::string DemoProject() {
  TDocument doc;
  // The soundtrack: two chords, the second fading in over the end of the first, restarting
  // with every pass of the show.
  doc.Begin("Soundtrack", "Music");
  doc.Begin("Chords", "TMusicTrack");
  doc.Begin("First", "TMusicItem");
  doc.Line(std::string("FileName=") + kChordAName);
  doc.Line("Duration=" + Num(kChordLength));
  doc.Line("FadeIn=1500");
  doc.Line("Volume=80");
  doc.End();
  doc.Begin("Second", "TMusicItem");
  doc.Line(std::string("FileName=") + kChordBName);
  doc.Line("Duration=" + Num(kChordLength));
  doc.Line("CrossMode=0");
  doc.Line("Cross=" + Num(kChordCross));
  doc.Line("Volume=80");
  doc.End();
  doc.Begin("Third", "TMusicItem");
  doc.Line(std::string("FileName=") + kChordAName);
  doc.Line("Duration=" + Num(kChordLength));
  doc.Line("CrossMode=0");
  doc.Line("Cross=" + Num(kChordCross));
  doc.Line("FadeOut=1500");
  doc.Line("Volume=80");
  doc.End();
  doc.End();
  doc.End();
  doc.Section("Main");
  doc.Line("DaxVersion=5.6");
  doc.Line("opt_scr_caption=daxviewer demo");
  doc.Line("opt_scr_width=" + Num(kDesignWidth));
  doc.Line("opt_scr_height=" + Num(kDesignHeight));
  doc.Line("opt_scr_full=0");
  doc.Line("opt_withoutborder=0");
  doc.Line("opt_repeat=repeat");
  doc.Line("opt_syncmode=1");
  // The emblem as the show's logo, small and half transparent in the lower right corner.
  doc.Line("opt_logo=1");
  doc.Line(std::string("opt_logo_fn=") + kEmblemName);
  doc.Line("opt_logo_pos=7");
  doc.Line("opt_logo_size=9");
  doc.Line("opt_logo_offset=3");
  doc.Line("opt_logo_opacity=60");
  // A navigation bar at the bottom of the window.
  doc.Line("opt_fcp=1");
  doc.Line(std::string("opt_nav_inifile=") + kNavSkinName);
  doc.Line("opt_cp=Bottom");
  doc.Line("opt_nav_offset=3");
  const char* buttons[] = {"home", "backward", "pause", "forward"};
  doc.Line("opt_newnavbuttons_count=" + Num(std::size(buttons)));
  for (size_t k = 0; k < std::size(buttons); ++k)
    doc.Line("opt_newnavbutton" + Num(static_cast<double>(k + 1)) + "=" + buttons[k]);
  // The transitions the slides name; each slide picks one, so nothing is left to chance.
  doc.Begin("TheEffect", "AnEffect");
  doc.Line("time=" + Num(kTransitionLength));
  auto definition = [&](const char* name, const char* kind, int index,
                        const std::vector<std::string>& options) {
    doc.Begin(name, kind);
    doc.Line("stdidx=" + Num(index));
    doc.Line("key=checked");
    doc.Line("checked=1");
    for (const std::string& option : options) doc.Line(option);
    doc.End();
  };
  // One of each family.
  definition("fade", "dissolve", 2, {});
  definition("push", "push", 9, {"direction=0100"});
  definition("gates", "gates", 6, {"direction=10000000", "smoothline=0.15"});
  definition("slide", "slide", 10, {"direction=1000"});
  definition("clock", "hourhand", 4, {"action=10", "direction=000010000", "smoothline=0.2"});
  definition("curl", "curling", 11,
             {"action=10", "direction=00000001", "radius=0.08", "usevolume=1"});
  definition("sweep", "hourhand", 4,
             {"action=10", "direction=100000000", "offset=0.1", "smoothline=0.3"});
  definition("circle", "shapes", 5,
             {"action=01", "direction=100", "centerx=35", "centery=45", "smoothline=0.2"});
  definition("page", "page", 7, {"direction=00010000", "smoothline=0.1"});
  definition("mosaic", "mosaic", 8, {"cols=16", "rows=9", "appearence=60"});
  definition("flip", "flip", 12, {"direction=0100", "nonlinear_speed=1"});
  definition("swap", "swap", 13, {"direction=1000"});
  // Played by a slide of its own (the section below), over both slides' backgrounds.
  definition("cards", "custom", 14, {"sectionfield=checked", "bstyle=4", "CustomEffBg=3"});
  doc.End();

  doc.Section("Times");
  doc.Line("opt_slidescount=" + Num(kSlideCount));
  for (int i = 1; i <= kPictureSlides; ++i)
    doc.Line("opt_synchpos" + Num(i) + "=" + Num(i * kSlideLength));
  for (int i = 1; i <= kParadeSlides; ++i)
    doc.Line("opt_synchpos" + Num(kPictureSlides + i) + "=" +
             Num(kPictureSlides * kSlideLength + i * kParadeLength));

  CardsEffect(doc);
  PanSlide(doc);
  ZoomSlide(doc);
  RotationSlide(doc);
  TiltSlide(doc);
  FadeSlide(doc);
  GradientSlide(doc);
  ParadeSlides(doc);
  HelpDialog(doc);
  return doc.Text();
}

std::string DemoNavSkin() {
  const int cap = kNavHeight / 2;
  const int margin = (kNavHeight - kNavIconSide) / 2;
  auto bounds = [](int left, int top, int width, int height) {
    return Num(left) + "," + Num(top) + "," + Num(width) + "," + Num(height);
  };
  std::string text = "[Common]\r\nColsCount=3\r\nRowsCount=1\r\n";
  text +=
      "[CellWithObjects]\r\nCell=2,1\r\nLeftOffset=4\r\nRightOffset=4\r\nTopOffset=" + Num(margin) +
      "\r\nBottomOffset=" + Num(margin) + "\r\n";
  // Rounded caps either side; the middle column tiles under the buttons.
  const std::string cells[3] = {bounds(0, 0, cap, kNavHeight), bounds(cap, 0, 1, kNavHeight),
                                bounds(cap + 1, 0, cap, kNavHeight)};
  for (int k = 0; k < 3; ++k) {
    text += "[Cell(" + Num(k + 1) + ":1)]\r\nflnm_Texture=" + kNavFrameName +
            "\r\nBounds=" + cells[k] + "\r\n" + (k == 1 ? "TextureType=repeat\r\n" : "");
  }
  const char* names[] = {"home", "backward", "pause", "forward"};
  const int columns[] = {0, 1, 2, 3};  // the icons' columns in the button texture
  text += "[Objects]\r\nCount=" + Num(std::size(names)) + "\r\n";
  for (size_t k = 0; k < std::size(names); ++k) {
    text += "[Object" + Num(static_cast<double>(k + 1)) +
            "]\r\nShiftPressed=1\r\nSpace=" + Num(k + 1 < std::size(names) ? 10 : 0) + "\r\n";
    const int x = columns[k] * kNavIconSide;
    text += std::string("[Action-") + names[k] + "]\r\nActionType=" + names[k] + "\r\n" +
            "flnm_BtnTextureNormal=" + kNavButtonsName + "\r\n" +
            "BtnTextureNormalBounds=" + bounds(x, 0, kNavIconSide, kNavIconSide) + "\r\n" +
            "BtnTextureHoverBounds=" + bounds(x, kNavIconSide, kNavIconSide, kNavIconSide) +
            "\r\n" +
            "BtnTexturePressedBounds=" + bounds(x, 2 * kNavIconSide, kNavIconSide, kNavIconSide) +
            "\r\n";
    // The pause button shows "play" while the show stands still.
    if (std::string(names[k]) == "pause") {
      for (const char* state : {"Normal", "Hover", "Pressed"})
        text += std::string("flnm_BtnTexture") + state + "Play=" + kNavPlayName + "\r\n";
    }
  }
  return text;
}

}  // namespace dax::demoshow
