#include "app/RenderInput.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

#include "app/RenderDriver.h"
#include "app/ShowViewerAdapter.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"
#include "platform/KeyCodes.h"
#include "playback/DaxEngine.h"

namespace dax::app {

namespace {
// A script is typed by hand or made by a tool; far beyond either it is a wrong file.
constexpr std::streamsize kMaxScriptBytes = 16 << 20;
// Pointer positions far outside any window (8192 is the largest frame).
constexpr int64_t kMaxCoordinate = 1 << 20;

// Strips spaces, tabs and carriage returns, so lines of a CRLF script parse like LF ones; a line
// of only these yields an empty view.
std::string_view Trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// The next word of `text`, which moves past it.
std::string_view NextWord(std::string_view& text) {
  // When no blank follows, find_first_of gives npos and the min makes the word the whole rest;
  // e.g. "  12 key A" yields "12" and leaves " key A".
  text = Trim(text);
  const size_t end = std::min(text.find_first_of(" \t"), text.size());
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

// Accepts whole numbers from -1048576 to 1048576 (2^20); anything else, or a word that is not a
// number, gives nullopt.
std::optional<int> Coordinate(std::string_view word) {
  std::optional<int64_t> v = ParseInt64(word);
  if (!v || *v < -kMaxCoordinate || *v > kMaxCoordinate) return std::nullopt;
  return static_cast<int>(*v);
}
}  // namespace

std::optional<std::vector<TInputStep>> ParseInputScript(std::string_view text, std::string* error) {
  std::vector<TInputStep> steps;
  // The count covers blank and comment lines too, so the numbers in error messages match the
  // file's own lines.
  for (int number = 1; !text.empty(); ++number) {
    // A last line without a newline takes the rest of the text, and the min in remove_prefix then
    // empties it, ending the loop.
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view rest = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (rest.empty() || rest.front() == '#') continue;
    auto fail = [&](const std::string& reason) -> std::optional<std::vector<TInputStep>> {
      *error = "line " + std::to_string(number) + ": " + reason;
      return std::nullopt;
    };
    TInputStep step;
    step.line = number;
    const std::string_view time = NextWord(rest);
    std::optional<double> ms = ParseDouble(time);
    // Written as a negation so that NaN fails too; e.g. "-5" or "1e300" is refused.
    if (!ms || !(*ms >= 0 && *ms <= kMaxShowTimeMs))
      return fail("\"" + std::string(time) + "\" is no time in ms");
    step.timeMs = *ms;
    const std::string_view verb = NextWord(rest);
    if (SameText(verb, "key")) {
      step.kind = TInputStep::TKind::Key;
      // Key names may hold spaces ("Page Down").
      const std::string name(Trim(rest));
      step.key = platform::VirtualKeyOfName(name.c_str());
      // VirtualKeyOfName gives 0 for a name it does not know.
      if (step.key == 0) return fail("\"" + name + "\" is no key name");
    } else if (SameText(verb, "move") || SameText(verb, "down") || SameText(verb, "up")) {
      step.kind = SameText(verb, "move")   ? TInputStep::TKind::Move
                  : SameText(verb, "down") ? TInputStep::TKind::Down
                                           : TInputStep::TKind::Up;
      std::optional<int> x = Coordinate(NextWord(rest));
      std::optional<int> y = Coordinate(NextWord(rest));
      // Extra words are refused, e.g. "10 move 5 6 7".
      if (!x || !y || !Trim(rest).empty())
        return fail(std::string(verb) + " takes X Y (whole pixels)");
      step.x = *x;
      step.y = *y;
    } else {
      return fail("\"" + std::string(verb) + "\" is none of move, down, up, key");
    }
    steps.push_back(step);
  }
  // Steps of one time keep the script's order: "200 down 1 1", "100 move 0 0", "200 up 1 1" become
  // move, down, up.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const TInputStep& a, const TInputStep& b) { return a.timeMs < b.timeMs; });
  return steps;
}

std::optional<std::vector<TInputStep>> ReadInputScript(const std::string& path,
                                                       std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // In pieces, so that a short script costs what it holds.
  std::string text;
  char piece[1 << 16];
  // The last short read fails the stream yet leaves gcount above 0, so its bytes are still
  // appended. Reading stops at most one 64 KiB piece past the cap.
  while (file.read(piece, sizeof piece) || file.gcount() > 0) {
    text.append(piece, static_cast<size_t>(file.gcount()));
    if (text.size() > static_cast<size_t>(kMaxScriptBytes)) break;
  }
  // Only bad() is an error; end of file also sets failbit, which every complete read ends with.
  if (file.bad()) {
    *error = "cannot read " + path;
    return std::nullopt;
  }
  if (text.size() > static_cast<size_t>(kMaxScriptBytes)) {
    *error = path + " is too large for an input script";
    return std::nullopt;
  }
  std::optional<std::vector<TInputStep>> steps = ParseInputScript(text, error);
  if (!steps) *error = path + ", " + *error;
  return steps;
}

void TRenderViewer::Attach(playback::TDaxEngine& engine) {
  engine_ = &engine;
  // Starts from the engine's own state, so Paused and CurrentTime match it before its first
  // report.
  paused_ = engine.Paused();
  timeMs_ = engine.ShowTime();
}

void TRenderViewer::Detach() {
  engine_ = nullptr;
  // Reports still queued are dropped without reaching any callback.
  reports_.Process([](int32_t, std::unique_ptr<TEventData>) {});
}

void TRenderViewer::Pump() {
  reports_.Process([this](int32_t event, std::unique_ptr<TEventData> data) {
    if (!engine_) return;
    using playback::EventAs;
    if (auto* report = EventAs<playback::TPositionReport>(event, data.get())) {
      // A report of an earlier request would move the position back.
      if (report->request != engine_->RequestCounter()) return;
      timeMs_ = static_cast<double>(report->timeMs);
      // Copies: a callback may replace the callbacks.
      if (auto callback = callbacks_.position) callback(timeMs_, report->end);
    } else if (auto* request = EventAs<playback::TActionRequest>(event, data.get())) {
      if (auto callback = callbacks_.action) callback(request->action);
    } else if (auto* image = EventAs<playback::TPrintImage>(event, data.get())) {
      if (auto callback = callbacks_.print) callback(image->assigned ? &image->image : nullptr);
    }
  });
}

void TRenderViewer::SetCallbacks(TViewerCallbacks callbacks) {
  // The base gets them too, so that after Stop its own behaviour reaches the same callbacks.
  callbacks_ = callbacks;
  TStandInViewer::SetCallbacks(std::move(callbacks));
}

bool TRenderViewer::Paused() const {
  return engine_ ? paused_ : TStandInViewer::Paused();
}

void TRenderViewer::SetPaused(bool paused) {
  if (!engine_) return TStandInViewer::SetPaused(paused);
  // An unchanged state posts no event.
  if (paused == paused_) return;
  paused_ = paused;
  playback::PostEvent(engine_->Events(), std::make_unique<playback::TModeData>(paused));
}

double TRenderViewer::CurrentTime() const {
  return engine_ ? timeMs_ : TStandInViewer::CurrentTime();
}

void TRenderViewer::Seek(double timeMs) {
  if (!engine_) return TStandInViewer::Seek(timeMs);
  // Negative times and NaN are ignored.
  if (!(timeMs >= 0)) return;
  // Set at once, so CurrentTime shows the target before the engine reports; the engine receives it
  // clamped and floored, e.g. 1234.7 becomes 1234.
  timeMs_ = timeMs;
  auto params = std::make_unique<playback::TOpenParams>();
  params->request = engine_->NextRequest();
  params->timeMs = std::floor(std::min(timeMs, kMaxShowTimeMs));
  params->paused = paused_;
  playback::PostEvent(engine_->Events(), std::move(params));
}

bool TRenderViewer::WaitingForKey() const {
  return engine_ && engine_->WaitingForUser();
}

void TRenderViewer::ClearWaitForKey() {
  if (engine_) engine_->ClearWaitingForUser();
}

bool TRenderViewer::OverlayDialogShown() const {
  return engine_ && engine_->OverlayBusy();
}

void TRenderViewer::Post(int32_t event) {
  if (engine_) engine_->Events().Post(event);
}

void TRenderViewer::CloseOverlay() {
  Post(playback::engine_event::kCloseOverlay);
}

void TRenderViewer::Print() {
  Post(playback::engine_event::kPrint);
}

void TRenderViewer::ShowHelp() {
  Post(playback::engine_event::kHelp);
}

void TRenderViewer::MouseEvent(const TMouseEvent& event, const TDaxActionInfo& action) {
  if (!engine_) return;
  auto mouse = std::make_unique<playback::TMouseData>();
  mouse->shift = event.shift;
  mouse->x = event.x;
  mouse->type = static_cast<int>(event.type);
  mouse->button = static_cast<int>(event.button);
  mouse->y = event.y;
  mouse->action = action;
  playback::PostEvent(engine_->Events(), std::move(mouse));
}

THoverInfo TRenderViewer::Hover() const {
  // Without an engine, an empty hover.
  return engine_ ? HoverInfoOf(engine_->Hover()) : THoverInfo{};
}

void TRenderViewer::Stop() {
  // The driver owns the engine and stops it; nothing more goes to it from the main window.
  engine_ = nullptr;
  TStandInViewer::Stop();
}

}  // namespace dax::app
