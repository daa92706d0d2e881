// daxpack draw: draws a scene of a show's pictures, boxes and frames headless through the
// player's drawer and writes the frame as PNG.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "OpenShow.h"
#include "foundation/Clock.h"
#include "foundation/Numbers.h"
#include "gfx/compose/Drawer3D.h"
#include "gfx/compose/RootItem.h"
#include "gfx/device/GlBackend.h"
#include "image/ImageLibrary.h"
#include "image/PngLoader.h"
#include "image/ShowPictures.h"
#include "ini/IniFile.h"
#include "ini/IniList.h"
#include "platform/EglContext.h"
#include "playback/SlideProducer.h"
#include "show/ContentProducers.h"
#include "show/ShowSourceFactory.h"
#include "show/SlideHost.h"

namespace dax::daxpack {
namespace {

// Upper bound for each side of the frame, checked against [Scene] Size in RunDraw and against
// --size in RunSlide, and used to clamp the show's design size in RunSlide.
constexpr int kMaxFrameSide = 8192;

// Prints the message under the "daxpack draw" prefix and hands back the exit code: 1 by default
// for failures while running, while callers pass 2 for bad arguments.
int Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "daxpack draw: %s\n", message.c_str());
  return code;
}

// A missing key and an empty value both come back as an empty string, so callers treat empty as
// "not given".
std::string Text(const ini::TIniSection& section, const char* key) {
  const ini::TIniItem* item = section.FindKey(key);
  return item ? std::string(item->Value().data(), item->Value().size()) : std::string();
}

// "a,b,c,..." into exactly `count` numbers.
bool Numbers(const std::string& text, size_t count, std::vector<double>& out) {
  // At most count + 1 pieces are read, so a list with too many entries stops early and fails the
  // size check. Example "10,20" with count 2: the first piece is "10" and at becomes 3; no comma
  // follows, so the piece is "20" and at becomes 6, past the end; two values, true.
  out.clear();
  size_t at = 0;
  while (at <= text.size() && out.size() < count + 1) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    auto v = ParseDouble(text.substr(at, comma - at));
    if (!v || !std::isfinite(*v)) return false;
    out.push_back(*v);
    at = comma + 1;
  }
  return out.size() == count;
}

// Gives the fallback when the key is missing or empty, when its text does not parse, or when it is
// not finite.
double Number(const ini::TIniSection& section, const char* key, double fallback) {
  const std::string text = Text(section, key);
  if (text.empty()) return fallback;
  auto v = ParseDouble(text);
  return v && std::isfinite(*v) ? *v : fallback;
}

// RRGGBB (opaque) or AARRGGBB, hexadecimal, an optional leading '#' or "$".
bool Color(const std::string& text, uint32_t& argb) {
  // Example "#80FF0000": the '#' is stripped, leaving eight digits, and v = 0x80FF0000 is kept as
  // it is. "FF0000" gives 0x00FF0000, which is then made opaque as 0xFFFF0000.
  std::string hex = text;
  if (!hex.empty() && (hex[0] == '#' || hex[0] == '$')) hex.erase(0, 1);
  if (hex.size() != 6 && hex.size() != 8) return false;
  uint32_t v = 0;
  for (char c : hex) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                        : -1;
    if (d < 0) return false;
    // Each digit shifts in four bits, most significant first, so eight digits fill all 32 bits.
    v = v << 4 | static_cast<uint32_t>(d);
  }
  argb = hex.size() == 6 ? 0xFF000000u | v : v;
  return true;
}

// One object of the scene, drawn through the drawer so that blur and sharpen apply.
class TSceneObject : public gfx::TDrawItem {
 public:
  // Chooses the Draw branch: "image", "box", "frame" or "masked". Any other kind draws nothing.
  std::string kind;
  gfx::TPlacement placement;
  // Read sets this only for images; the drawer gets it through BlurOrSharpen.
  float value = 0;  // blur (positive) or sharpen (negative), as slide objects give it
  image::TImage picture;
  gfx::TImageDrawParams imageParams;
  // Boxes use all of it. Frames use only color1 and opacity.
  gfx::TBoxParams box;
  float frameWidth = 0;
  // Set only for "masked". Both parts are "image" objects fitted to the same rectangle.
  TRef<TSceneObject> mask;
  TRef<TSceneObject> content;
  // Used only by "masked" objects; image opacity lives in imageParams and box opacity lives in
  // box.
  float opacity = 100;

  void Draw(gfx::TDeviceDrawer& drawer) override {
    if (kind == "image") {
      drawer.DrawImage(picture, placement, imageParams);
    } else if (kind == "box") {
      drawer.DrawBox(placement, box);
    } else if (kind == "frame") {
      drawer.DrawFrame(placement, frameWidth, box.color1, box.opacity);
    } else if (kind == "masked") {
      // Read creates mask and content for every "masked" object it returns, so both are set here.
      drawer.DrawMasked(*mask, *content, opacity, nullptr);
    }
  }
  float BlurOrSharpen() const override { return value; }
};

// Objects are kept in the order of their sections in the file, and later ones are drawn over
// earlier ones.
class TScene : public gfx::TDrawItem {
 public:
  std::vector<TRef<TSceneObject>> objects;
  gfx::TIntRect slideRect;
  float designWidth = 0;
  float designHeight = 0;
  void Draw(gfx::TDeviceDrawer& drawer) override {
    // RunDraw sets the design size to the slide rectangle's own width and height.
    drawer.SetCamera(slideRect, designWidth, designHeight, false);
    // The back buffer starts undefined; scenes are drawn on black. Only the slide area: the
    // root painted the bands around it first.
    drawer.FillRect(slideRect, 0xFF000000);
    for (const auto& object : objects) drawer.DrawItem(*object);
  }
};

// The scene as the only slide, always on screen.
class TSceneContainer : public gfx::TDrawContainer {
 public:
  // Holds a reference only, so the scene must outlive the container; in RunDraw both are locals,
  // and the scene is declared first.
  explicit TSceneContainer(TScene& scene) : scene_(scene) {}
  // Fixed zero times and no transition: a single still slide. SetSlideTime is ignored because the
  // scene has no timing.
  int64_t Index() const override { return 0; }
  double Start() const override { return 0; }
  double EndWithNext() const override { return 0; }
  double LoopOffset() const override { return 0; }
  gfx::TTransitionHolder* Transition() const override { return nullptr; }
  gfx::TDrawItem* SlideItem() const override { return &scene_; }
  void SetSlideTime(const TFrameTime&) override {}

 private:
  TScene& scene_;
};

// Builds one object per section. On failure it sets error and returns false or null, and RunDraw
// prints that error. pictures is a reference and must outlive the reader.
struct TSceneReader {
  image::TShowPictures& pictures;
  std::string error;

  // Equal or reversed edges are rejected. Example Rect=100,50,300,150 with Angle=90: w=200, h=100,
  // the position is the centre (200,100), xAxis=(0,1), yAxis=(-1,0), the pivot is (100,50) and the
  // source is 0,0,200,100.
  bool Rect(const ini::TIniSection& s, gfx::TPlacement& placement, double angle) {
    std::vector<double> r;
    if (!Numbers(Text(s, "Rect"), 4, r) || !(r[2] > r[0]) || !(r[3] > r[1])) {
      error = "[" + std::string(s.Name().data(), s.Name().size()) + "] needs Rect=L,T,R,B";
      return false;
    }
    const float w = static_cast<float>(r[2] - r[0]);
    const float h = static_cast<float>(r[3] - r[1]);
    // Turned about its centre.
    const double a = angle * M_PI / 180.0;
    placement.position = {static_cast<float>((r[0] + r[2]) / 2),
                          static_cast<float>((r[1] + r[3]) / 2), 0};
    placement.xAxis = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0};
    placement.yAxis = {static_cast<float>(-std::sin(a)), static_cast<float>(std::cos(a)), 0};
    placement.pivotX = w / 2;
    placement.pivotY = h / 2;
    placement.source = {0, 0, w, h};
    return true;
  }

  // Placeholder images are rejected, so a name the show does not hold fails here instead of
  // drawing the placeholder.
  bool Picture(const std::string& name, image::TImage& out) {
    if (name.empty()) {
      error = "a picture needs a Name";
      return false;
    }
    image::TDaxImage opened = pictures.OpenImage(name);
    if (!opened || opened.IsPlaceholder()) {
      error = "no picture " + name + " in the show";
      return false;
    }
    out = image::TImage(opened.StoreRef());
    return true;
  }

  // Scales picture-space axes so that the picture fills the rectangle.
  static void FitPicture(gfx::TPlacement& p, const image::TImage& picture) {
    // Must run after Rect, because it reads the rectangle size from p.source. Example: a 200x100
    // rectangle and a 400x200 picture give sx = sy = 0.5, the axes are halved, the pivot becomes
    // (200,100) and the source becomes the whole picture.
    const float sx = p.source.Width() / static_cast<float>(picture.Width());
    const float sy = p.source.Height() / static_cast<float>(picture.Height());
    p.xAxis = {p.xAxis.x * sx, p.xAxis.y * sx, 0};
    p.yAxis = {p.yAxis.x * sy, p.yAxis.y * sy, 0};
    p.pivotX = static_cast<float>(picture.Width()) / 2;
    p.pivotY = static_cast<float>(picture.Height()) / 2;
    p.source = {0, 0, static_cast<float>(picture.Width()), static_cast<float>(picture.Height())};
  }

  // Every kind reads Rect and Angle first; keys for other kinds are ignored.
  TRef<TSceneObject> Read(const ini::TIniSection& s, const std::string& kind) {
    auto object = MakeRef<TSceneObject>();
    object->kind = kind;
    if (!Rect(s, object->placement, Number(s, "Angle", 0))) return nullptr;
    if (kind == "image") {
      if (!Picture(Text(s, "Name"), object->picture)) return nullptr;
      FitPicture(object->placement, object->picture);
      object->imageParams.opacity = static_cast<float>(Number(s, "Opacity", 100));
      object->imageParams.antialiased = Number(s, "Antialiased", 0) != 0;
      // Blur wins when it is above 0. Blur=2 gives value 2000, while Blur=0 with Sharpen=0.5 gives
      // -50.
      const double blur = Number(s, "Blur", 0);
      const double sharpen = Number(s, "Sharpen", 0);
      // As slide objects hand them over: blur in thousandths of a pixel, sharpen in
      // hundredths of the amount, negative.
      object->value =
          blur > 0 ? static_cast<float>(blur * 1000) : static_cast<float>(-sharpen * 100);
    } else if (kind == "box" || kind == "frame") {
      // Both colours default to opaque black. A frame reads "Color" instead of "Color1", and a
      // missing Color2 repeats color1.
      uint32_t color1 = 0xFF000000, color2 = 0xFF000000;
      const std::string c1 = Text(s, kind == "box" ? "Color1" : "Color");
      const std::string c2 = Text(s, "Color2");
      if ((!c1.empty() && !Color(c1, color1)) || (!c2.empty() && !Color(c2, color2))) {
        error = "colours are RRGGBB or AARRGGBB";
        return nullptr;
      }
      object->box.color1 = color1;
      object->box.color2 = c2.empty() ? color1 : color2;
      // The cast truncates, so Type=2.7 becomes 2. The default is 8.
      object->box.type = static_cast<int>(Number(s, "Type", 8));
      if (object->box.type < 0 || object->box.type > 8) {
        error = "box Type is 0 to 8";
        return nullptr;
      }
      object->box.opacity = static_cast<float>(Number(s, "Opacity", 100));
      // Only the low four bits are kept, so Edges=18 becomes 2.
      object->box.edges = static_cast<uint32_t>(Number(s, "Edges", 0)) & 15u;
      // Read for boxes as well, but only the frame branch of Draw uses it.
      object->frameWidth = static_cast<float>(Number(s, "Width", 1));
    } else if (kind == "masked") {
      // Both parts start from the object's placement and are then each fitted to their own
      // picture, so mask and content fill the same rectangle whatever their pixel sizes.
      object->opacity = static_cast<float>(Number(s, "Opacity", 100));
      object->mask = MakeRef<TSceneObject>();
      object->content = MakeRef<TSceneObject>();
      for (auto* part : {object->mask.Get(), object->content.Get()}) {
        part->kind = "image";
        part->placement = object->placement;
        if (!Picture(Text(s, part == object->mask.Get() ? "Mask" : "Content"), part->picture)) {
          return nullptr;
        }
        FitPicture(part->placement, part->picture);
      }
    }
    return object;
  }
};

// Draws the root over `containers` once on a headless GL frame of width × height and reads
// it back; 0, or the exit code after the message.
int DrawHeadless(int width, int height, std::optional<int> gpuClass, gfx::TRootItem& root,
                 const std::vector<gfx::TDrawContainer*>& containers, const gfx::TIntRect& slide,
                 TBitmap& frame, const TFrameTime& time, const char* command = "draw") {
  // The headless surface has the frame's size; a failure to open it is exit 3.
  platform::TEglHost host(width, height);
  std::string error;
  if (!host.Open(&error)) {
    std::fprintf(stderr, "daxpack %s: no OpenGL: %s\n", command, error.c_str());
    return 3;
  }
  TMonotonicClock clock;
  auto engine = MakeRef<gfx::TGlEngine>(clock, host);
  // The GPU class is forced only when --gpuclass was given.
  if (gpuClass) engine->ForceGpuClass(gpuClass);
  auto device = MakeRef<gfx::TDrawDevice>(0, gfx::TIntRect{0, 0, width, height}, false);
  auto drawer = MakeRef<gfx::T3DDrawer>(engine.Get());
  drawer->Attach(device.Get());
  drawer->SetCapturing(true);
  // Steps in order: prepare the root with the containers at `time`, set the slide rectangle, draw
  // once, read back, close.
  root.Prepare(containers, nullptr, time);
  drawer->SetSlideRect(slide);
  drawer->DrawItem(root);
  const bool ok = drawer->ReadFrame(frame);
  // Runs before ok is checked, so the drawer is closed on both paths.
  drawer->Close();
  if (!ok) {
    std::fprintf(stderr, "daxpack %s: the frame could not be drawn\n", command);
    return 3;
  }
  return 0;
}

int RunDraw(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::optional<int> gpuClass;
  // A trailing "--gpuclass" with no value goes into plain, so the count check below reports usage.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--gpuclass" && i + 1 < args.size()) {
      auto v = ParseInt64(args[++i]);
      if (!v || *v < 0 || *v > 2) return Fail("--gpuclass is 0, 1 or 2", 2);
      gpuClass = static_cast<int>(*v);
    } else {
      plain.push_back(args[i]);
    }
  }
  // SHOW, SCENE.ini and OUT.png, in that order.
  if (plain.size() != 3) {
    std::fprintf(stderr, "usage: daxpack draw SHOW SCENE.ini OUT.png [--gpuclass N]\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<container::TDaxShowLocator> locator = OpenShowLocator(plain[0], error);
  if (!locator) return Fail(error);
  auto sceneRef = MakeRef<ini::TIniFile>();
  ini::TIniFile& sceneFile = *sceneRef;
  if (!sceneFile.LoadFromFile(plain[1])) return Fail("cannot read " + plain[1]);
  const ini::TIniSection* head = sceneFile.FindSection("Scene");
  if (!head) return Fail(plain[1] + " has no [Scene]");
  std::vector<double> size;
  // Sizes are truncated after the range check, so Size=640.9,480 draws 640x480.
  if (!Numbers(Text(*head, "Size"), 2, size) || size[0] < 1 || size[1] < 1 ||
      size[0] > kMaxFrameSide || size[1] > kMaxFrameSide) {
    return Fail("[Scene] needs Size=W,H (1 to 8192)");
  }
  const int width = static_cast<int>(size[0]);
  const int height = static_cast<int>(size[1]);
  TScene scene;
  // Without SlideRect, the slide covers the whole frame.
  scene.slideRect = {0, 0, width, height};
  std::vector<double> r;
  if (!Text(*head, "SlideRect").empty()) {
    if (!Numbers(Text(*head, "SlideRect"), 4, r) || !(r[2] > r[0]) || !(r[3] > r[1])) {
      return Fail("SlideRect is L,T,R,B");
    }
    // Values are truncated to whole pixels.
    scene.slideRect = {static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]),
                       static_cast<int>(r[3])};
  }
  scene.designWidth = static_cast<float>(scene.slideRect.Width());
  scene.designHeight = static_cast<float>(scene.slideRect.Height());
  // Opaque black unless Hider is given; the root gets it below.
  uint32_t hider = 0xFF000000;
  if (!Text(*head, "Hider").empty() && !Color(Text(*head, "Hider"), hider)) {
    return Fail("Hider is RRGGBB");
  }

  TRef<image::TShowPictures> pictures = image::MakeShowPictures(*locator);
  TSceneReader reader{*pictures, {}};
  // Sections are taken in file order, and other items are skipped.
  for (int i = 0; i < sceneFile.Count(); ++i) {
    const ini::TIniItem* item = sceneFile.Item(i);
    if (!item->IsKind(ini::TIniItemKind::Section)) continue;
    const auto& section = static_cast<const ini::TIniSection&>(*item);
    // The kind is the name's leading letters: [Box], [Box2], [Image title] ...
    std::string kind;
    for (char c : std::string(section.Name().data(), section.Name().size())) {
      if (!std::isalpha(static_cast<unsigned char>(c))) break;
      kind += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // [Scene] is skipped wherever it stands in the file.
    if (kind == "scene") continue;
    if (kind != "image" && kind != "box" && kind != "frame" && kind != "masked") {
      return Fail("unknown object [" + std::string(section.Name().data(), section.Name().size()) +
                  "]");
    }
    // The first section that fails to read stops the command with the reader's message.
    TRef<TSceneObject> object = reader.Read(section, kind);
    if (!object) return Fail(reader.error);
    scene.objects.push_back(object);
  }

  gfx::TRootItem root;
  root.SetHiderColor(hider);
  // The [Scene] Sharpen key sets the root's amount and defaults to 0, apart from the per-image
  // Sharpen.
  root.SetSharpenAmount(static_cast<float>(Number(*head, "Sharpen", 0)));
  TSceneContainer container(scene);
  TBitmap frame;
  // Time zero: the scene ignores time.
  if (int rc = DrawHeadless(width, height, gpuClass, root, {&container}, scene.slideRect, frame,
                            TFrameTime{})) {
    return rc;
  }
  if (!image::WritePng(frame, plain[2])) return Fail("cannot write " + plain[2]);
  std::printf("%dx%d, %zu objects -> %s\n", width, height, scene.objects.size(), plain[2].c_str());
  return 0;
}

// A slide of the show as the player prepares it, at a time after the slide's start.
int RunSlide(const std::vector<std::string>& args) {
  // Like Fail, but with the "daxpack slide" prefix.
  const auto fail = [](const std::string& message, int code = 1) {
    std::fprintf(stderr, "daxpack slide: %s\n", message.c_str());
    return code;
  };
  std::vector<std::string> plain;
  double at = 0;
  // 0 means --size was not given.
  int width = 0, height = 0;
  std::optional<int> gpuClass;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--at" && hasValue) {
      auto v = ParseDouble(args[++i]);
      if (!v || !std::isfinite(*v) || *v < 0) return fail("--at is a time in ms", 2);
      at = *v;
    } else if (args[i] == "--size" && hasValue) {
      std::vector<double> size;
      std::string text = args[++i];
      // The first 'x' or 'X' becomes a comma, so "1280x720" is read as "1280,720"; "1280,720" is
      // accepted too.
      const size_t x = text.find_first_of("xX");
      if (x != std::string::npos) text[x] = ',';
      if (!Numbers(text, 2, size) || size[0] < 1 || size[1] < 1 || size[0] > kMaxFrameSide ||
          size[1] > kMaxFrameSide) {
        return fail("--size needs WIDTHxHEIGHT (1 to 8192)", 2);
      }
      width = static_cast<int>(size[0]);
      height = static_cast<int>(size[1]);
    } else if (args[i] == "--gpuclass" && hasValue) {
      auto v = ParseInt64(args[++i]);
      if (!v || *v < 0 || *v > 2) return fail("--gpuclass is 0, 1 or 2", 2);
      gpuClass = static_cast<int>(*v);
    } else {
      plain.push_back(args[i]);
    }
  }
  // Without exactly three plain arguments, or with an N that is not an integer, the command exits
  // with usage, code 2.
  auto number = plain.size() == 3 ? ParseInt64(plain[1]) : std::nullopt;
  if (!number) {
    std::fprintf(stderr,
                 "usage: daxpack slide SHOW N OUT.png [--at MS] [--size WxH] [--gpuclass N]\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<container::TDaxShowLocator> locator = OpenShowLocator(plain[0], error);
  if (!locator) return fail(error);
  TRef<show::TDaxSource> source = show::CreateShowSource(*locator, "daxpack", error);
  if (!source) return fail(error);
  // N counts from 1, up to the source's slide count.
  if (*number < 1 || *number > source->SlideCount()) {
    return fail("the show has slides 1 to " + std::to_string(source->SlideCount()));
  }
  // --size sets both sides together, so a zero width means both come from the design size, clamped
  // into 1 to 8192.
  if (width == 0) {
    width = std::clamp(source->DesignWidth(), 1, kMaxFrameSide);
    height = std::clamp(source->DesignHeight(), 1, kMaxFrameSide);
  }
  TRef<image::TShowPictures> pictures = image::MakeShowPictures(*locator);
  auto host = MakeRef<show::TDaxSlideHost>(
      TRef<container::TFileAccessor>::Share(&locator->Accessor()), pictures);
  // Producers are installed on the host before the slide producer is built from it.
  show::SetContentProducers(*host);
  playback::TSlideProducer producer(source, host);
  // Geometry is set before CreateContainer so that the slide is built at the output size.
  producer.SetGeometry(width, height, false);
  // The container takes a zero-based index.
  TRef<playback::TDrawContainer> container = producer.CreateContainer(*number - 1);
  if (!container->slide) return fail("slide " + plain[1] + " could not be built");
  const playback::TSlideRect r = producer.SlideRect();
  const gfx::TIntRect slideRect{r.left, r.top, r.right, r.bottom};
  gfx::TRootItem root;
  TBitmap frame;
  // The frame time is the slide's start plus --at. Example: a start of 5000 with --at 1500 draws
  // 6500.
  if (int rc = DrawHeadless(width, height, gpuClass, root, {container.Get()}, slideRect, frame,
                            TFrameTime{container->times.start + at}, "slide")) {
    return rc;
  }
  if (!image::WritePng(frame, plain[2])) return fail("cannot write " + plain[2]);
  std::printf("slide %s at %.0f ms: %dx%d -> %s\n", plain[1].c_str(), at, width, height,
              plain[2].c_str());
  return 0;
}

}  // namespace

// Registered while static objects are set up; the usage text is what "daxpack help" shows.
DAXPACK_COMMAND("draw",
                "draw SHOW SCENE.ini OUT.png [--gpuclass N]   draw a scene headless to PNG\n"
                "    [Scene] Size=W,H SlideRect=L,T,R,B Hider=RRGGBB Sharpen=N, then in draw\n"
                "    order [Image...] Name Rect Angle Opacity Blur Sharpen Antialiased,\n"
                "    [Box...] Rect Type Color1 Color2 Opacity Edges, [Frame...] Rect Width\n"
                "    Color, [Masked...] Mask Content Rect Opacity",
                RunDraw);

DAXPACK_COMMAND("slide",
                "slide SHOW N OUT.png [--at MS] [--size WxH] [--gpuclass N]   draw slide N as\n"
                "    the player prepares it, MS after its start (size: the show's design size)",
                RunSlide);

}  // namespace dax::daxpack
