// FFmpeg's gblur through libavfilter on one 8-bit grey plane: the shadow blur's CPU peer.
#pragma once

#include <memory>

#include "foundation/Bitmap.h"

namespace dax::bench {

class TGblurPeer {
 public:
  // `plane` is L8; `threads` slice threads of the graph.
  TGblurPeer(const TBitmap& plane, double sigma, int threads);
  ~TGblurPeer();
  TGblurPeer(const TGblurPeer&) = delete;
  TGblurPeer& operator=(const TGblurPeer&) = delete;

  bool Ready() const;
  // Blurs the plane once and takes the result out; false on a failure.
  bool Frame();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace dax::bench
