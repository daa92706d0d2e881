// The byte buffer decoders read into and write out of: data in use from the front, and the wave
// format that describes the bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/MediaInfo.h"
#include "foundation/Stream.h"

namespace dax::audio {

class TLocalBuffer {
 public:
  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }
  uint8_t* WritePtr() { return data_.data() + fill_; }
  size_t Fill() const { return fill_; }
  size_t Capacity() const { return data_.size(); }
  size_t Free() const { return data_.size() - fill_; }
  bool Empty() const { return fill_ == 0; }

  void Grow(size_t n) { data_.resize(data_.size() + n); }
  // At least n bytes free after the data.
  void Ensure(size_t n);
  // Marks n more bytes after the data as used (written through WritePtr).
  void Commit(size_t n);
  // Reads up to n bytes from the stream, never past the stream position limit.
  size_t ReadFrom(TStream& stream, size_t n, int64_t limit);
  // Appends another buffer's data; assertion "Buffer overrun" when it does not fit.
  void Append(const TLocalBuffer& other);
  void Append(const uint8_t* bytes, size_t n);
  // Drops n bytes from the front; the rest moves to the front.
  void Consume(size_t n);
  void Clear() { fill_ = 0; }
  // Keeps the first n bytes.
  void Truncate(size_t n) { fill_ = n < fill_ ? n : fill_; }

  TWaveFormat format;

 private:
  std::vector<uint8_t> data_;
  size_t fill_ = 0;
};

}  // namespace dax::audio
