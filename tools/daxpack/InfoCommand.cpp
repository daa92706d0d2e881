// daxpack info: what the player makes of a show (packed show or project file): options,
// timeline, transitions, end actions and launches, as text or as one JSON object; the JSON
// adds the soundtrack as the music player gets it.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "audio/Composite.h"
#include "container/ShowLocator.h"
#include "container/ShowPath.h"
#include "container/UserTexts.h"
#include "foundation/Numbers.h"
#include "foundation/Random.h"
#include "playback/MusicSource.h"
#include "show/ShowInfo.h"
#include "show/ShowSourceFactory.h"

namespace dax::daxpack {
namespace {

// The items of a description: place, offset, length and the envelopes it was written with.
std::string MusicItemsJson(const std::string& description) {
  std::string out = "[";
  // An empty description gives "[]" without being parsed.
  if (description.empty()) return out + "]";
  TRef<audio::TCompositeParams> params = audio::TCompositeParams::Parse(description);
  for (const TRef<audio::TCompositeItem>& item : params->Items()) {
    // Anything past the opening "[" means an item is already written, so a comma goes first.
    if (out.size() > 1) out += ", ";
    out += "{\"file\": " + show::JsonString(item->fileName);
    out += ", \"timeLine\": " + show::JsonNumber(item->timeLine);
    out += ", \"begin\": " + show::JsonNumber(item->beginTime);
    out += ", \"duration\": " + show::JsonNumber(item->duration);
    out += ", \"envelopes\": [";
    bool firstEnvelope = true;
    for (const TRef<audio::TVolumeParams>& envelope : item->Volumes().Items()) {
      // Guard envelopes are left out of the listing.
      if (envelope->Guard()) continue;
      if (!firstEnvelope) out += ", ";
      firstEnvelope = false;
      out += "[";
      bool firstPoint = true;
      for (const audio::TVolumeItem& point : envelope->Points()) {
        if (!firstPoint) out += ", ";
        firstPoint = false;
        out += "[" + show::JsonNumber(point.time) + ", " + show::JsonNumber(point.volume) + "]";
      }
      out += "]";
    }
    out += "]}";
  }
  return out + "]";
}

// "music": the main soundtrack and the slides that have sound of their own.
std::string MusicJson(const playback::TDaxMusicSource& music) {
  if (!music.Enabled()) return "{\"enabled\": false}";
  const playback::TPlayList& list = music.PlayList();
  // Entry 0 is the main soundtrack; its fileName holds the description that MusicItemsJson parses.
  const playback::TMusicItemInfo main = list.Entry(0);
  std::string out = "{\"enabled\": true";
  out += std::string(", \"repeat\": ") + (music.Repeat() ? "true" : "false");
  out += std::string(", \"syncMode\": ") + (music.SyncMode() ? "true" : "false");
  out += ", \"length\": " + show::JsonNumber(main.duration);
  out += ", \"items\": " + MusicItemsJson(main.fileName);
  out += ", \"slides\": [";
  bool first = true;
  for (int64_t i = 0; i < music.SlideCount(); ++i) {
    const playback::TSlideMusicInfo& slide = music.Slide(i);
    // Only slides with sound of their own are listed, and index is zero-based.
    if (slide.comment.empty()) continue;
    if (!first) out += ", ";
    first = false;
    out += "{\"index\": " + FormatInt(i);
    out += ", \"length\": " + show::JsonNumber(slide.commentLength);
    out += ", \"items\": " + MusicItemsJson(slide.comment) + "}";
  }
  return out + "]}";
}

constexpr char kInfoUsage[] = "info [--json] SHOW   (a packed show or a project file \".dax\")";

int Info(const std::vector<std::string>& args) {
  bool json = false;
  std::string show;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (show.empty() && !arg.empty() && (arg[0] != '-' || arg == "-")) {
      show = arg;
    } else {
      std::fprintf(stderr, "usage: daxpack %s\n", kInfoUsage);
      return 2;
    }
  }
  if (show.empty()) {
    std::fprintf(stderr, "usage: daxpack %s\n", kInfoUsage);
    return 2;
  }

  std::unique_ptr<container::TDaxShowLocator> locator;
  std::string programPath = "daxpack";
  // Project files and packed shows use different openers, and their error texts differ.
  if (container::IsProjectFile(show)) {
    locator = container::OpenProjectFile(show);
    if (!locator) {
      std::fprintf(stderr, "%s\n\"%s\"\n", container::kErrorCannotLoadProject, show.c_str());
      return 1;
    }
  } else {
    container::TOpenShowResult opened = container::OpenPackedShow(show);
    if (!opened.locator) {
      // Falls back to the general message when the opener gives no text.
      std::string text =
          opened.errorText.empty() ? container::kErrorCannotLoadShow : opened.errorText;
      std::fprintf(stderr, "%s\n\"%s\"\n", text.c_str(), show.c_str());
      return 1;
    }
    locator = std::move(opened.locator);
    programPath = show;  // a show appended to a ".scr" program is a screen saver
  }

  // The pool's order is drawn while the source is built.
  Random().Seed(show::kShowInfoRandomSeed);
  std::string error;
  bool reported = false;
  TRef<show::TDaxSource> source = show::CreateShowSource(*locator, programPath, error, &reported);
  if (!source) {
    // When the source has already reported the fault, only the path is added.
    if (reported)
      std::fprintf(stderr, "\"%s\"\n", show.c_str());
    else
      std::fprintf(stderr, "%s\n\"%s\"\n", error.c_str(), show.c_str());
    return 1;
  }
  show::TShowSummary summary = show::DescribeShow(*source);
  std::string text;
  if (json) {
    // The music source is built only for JSON, the only output that shows it.
    auto music = MakeRef<playback::TDaxMusicSource>(source);
    text = show::FormatShowJson(summary, "\"music\": " + MusicJson(*music));
  } else {
    text = show::FormatShowText(summary);
  }
  // Written as is; both formatters supply their own line ends.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

DAXPACK_COMMAND("info", kInfoUsage, Info);

}  // namespace dax::daxpack
