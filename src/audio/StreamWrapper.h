// Stream access for sound decoding: streams opened by name through a caller's function, each
// with its own lock so that decoders on different threads never interleave a seek and a read
// of one stream; and the shifted view that makes MPEG data inside RIFF start at 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Stream.h"

namespace dax::audio {

// A view of another stream that starts at a fixed offset of it. Read-only.
class TMp3ShiftStream : public TStream {
 public:
  TMp3ShiftStream(std::unique_ptr<TStream> inner, int64_t offset);

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;  // assertion
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

  std::unique_ptr<TStream> ReleaseInner() { return std::move(inner_); }
  int64_t Offset() const { return offset_; }

 private:
  std::unique_ptr<TStream> inner_;
  int64_t offset_;
};

// A stream opened through TStreamWrapperClass: every call runs under the stream's lock.
class TAudioStream : public TStream {
 public:
  TAudioStream(std::unique_ptr<TStream> inner, bool shifted)
      : inner_(std::move(inner)), shifted_(shifted) {}

  size_t Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

 private:
  friend class TStreamWrapperClass;
  std::mutex lock_;
  std::unique_ptr<TStream> inner_;
  bool shifted_;
};

// How a caller opens and closes a sound's stream by name (the context is what the function
// captures). An empty open function opens the named disk file read-only.
using TSoundOpenFn = std::function<std::unique_ptr<TStream>(const std::string& name)>;
using TSoundCloseFn = std::function<void(std::unique_ptr<TStream> stream)>;
// Asked before a disk file is opened by name; true refuses it.
using TOpenVetoFn = std::function<bool(const std::string& name)>;

class TStreamWrapperClass {
 public:
  // Null when the stream cannot be opened or the veto refuses the name.
  static std::unique_ptr<TAudioStream> Open(const std::string& name, const TSoundOpenFn& open);
  // The same, seen from offset on (position 0 is the inner stream's offset).
  static std::unique_ptr<TAudioStream> OpenShifted(const std::string& name, int64_t offset,
                                                   const TSoundOpenFn& open);
  // Hands the stream that the open function gave back to the close function (a shifted view
  // is taken apart first); with no close function it is just freed.
  static void Close(std::unique_ptr<TAudioStream> stream, const TSoundCloseFn& close);

  static int64_t Position(TAudioStream& stream);
  // origin: 0 from the start, 1 from the current position, 2 from the end; others assert.
  static int64_t Seek(TAudioStream& stream, int64_t offset, int origin);
  static size_t Read(TAudioStream& stream, void* buffer, size_t count);
  static int64_t Size(TAudioStream& stream);

  static void SetOpenVeto(TOpenVetoFn veto);
};

}  // namespace dax::audio
