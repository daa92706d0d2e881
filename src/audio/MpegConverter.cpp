#include "audio/MpegConverter.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>

#include "audio/MpegInfo.h"

namespace dax::audio {
namespace {

constexpr size_t kRawBlockSize = 4096;
constexpr size_t kRawFramesPerBlock = 6;
constexpr size_t kOutputHeadroom = 8192;
constexpr double kPreRollMs = 100;
constexpr int kPreRollRounds = 10;

int users = 0;

}  // namespace

std::mutex& TMpg123::Lock() {
  static std::mutex lock;
  return lock;
}

void TMpg123::Acquire() {
  std::lock_guard<std::mutex> guard(Lock());
  if (users++ == 0) mpg123_init();
}

void TMpg123::Release() {
  std::lock_guard<std::mutex> guard(Lock());
  if (--users == 0) mpg123_exit();
}

int TMpg123::Users() {
  std::lock_guard<std::mutex> guard(Lock());
  return users;
}

TMpegConverter::~TMpegConverter() {
  StopDecoder();
  if (acquired_) TMpg123::Release();
}

int64_t TMpegConverter::DataStart() const {
  // MPEG data inside RIFF is read through a view that starts at the data.
  return info_.mpegInRiff ? 0 : info_.dataOffset;
}

int64_t TMpegConverter::DataLimit() const {
  return DataStart() + info_.dataSize;
}

bool TMpegConverter::Open(const TMediaInfo& info) {
  if (info.type != TSoundType::Mpeg || info.format.channels < 1 || info.format.channels > 2 ||
      info.format.samplesPerSec == 0)
    return false;
  if (!acquired_) {
    TMpg123::Acquire();
    acquired_ = true;
  }
  info_ = info;
  blockSize_ = info.mpegXingFrames > 0
                   ? kRawBlockSize
                   : std::min(kRawBlockSize, kRawFramesPerBlock * info.mpegMaxFrameLength);
  blockSize_ = std::max<size_t>(blockSize_, kMaxMpegFrameLength + 4);
  output_.format = Pcm16Format(info.format.channels, info.format.samplesPerSec);
  if (!StartDecoder()) return false;
  Seek(0);
  return !failed_;
}

bool TMpegConverter::StartDecoder() {
  StopDecoder();
  std::lock_guard<std::mutex> guard(TMpg123::Lock());
  int error = MPG123_OK;
  decoder_ = mpg123_new(nullptr, &error);
  if (!decoder_) {
    failed_ = true;
    return false;
  }
  long channels = info_.format.channels == 1 ? MPG123_MONO : MPG123_STEREO;
  bool ok = mpg123_param(decoder_, MPG123_ADD_FLAGS, MPG123_QUIET, 0) == MPG123_OK &&
            mpg123_param(decoder_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) == MPG123_OK &&
            mpg123_format_none(decoder_) == MPG123_OK &&
            mpg123_format(decoder_, long(info_.format.samplesPerSec), int(channels),
                          MPG123_ENC_SIGNED_16) == MPG123_OK &&
            mpg123_open_feed(decoder_) == MPG123_OK;
  if (!ok) {
    mpg123_delete(decoder_);
    decoder_ = nullptr;
    failed_ = true;
    return false;
  }
  failed_ = false;
  return true;
}

void TMpegConverter::StopDecoder() {
  if (!decoder_) return;
  std::lock_guard<std::mutex> guard(TMpg123::Lock());
  mpg123_close(decoder_);
  mpg123_delete(decoder_);
  decoder_ = nullptr;
}

bool TMpegConverter::ReadRaw() {
  if (ended_ || failed_) return false;
  const int64_t limit = DataLimit();
  // Bounded: every pass either ends or moves the stream on by at least one byte.
  for (;;) {
    int64_t start = stream_.Position();
    if (start >= limit) {
      ended_ = true;
      return false;
    }
    size_t keep = input_.Fill();
    size_t got = input_.ReadFrom(stream_, blockSize_, limit);
    if (got == 0) {
      ended_ = true;
      return false;
    }
    const uint8_t* b = input_.Data() + keep;
    size_t n = got;
    bool dataEnds = start + int64_t(n) >= limit;
    // A frame that follows the last one goes on when its header is valid and of the same
    // stream; after a resync the frame must also be followed by a valid header, so that a
    // chance sync pattern in junk is not fed to the decoder.
    size_t i = 0;
    TMpegHeader h, following;
    while (i + 4 <= n && ParseMpegHeader(b + i, h) && h.frameLength >= 4 &&
           size_t(h.frameLength) <= blockSize_) {
      size_t end = i + h.frameLength;
      if (inSync_ && (h.version != last_.version || h.layer != last_.layer ||
                      h.sampleRate != last_.sampleRate)) {
        inSync_ = false;
        break;
      }
      if (!inSync_ &&
          !(end + 4 <= n ? ParseMpegHeader(b + end, following) : (dataEnds && end == n)))
        break;
      if (end > n) break;
      i = end;
      inSync_ = true;
      last_ = h;
    }
    if (i + 4 <= n && !ParseMpegHeader(b + i, h)) inSync_ = false;
    if (i > 0) {
      // Whole frames go on; a frame that runs past the block, or junk, is read again next time.
      input_.Truncate(keep + i);
      stream_.Seek(start + int64_t(i), TSeekOrigin::Begin);
      return true;
    }
    // No whole frame at the start: a frame cut by the end of the data, or one that waits for
    // the next header, ends the data; otherwise skip to the next valid header and read again.
    bool validHeader = n >= 4 && ParseMpegHeader(b, h) && h.frameLength >= 4 &&
                       size_t(h.frameLength) <= blockSize_;
    input_.Truncate(keep);
    if (validHeader && dataEnds && size_t(h.frameLength) + 4 > n) {
      ended_ = true;
      return false;
    }
    inSync_ = false;
    size_t next = 1;
    while (next + 4 <= n && !ParseMpegHeader(b + next, h)) ++next;
    if (next + 4 > n && n >= 4) next = n - 3;
    stream_.Seek(start + int64_t(next), TSeekOrigin::Begin);
  }
}

bool TMpegConverter::Convert() {
  if (!decoder_ || failed_) return !output_.Empty();
  size_t before = output_.Fill();
  std::lock_guard<std::mutex> guard(TMpg123::Lock());
  const unsigned char* in = input_.Data();
  size_t inSize = input_.Fill();
  for (;;) {
    output_.Ensure(kOutputHeadroom);
    size_t done = 0;
    int result = mpg123_decode(decoder_, inSize ? in : nullptr, inSize, output_.WritePtr(),
                               output_.Free(), &done);
    inSize = 0;
    output_.Commit(std::min(done, output_.Free()));
    if (result == MPG123_NEW_FORMAT) continue;
    if (result == MPG123_OK) continue;
    if (result != MPG123_NEED_MORE && result != MPG123_DONE) {
      // A decode error ends the data.
      failed_ = true;
      ended_ = true;
    }
    break;
  }
  input_.Clear();
  AdvanceTime(output_.Fill() - before);
  return !output_.Empty();
}

void TMpegConverter::Seek(double ms) {
  inSync_ = false;
  input_.Clear();
  output_.Clear();
  ended_ = false;
  if (!(ms > 0)) ms = 0;
  double preRoll = std::min(ms, kPreRollMs);
  double residual = 0;
  int64_t position = DataStart();
  try {
    position = TMpegInfo::SeekPosition(stream_, info_, DataStart(), ms - preRoll, residual);
  } catch (const std::exception&) {
    ended_ = true;
  }
  if (!StartDecoder()) {
    ended_ = true;
    return;
  }
  stream_.Seek(position, TSeekOrigin::Begin);
  const TWaveFormat& f = output_.format;
  size_t preRollBytes =
      size_t(RoundHalfEvenBytes(preRoll / 1000.0 * f.samplesPerSec)) * f.blockAlign;
  size_t round = size_t(f.samplesPerSec / 10) * f.blockAlign;
  for (int k = 0; k < kPreRollRounds && output_.Fill() < preRollBytes; ++k) {
    size_t before = output_.Fill();
    while (output_.Fill() < std::min(preRollBytes, before + round)) {
      size_t was = output_.Fill();
      bool more = ReadRaw();
      Convert();
      if (!more && output_.Fill() == was) break;
    }
    if (output_.Fill() == before) break;
  }
  output_.Consume(preRollBytes);
  currentTime_ = ms - residual;
}

}  // namespace dax::audio
