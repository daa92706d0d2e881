/*
 * Bridges the plug-in C interface to the host's streams and converters. PluginStreamRecord wraps a
 * TStream in a record of callbacks that turn exceptions into -1. TDllDec::Load opens the library
 * and resolves all five entry points. TDllConverter::Open creates the plug-in decoder with Write
 * as its output callback. Each Convert then calls decode once and measures how many PCM bytes
 * Write appended to output_.
 */
#include "audio/DllConverter.h"

#include <dlfcn.h>

#include <cstring>
#include <limits>

#include "foundation/Log.h"

namespace dax::audio {
namespace {

// The host side of the stream record: exceptions from our streams never reach the plug-in.
TStream& StreamOf(DaxSoundStream* record) {
  // context is always the TStream stored by PluginStreamRecord, so the record must not outlive
  // that stream.
  return *static_cast<TStream*>(record->context);
}

int64_t RecordSeek(DaxSoundStream* record, int64_t offset, int32_t origin) {
  // An origin outside SET..END gives -1 before the stream is touched, the same value as a throwing
  // seek.
  if (!record || origin < DAX_SEEK_SET || origin > DAX_SEEK_END) return -1;
  try {
    TSeekOrigin o = origin == DAX_SEEK_SET   ? TSeekOrigin::Begin
                    : origin == DAX_SEEK_CUR ? TSeekOrigin::Current
                                             : TSeekOrigin::End;
    return StreamOf(record).Seek(offset, o);
  } catch (...) {
    return -1;
  }
}

int64_t RecordPosition(DaxSoundStream* record) {
  // The position is a seek of 0 from the current place, so it needs no separate stream call.
  return RecordSeek(record, 0, DAX_SEEK_CUR);
}

int64_t RecordSize(DaxSoundStream* record) {
  if (!record) return -1;
  try {
    return StreamOf(record).Size();
  } catch (...) {
    return -1;
  }
}

// dlsym returns a data pointer, and the entry points are function pointers of type T. The bits are
// copied with memcpy, and the static_assert guarantees the two have the same size.
template <typename T>
bool Resolve(void* handle, const char* name, T& out) {
  void* symbol = dlsym(handle, name);
  if (!symbol) return false;
  static_assert(sizeof(T) == sizeof(void*));
  std::memcpy(&out, &symbol, sizeof(out));
  return true;
}

}  // namespace

DaxSoundStream PluginStreamRecord(TStream& stream) {
  DaxSoundStream record{};
  record.context = &stream;
  record.seek = RecordSeek;
  record.position = RecordPosition;
  record.size = RecordSize;
  return record;
}

int32_t PluginStreamRead(DaxSoundStream* stream, void* buffer, int32_t count) {
  if (!stream || !buffer || count < 0) return -1;
  try {
    return static_cast<int32_t>(StreamOf(stream).Read(buffer, static_cast<size_t>(count)));
  } catch (...) {
    return -1;
  }
}

std::shared_ptr<TDllDec> TDllDec::Load(const std::string& path) {
  // RTLD_NOW resolves every symbol here, so a library with missing dependencies fails at load and
  // not at its first call. RTLD_LOCAL keeps its symbols out of the global namespace.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    TLogLine("Sound plug-in " + path + " does not load: " + (why ? why : ""));
    return nullptr;
  }
  std::shared_ptr<TDllDec> dec(new TDllDec());
  dec->handle_ = handle;
  // All five entry points are required. The check stops at the first missing one, and dec going
  // out of scope closes the handle.
  if (!Resolve(handle, "GetMediaInfo", dec->getMediaInfo_) ||
      !Resolve(handle, "CreateDecoder", dec->createDecoder) ||
      !Resolve(handle, "DestroyDecoder", dec->destroyDecoder) ||
      !Resolve(handle, "Decode", dec->decode) ||
      !Resolve(handle, "SetPosition", dec->setPosition)) {
    TLogLine("Sound plug-in " + path + " lacks an entry point");
    return nullptr;  // the destructor unloads it
  }
  return dec;
}

TDllDec::~TDllDec() {
  if (handle_) dlclose(handle_);
}

bool TDllDec::GetMediaInfo(TStream& stream, TMediaInfo& info) const {
  DaxSoundStream record = PluginStreamRecord(stream);
  uint32_t durationMs = 0, dataOffset = 0;
  DaxWaveFormat format{};
  // The plug-in always probes from the start of the stream, whatever an earlier reader left.
  stream.Seek(0, TSeekOrigin::Begin);
  // Only the duration, data offset and format fields are copied; the caller sets info.type.
  if (!getMediaInfo_(&record, PluginStreamRead, &durationMs, &dataOffset, &format)) return false;
  info.durationMs = durationMs;
  info.dataOffset = dataOffset;
  info.format.formatTag = format.formatTag;
  info.format.channels = format.channels;
  info.format.samplesPerSec = format.samplesPerSec;
  info.format.avgBytesPerSec = format.avgBytesPerSec;
  info.format.blockAlign = format.blockAlign;
  info.format.bitsPerSample = format.bitsPerSample;
  info.format.extraSize = format.extraSize;
  return true;
}

TDllConverter::TDllConverter(TStream& stream, std::shared_ptr<TDllDec> dec)
    : TWavConverter(stream), dec_(std::move(dec)) {}

TDllConverter::~TDllConverter() {
  Destroy();
}

void TDllConverter::Destroy() {
  if (decoder_) dec_->destroyDecoder(decoder_);
  decoder_ = nullptr;
}

bool TDllConverter::Open(const TMediaInfo& info) {
  // A second Open first releases the previous plug-in decoder.
  Destroy();
  const TWaveFormat& f = info.format;
  // Open accepts 1 to 8 channels and a nonzero rate; the output is 16-bit PCM in that same layout.
  if (!dec_ || f.channels == 0 || f.channels > 8 || f.samplesPerSec == 0) return false;
  info_ = info;
  input_.Clear();
  output_.Clear();
  output_.format = Pcm16Format(f.channels, f.samplesPerSec);
  stream_.Seek(0, TSeekOrigin::Begin);
  record_ = PluginStreamRecord(stream_);
  // this is passed as the context, so Write can find the converter from the plug-in's callback.
  decoder_ = dec_->createDecoder(&record_, PluginStreamRead, nullptr, this, &TDllConverter::Write);
  // When creation fails, ended_ stays true, so Convert only drains what is already buffered.
  ended_ = decoder_ == nullptr;
  currentTime_ = 0;
  return decoder_ != nullptr;
}

void TDllConverter::Write(void* context, const void* bytes, int32_t count) {
  if (!context || !bytes || count <= 0) return;
  auto* self = static_cast<TDllConverter*>(context);
  // Ensure grows the buffer first, so Append's "Buffer overrun" assertion cannot fire for any
  // count.
  self->output_.Ensure(static_cast<size_t>(count));
  self->output_.Append(static_cast<const uint8_t*>(bytes), static_cast<size_t>(count));
}

void TDllConverter::Seek(double ms) {
  input_.Clear();
  output_.Clear();
  if (!decoder_) return;
  double position = ms;
  dec_->setPosition(decoder_, &position);
  // The plug-in may write back the position it actually reached. position == position is false
  // only for NaN, and in that case the requested ms is kept.
  currentTime_ = position == position ? position : ms;
  ended_ = false;
}

bool TDllConverter::ReadRaw() {
  // Nothing is read here, because the plug-in reads through PluginStreamRead itself. The return
  // value only tells whether more output may come.
  return !ended_;
}

bool TDllConverter::Convert() {
  if (ended_ || !decoder_) return !output_.Empty();
  size_t before = output_.Fill();
  dec_->decode(decoder_);
  size_t produced = output_.Fill() - before;
  // A decode call that appends no bytes marks the end, so later calls only drain output_.
  if (produced == 0) ended_ = true;
  AdvanceTime(produced);
  return !output_.Empty();
}

}  // namespace dax::audio
