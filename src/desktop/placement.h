// Where a secondary window opens so that it leaves a given area of the main
// window (the output pane its tasks report into) in sight.
#pragma once

#include <optional>

namespace qorin::desktop {

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// The top-left corner for a window of width x height inside the work area
// that does not overlap keepVisible: beside the main window, then below or
// above it, then above or below the kept area itself. nullopt when no such
// place exists (a small screen at a large scale).
std::optional<Box> placeClearOf(const Box& mainWindow, const Box& keepVisible, const Box& workArea,
                                int width, int height);

// True when the two boxes share at least one pixel.
bool overlaps(const Box& a, const Box& b);

}  // namespace qorin::desktop
