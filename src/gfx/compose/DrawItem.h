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

  // Set when the item's picture changed (show objects: when they enter or leave their
  // visibility window), cleared once the change has been drawn (AfterDraw).
  bool Changed() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }
  // True when Changed() is set for every change of the item's picture, moving parts
  // included, until the change has been drawn. Only such an item may be shown from a
  // picture rendered in an earlier frame while it reports no change.
  virtual bool ReportsAllChanges() const { return false; }

 protected:
  ~TDrawItem() override = default;

 private:
  bool changed_ = false;
};

}  // namespace dax::gfx
