// Sound decoders in plug-in libraries: TDllDec is one loaded library and its five entry points,
// TDllConverter a decoder made by it on a stream.
#pragma once

#include <memory>
#include <string>

#include "DaxSoundPlugin.h"
#include "audio/WavConverter.h"

namespace dax::audio {

class TDllDec {
 public:
  // Null when the library does not load or lacks one of the entry points.
  static std::shared_ptr<TDllDec> Load(const std::string& path);
  ~TDllDec();
  TDllDec(const TDllDec&) = delete;
  TDllDec& operator=(const TDllDec&) = delete;

  // Fills info (type left to the caller) when the plug-in recognises the stream.
  bool GetMediaInfo(TStream& stream, TMediaInfo& info) const;

  DaxCreateDecoderFn createDecoder = nullptr;
  DaxDestroyDecoderFn destroyDecoder = nullptr;
  DaxDecodeFn decode = nullptr;
  DaxSetPositionFn setPosition = nullptr;

 private:
  TDllDec() = default;
  void* handle_ = nullptr;
  DaxGetMediaInfoFn getMediaInfo_ = nullptr;
};

// The stream record a plug-in gets for a stream, and the read function over it.
DaxSoundStream PluginStreamRecord(TStream& stream);
int32_t PluginStreamRead(DaxSoundStream* stream, void* buffer, int32_t count);

class TDllConverter : public TWavConverter {
 public:
  // The library stays loaded while the converter lives.
  TDllConverter(TStream& stream, std::shared_ptr<TDllDec> dec);
  ~TDllConverter() override;

  bool Open(const TMediaInfo& info) override;
  void Seek(double ms) override;
  bool ReadRaw() override;
  bool Convert() override;

 private:
  static void Write(void* context, const void* bytes, int32_t count);
  void Destroy();

  std::shared_ptr<TDllDec> dec_;
  DaxSoundStream record_{};
  void* decoder_ = nullptr;
  bool ended_ = true;
};

}  // namespace dax::audio
