#include "desktop/placement.h"

#include <algorithm>

namespace qorin::desktop {

bool overlaps(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::optional<Box> placeClearOf(const Box& mainWindow, const Box& keepVisible, const Box& workArea,
                                int width, int height) {
  if (width > workArea.width() || height > workArea.height()) return std::nullopt;
  const struct {
    int x, y;
  } candidates[] = {
      {mainWindow.right, mainWindow.top},           // right of the main window
      {mainWindow.left - width, mainWindow.top},    // left of it
      {mainWindow.left, mainWindow.bottom},         // below it
      {mainWindow.left, mainWindow.top - height},   // above it
      {mainWindow.left, keepVisible.top - height},  // over the main window, clear of the kept area
      {mainWindow.left, keepVisible.bottom},       {keepVisible.right, mainWindow.top},
  };
  for (const auto& c : candidates) {
    // Pulled into the work area sideways; a place that then covers the kept
    // area is no good.
    const int x = std::clamp(c.x, workArea.left, workArea.right - width);
    const int y = std::clamp(c.y, workArea.top, workArea.bottom - height);
    const Box box{x, y, x + width, y + height};
    if (!overlaps(box, keepVisible)) return box;
  }
  return std::nullopt;
}

}  // namespace qorin::desktop
