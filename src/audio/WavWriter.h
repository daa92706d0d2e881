// Writes 16-bit stereo 44 100 Hz PCM to a RIFF WAVE file: the 44-byte header first, with its
// sizes filled in when the file is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace dax::audio {

// The most frames a WAV file can hold: its sizes are 32-bit.
constexpr uint64_t kMaxWavFrames = (0xFFFFFFFFull - 36) / 4;

class TWavWriter {
 public:
  TWavWriter() = default;
  // A file not finished is removed.
  ~TWavWriter();
  TWavWriter(const TWavWriter&) = delete;
  TWavWriter& operator=(const TWavWriter&) = delete;

  // Creates the file with a header for no data; false (with the reason) when it cannot.
  bool Open(const std::string& path, std::string* error);
  // Appends interleaved stereo frames.
  bool Write(const int16_t* samples, size_t frames);
  // Fills in the sizes and closes; false when the file could not be completed.
  bool Finish();
  // Closes and removes the file.
  void Discard();
  uint64_t Frames() const { return frames_; }

 private:
  bool WriteHeader();

  std::string path_;
  std::FILE* file_ = nullptr;
  uint64_t frames_ = 0;
};

}  // namespace dax::audio
