// daxpack navbar: renders one navigation bar from a show's skin as the panel sets it up, and
// says where its buttons are.
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "OpenShow.h"
#include "container/ShowLocator.h"
#include "container/ShowPath.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "image/ImageLibrary.h"
#include "image/PngLoader.h"
#include "ini/IniFile.h"
#include "playback/CustomNavBar.h"
#include "playback/InputEvents.h"
#include "playback/NavBar.h"

namespace dax::daxpack {
namespace {

// Appended by Usage after every argument error.
constexpr const char* kUsage =
    "usage: daxpack navbar SHOW SKIN OUT.png [--width W] [--height H | --scale S] "
    "[--buttons a,b,...] [--hover N | --press N] [--time MS --duration MS] [--paused]\n"
    "  N is the N-th shown button, from 0\n";
// The width the bar gets without --width.
constexpr int kDefaultWidth = 640;

// Exit 1 is for failures while running; Usage returns 2 for bad arguments.
int Fail(const std::string& message) {
  std::fprintf(stderr, "daxpack navbar: %s\n", message.c_str());
  return 1;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "daxpack navbar: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Both limits are inclusive, and text that does not parse gives nullopt as well.
std::optional<int64_t> Whole(const std::string& text, int64_t low, int64_t high) {
  std::optional<int64_t> v = ParseInt64(text);
  if (!v || *v < low || *v > high) return std::nullopt;
  return v;
}

// An empty optional means the option was not given; width is always set, to 640 by default.
struct TArgs {
  std::string show, skin, out;
  int width = kDefaultWidth;
  std::optional<int> height;
  std::optional<double> scale;
  std::optional<std::vector<std::string>> buttons;
  std::optional<int> hover, press;
  double time = 0, duration = 0;
  bool paused = false;
};

// Empty when the arguments are fine, else the usage error.
std::string ParseArgs(const std::vector<std::string>& args, TArgs& a) {
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& o = args[i];
    const bool hasValue = i + 1 < args.size();
    // v is the next argument when there is one, so whole fails an option given last without a
    // value.
    const std::string v = hasValue ? args[i + 1] : std::string();
    auto whole = [&](int64_t low, int64_t high) {
      return hasValue ? Whole(v, low, high) : std::nullopt;
    };
    if (o == "--width") {
      auto n = whole(1, playback::TNavBar::kMaxSide);
      if (!n) return "--width is a whole number from 1 to 8192";
      a.width = static_cast<int>(*n);
    } else if (o == "--height") {
      auto n = whole(1, playback::TNavBar::kMaxSide);
      if (!n) return "--height is a whole number from 1 to 8192";
      a.height = static_cast<int>(*n);
    } else if (o == "--scale") {
      auto s = hasValue ? ParseDouble(v) : std::nullopt;
      if (!s || !std::isfinite(*s) || *s <= 0 || *s > 100) return "--scale is a number above 0";
      a.scale = *s;
    } else if (o == "--buttons") {
      if (!hasValue) return "--buttons needs a comma-separated list of names";
      std::vector<std::string> names;
      size_t start = 0;
      // k reaching v.size() flushes the last name. Names are trimmed and lowercased: "Play, Next"
      // gives "play" and "next", while "a,,b" is rejected.
      for (size_t k = 0; k <= v.size(); ++k) {
        if (k < v.size() && v[k] != ',') continue;
        const std::string name =
            AsciiLower(TrimBlanks(std::string_view(v).substr(start, k - start)));
        if (name.empty()) return "--buttons has an empty name";
        names.push_back(name);
        start = k + 1;
      }
      a.buttons = std::move(names);
    } else if (o == "--hover" || o == "--press") {
      auto n = whole(0, 1000);
      if (!n) return o + " is the shown button's number, from 0";
      (o == "--hover" ? a.hover : a.press) = static_cast<int>(*n);
    } else if (o == "--time" || o == "--duration") {
      // The upper limit, 2^40 ms, keeps the value well inside what a double holds exactly.
      auto n = whole(0, int64_t{1} << 40);
      if (!n) return o + " is a time in ms, 0 or more";
      (o == "--time" ? a.time : a.duration) = static_cast<double>(*n);
    } else if (o == "--paused") {
      // Takes no value, so continue skips the ++i below.
      a.paused = true;
      continue;
    } else if (o.rfind("--", 0) == 0) {
      return "unknown option " + o;
    } else {
      plain.push_back(o);
      continue;
    }
    // Steps over the value the option just used.
    ++i;
  }
  if (plain.size() != 3) return "give SHOW, SKIN and OUT.png";
  if (a.height && a.scale) return "give --height or --scale, not both";
  if (a.hover && a.press) return "give --hover or --press, not both";
  a.show = plain[0];
  a.skin = plain[1];
  a.out = plain[2];
  return {};
}

int RunNavbar(const std::vector<std::string>& args) {
  TArgs a;
  if (std::string error = ParseArgs(args, a); !error.empty()) return Usage(error);

  std::string error;
  std::unique_ptr<container::TDaxShowLocator> locator = OpenShowLocator(a.show, error);
  if (!locator) return Fail(error);
  // The skin is read through the show's accessor, so SKIN is a path inside the show.
  std::unique_ptr<TStream> stream = locator->Accessor().OpenStream(a.skin);
  auto skin = MakeRef<ini::TIniFile>();
  if (!stream || !skin->LoadFromStream(*stream)) return Fail("cannot read skin " + a.skin);

  // Null when the skin asks for a kind of bar that MakeNavBar cannot make.
  TRef<playback::TCustomNavBar> bar = playback::MakeNavBar(*skin);
  if (!bar) return Fail(a.skin + ": this kind of bar is not available");
  TRef<image::TShowPictures> pictures = image::MakeShowPictures(*locator);
  playback::TNavBarCallbacks callbacks;
  callbacks.paused = [&a] { return a.paused; };
  // Always true.
  callbacks.exitWanted = [] { return true; };
  callbacks.loadTexture = [&pictures](const std::string& path) -> TBitmap {
    // A missing file gives the placeholder picture.
    image::TDaxImage picture = pictures->OpenImage(path);
    try {
      // Mip level 0 in A8R8G8B8; an empty level or an exception gives an empty bitmap, and the bar
      // goes on.
      image::TLevelBitmap level = picture.Store()->GetMipLevel(0, TPixelFormat::A8R8G8B8);
      return level ? *level : TBitmap();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "daxpack navbar: %s: %s\n", path.c_str(), e.what());
      return {};
    }
  };
  bar->SetCallbacks(std::move(callbacks));

  // The skin's faults are logged: here they go to stderr.
  if (!Log().Enabled()) Log().OpenStderr();
  if (!bar->Load(*skin, container::FolderOf(a.skin))) return Fail(a.skin + " makes no bar");
  // Order: width, then height or scale, buttons, Layout, then duration and time; the image is
  // checked only after all of them.
  bar->SetWidth(a.width);
  // Neither: the bar's own default scale (the video bar's "DefaultScale").
  if (a.height)
    bar->SetHeight(*a.height);
  else if (a.scale)
    bar->SetScale(*a.scale);
  std::vector<int> indexes;
  std::vector<std::string> shown;
  const std::vector<std::string>& names = bar->Names();
  // Every name the skin provides, or the given ones in their order (names the skin does not
  // provide are skipped, as the panel skips them).
  for (size_t k = 0; k < names.size(); ++k)
    if (!a.buttons) indexes.push_back(static_cast<int>(k));
  for (const std::string& name : a.buttons.value_or(std::vector<std::string>{}))
    for (size_t k = 0; k < names.size(); ++k)
      if (names[k] == name) indexes.push_back(static_cast<int>(k));
  for (int k : indexes) shown.push_back(names[static_cast<size_t>(k)]);
  bar->SetButtons(indexes);
  bar->Layout();
  bar->SetDuration(a.duration);
  bar->SetTime(a.time);
  // An empty image after layout means the bar cannot be drawn at this width and height.
  if (bar->Image().Empty()) return Fail(a.skin + " makes no bar at this size");

  const std::vector<gfx::TIntRect> rects = bar->ButtonRects();
  // The standard bar's rectangles are the shown buttons; the video bar's start with play/pause
  // and end with volume and exit.
  std::vector<std::string> labels;
  // Chosen by the bar's runtime type: only the standard bar is a TNavBar.
  if (dynamic_cast<playback::TNavBar*>(bar.Get())) {
    labels = shown;
  } else {
    labels.push_back("play");
    labels.insert(labels.end(), shown.begin(), shown.end());
    labels.push_back("volume");
    labels.push_back("exit");
  }
  if (a.hover || a.press) {
    // N indexes the rectangles, not the names, so on the video bar 0 is play.
    const int n = a.hover ? *a.hover : *a.press;
    if (static_cast<size_t>(n) >= rects.size())
      return Usage("the bar shows " + FormatInt(static_cast<int64_t>(rects.size())) +
                   " buttons, no button " + FormatInt(n));
    const gfx::TIntRect& r = rects[static_cast<size_t>(n)];
    // The pointer goes to the button's centre; Pointer takes y before x.
    const int x = r.left + r.Width() / 2, y = r.top + r.Height() / 2;
    bar->Pointer(0, 0, playback::kNavMove, y, x);
    // A press is a move followed by a left-button down at the same point.
    if (a.press) bar->Pointer(1, playback::shift::kLeft, playback::kNavDown, y, x);
  }

  // Written after the pointer events, so the hover or press state is in the picture.
  if (!image::WritePng(bar->Image(), a.out)) return Fail("cannot write " + a.out);
  std::printf("size: %dx%d\n", bar->Image().Width(), bar->Image().Height());
  for (size_t k = 0; k < rects.size(); ++k) {
    // Rectangles beyond the known labels are shown by number, as "#k".
    const std::string label = k < labels.size() ? labels[k] : "#" + FormatInt(int64_t(k));
    std::printf("button %s: %d,%d %dx%d\n", label.c_str(), rects[k].left, rects[k].top,
                rects[k].Width(), rects[k].Height());
  }
  return 0;
}

}  // namespace

DAXPACK_COMMAND(
    "navbar",
    "navbar SHOW SKIN OUT.png [--width W] [--height H | --scale S] [--buttons a,b,...]\n"
    "    [--hover N | --press N] [--time MS --duration MS] [--paused]   render one "
    "navigation bar (N: the N-th shown button, from 0)",
    RunNavbar);

}  // namespace dax::daxpack
