// Decoders turn a sound's audio data into PCM. TWavConverter is their base and decodes RIFF
// PCM and IEEE float itself: 8- and 16-bit PCM pass through, 24-bit, 32-bit and float become
// 16-bit PCM with the source's channels and rate.
#pragma once

#include <cstdint>

#include "audio/LocalBuffer.h"
#include "audio/MediaInfo.h"
#include "foundation/Stream.h"

namespace dax::audio {

class TWavConverter {
 public:
  // The stream is borrowed; it must outlive the converter.
  explicit TWavConverter(TStream& stream) : stream_(stream) {}
  virtual ~TWavConverter() = default;
  TWavConverter(const TWavConverter&) = delete;
  TWavConverter& operator=(const TWavConverter&) = delete;

  // Takes the media information and positions at 0 ms; false when it cannot decode it.
  virtual bool Open(const TMediaInfo& info);
  virtual void Seek(double ms);
  // Reads the next raw block into Input(); false at the end of the data.
  virtual bool ReadRaw();
  // Decodes what Input() holds into Output(); false when there is no more data.
  virtual bool Convert();

  // Decodes until Output() holds at least n bytes; at the end pads it with silence to n bytes
  // and returns false.
  bool MakeAvailable(size_t n);

  // The format of the bytes in Output().
  const TWaveFormat& OutputFormat() const { return output_.format; }
  TLocalBuffer& Output() { return output_; }
  TLocalBuffer& Input() { return input_; }
  double CurrentTime() const { return currentTime_; }
  const TMediaInfo& Info() const { return info_; }

 protected:
  // Current time moves on by the bytes just produced in the output format.
  void AdvanceTime(size_t outputBytes);
  // round(value) for a byte count, half to even; 0 for negatives and NaN.
  static int64_t RoundHalfEvenBytes(double value);
  // The end of the audio data as a stream position.
  int64_t DataEnd() const;

  TStream& stream_;
  TMediaInfo info_;
  TLocalBuffer input_;
  TLocalBuffer output_;
  size_t blockSize_ = 4096;
  double currentTime_ = 0;

 private:
  // Converts the whole frames of the input to 16-bit output; the rest stays in the input.
  void ConvertTo16();
};

}  // namespace dax::audio
