/*
 * Moves bytes into and out of TLocalBuffer's vector: bytes before fill_ are data and the rest is
 * free room.
 */
#include "audio/LocalBuffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/Assert.h"

namespace dax::audio {

void TLocalBuffer::Ensure(size_t n) {
  // Resizes only on a shortfall, and then to exactly fill_ + n bytes.
  if (Free() < n) data_.resize(fill_ + n);
}

void TLocalBuffer::Commit(size_t n) {
  DAX_ASSERT(n <= Free(), "Buffer overrun");
  fill_ += n;
}

size_t TLocalBuffer::ReadFrom(TStream& stream, size_t n, int64_t limit) {
  int64_t position = stream.Position();
  if (position >= limit) return 0;
  // Example: at position 900 with limit 1000, a request for 4096 bytes reads at most 100.
  n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), limit - position));
  Ensure(n);
  size_t got = stream.Read(WritePtr(), n);
  fill_ += got;
  return got;
}

void TLocalBuffer::Append(const TLocalBuffer& other) {
  Append(other.Data(), other.Fill());
}

void TLocalBuffer::Append(const uint8_t* bytes, size_t n) {
  DAX_ASSERT(n <= Free(), "Buffer overrun");
  if (n) std::memcpy(WritePtr(), bytes, n);
  fill_ += n;
}

void TLocalBuffer::Consume(size_t n) {
  // n is clamped to fill_, so consuming more than is held just empties the buffer.
  n = std::min(n, fill_);
  if (n < fill_) std::memmove(data_.data(), data_.data() + n, fill_ - n);
  fill_ -= n;
}

}  // namespace dax::audio
