/*
 * Holds the process-wide drawing mutexes, maps a point of a placement to world space, and gives
 * the default split between outermost and nested drawing of an item.
 */
#include "gfx/compose/DeviceDrawer.h"

namespace dax::gfx {

std::recursive_mutex& DrawMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

std::recursive_mutex& DrawItemSection() {
  static std::recursive_mutex section;
  return section;
}

TPoint3 PlacementPoint(const TPlacement& p, float x, float y) {
  const float dx = x - p.pivotX;
  const float dy = y - p.pivotY;
  return {p.position.x + dx * p.xAxis.x + dy * p.yAxis.x,
          p.position.y + dx * p.xAxis.y + dy * p.yAxis.y,
          p.position.z + dx * p.xAxis.z + dy * p.yAxis.z};
}

// Nested calls draw inside the frame already open; the outermost one locks the section, opens and
// closes the frame, and runs AfterDraw even when nothing was drawn.
void TDeviceDrawer::DrawItem(TDrawItem& item) {
  if (nesting_ > 0) {
    if (IsReady()) item.Draw(*this);
    return;
  }
  std::lock_guard section(DrawItemSection());
  ++nesting_;
  if (BeginFrame() && IsReady()) item.Draw(*this);
  EndFrame();
  --nesting_;
  item.AfterDraw(*this);
}

}  // namespace dax::gfx
