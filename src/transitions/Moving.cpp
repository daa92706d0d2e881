/*
 * Moves whole slides for the push and slide transitions. The two offset functions give where a
 * slide lies at progress p for direction codes 1 to 4. TMovingFilter's Emit draws the incoming
 * slide, or a pushed outgoing one, shifted by that offset and cut to the slide rectangle;
 * PushOffset hands the outgoing slide's offset to the drawer.
 */
#include "transitions/Moving.h"

#include <algorithm>

#include "transitions/Families.h"

namespace dax::transitions {

// The slide starts one full width or height off its side at p = 0 and reaches its place at p = 1;
// for example code 1, width 800, p 0.25 gives x = −600.
TOffset IncomingOffset(int code, double p, double width, double height) {
  switch (code) {
    case 1:
      return {p * width - width, 0};
    case 2:
      return {width - p * width, 0};
    case 3:
      return {0, p * height - height};
    case 4:
      return {0, height - p * height};
    default:
      return {};
  }
}

TOffset OutgoingOffset(int code, double p, double width, double height) {
  switch (code) {
    case 1:
      return {p * width, 0};
    case 2:
      return {-p * width, 0};
    case 3:
      return {0, p * height};
    case 4:
      return {0, -p * height};
    default:
      return {};
  }
}

TMovingFilter::TMovingFilter(const TFilterFrame& frame, int code, bool push)
    : TTransitionFilter(frame, push ? gfx::TTransitionFamily::Push : gfx::TTransitionFamily::Other,
                        false),
      code_(code),
      push_(push) {}

// A slide transition leaves the outgoing slide in place.
gfx::TPoint3 TMovingFilter::PushOffset() const {
  if (!push_) return {};
  const TOffset o = OutgoingOffset(code_, Position(), Slide().Width(), Slide().Height());
  return {static_cast<float>(o.x), static_cast<float>(o.y), 0};
}

void TMovingFilter::Emit(gfx::TTileController& tiles, gfx::T3DTexture* texture, bool next,
                         float uMax, float vMax) {
  if (!texture || Slide().Empty()) return;
  const TSlideMapper map(Slide(), uMax, vMax);
  const double w = map.Width(), h = map.Height();
  // The drawer sends the incoming slide; should the outgoing one come, it goes where the
  // push puts it.
  const TOffset o = next ? IncomingOffset(code_, Position(), w, h)
                         : (push_ ? OutgoingOffset(code_, Position(), w, h) : TOffset{});
  // The slide points that land inside the slide rectangle.
  const double x0 = std::max(0.0, -o.x), x1 = std::min(w, w - o.x);
  const double y0 = std::max(0.0, -o.y), y1 = std::min(h, h - o.y);
  // Nothing is drawn when the slide lies wholly outside; for example code 1 at p = 0 gives o.x =
  // −800 and x0 = x1 = 800.
  if (!(x1 > x0 && y1 > y0)) return;
  constexpr uint32_t kOpaque = 0xFFFFFFFF;
  // Each vertex keeps its own texture point and lands shifted by the offset.
  tiles.Tile(texture, uMax, vMax)
      .Quad(map.At(x0, y0, kOpaque, o.x, o.y), map.At(x1, y0, kOpaque, o.x, o.y),
            map.At(x1, y1, kOpaque, o.x, o.y), map.At(x0, y1, kOpaque, o.x, o.y));
}

// No direction set gives no filter: the kind table falls back to the crossfade.
TRef<gfx::TDrawFilter> MakePush(const TKindArgs& args) {
  const int code = FourDirectionCode(args.effect);
  if (code == 0) return nullptr;
  return MakeRef<TMovingFilter>(args.frame, code, true);
}

TRef<gfx::TDrawFilter> MakeSlide(const TKindArgs& args) {
  const int code = FourDirectionCode(args.effect);
  if (code == 0) return nullptr;
  return MakeRef<TMovingFilter>(args.frame, code, false);
}

}  // namespace dax::transitions
