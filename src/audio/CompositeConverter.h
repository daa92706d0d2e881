// Plays a composite description: opens its files as they become due (5000 ms ahead), decodes
// them into the mix format and mixes them, with their envelopes and the mix's, into one stream
// in 10 000-byte chunks. Also the hooks that let the channel layer take a description where a
// file name would stand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/Composite.h"
#include "audio/MusicChannel.h"
#include "audio/PcmResampler.h"
#include "audio/StreamWrapper.h"
#include "audio/WavConverter.h"

namespace dax::audio {

// An item while it plays: its stream, media information and decoder, and where it starts.
class TCompositeItem2 : public TCompositeItem {
 public:
  using TCompositeItem::TCompositeItem;

  std::unique_ptr<TAudioStream> stream;
  TMediaInfo info;
  std::unique_ptr<TWavConverter> converter;
  // Byte offset in the current chunk at which the item starts; -1 when it does not start in it.
  int64_t chunkOffset = -1;

  // Bytes on the composite time line, set when the converter opens.
  int64_t start = 0;
  int64_t end = 0;
  // Never sounds: it lies outside the composite, could not be opened, or is a description
  // itself.
  bool silent = false;

  // Decodes `frames` frames of the mix format (stereo 16-bit) into out; at the end of the
  // sound the rest is silence and the result false.
  bool ReadMix(int16_t* out, size_t frames);
  // After the converter is set: converts its output to the mix format. False when it cannot.
  bool SetUpMixFormat();
  void SeekSource(double ms);

 private:
  // Decodes until the converter's output holds need bytes or the sound ends.
  void Fetch(size_t need);

  TPcmResampler resampler_;
  bool direct_ = true;
  bool ended_ = false;
  uint8_t silence_[16] = {};  // one input frame of silence
};

class TCompositeParams2 : public TCompositeParams {
 public:
  static TRef<TCompositeParams2> Parse(std::string_view text);

 protected:
  TRef<TCompositeItem> MakeItem(const std::string& fileName, double timeLine) override;
};

class TCompositeConverter : public TWavConverter {
 public:
  static constexpr size_t kChunkBytes = 10000;
  static constexpr size_t kChunkFrames = kChunkBytes / 4;
  static constexpr double kOpenAheadMs = 5000;

  // Files open through open and close through close (empty: disk files, freed).
  TCompositeConverter(std::string description, TSoundOpenFn open, TSoundCloseFn close);
  ~TCompositeConverter() override;

  // Reads the description; false when its Duration is not above 0.
  bool Open(const TMediaInfo& info) override;
  void Seek(double ms) override;
  // True while chunks remain.
  bool ReadRaw() override;
  // Mixes the next chunk into Output() (the last one cut at the Duration).
  bool Convert() override;

  int64_t Position() const { return position_; }
  int64_t EndPosition() const { return end_; }
  const TCompositeParams2* Params() const { return params_.Get(); }
  const std::vector<TCompositeItem2*>& Waiting() const { return waiting_; }
  const std::vector<TCompositeItem2*>& Opened() const { return opened_; }
  const std::vector<TCompositeItem2*>& Playing() const { return playing_; }
  const std::vector<TCompositeItem2*>& Finished() const { return finished_; }

 private:
  // Opens the file and its decoder, seeked `intoMs` past BeginTime; false (logged once) when
  // it cannot, or the file name is a description itself.
  bool OpenItem(TCompositeItem2& item, double intoMs);
  void CloseItem(TCompositeItem2& item);
  // Closes every item and puts it back to waiting (or finished when silent) at ms.
  void Reset(double ms);
  // Moves waiting items that are due by position + 5000 ms on: opened, or playing when their
  // start has passed already; finished when they ended or cannot open.
  void AdmitWaiting();
  void MixChunk();
  // Adds one item's share of the chunk; false when the item is done.
  bool MixItem(TCompositeItem2& item);
  void ApplyMixEnvelopes(size_t frames);

  TMemoryStream none_;
  std::string description_;
  TSoundOpenFn open_;
  TSoundCloseFn close_;
  TRef<TCompositeParams2> params_;
  std::vector<TCompositeItem2*> waiting_;
  std::vector<TCompositeItem2*> opened_;
  std::vector<TCompositeItem2*> playing_;
  std::vector<TCompositeItem2*> finished_;
  int64_t position_ = 0;
  int64_t end_ = 0;
  double durationMs_ = 0;
  bool admitPending_ = false;
  std::vector<int32_t> acc_;
  std::vector<int16_t> samples_;
  std::vector<double> gains_;
  std::vector<int16_t> chunk_;
};

// The hooks for TMusicPlayerClass::SetSpecialNameHooks: descriptions are recognised by their
// marker, their media information is type 9 in the mix format with the "Main" "Duration" as
// length (refused when not valid), and they play through a TCompositeConverter.
TSpecialNameHooks CompositeNameHooks();

}  // namespace dax::audio
