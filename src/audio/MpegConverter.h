// MPEG audio (layers I to III) decoded by libmpg123 to 16-bit PCM at the stream's rate.
#pragma once

#include <cstdint>
#include <mutex>

#include "audio/MpegInfo.h"
#include "audio/WavConverter.h"

struct mpg123_handle_struct;

namespace dax::audio {

// The process-wide guard of the MPEG decoder library: every call into it runs under Lock().
// It exists while at least one MPEG converter does.
class TMpg123 {
 public:
  static void Acquire();
  static void Release();
  static std::mutex& Lock();
  static int Users();
};

class TMpegConverter : public TWavConverter {
 public:
  using TWavConverter::TWavConverter;
  ~TMpegConverter() override;

  bool Open(const TMediaInfo& info) override;
  void Seek(double ms) override;
  bool ReadRaw() override;
  bool Convert() override;

 private:
  bool StartDecoder();
  void StopDecoder();
  int64_t DataStart() const;
  int64_t DataLimit() const;

  mpg123_handle_struct* decoder_ = nullptr;
  bool acquired_ = false;
  bool failed_ = false;
  bool ended_ = false;
  bool inSync_ = false;  // the next frame starts where the last one ended
  TMpegHeader last_;
};

}  // namespace dax::audio
