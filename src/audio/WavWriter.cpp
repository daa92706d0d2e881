/*
 * Streams 16-bit frames into a WAV file. Open writes a header that claims no data, Write appends
 * little-endian samples and counts the frames, and Finish seeks back to rewrite the header with
 * the real sizes before closing. Until Finish succeeds the file counts as unfinished, and Discard,
 * the destructor or a failed Finish deletes it.
 */
#include "audio/WavWriter.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "audio/AudioDevice.h"

namespace dax::audio {

namespace {
// Stores the low byte first, so 0x1234 goes to disk as 34 12; Put32 writes its low half first in
// the same way.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
}  // namespace

TWavWriter::~TWavWriter() {
  Discard();
}

bool TWavWriter::Open(const std::string& path, std::string* error) {
  Discard();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  path_ = path;
  frames_ = 0;
  if (!WriteHeader()) {
    if (error) *error = std::strerror(errno);
    Discard();
    return false;
  }
  return true;
}

bool TWavWriter::WriteHeader() {
  // Each frame is 4 bytes, two 16-bit samples, and the frame limit checked in Write keeps both
  // this and 36 + data within 32 bits: 1000 frames give a data size of 4000 and a RIFF size of
  // 4036.
  const uint32_t data = static_cast<uint32_t>(frames_ * 4);
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, kMixChannels);
  Put32(h + 24, kMixRate);
  Put32(h + 28, kMixRate * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
  return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
}

bool TWavWriter::Write(const int16_t* samples, size_t frames) {
  if (!file_) return false;
  if (frames_ + frames > kMaxWavFrames) return false;
  // Little-endian on disk whatever the machine.
  std::vector<uint8_t> bytes(frames * 4);
  // The cast keeps the bit pattern, so a sample of -1 is written as FF FF.
  for (size_t i = 0; i < frames * 2; ++i) Put16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return false;
  frames_ += frames;
  return true;
}

bool TWavWriter::Finish() {
  if (!file_) return false;
  const bool ok = WriteHeader() && std::fflush(file_) == 0;
  // The file is closed even when the header or flush failed; path_ is cleared on success so that
  // the destructor's Discard keeps the finished file.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (ok && closed) {
    path_.clear();
    return true;
  }
  std::remove(path_.c_str());
  path_.clear();
  return false;
}

void TWavWriter::Discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!path_.empty()) std::remove(path_.c_str());
  path_.clear();
}

}  // namespace dax::audio
