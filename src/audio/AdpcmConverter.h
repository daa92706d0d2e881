// MS ADPCM decoder: whole blocks of the file's block align decode to 16-bit PCM with the
// source's channels and rate; a short last block gives the samples it holds.
#pragma once

#include "audio/RiffInfo.h"
#include "audio/WavConverter.h"

namespace dax::audio {

class TAdpcmConverter : public TWavConverter {
 public:
  using TWavConverter::TWavConverter;

  bool Open(const TMediaInfo& info) override;
  void Seek(double ms) override;
  bool ReadRaw() override;
  bool Convert() override;

  // Decodes one block (or the short tail of the data) into out, interleaved; returns frames.
  // out must hold SamplesPerBlock() × channels values.
  size_t DecodeBlock(const uint8_t* block, size_t bytes, int16_t* out);
  int SamplesPerBlock() const { return layout_.samplesPerBlock; }

 private:
  TAdpcmLayout layout_;
  size_t readSize_ = 0;
  bool ended_ = false;
  size_t dropFrames_ = 0;
  bool reportedPredictor_ = false;
};

}  // namespace dax::audio
