/*
 * Opens sound streams by name, either through a caller's function or as read-only disk files
 * subject to a global veto. Each stream is wrapped in a TAudioStream whose mutex serialises Read,
 * Seek and Size. OpenShifted inserts a TMp3ShiftStream so that positions count from an offset.
 * Close takes the inner stream out under the lock and unwraps that view, handing the caller's
 * original stream to its close function.
 */
#include "audio/StreamWrapper.h"

#include <algorithm>

#include "foundation/Assert.h"

namespace dax::audio {
namespace {

std::mutex& VetoLock() {
  static std::mutex lock;
  return lock;
}

TOpenVetoFn& Veto() {
  static TOpenVetoFn veto;
  return veto;
}

bool Vetoed(const std::string& name) {
  std::lock_guard<std::mutex> guard(VetoLock());
  // The veto runs while VetoLock is held, so it must not call SetOpenVeto.
  return Veto() && Veto()(name);
}

std::unique_ptr<TStream> OpenInner(const std::string& name, const TSoundOpenFn& open) {
  try {
    // A caller's open function bypasses the veto; only the default disk open consults it, and
    // exceptions from either become null.
    if (open) return open(name);
    if (Vetoed(name)) return nullptr;
    return std::make_unique<TFileStream>(name, TFileMode::Read);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

TMp3ShiftStream::TMp3ShiftStream(std::unique_ptr<TStream> inner, int64_t offset)
    : inner_(std::move(inner)), offset_(std::max<int64_t>(offset, 0)) {
  // Negative offsets count as 0, and the inner stream is moved to the offset so the view's
  // position 0 is ready for reading.
  inner_->Seek(offset_, TSeekOrigin::Begin);
}

size_t TMp3ShiftStream::Read(void* buffer, size_t count) {
  return inner_->Read(buffer, count);
}

size_t TMp3ShiftStream::Write(const void*, size_t) {
  AssertFailed("TMp3ShiftStream is read-only", __FILE__, __LINE__);
}

int64_t TMp3ShiftStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (origin == TSeekOrigin::Begin) offset += offset_;
  // Only Begin offsets are shifted; Current and End move the inner stream directly, and the result
  // is mapped back: with offset 44, Seek(10, Begin) goes to 54 and returns 10.
  return inner_->Seek(offset, origin) - offset_;
}

int64_t TMp3ShiftStream::Size() {
  return std::max<int64_t>(inner_->Size() - offset_, 0);
}

size_t TAudioStream::Read(void* buffer, size_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  return inner_->Read(buffer, count);
}

int64_t TAudioStream::Seek(int64_t offset, TSeekOrigin origin) {
  std::lock_guard<std::mutex> guard(lock_);
  return inner_->Seek(offset, origin);
}

int64_t TAudioStream::Size() {
  std::lock_guard<std::mutex> guard(lock_);
  return inner_->Size();
}

std::unique_ptr<TAudioStream> TStreamWrapperClass::Open(const std::string& name,
                                                        const TSoundOpenFn& open) {
  std::unique_ptr<TStream> inner = OpenInner(name, open);
  if (!inner) return nullptr;
  return std::make_unique<TAudioStream>(std::move(inner), false);
}

std::unique_ptr<TAudioStream> TStreamWrapperClass::OpenShifted(const std::string& name,
                                                               int64_t offset,
                                                               const TSoundOpenFn& open) {
  std::unique_ptr<TStream> inner = OpenInner(name, open);
  if (!inner) return nullptr;
  try {
    return std::make_unique<TAudioStream>(
        std::make_unique<TMp3ShiftStream>(std::move(inner), offset), true);
  } catch (const std::exception&) {
    return nullptr;
  }
}

void TStreamWrapperClass::Close(std::unique_ptr<TAudioStream> stream, const TSoundCloseFn& close) {
  if (!stream) return;
  std::unique_ptr<TStream> inner;
  {
    std::lock_guard<std::mutex> guard(stream->lock_);
    inner = std::move(stream->inner_);
  }
  // shifted_ is true only for streams from OpenShifted, which is what makes this cast valid.
  if (stream->shifted_) inner = static_cast<TMp3ShiftStream&>(*inner).ReleaseInner();
  if (close) close(std::move(inner));
}

int64_t TStreamWrapperClass::Position(TAudioStream& stream) {
  return stream.Seek(0, TSeekOrigin::Current);
}

int64_t TStreamWrapperClass::Seek(TAudioStream& stream, int64_t offset, int origin) {
  DAX_ASSERT(origin >= 0 && origin <= 2, "Invalid seek origin");
  return stream.Seek(offset, static_cast<TSeekOrigin>(origin));
}

size_t TStreamWrapperClass::Read(TAudioStream& stream, void* buffer, size_t count) {
  return stream.Read(buffer, count);
}

int64_t TStreamWrapperClass::Size(TAudioStream& stream) {
  return stream.Size();
}

void TStreamWrapperClass::SetOpenVeto(TOpenVetoFn veto) {
  std::lock_guard<std::mutex> guard(VetoLock());
  Veto() = std::move(veto);
}

}  // namespace dax::audio
