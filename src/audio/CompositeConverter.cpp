/*
 * Mixes a composite description into one 44 100 Hz stereo 16-bit stream, chunk by chunk. Open
 * parses the description into TCompositeItem2 items, turns each item's time line, length and
 * envelopes into byte bounds, and Reset queues them in waiting_ by time line. AdmitWaiting opens
 * items whose start lies within kOpenAheadMs of the position and moves them to opened_ or
 * playing_. MixChunk moves opened items that start in the chunk to playing_, adds each item's
 * decoded frames, scaled by its envelopes, into a 32-bit accumulator, and applies the mix
 * envelopes while clipping to 16 bits. Items that end or fail go to finished_, closed.
 */
#include "audio/CompositeConverter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/AudioDevice.h"
#include "audio/ConverterFactory.h"
#include "foundation/Log.h"

namespace dax::audio {
namespace {

// ReadMix copies decoded bytes straight into int16_t samples, and MixChunk appends chunk_ as raw
// bytes, so both need little-endian memory order.
static_assert(std::endian::native == std::endian::little, "PCM bytes are written as in memory");

// Beyond any sensible envelope (+36 dB); keeps a chunk's 32-bit sums far from overflowing.
constexpr double kMaxGain = 64;
// Added and taken away again, it rounds a double below 2^51 to an integer, half to even (the
// default rounding, as lrint), in a form the compiler can vectorise.
constexpr double kRoundMagic = 6755399441055744.0;

// Exact for |v| below 2^51, far above kMaxGain × 32 768. Example: 2.5 gives 2 and 3.5 gives 4.
inline int32_t RoundToInt(double v) {
  return static_cast<int32_t>((v + kRoundMagic) - kRoundMagic);
}

// The sum wraps instead of overflowing; only absurd gains on many items could get there.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  // Unsigned addition wraps modulo 2^32, where a signed overflow would be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// When true, the item's decoder output is copied as it is, with no resampler.
bool IsMixFormat(const TWaveFormat& f) {
  return f.formatTag == kFormatPcm && f.samplesPerSec == kMixRate && f.channels == kMixChannels &&
         f.bitsPerSample == 16;
}

// Adds samples scaled by a gain that holds for all of them: unchanged around unity, nothing
// when inaudible.
void AddConstant(int32_t* acc, const int16_t* s, size_t samples, double gain) {
  // The band 0.99 to 1.01 counts as unity, and samples are added unscaled. A gain at or below
  // 0.00001 adds nothing, so the accumulator keeps its value.
  if (gain >= 0.99 && gain < 1.01) {
    for (size_t i = 0; i < samples; ++i) acc[i] = WrapAdd(acc[i], s[i]);
  } else if (gain > 0.00001) {
    gain = std::min(gain, kMaxGain);
    for (size_t i = 0; i < samples; ++i) acc[i] = WrapAdd(acc[i], RoundToInt(gain * s[i]));
  }
}

// The per-frame form of AddConstant, for one stereo frame, with the same unity and silence bands.
void AddFrame(int32_t* acc, const int16_t* s, double gain) {
  if (gain >= 0.99 && gain < 1.01) {
    acc[0] = WrapAdd(acc[0], s[0]);
    acc[1] = WrapAdd(acc[1], s[1]);
  } else if (gain > 0.00001) {
    gain = std::min(gain, kMaxGain);
    acc[0] = WrapAdd(acc[0], RoundToInt(gain * s[0]));
    acc[1] = WrapAdd(acc[1], RoundToInt(gain * s[1]));
  }
}

// A sum of several items can lie outside the 16-bit range.
inline int16_t Clip(int32_t a) {
  return static_cast<int16_t>(std::clamp(a, -32768, 32767));
}

// The clamp is done in double before the cast, so a value out of range never reaches the integer
// conversion.
inline int16_t ScaleClip(int32_t a, double gain) {
  double v = (gain * a + kRoundMagic) - kRoundMagic;
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// The mix envelopes' gain on the sums: unchanged around unity, silence below 0.001.
inline int16_t MixSample(int32_t a, double gain) {
  // The mix silences below 0.001, a coarser threshold than the 0.00001 that items use.
  if (gain >= 0.99 && gain < 1.01) return Clip(a);
  if (gain <= 0.001) return 0;
  return ScaleClip(a, std::min(gain, kMaxGain));
}

void MixConstant(const int32_t* acc, int16_t* out, size_t samples, double gain) {
  if (gain >= 0.99 && gain < 1.01) {
    for (size_t i = 0; i < samples; ++i) out[i] = Clip(acc[i]);
  } else if (gain <= 0.001) {
    std::fill(out, out + samples, int16_t(0));
  } else {
    gain = std::min(gain, kMaxGain);
    for (size_t i = 0; i < samples; ++i) out[i] = ScaleClip(acc[i], gain);
  }
}

// The level every envelope keeps over [from, to] multiplied, or -1 when one of them moves
// there.
double ConstantGain(const TVolumeParamsList& list, int64_t from, int64_t to) {
  // An empty list gives 1. Example: flat levels 0.5 and 1.005 give 0.5 × 1 = 0.5.
  double gain = 1;
  for (const auto& envelope : list.Items()) {
    double level = envelope->FlatLevel(from, to);
    if (level < 0) return -1;
    gain *= TVolumeParams::Effective(level);
  }
  return gain;
}

// Fills gains[0, frames) for the list from p0 on; returns the first frame at which an envelope
// is finished (silent from there on), or frames.
size_t FillGains(TVolumeParamsList& list, int64_t p0, size_t frames, double* gains) {
  // Starts at 1 because each envelope's Fill multiplies its level into the gains.
  std::fill(gains, gains + frames, 1.0);
  size_t stop = frames;
  for (const auto& envelope : list.Items())
    stop = std::min(stop, envelope->Fill(p0, frames, gains));
  // A level stepped far past sense is taken exactly at the frame instead.
  for (size_t j = 0; j < stop; ++j) {
    // Only frames before stop are checked. For each such frame, every envelope is set exactly at
    // that frame and stepped once, so a drifted level is replaced by the true product.
    if (gains[j] <= 10) continue;
    int64_t p = p0 + 4 * static_cast<int64_t>(j);
    double gain = 1;
    for (const auto& envelope : list.Items()) {
      envelope->SetExact(p);
      envelope->Step(p);
      gain *= TVolumeParams::Effective(envelope->Level());
    }
    gains[j] = gain;
  }
  return stop;
}

}  // namespace

// Resets ended_ because the item may be opened again after a Reset.
bool TCompositeItem2::SetUpMixFormat() {
  const TWaveFormat& f = converter->OutputFormat();
  direct_ = IsMixFormat(f);
  ended_ = false;
  if (direct_) return true;
  if (!resampler_.SetFormats(f, Pcm16Format(kMixChannels, kMixRate))) return false;
  // 8-bit PCM is unsigned, so its silence is 128. Other sizes use 0.
  std::memset(silence_, f.bitsPerSample == 8 ? 128 : 0, sizeof(silence_));
  // PushFrame(silence_) reads one input frame, which must fit in the 16 bytes.
  return resampler_.InputFrameBytes() <= sizeof(silence_);
}

void TCompositeItem2::SeekSource(double ms) {
  ended_ = false;
  resampler_.Reset();
  try {
    // If the seek throws, the item counts as ended, so it yields silence and MixChunk finishes it.
    converter->Seek(ms);
  } catch (const std::exception&) {
    ended_ = true;
  }
}

void TCompositeItem2::Fetch(size_t need) {
  TLocalBuffer& output = converter->Output();
  try {
    while (output.Fill() < need && !ended_) {
      size_t before = output.Fill();
      bool gotInput = converter->ReadRaw();
      converter->Convert();
      // The sound ends only when a read brought no input and the conversion added no output, so a
      // decoder that is still draining is not cut short.
      if (!gotInput && output.Fill() == before) ended_ = true;
    }
  } catch (const std::exception&) {
    ended_ = true;
  }
}

bool TCompositeItem2::ReadMix(int16_t* out, size_t frames) {
  TLocalBuffer& output = converter->Output();
  if (direct_) {
    size_t bytes = frames * 4;
    Fetch(bytes);
    // Only whole frames are copied, and the rest of out is zeroed. Example: 10 000 bytes wanted
    // and 6 002 held gives 6 000 copied, 4 000 zeroed, and 2 left in the buffer.
    size_t have = std::min(output.Fill(), bytes);
    have -= have % 4;
    if (have > 0) std::memcpy(out, output.Data(), have);
    std::memset(reinterpret_cast<uint8_t*>(out) + have, 0, bytes - have);
    output.Consume(have);
    return !ended_ || output.Fill() >= 4;
  }
  const size_t frameBytes = resampler_.InputFrameBytes();
  const size_t block = frameBytes * 1024;
  // at is a read cursor into output. Bytes are consumed in bulk, just before a Fetch, so that
  // Fetch appends behind the unread rest.
  size_t at = 0;
  for (size_t i = 0; i < frames; ++i) {
    while (resampler_.NeedsInput()) {
      if (output.Fill() - at < frameBytes) {
        output.Consume(at);
        at = 0;
        Fetch(block);
        if (output.Fill() < frameBytes) {
          // Once the source has no full frame left, silence keeps the resampler emitting until all
          // requested frames are filled.
          resampler_.PushFrame(silence_);
          continue;
        }
      }
      resampler_.PushFrame(output.Data() + at);
      at += frameBytes;
    }
    int32_t left;
    int32_t right;
    resampler_.EmitStereo(left, right);
    out[2 * i] = static_cast<int16_t>(left);
    out[2 * i + 1] = static_cast<int16_t>(right);
  }
  output.Consume(at);
  return !ended_ || output.Fill() >= frameBytes;
}

// Read builds the items through this class's MakeItem override, so every item is a
// TCompositeItem2. The static_casts in the converter rely on this.
TRef<TCompositeParams2> TCompositeParams2::Parse(std::string_view text) {
  auto params = MakeRef<TCompositeParams2>();
  params->Read(text);
  return params;
}

TRef<TCompositeItem> TCompositeParams2::MakeItem(const std::string& fileName, double timeLine) {
  return MakeRef<TCompositeItem2>(fileName, timeLine);
}

// The accumulator, the decoded samples and the output chunk hold two samples per frame, while
// gains_ holds one value per frame.
TCompositeConverter::TCompositeConverter(std::string description, TSoundOpenFn open,
                                         TSoundCloseFn close)
    : TWavConverter(none_),
      description_(std::move(description)),
      open_(std::move(open)),
      close_(std::move(close)),
      acc_(kChunkFrames * kMixChannels),
      samples_(kChunkFrames * kMixChannels),
      gains_(kChunkFrames),
      chunk_(kChunkFrames * kMixChannels) {}

// Closing here sends every still-open stream through close_.
TCompositeConverter::~TCompositeConverter() {
  if (!params_) return;
  for (const auto& item : params_->Items()) CloseItem(static_cast<TCompositeItem2&>(*item));
}

bool TCompositeConverter::Open(const TMediaInfo& info) {
  // Opened again: nothing of the earlier items stays.
  Reset(0);
  waiting_.clear();
  finished_.clear();
  end_ = 0;
  params_ = TCompositeParams2::Parse(description_);
  durationMs_ = params_->duration;
  // Written as !(x > 0), it also rejects a NaN duration.
  if (!(durationMs_ > 0)) return false;
  end_ = CompositeBytes(durationMs_);
  for (const auto& ref : params_->Items()) {
    auto& item = static_cast<TCompositeItem2&>(*ref);
    if (item.timeLine < 0) {
      // Starts before the composite (a long cross-fade): the head is cut off, and the
      // envelopes move with the item's start.
      double cut = -item.timeLine;
      item.beginTime += cut;
      if (item.duration > 0) {
        item.duration -= cut;
        if (item.duration <= 0) item.silent = true;
      }
      for (const auto& envelope : item.Volumes().Items()) envelope->Shift(-cut);
      item.timeLine = 0;
    }
    item.start = CompositeBytes(item.timeLine);
    double bound = durationMs_ - item.timeLine;
    // Duration 0: the media length bounds it once the file is open.
    double d = item.duration > 0 ? std::min(item.duration, bound) : bound;
    if (!(d > 0)) item.silent = true;
    item.Volumes().Build(d);
    item.end = item.start + CompositeBytes(d);
  }
  params_->MainVolumes().Build(durationMs_);
  info_ = info;
  info_.type = TSoundType::Composite;
  info_.format = Pcm16Format(kMixChannels, kMixRate);
  input_.format = info_.format;
  output_.format = info_.format;
  // The second Reset sorts items into the queues after their silent flags and bounds are set.
  Reset(0);
  // The first chunk opens what is due; a seek before it opens files only once.
  admitPending_ = true;
  return true;
}

void TCompositeConverter::Reset(double ms) {
  if (!params_) return;
  for (const auto& item : params_->Items()) CloseItem(static_cast<TCompositeItem2&>(*item));
  waiting_.clear();
  opened_.clear();
  playing_.clear();
  finished_.clear();
  for (const auto& ref : params_->Items()) {
    // The queues hold raw pointers into params_'s items, which stay valid until the next Open
    // replaces params_.
    auto* item = static_cast<TCompositeItem2*>(ref.Get());
    (item->silent ? finished_ : waiting_).push_back(item);
  }
  // The stable sort keeps description order for equal time lines. AdmitWaiting relies on the
  // sorted order to stop at the first item beyond its horizon.
  std::stable_sort(
      waiting_.begin(), waiting_.end(),
      [](const TCompositeItem2* a, const TCompositeItem2* b) { return a->timeLine < b->timeLine; });
  position_ = CompositeBytes(ms);
  input_.Clear();
  output_.Clear();
  currentTime_ = ms;
}

void TCompositeConverter::Seek(double ms) {
  if (std::isnan(ms) || ms < 0) ms = 0;
  Reset(ms);
  // Admits now and clears the flag, so the next Convert does not admit a second time.
  admitPending_ = false;
  AdmitWaiting();
}

bool TCompositeConverter::ReadRaw() {
  // There is no input stream, so this only reports whether chunks remain.
  return params_ && position_ < end_;
}

bool TCompositeConverter::Convert() {
  if (params_ && position_ < end_) {
    if (admitPending_) {
      admitPending_ = false;
      AdmitWaiting();
    }
    MixChunk();
  }
  return !output_.Empty();
}

void TCompositeConverter::CloseItem(TCompositeItem2& item) {
  // The decoder is released before the stream it was created on.
  item.converter.reset();
  if (item.stream) TStreamWrapperClass::Close(std::move(item.stream), close_);
  item.chunkOffset = -1;
}

bool TCompositeConverter::OpenItem(TCompositeItem2& item, double intoMs) {
  if (item.silent) return false;
  auto fail = [&](const std::string& why) {
    CloseItem(item);
    item.silent = true;
    TLogLine("Composite sound: " + why + "; the item stays silent");
    return false;
  };
  // A mixer inside a mixer's item is not made.
  if (IsCompositeDescription(item.fileName)) return fail("an item is a composite itself");
  try {
    TSoundName sound = SplitSoundName(item.fileName);
    item.stream = TStreamWrapperClass::Open(sound.fileName, open_);
    if (!item.stream) return fail(item.fileName + " cannot be opened");
    item.info = TMediaInfo();
    if (!TMediaInfoExtractor::Extract(*item.stream, SoundExtension(sound.fileName), item.info))
      return fail(item.fileName + " is no sound");
    // The stream is reopened as a view that starts at dataOffset, and the decoder is created on
    // that view.
    if (item.info.mpegInRiff) {
      // MPEG inside RIFF is decoded from a view that starts at its data.
      TStreamWrapperClass::Close(std::move(item.stream), close_);
      item.stream = TStreamWrapperClass::OpenShifted(sound.fileName, item.info.dataOffset, open_);
      if (!item.stream) return fail(item.fileName + " cannot be opened");
    }
    item.converter = TConverterFactory::Create(*item.stream, item.info, item.fileName);
    if (!item.converter || !item.converter->Open(item.info) || !item.SetUpMixFormat())
      return fail(item.fileName + " has no decoder");
  } catch (const std::exception&) {
    return fail(item.fileName + " cannot be decoded");
  }
  // Example: media of 30 000 ms, a composite of 60 000 ms and a time line of 10 000 give d =
  // min(40 000, 50 000) = 40 000.
  if (item.duration <= 0) {
    // No length of its own: the media length and 10 s more bound it.
    double d = std::min(item.info.durationMs + 10000.0, durationMs_ - item.timeLine);
    item.Volumes().Build(d);
    item.end = item.start + CompositeBytes(d);
  }
  item.SeekSource(item.beginTime + intoMs);
  return true;
}

void TCompositeConverter::AdmitWaiting() {
  // 5 000 ms is 882 000 bytes past the current position.
  const int64_t horizon = position_ + CompositeBytes(kOpenAheadMs);
  size_t k = 0;
  for (; k < waiting_.size(); ++k) {
    TCompositeItem2* item = waiting_[k];
    if (item->start > horizon) break;
    // Example: a position 352 800 bytes past the item's start gives intoMs = 2000.
    bool underWay = item->start < position_;
    // Under way already (a seek into it, or a start that passed): it opens where it stands.
    double intoMs = underWay ? static_cast<double>(position_ - item->start) * 1000.0 /
                                   static_cast<double>(kCompositeBytesPerSec)
                             : 0;
    // end is checked before opening, to skip an item that is already over, and again after,
    // because OpenItem recomputes end for items with duration 0.
    if (item->end <= position_ || !OpenItem(*item, intoMs) || item->end <= position_) {
      CloseItem(*item);
      finished_.push_back(item);
      continue;
    }
    (underWay ? playing_ : opened_).push_back(item);
  }
  // Every item before k is either admitted or finished.
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(k));
}

bool TCompositeConverter::MixItem(TCompositeItem2& item) {
  size_t offset = 0;
  // from is the item-relative byte position of the chunk's first frame. An item starting inside
  // this chunk begins at offset frames and at envelope position 0. Example: chunkOffset 4000 gives
  // offset 1000, so 1500 frames are mixed.
  int64_t from = position_ - item.start;
  if (item.chunkOffset >= 0) {
    offset = static_cast<size_t>(item.chunkOffset / 4);
    from = 0;
  }
  const size_t frames = kChunkFrames - offset;
  bool more = item.ReadMix(samples_.data(), frames);
  int32_t* acc = acc_.data() + 2 * offset;
  TVolumeParamsList& volumes = item.Volumes();
  double gain = ConstantGain(volumes, from, from + 4 * static_cast<int64_t>(frames - 1));
  if (gain >= 0) {
    AddConstant(acc, samples_.data(), 2 * frames, gain);
    return more;
  }
  size_t stop = FillGains(volumes, from, frames, gains_.data());
  for (size_t j = 0; j < stop; ++j) AddFrame(acc + 2 * j, samples_.data() + 2 * j, gains_[j]);
  // An envelope that finishes inside the chunk ends the item as well.
  return more && stop == frames;
}

void TCompositeConverter::ApplyMixEnvelopes(size_t frames) {
  TVolumeParamsList& mix = params_->MainVolumes();
  const size_t samples = frames * kMixChannels;
  // Mix envelopes were built on the composite time line, so the absolute position_ is their
  // position.
  double gain = mix.Count() == 0 ? 1
                                 : ConstantGain(mix, position_,
                                                position_ + 4 * static_cast<int64_t>(frames - 1));
  if (gain >= 0) {
    MixConstant(acc_.data(), chunk_.data(), samples, gain);
    return;
  }
  FillGains(mix, position_, frames, gains_.data());
  for (size_t j = 0; j < frames; ++j) {
    chunk_[2 * j] = MixSample(acc_[2 * j], gains_[j]);
    chunk_[2 * j + 1] = MixSample(acc_[2 * j + 1], gains_[j]);
  }
}

void TCompositeConverter::MixChunk() {
  std::fill(acc_.begin(), acc_.end(), 0);
  for (size_t k = 0; k < opened_.size();) {
    TCompositeItem2* item = opened_[k];
    // An item that starts within this chunk moves to playing_, with its offset into the chunk.
    if (item->start < position_ + static_cast<int64_t>(kChunkBytes)) {
      item->chunkOffset = std::max<int64_t>(0, item->start - position_);
      playing_.push_back(item);
      opened_.erase(opened_.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ++k;
    }
  }
  for (size_t k = 0; k < playing_.size();) {
    TCompositeItem2* item = playing_[k];
    bool more = MixItem(*item);
    // After its first chunk, the item plays from that chunk's first frame.
    item->chunkOffset = -1;
    if (more) {
      ++k;
      continue;
    }
    CloseItem(*item);
    finished_.push_back(item);
    playing_.erase(playing_.begin() + static_cast<std::ptrdiff_t>(k));
  }
  ApplyMixEnvelopes(kChunkFrames);
  // The last chunk is cut at end_, but position_ still advances a full chunk, so ReadRaw then
  // reports false.
  size_t bytes = static_cast<size_t>(std::min<int64_t>(kChunkBytes, end_ - position_));
  output_.Ensure(bytes);
  output_.Append(reinterpret_cast<const uint8_t*>(chunk_.data()), bytes);
  AdvanceTime(bytes);
  position_ += kChunkBytes;
  // Admission runs after the position advances, so the look-ahead horizon moves with each chunk.
  AdmitWaiting();
}

TSpecialNameHooks CompositeNameHooks() {
  TSpecialNameHooks hooks;
  hooks.recognises = [](const std::string& name) { return IsCompositeDescription(name); };
  hooks.info = [](const std::string& name, TMediaInfo& info) {
    if (!IsCompositeDescription(name)) return false;
    auto params = TCompositeParams::Parse(name);
    if (!params->Valid()) return false;
    info = TMediaInfo();
    info.type = TSoundType::Composite;
    info.format = Pcm16Format(kMixChannels, kMixRate);
    // Clamped below the uint32_t maximum before the conversion. dataSize is capped the same way.
    info.durationMs = static_cast<uint32_t>(std::min(std::nearbyint(params->duration), 4.0e9));
    info.dataSize =
        static_cast<uint32_t>(std::min<int64_t>(CompositeBytes(params->duration), UINT32_MAX));
    return true;
  };
  hooks.converter = [](const std::string& name, const TMediaInfo&, const TSoundOpenFn& open,
                       const TSoundCloseFn& close) -> std::unique_ptr<TWavConverter> {
    if (!IsCompositeDescription(name)) return nullptr;
    return std::make_unique<TCompositeConverter>(name, open, close);
  };
  return hooks;
}

}  // namespace dax::audio
