// FFmpeg's xfade ("transition=fade") through libavfilter: the crossfade's CPU peer, in its
// planar RGBA (gbrap), slice-threaded.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Bitmap.h"

namespace dax::bench {

class TXfadePeer {
 public:
  // `frames`: the transition's length in frames; after that many the graph is made anew.
  TXfadePeer(const TBitmap& from, const TBitmap& to, int threads, int frames);
  ~TXfadePeer();
  TXfadePeer(const TXfadePeer&) = delete;
  TXfadePeer& operator=(const TXfadePeer&) = delete;

  bool Ready() const;
  // Feeds one frame of each slide and takes the mixed frame out; false on a failure.
  bool Frame();
  // Whether the transition ran out and Restart must come before the next Frame.
  bool NeedsRestart() const;
  bool Restart();
  // Mixed frames taken out so far.
  int64_t FramesOut() const;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace dax::bench
