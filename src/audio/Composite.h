// Composite descriptions: a text that stands where a sound file name would, listing sound files
// placed on one time line, each with an offset into the file, a length and volume envelopes,
// plus envelopes over the whole mix. The soundtrack writes them; the channel layer plays them
// through TCompositeConverter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/RefObject.h"

namespace dax::audio {

// Starts every description; several may follow one another in one text.
constexpr std::string_view kCompositeMarker = "9213AB40-17BB-458F-9C4C-1806F44BEB65";
// The mix format's bytes per second (44 100 Hz, stereo, 16 bits).
constexpr int64_t kCompositeBytesPerSec = 176400;

// ms as a byte offset in the mix format, whole frames, rounded down. 64-bit: ms × 176 400
// passes 2^31 at about 12 s.
int64_t CompositeBytes(double ms);
// Non-empty and the marker at its first character.
bool IsCompositeDescription(std::string_view text);

// An editable envelope point: time in ms from the item's start (or the composite start for
// the mix), volume per mille.
struct TVolumeItem {
  double time = 0;
  double volume = 1000;
};

// A built point of an envelope, for playing.
struct TVolumeItem2 {
  int64_t position = 0;  // bytes
  double slope = 0;      // level change per 4-byte frame
  bool last = false;
  double level = 1;  // volume / 1000
  bool flat = false;
};

// One envelope.
class TVolumeParams : public TRefObject {
 public:
  void AddPoint(double time, double volume) { points_.push_back({time, volume}); }
  const std::vector<TVolumeItem>& Points() const { return points_; }
  // Moves every point by ms (an item whose head is cut moves its envelopes with it).
  void Shift(double ms);
  // Added automatically for playing; never written.
  bool Guard() const { return guard_; }
  void SetGuard(bool guard) { guard_ = guard; }

  // Builds the segments for a playing length of d ms.
  void Build(double d);
  // The level exactly at byte position p (from the item's start).
  void SetExact(int64_t p);
  // One frame on from position p; false once p is at or past the last point (finished).
  bool Step(int64_t p);
  double Level() const { return level_; }
  bool AtUnity() const { return unity_; }
  const std::vector<TVolumeItem2>& Segments() const { return built_; }

  // For mixing a run of frames from p0 on, frame j at p0 + 4 j, as SetExact(p0) and then one
  // Step per frame would: multiplies gains[j] by the level after frame j's step (1 while at
  // unity, 0 once finished). Returns the first finished frame, or frames.
  size_t Fill(int64_t p0, size_t frames, double* gains);
  // The level that stays constant over [from, to] (a flat segment, not finished), or -1.
  double FlatLevel(int64_t from, int64_t to) const;
  // The level as a factor of a gain: 1 while at unity.
  static double Effective(double level) { return level > 0.99 && level < 1.01 ? 1.0 : level; }

 private:
  void SetLevel(double level);
  // The segment whose end point is the first beyond p; built_.size() when none is.
  size_t SegmentAt(int64_t p) const;

  std::vector<TVolumeItem> points_;
  std::vector<TVolumeItem2> built_;
  double level_ = 1;
  bool guard_ = false;
  size_t cached_ = 0;
  bool unity_ = true;
};

// The envelopes of an item or of the mix.
class TVolumeParamsList : public TRefObject {
 public:
  explicit TVolumeParamsList(bool addGuard = false) : addGuard_(addGuard) {}
  TVolumeParams& Add();
  const std::vector<TRef<TVolumeParams>>& Items() const { return items_; }
  // The envelopes that are written (every one but the guard).
  size_t WrittenCount() const;
  size_t Count() const { return items_.size(); }
  void Clear() { items_.clear(); }
  bool AddsGuard() const { return addGuard_; }

  // Builds every envelope for playing length d; with the guard flag, first appends the guard
  // envelope (0,0) (10,1000) (d-10,1000) (d,0), replacing one an earlier build added. Below
  // 20 ms the two fades meet in the middle.
  void Build(double d);
  void SetExact(int64_t p);
  // Steps every envelope; false when all of them are finished.
  bool Step(int64_t p);
  // Product of the levels not at unity; 1 when all are.
  double Gain() const;

 private:
  std::vector<TRef<TVolumeParams>> items_;
  bool addGuard_ = false;
};

class TCompositeItem : public TRefObject {
 public:
  TCompositeItem(std::string fileName, double timeLine);

  std::string fileName;
  double timeLine = 0;   // ms on the composite time line
  double beginTime = 0;  // ms into the file
  double duration = 0;   // ms; 0: the media length + 10 000 ms bounds it
  TVolumeParamsList& Volumes() { return *volumes_; }
  const TVolumeParamsList& Volumes() const { return *volumes_; }

 private:
  TRef<TVolumeParamsList> volumes_;
};

// A description as a model.
class TCompositeParams : public TRefObject {
 public:
  TCompositeParams() = default;

  // Appends an item (owned by the params).
  TCompositeItem& Add(const std::string& fileName, double timeLine);
  // Removes an item again (a "Volume" 0 music item takes its time but is not played).
  void Remove(const TCompositeItem& item);
  const std::vector<TRef<TCompositeItem>>& Items() const { return items_; }
  double duration = 0;  // ms
  TVolumeParamsList& MainVolumes() { return *main_; }
  const TVolumeParamsList& MainVolumes() const { return *main_; }

  // Duration > 0 and at least one item.
  bool Valid() const { return duration > 0 && !items_.empty(); }
  // The marker and the INI text ("" when it cannot be serialised). Guard envelopes are left
  // out.
  std::string Serialize() const;
  // Reads a text of one or more descriptions, merged (items renumbered, time lines shifted by
  // the durations of the pieces before). Never null; check Valid().
  static TRef<TCompositeParams> Parse(std::string_view text);
  // The same into this object, whose items and mix envelopes it replaces.
  void Read(std::string_view text);

 protected:
  virtual TRef<TCompositeItem> MakeItem(const std::string& fileName, double timeLine);

 private:
  std::vector<TRef<TCompositeItem>> items_;
  TRef<TVolumeParamsList> main_ = MakeRef<TVolumeParamsList>(false);
};

// Parses a "VolumeParams" string ("sample:fixed16,...") into a new envelope of `item`, times
// made item-relative by subtracting startTime (ms) and cut at the item's duration (not cut
// while the duration is 0, the media length). Nothing is added when no pair is readable.
void AddVolumeParams(TCompositeItem& item, std::string_view text, double startTime);

}  // namespace dax::audio
