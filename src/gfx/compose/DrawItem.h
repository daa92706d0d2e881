// Base of everything the drawer draws: slide objects, the composition root, the overlay.
#pragma once

#include "foundation/RefObject.h"

namespace dax::gfx {

class TDeviceDrawer;

class TDrawItem : public TRefObject {
 public:
  virtual void Draw(TDeviceDrawer& drawer) { (void)drawer; }
  virtual void AfterDraw(TDeviceDrawer& drawer) { (void)drawer; }
  // Positive blurs the item, negative sharpens it.
  virtual float BlurOrSharpen() const { return 0; }

  bool Changed() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }

 protected:
  ~TDrawItem() override = default;

 private:
  bool changed_ = false;
};

}  // namespace dax::gfx
