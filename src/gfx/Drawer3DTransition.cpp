/*
 * Draws a transition by drawing only the next item; the previous item and the holder are not used,
 * and a null next draws nothing.
 */
#include "gfx/Drawer3D.h"
#include "gfx/Effecter.h"

namespace dax::gfx {

void T3DDrawer::DrawTransition(TDrawItem* previous, TDrawItem* next, TTransitionHolder& holder) {
  (void)previous, (void)holder;
  if (next) next->Draw(*this);
}

}  // namespace dax::gfx
