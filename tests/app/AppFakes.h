// Fakes for the main window's services: window, launcher, messages, shows and viewer.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/StandIns.h"
#include "foundation/Clock.h"
#include "foundation/Strings.h"
#include "ini/IniFile.h"

namespace dax::app::test {

// Records in public fields what the main window asks of its host window. Quit only counts its
// calls, so a test can check how often it was asked.
class TFakeWindow : public platform::IWindowHost {
 public:
  bool IsVisible() const override { return visible; }
  void ShowWindow() override { visible = true; }
  void SetCaption(const std::string& text) override { caption = text; }
  void SetTopMost(bool on) override { topMost = on; }
  bool IsTopMost() const override { return topMost; }
  void SetCursorShape(platform::TCursorShape shape) override { cursor = shape; }
  // Writes the preset coordinates even when inside is false.
  bool PointerInside(int& x, int& y) const override {
    x = pointerX;
    y = pointerY;
    return inside;
  }
  void Quit() override { ++quitCount; }

  bool visible = false;
  bool topMost = false;
  std::string caption;
  platform::TCursorShape cursor = platform::TCursorShape::Arrow;
  int pointerX = 0, pointerY = 0;
  bool inside = true;
  int quitCount = 0;
};

struct TLaunch {
  std::string program;
  std::vector<std::string> args;
  std::string folder;
};

// Records every launch and link request. Launch hands out the queued results one per call, in
// order, then kLaunchOk once the queue is empty.
class TFakeLauncher : public platform::ILauncher {
 public:
  int Launch(const std::string& program, const std::vector<std::string>& args,
             const std::string& folder) override {
    launches.push_back({program, args, folder});
    if (results.empty()) return platform::kLaunchOk;
    int result = results.front();
    // Erasing from the front keeps the queue in order: results {5, 0} give 5, then 0, then
    // kLaunchOk for every later call.
    results.erase(results.begin());
    return result;
  }
  int OpenLink(const std::string& url) override {
    links.push_back(url);
    // Every link request gets the same linkResult; link results are not queued.
    return linkResult;
  }
  std::vector<TLaunch> launches;
  std::vector<std::string> links;
  int linkResult = platform::kLaunchOk;
  std::vector<int> results;  // consumed per Launch; then success
};

struct TMessage {
  std::string caption, text;
};

class TFakeMessages : public platform::IMessageSink {
 public:
  void ShowMessage(const std::string& caption, const std::string& text,
                   platform::TMessageIcon) override {
    // Keeps the caption and text of each message; the icon is dropped.
    messages.push_back({caption, text});
  }
  std::vector<TMessage> messages;
};

class TFakeScreenSaver : public platform::IScreenSaverControl {
 public:
  void Suppress() override { ++suppressed; }
  void AnnounceScreenSaver() override { ++announced; }
  void Restore() override { ++restored; }
  int suppressed = 0, announced = 0, restored = 0;
};

class TFakeLock : public platform::IInstanceLock {
 public:
  // Reports the preset otherRuns, so a test can act as if a second instance were running.
  bool AnotherInstanceRuns() override { return otherRuns; }
  bool otherRuns = false;
};

// A virtual clock whose sleeps pass at once (the close sequence waits 300 ms).
class TInstantClock : public TVirtualClock {
 public:
  // Advancing the virtual clock by the requested amount moves time on as if the sleep had
  // happened. slept keeps the total of every requested wait.
  void SleepMs(int64_t ms) override {
    slept += ms;
    Advance(ms);
  }
  int64_t slept = 0;
};

// A show on a simple timeline: slide i starts at i * 1000 ms.
struct TFakeShowSetup {
  std::string version = "5.6";
  bool packed = true;
  bool screenSaver = false;
  std::string endAction = "repeat";
  int slideCount = 5;
  std::vector<std::string> slideNames;
  // Keys must be lower case because ReadString lowers the requested key before the lookup; a
  // mixed-case key here is never found by it, though it still goes into the options text.
  std::map<std::string, std::string> main;  // lower-case keys
  // HasEntry matches these names without regard to case.
  std::vector<std::string> entries;
};

class TFakeShow : public IOpenShow {
 public:
  TFakeShow(std::string path, TFakeShowSetup setup, int* alive)
      : path_(std::move(path)), setup_(std::move(setup)), alive_(alive) {
    // The shared counter goes up here and down in the destructor, so tests can see how many shows
    // are still alive. A null pointer turns counting off.
    if (alive_) ++*alive_;
    // The options come from the same table as a real show's.
    std::string text = "[Main]\nopt_repeat=" + setup_.endAction + "\n";
    for (const auto& [key, value] : setup_.main) text += key + "=" + value + "\n";
    auto document = MakeRef<ini::TIniFile>();
    document->LoadFromText(text);
    options_ = show::TShowOptions::Read(*document);
  }
  ~TFakeShow() override {
    if (alive_) --*alive_;
  }
  const std::string& Path() const { return path_; }

  bool IsPacked() const override { return setup_.packed; }
  std::string Version() const override { return setup_.version; }
  bool IsScreenSaver() const override { return setup_.screenSaver; }
  const show::TShowOptions& Options() const override { return options_; }
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const override {
    // Only the Main section is served; any other section gets the fallback.
    if (!SameText(section, "Main")) return fallback;
    auto it = setup_.main.find(AsciiLower(key));
    return it == setup_.main.end() ? fallback : it->second;
  }
  bool HasEntry(const std::string& name) const override {
    for (const std::string& entry : setup_.entries)
      if (SameText(entry, name)) return true;
    return false;
  }
  std::optional<std::string> ReadEntry(const std::string&) const override { return std::nullopt; }
  std::shared_ptr<const TBitmap> DecodePicture(const std::string&) const override {
    return nullptr;
  }
  int SlideCount() const override { return setup_.slideCount; }
  // Conversion truncates toward zero: t = 2500 gives slide 2, and t = −500 gives 0.
  int SlideAtTime(double t) const override { return static_cast<int>(t / 1000); }
  int FindSlideByName(const std::string& name) const override {
    for (size_t i = 0; i < setup_.slideNames.size(); ++i)
      if (SameText(setup_.slideNames[i], name)) return static_cast<int>(i);
    return -1;
  }
  // Each slide starts 1 ms after its whole second, so slide 3 starts at 3001.
  double SlideStartTime(int slide) const override { return slide * 1000.0 + 1; }
  double NextSlideTime(double t, bool paused) const override {
    // From t = 2500 the next slide time is 3001, or 3500 when paused.
    return (SlideAtTime(t) + 1) * 1000.0 + (paused ? 500 : 1);
  }
  double PrevSlideTime(double t) const override {
    int slide = SlideAtTime(t);
    // From slide 0 this returns 0. From t = 2500 it returns 1000, the exact second of slide 1 and
    // not its start time of 1001.
    return slide < 1 ? 0 : (slide - 1) * 1000.0;
  }

 private:
  std::string path_;
  TFakeShowSetup setup_;
  int* alive_;
  show::TShowOptions options_;
};

// Serves shows from the shows map by path. A path opens only through the method that matches its
// packed flag, and each attempt is logged in that method's list.
class TFakeOpener : public IShowOpener {
 public:
  TOpenResult OpenPacked(const std::string& path) override {
    packedTries.push_back(path);
    return Open(path, true);
  }
  TOpenResult OpenProject(const std::string& path) override {
    projectTries.push_back(path);
    return Open(path, false);
  }
  std::optional<std::string> ReadContainerVersion(const std::string& path) override {
    auto it = shows.find(path);
    // Only packed shows report a container version.
    if (it == shows.end() || !it->second.packed) return std::nullopt;
    return it->second.version;
  }

  std::map<std::string, TFakeShowSetup> shows;
  std::map<std::string, std::string> errors;  // error text for paths that fail
  std::vector<std::string> packedTries, projectTries;
  int alive = 0;

 private:
  TOpenResult Open(const std::string& path, bool packed) {
    auto it = shows.find(path);
    // A missing path, or a path opened the wrong way, gives a null show with the error text from
    // errors, or an empty text when errors has none for that path.
    if (it == shows.end() || it->second.packed != packed) {
      auto error = errors.find(path);
      return {nullptr, error == errors.end() ? "" : error->second};
    }
    // The setup is copied into the new show, and the show counts itself in alive until it is
    // destroyed.
    return {std::make_unique<TFakeShow>(path, it->second, &alive), ""};
  }
};

// The stand-in viewer plus what the tests look at.
class TFakeViewer : public TStandInViewer {
 public:
  void SetCallbacks(TViewerCallbacks callbacks) override {
    // Keeps its own copy of the callbacks so that Seek can call the action callback.
    callbacks_ = callbacks;
    TStandInViewer::SetCallbacks(std::move(callbacks));
  }
  // With asyncSeek the position moves only in ApplySeeks, as a real engine's does later. With
  // reenter set, the next seek calls the action callback once from inside, as an engine
  // reporting an action during a seek would.
  void Seek(double t) override {
    seeks.push_back(t);
    if (reenter) {
      // The action is copied and cleared before the call, so it runs only once even if the
      // callback seeks again.
      TDaxActionInfo nested = *reenter;
      reenter.reset();
      if (callbacks_.action) callbacks_.action(nested);
    }
    // pendingSeek holds only the latest seek; an earlier pending one is overwritten.
    if (asyncSeek)
      pendingSeek = t;
    else
      TStandInViewer::Seek(t);
  }
  void ApplySeeks() {
    if (pendingSeek) TStandInViewer::Seek(*pendingSeek);
    // Cleared after applying, so a second ApplySeeks does nothing.
    pendingSeek.reset();
  }
  bool HasEngine() const override { return true; }
  bool WaitingForKey() const override { return waitingForKey; }
  void ClearWaitForKey() override {
    waitingForKey = false;
    ++waitCleared;
  }
  bool OverlayDialogShown() const override { return overlay; }
  void CloseOverlay() override {
    overlay = false;
    ++overlayClosed;
  }
  void Print() override { ++printRequests; }
  void ShowHelp() override { ++helpShown; }
  void MouseEvent(const TMouseEvent& event, const TDaxActionInfo& action) override {
    mouse.push_back({event, action.kind});
  }
  THoverInfo Hover() const override { return hover; }
  void Stop() override {
    ++stops;
    // The count goes up before the throw, and a throwing Stop skips the base Stop.
    if (throwOnStop) throw std::runtime_error("engine did not stop");
    TStandInViewer::Stop();
  }

  TViewerCallbacks callbacks_;
  std::vector<double> seeks;
  bool asyncSeek = false;
  std::optional<double> pendingSeek;
  std::optional<TDaxActionInfo> reenter;
  bool throwOnStop = false;
  bool waitingForKey = false;
  int waitCleared = 0;
  bool overlay = false;
  int overlayClosed = 0;
  int printRequests = 0;
  int helpShown = 0;
  int stops = 0;
  THoverInfo hover;
  struct TMouse {
    TMouseEvent event;
    TActionKind kind;
  };
  std::vector<TMouse> mouse;
};

// A mapping with a few keys and a configurable mouse action.
class TFakeMapping : public IInputMapping {
 public:
  std::optional<TDaxActionInfo> MapKey(int shiftState, int keyCode, TKeyEventKind kind) override {
    // Only a key-down without modifiers maps. Escape and F1 always map, and the right arrow maps
    // only while keyboard control is on.
    if (kind != TKeyEventKind::Down || (shiftState & shift::kModifiers)) return {};
    if (keyCode == vk::kEscape) return TDaxActionInfo{TActionKind::Exit, 0, {}};
    if (keyCode == vk::kF1) return TDaxActionInfo{TActionKind::Help, 0, {}};
    if (control && keyCode == vk::kRight) return TDaxActionInfo{TActionKind::NextSlide, 0, {}};
    return {};
  }
  TDaxActionInfo MapMouse(const TMouseEvent& event) override {
    // Only a left-button release gives leftClick; every other event gives a default-built action.
    if (event.type == TMouseEventType::Up && event.button == TMouseButton::Left) return leftClick;
    return {};
  }
  bool KeyboardControl() const override { return control; }
  bool control = true;
  TDaxActionInfo leftClick;
};

}  // namespace dax::app::test
