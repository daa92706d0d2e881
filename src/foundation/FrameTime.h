// One frame's time, made once by whoever paces the frames (the engine) and handed down to
// everything drawn in that frame: nothing below the engine reads a clock of its own.
#pragma once

#include <cstdint>
#include <optional>

namespace dax {

struct TFrameTime {
  TFrameTime() = default;
  explicit TFrameTime(double ms, std::optional<int64_t> music = std::nullopt, int64_t frame = 0)
      : showMs(ms), musicFrame(music), index(frame) {}

  // Show time of the frame in ms.
  double showMs = 0;
  // The music clock's frame (44 100 a second) the show time was taken from, when music drives
  // the show.
  std::optional<int64_t> musicFrame;
  // Counts the frames the engine prepared; 0 outside the engine.
  int64_t index = 0;

  // The same frame at another time (a slide's own time inside a repeated pass).
  TFrameTime At(double ms) const {
    TFrameTime shifted = *this;
    shifted.showMs = ms;
    return shifted;
  }
};

}  // namespace dax
