// The soundtrack as the music player plays it, built once from the show document: the main
// soundtrack as one composite description in a playlist, and for each slide its own sound
// (the sound comment and the sound of its video clips) as a second description. Opens no
// audio file; it only writes descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/RefObject.h"
#include "ini/IniFile.h"
#include "ini/IniList.h"
#include "show/DaxSource.h"
#include "show/SlideTimeline.h"

namespace dax::playback {

struct TMusicItemInfo {
  std::string fileName;  // a file name or a composite description
  double start = 0;      // ms
  double time2 = 0;      // always 0 here
  double duration = 0;   // ms
};
using TMusicItemList = std::vector<TMusicItemInfo>;

class TPlayList : public TRefObject {
 public:
  // The entry starts at the current end time.
  void Add(const std::string& name, double duration);
  // Entry k (k >= 0) of the endlessly repeated list; an empty entry for an empty list.
  TMusicItemInfo Entry(int64_t k) const;
  int64_t Count() const { return count_; }
  int64_t Capacity() const { return static_cast<int64_t>(items_.size()); }
  double EndTime() const { return endTime_; }
  bool Repeat() const { return repeat_; }
  void SetRepeat(bool repeat) { repeat_ = repeat; }
  void Clear();

 private:
  TMusicItemList items_;  // grows 0, 1, 8, then doubles
  int64_t count_ = 0;
  double endTime_ = 0;
  bool repeat_ = false;
};

// One clip's sound on a slide.
struct TExtraMusicItem {
  std::string fileName;
  int32_t slideStart = 0;  // ms on the slide
  int32_t clipStart = 0;   // ms into the clip
  int32_t duration = 0;    // ms
  float volume = 1;
};
using TExtraMusicItemArray = std::vector<TExtraMusicItem>;

class TSlideMusicInfo : public TRefObject {
 public:
  show::TSlideTiming timing;  // start and end first, ms
  int32_t number = 0;         // 1-based; 0 for the last slide
  std::string comment;        // description; empty without sound of its own
  double commentLength = 0;   // ms
};

// Reads the music options and lays the items out on the composite time line.
class TMusicOptionsReader {
 public:
  // Reads the sync table and the slides' "LinkedAudio".
  explicit TMusicOptionsReader(const ini::TIniFile& document);
  // The same for a slide count already read from the document's options.
  TMusicOptionsReader(const ini::TIniFile& document, int32_t slideCount);

  // Lays out the main soundtrack from the "Music" object (null: none).
  void ReadMain(const ini::TIniObject* music);
  // Lays out a slide's comment (its "TSoundComment", may be null) and clip sounds, the
  // comment limited to `limit` ms when 0 < limit.
  void ReadComment(const ini::TIniObject* comment, const TExtraMusicItemArray& clips, double limit);

  // Results.
  const std::string& MainDescription() const { return main_; }
  double MainLength() const { return mainLength_; }
  bool Repeat() const { return repeat_; }
  const std::string& CommentDescription() const { return comment_; }
  double CommentLength() const { return commentLength_; }

  // The sync table: entry i is slide i's synchronisation position.
  const std::vector<double>& SyncTable() const { return sync_; }

 private:
  // An item's link time: the position of the slide its GUID is linked to, after its own
  // crossing; -1 when it is not linked.
  double LinkTime(const ini::TIniObject& item) const;

  const ini::TIniFile& document_;
  std::vector<double> sync_;
  std::unordered_map<std::string, int64_t> links_;  // GUID text -> slide index
  std::string main_;
  double mainLength_ = 0;
  bool repeat_ = false;
  std::string comment_;
  double commentLength_ = 0;
};

class TDaxMusicSource : public TRefObject {
 public:
  // source must not be null.
  explicit TDaxMusicSource(TRef<show::TDaxSource> source);

  bool Enabled() const { return enabled_; }
  bool SyncMode() const { return syncMode_; }
  bool Repeat() const { return repeat_; }
  // Comments end with their slide (not "opt_fullyplaysound").
  bool LimitComments() const { return limitComments_; }
  // The show itself repeats ("opt_repeat" is "repeat").
  bool ShowRepeats() const { return showRepeats_; }
  int64_t SlideCount() const { return static_cast<int64_t>(slides_.size()); }
  const TSlideMusicInfo& Slide(int64_t i) const { return *slides_[static_cast<size_t>(i)]; }
  const TPlayList& PlayList() const { return *playList_; }
  double ShowDuration() const;
  show::TDaxSource& Source() const { return *source_; }

 private:
  void BuildSlides(TMusicOptionsReader& reader);
  // Slide i's length on the time line: up to the next slide's position, with the transition
  // into it.
  double SlideSpan(int64_t i) const;

  TRef<show::TDaxSource> source_;
  bool enabled_ = false;
  bool syncMode_ = false;
  bool repeat_ = false;
  bool limitComments_ = true;
  bool showRepeats_ = false;
  std::vector<TRef<TSlideMusicInfo>> slides_;
  TRef<TPlayList> playList_ = MakeRef<TPlayList>();
};

}  // namespace dax::playback
