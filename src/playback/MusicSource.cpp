#include "playback/MusicSource.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "audio/Composite.h"
#include "foundation/Assert.h"
#include "foundation/Strings.h"
#include "show/ShowOptions.h"
#include "show/SlideOrder.h"

namespace dax::playback {
namespace {

// In sync mode the soundtrack repeats only when it ends at least this long before the show.
constexpr double kSyncRepeatMarginMs = 200;
// Tells the music player to open the file from disk rather than from the show.
constexpr std::string_view kLoadFromDiskPrefix = "LoadFromDisk:";

bool IsType(const ini::TIniObject& object, std::string_view type) {
  return ini::SameIniName(object.Type(), type);
}

// The first child object of that type.
const ini::TIniObject* ChildOfType(const ini::TIniList& list, std::string_view type) {
  for (int k = 0; k < list.ObjectCount(); ++k)
    if (IsType(*list.Object(k), type)) return list.Object(k);
  return nullptr;
}

// A sound comment's file name; "error", in any case, stands for none.
std::string CommentFileName(const ini::TIniList& keys) {
  std::string name = keys.ReadString("FileName", "");
  return SameText(name, "error") ? std::string() : name;
}

bool IsGif(std::string_view name) {
  const size_t slash = name.find_last_of("\\/");
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) &&
         SameText(name.substr(dot), ".gif");
}

int32_t ClipMs(double ms) {
  const int64_t rounded = show::RoundMs(ms);
  return static_cast<int32_t>(std::clamp<int64_t>(rounded, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The keys of a music item or sound comment. Integers are read as the document writes them
// and widened, so that sums of them cannot overflow.
struct TSoundKeys {
  explicit TSoundKeys(const ini::TIniObject& object)
      : fileName(object.ReadString("FileName", "")),
        volumeParams(object.ReadString("VolumeParams", "")),
        startTime(object.ReadInteger("StartTime", 0)),
        duration(object.ReadInteger("Duration", 0)),
        crossMode(object.ReadInteger("CrossMode", 0)),
        cross(object.ReadInteger("Cross", 0)),
        pause(object.ReadInteger("Pause", 0)),
        fadeIn(object.ReadInteger("FadeIn", 0)),
        fadeOut(object.ReadInteger("FadeOut", 0)),
        volume(object.ReadInteger("Volume", 100) * 10.0) {}

  std::string fileName;
  std::string volumeParams;
  double startTime, duration;
  int32_t crossMode;
  double cross, pause, fadeIn, fadeOut;
  double volume;  // per mille
};

// Fades at both ends of [0, d] and the item's volume; nothing for an unchanged sound.
void AddFadeEnvelope(audio::TCompositeItem& item, const TSoundKeys& keys, double d) {
  const double v = keys.volume;
  if (!(keys.fadeIn > 0 || keys.fadeOut > 0 || v != 1000)) return;
  audio::TVolumeParams& fade = item.Volumes().Add();
  if (keys.fadeIn > 0) {
    fade.AddPoint(0, 0);
    fade.AddPoint(keys.fadeIn, v);
  }
  if (keys.fadeOut > 0) {
    fade.AddPoint(d - keys.fadeOut, v);
    fade.AddPoint(d, 0);
  }
  if (fade.Points().empty()) {
    fade.AddPoint(0, v);
    fade.AddPoint(d, v);
  }
}

// Walks "Music" or a track in document order: items, and a separator (null) before each
// track that is not muted. A muted track contributes nothing, not even its options.
void FlattenMusic(const ini::TIniList& list, std::vector<const ini::TIniObject*>& flat,
                  bool& repeat) {
  for (int k = 0; k < list.ObjectCount(); ++k) {
    const ini::TIniObject& child = *list.Object(k);
    if (IsType(child, "TMusicTrack")) {
      // "IsRandom" is left unread: the player keeps the stored order.
      if (child.ReadBool("IsMute", false)) continue;
      flat.push_back(nullptr);
      FlattenMusic(child, flat, repeat);
    } else if (IsType(child, "TMusicItem")) {
      flat.push_back(&child);
    } else if (IsType(child, "TMusicOptions")) {
      repeat = child.ReadBool("IsRepeat", false);
    }
  }
}

// Every "Video" object below a slide, in document order; key points hold no objects of the
// slide.
void CollectVideos(const ini::TIniList& list, std::vector<const ini::TIniObject*>& videos) {
  for (int k = 0; k < list.ObjectCount(); ++k) {
    const ini::TIniObject& child = *list.Object(k);
    if (IsType(child, "KeyPoint")) continue;
    if (IsType(child, "Video")) videos.push_back(&child);
    CollectVideos(child, videos);
  }
}

// What the clip sounds of every slide are read against.
struct TClipTables {
  // "Tracks" entries by "ClipGUID", the first of each.
  std::unordered_map<std::string, const ini::TIniObject*> entries;
  // The index of the first slide that shows each shared clip.
  std::unordered_map<std::string, int64_t> firstSlide;
};

// The clip sounds of one slide. `span` bounds the sound of clips that are not shared;
// `position` is the slide's synchronisation position.
TExtraMusicItemArray ClipSounds(const ini::TIniSection& section, const TClipTables& tables,
                                const std::vector<double>& sync, double position, double span) {
  std::vector<const ini::TIniObject*> videos;
  CollectVideos(section, videos);
  TExtraMusicItemArray clips;
  std::unordered_set<std::string> taken;
  for (const ini::TIniObject* video : videos) {
    const std::string guid = video->ReadString("ClipGUID", "");
    const ini::TIniObject* entry = nullptr;
    if (!guid.empty()) {
      auto found = tables.entries.find(guid);
      if (found != tables.entries.end()) entry = found->second;
    }
    const ini::TIniList& keys = entry ? static_cast<const ini::TIniList&>(*entry) : *video;
    if (keys.ReadBool("Mute", false) || keys.ReadFloat("FPSMultiplier", 1) != 1) continue;
    const double start = keys.ReadFloat("StartDAXTime", 0);
    double duration = keys.ReadFloat("Duration", 0);
    if (entry) {
      // A shared clip sounds once, from the first slide that shows it, for its whole length.
      if (taken.count(guid)) continue;
      auto first = tables.firstSlide.find(guid);
      const double firstSeen =
          first == tables.firstSlide.end() ? -1 : sync[static_cast<size_t>(first->second)];
      if (firstSeen < position) continue;
    } else {
      duration = std::min(duration, span - start);
    }
    std::string fileName = keys.ReadString("FileName", "");
    // Nothing to hear: an animation, a clip without a file, or nothing left of it on the
    // slide (a duration of 0 would make the mix play the whole file).
    if (IsGif(fileName) || fileName.empty() || !(duration > 0)) continue;
    if (keys.ReadBool("LoadFromDisk", false)) fileName.insert(0, kLoadFromDiskPrefix);
    if (entry) taken.insert(guid);
    TExtraMusicItem clip;
    clip.fileName = std::move(fileName);
    clip.slideStart = ClipMs(start);
    clip.clipStart = ClipMs(keys.ReadFloat("StartVideoTime", 0));
    clip.duration = ClipMs(duration);
    clips.push_back(std::move(clip));
  }
  return clips;
}

}  // namespace

void TPlayList::Add(const std::string& name, double duration) {
  if (count_ == Capacity()) {
    const int64_t capacity = count_ == 0 ? 1 : count_ == 1 ? 8 : count_ * 2;
    items_.resize(static_cast<size_t>(capacity));
  }
  TMusicItemInfo& item = items_[static_cast<size_t>(count_++)];
  item.fileName = name;
  item.start = endTime_;
  item.time2 = 0;
  item.duration = duration;
  endTime_ = std::max(endTime_, item.start + duration);
}

TMusicItemInfo TPlayList::Entry(int64_t k) const {
  if (count_ == 0 || k < 0) return {};
  TMusicItemInfo item = items_[static_cast<size_t>(k % count_)];
  item.start += static_cast<double>(k / count_) * endTime_;
  return item;
}

void TPlayList::Clear() {
  items_.clear();
  count_ = 0;
  endTime_ = 0;
}

TMusicOptionsReader::TMusicOptionsReader(const ini::TIniFile& document)
    : TMusicOptionsReader(document, show::TShowOptions::Read(document).slideCount) {}

TMusicOptionsReader::TMusicOptionsReader(const ini::TIniFile& document, int32_t slideCount)
    : document_(document), sync_(show::ReadSyncTable(document, slideCount)) {
  for (int32_t n = 1; n <= slideCount; ++n) {
    const ini::TIniSection* section = show::SlideSection(document_, nullptr, n - 1);
    if (!section) continue;
    const std::string text = section->ReadString("LinkedAudio", "");
    // GUIDs in braces, one after another; anything else ends the list.
    size_t at = 0;
    while (at < text.size() && text[at] == '{') {
      const size_t close = text.find('}', at);
      if (close == std::string::npos) break;
      links_[text.substr(at, close - at + 1)] = n - 1;
      at = close + 1;
    }
  }
}

double TMusicOptionsReader::LinkTime(const ini::TIniObject& item) const {
  auto found = links_.find(item.ReadString("GUID", ""));
  if (found == links_.end()) return -1;
  double time = sync_[static_cast<size_t>(found->second)];
  const int32_t crossMode = item.ReadInteger("CrossMode", 0);
  if (crossMode == 0)
    time = std::max(time - std::max(item.ReadInteger("Cross", 0), 0), 0.0);
  else if (crossMode == 1)
    time += std::max(item.ReadInteger("Pause", 0), 0);
  return time;
}

void TMusicOptionsReader::ReadMain(const ini::TIniObject* music) {
  main_.clear();
  mainLength_ = 0;
  repeat_ = false;
  if (!music) return;

  std::vector<const ini::TIniObject*> flat;
  FlattenMusic(*music, flat, repeat_);
  // Groups are the runs between separators; they all start at 0 and sound together.
  std::vector<std::vector<const ini::TIniObject*>> groups(1);
  for (const ini::TIniObject* entry : flat) {
    if (!entry) {
      if (!groups.back().empty()) groups.emplace_back();
    } else {
      groups.back().push_back(entry);
    }
  }

  auto params = MakeRef<audio::TCompositeParams>();
  for (const std::vector<const ini::TIniObject*>& group : groups) {
    const size_t n = group.size();
    std::vector<double> links(n);
    for (size_t k = 0; k < n; ++k) links[k] = LinkTime(*group[k]);
    // Each item ends where the next linked item of its group starts.
    std::vector<std::optional<double>> limits(n);
    for (size_t k = n; k-- > 1;) {
      limits[k - 1] = limits[k];
      if (links[k] >= 0) limits[k - 1] = std::min(links[k], limits[k].value_or(links[k]));
    }

    double position = 0;
    for (size_t k = 0; k < n; ++k) {
      TSoundKeys keys(*group[k]);
      const bool groupEmpty = position == 0;
      if (links[k] >= 0) {
        position = links[k];
        keys.crossMode = 0;
        keys.cross = 0;
        keys.pause = 0;
      }
      double start = position;
      if (keys.crossMode == 0)
        start = position - std::max(keys.cross, 0.0);
      else if (keys.crossMode == 1)
        start = position + std::max(keys.pause, 0.0);
      double d = keys.duration;
      bool squeezed = false;
      if (limits[k] && d + start > *limits[k]) {
        d = std::max(*limits[k] - start, 0.0);
        squeezed = d == 0;
      }
      if (keys.crossMode == 1 && keys.pause > 0) position += keys.pause;

      audio::TCompositeItem& item = params->Add(keys.fileName, position);
      item.beginTime = keys.startTime;
      item.duration = d;
      AddFadeEnvelope(item, keys, d);

      audio::TVolumeParams* cross = nullptr;
      if (keys.crossMode == 0 && keys.cross > 0) {
        cross = &item.Volumes().Add();
        cross->AddPoint(0, 0);
        cross->AddPoint(keys.cross, 1000);
        if (!groupEmpty) {
          position -= keys.cross;
          item.timeLine = std::max(item.timeLine - keys.cross, 0.0);
        }
      }
      if (k + 1 < n && links[k + 1] < 0) {
        const ini::TIniObject& next = *group[k + 1];
        const int32_t nextCross = next.ReadInteger("Cross", 0);
        if (next.ReadInteger("CrossMode", 0) == 0 && nextCross > 0) {
          if (!cross) cross = &item.Volumes().Add();
          cross->AddPoint(d - nextCross, 1000);
          cross->AddPoint(d, 0);
        }
      }
      audio::AddVolumeParams(item, keys.volumeParams, keys.startTime);
      position += d;
      // Silent items keep their time on the track. An item without a file would end the
      // description when it is read back, and one cut to nothing would play its whole file.
      if (keys.volume == 0 || keys.fileName.empty() || squeezed) params->Remove(item);
    }
    mainLength_ = std::max(mainLength_, position);
  }
  params->duration = mainLength_;
  main_ = params->Serialize();
}

void TMusicOptionsReader::ReadComment(const ini::TIniObject* comment,
                                      const TExtraMusicItemArray& clips, double limit) {
  comment_.clear();
  commentLength_ = 0;
  auto params = MakeRef<audio::TCompositeParams>();
  double length = 0;
  if (comment) {
    TSoundKeys keys(*comment);
    keys.fileName = CommentFileName(*comment);
    const double pause = std::max(keys.pause, 0.0);
    double a = keys.duration + pause;
    if (limit > 0 && limit < a) a = limit;
    length = a;
    if (!keys.fileName.empty()) {
      audio::TCompositeItem& item = params->Add(keys.fileName, pause);
      item.beginTime = keys.startTime;
      item.duration = a;
      AddFadeEnvelope(item, keys, a);
      audio::AddVolumeParams(item, keys.volumeParams, keys.startTime);
    } else {
      length = 0;
    }
  }
  for (const TExtraMusicItem& clip : clips) {
    audio::TCompositeItem& item = params->Add(clip.fileName, clip.slideStart);
    item.beginTime = clip.clipStart;
    item.duration = clip.duration;
    if (clip.volume != 1.0f) {
      audio::TVolumeParams& volume = item.Volumes().Add();
      volume.AddPoint(0, clip.volume * 1000.0);
      volume.AddPoint(clip.duration, clip.volume * 1000.0);
    }
    length = std::max(length, static_cast<double>(clip.slideStart) + clip.duration);
  }
  commentLength_ = length;
  if (length > 0) {
    params->duration = length;
    comment_ = params->Serialize();
  }
}

TDaxMusicSource::TDaxMusicSource(TRef<show::TDaxSource> source) : source_(std::move(source)) {
  DAX_ASSERT(source_, "TDaxMusicSource needs a show source");
  const ini::TIniFile& document = source_->Document();
  const show::TShowOptions& options = source_->Options();
  showRepeats_ = SameText(options.repeatText, "repeat");
  const ini::TIniObject* music = ChildOfType(document, "Music");
  if (music && music->ReadBool("music_disable", false)) return;
  // Random order stays off whatever the show asks for.
  enabled_ = true;

  TMusicOptionsReader reader(document, options.slideCount);
  reader.ReadMain(music);
  if (reader.MainLength() > 0) playList_->Add(reader.MainDescription(), reader.MainLength());
  repeat_ = reader.Repeat();
  playList_->SetRepeat(repeat_);
  syncMode_ = options.musicSync;
  limitComments_ = !options.fullyPlaySound;

  BuildSlides(reader);

  // Slides keep to the music: a soundtrack that would start again just before the show ends
  // would be cut off at once.
  if (syncMode_ && repeat_ && playList_->EndTime() + kSyncRepeatMarginMs > ShowDuration()) {
    repeat_ = false;
    playList_->SetRepeat(false);
  }
}

double TDaxMusicSource::ShowDuration() const {
  return source_->ShowDuration();
}

double TDaxMusicSource::SlideSpan(int64_t i) const {
  const show::TSlideInfo& slide = source_->SlideList()[static_cast<size_t>(i)];
  double transition = 0;
  if (i + 1 < source_->SlideCount())
    transition = source_->TransitionDuration(i + 1);
  else if (showRepeats_)
    transition = source_->TransitionDuration(0);
  return slide.end - slide.start + transition;
}

void TDaxMusicSource::BuildSlides(TMusicOptionsReader& reader) {
  const int64_t count = source_->SlideCount();
  const show::TSlideInfoList& list = source_->SlideList();
  const std::vector<double>& sync = reader.SyncTable();

  std::vector<const ini::TIniSection*> sections(static_cast<size_t>(count));
  std::vector<const ini::TIniObject*> musics(static_cast<size_t>(count));
  TClipTables tables;
  if (const ini::TIniSection* tracks = source_->Document().FindSection("Tracks")) {
    for (int k = 0; k < tracks->ObjectCount(); ++k) {
      const ini::TIniObject& entry = *tracks->Object(k);
      if (IsType(entry, "VideoClip"))
        tables.entries.emplace(entry.ReadString("ClipGUID", ""), &entry);
    }
  }
  for (int64_t i = 0; i < count; ++i) {
    const ini::TIniSection* section = source_->SlideSection(i);
    sections[static_cast<size_t>(i)] = section;
    if (!section) continue;
    musics[static_cast<size_t>(i)] = ChildOfType(*section, "Music");
    std::vector<const ini::TIniObject*> videos;
    CollectVideos(*section, videos);
    for (const ini::TIniObject* video : videos) {
      const std::string guid = video->ReadString("ClipGUID", "");
      if (!guid.empty()) tables.firstSlide.emplace(guid, i);
    }
  }
  // Without the limit a comment runs on until the next slide that has a comment of its own.
  std::vector<int64_t> nextComment(static_cast<size_t>(count));
  for (int64_t i = count, next = count; i-- > 0;) {
    nextComment[static_cast<size_t>(i)] = next;
    const ini::TIniObject* music = musics[static_cast<size_t>(i)];
    const ini::TIniObject* comment = music ? ChildOfType(*music, "TSoundComment") : nullptr;
    if (comment && !CommentFileName(*comment).empty()) next = i;
  }

  slides_.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    auto info = MakeRef<TSlideMusicInfo>();
    info->timing = list[static_cast<size_t>(i)];
    info->number = i + 1 < count ? static_cast<int32_t>(i + 1) : 0;
    slides_.push_back(info);

    const ini::TIniSection* section = sections[static_cast<size_t>(i)];
    if (!section) {
      // The slide plays without sound of its own; the rest of the soundtrack is unaffected.
      ReportAssertion("Slide not Found", __FILE__, __LINE__);
      continue;
    }
    const TExtraMusicItemArray clips =
        ClipSounds(*section, tables, sync, sync[static_cast<size_t>(i)], SlideSpan(i));
    const ini::TIniObject* music = musics[static_cast<size_t>(i)];
    if (!music && clips.empty()) continue;
    const int64_t last = limitComments_ ? i : nextComment[static_cast<size_t>(i)] - 1;
    const double limit = static_cast<double>(
        show::RoundMs(list[static_cast<size_t>(last)].end - list[static_cast<size_t>(i)].start));
    reader.ReadComment(music ? ChildOfType(*music, "TSoundComment") : nullptr, clips, limit);
    if (reader.CommentLength() < 0) {
      ReportAssertion("Incorrect music time", __FILE__, __LINE__);
      continue;
    }
    if (reader.CommentLength() > 0) {
      info->comment = reader.CommentDescription();
      info->commentLength = reader.CommentLength();
    }
  }
}

}  // namespace dax::playback
