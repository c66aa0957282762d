// The part of a window a page drew on, as whole pixels: what an X shape keeps of a transparent
// window on a screen that nothing composites (its transparent pixels would show black there).
#pragma once

#include <span>
#include <vector>

#include "geometry.h"

namespace fern {

// A box the page drew, in the window's logical pixels, with the radius of its rounded corners
// (as CSS clamps it: never more than half the shorter side).
struct DrawnBox {
  double x = 0, y = 0, width = 0, height = 0, radius = 0;
};

// Every pixel whose centre lies inside one of the boxes, as rectangles: one per run of rows that
// share a span, so a capsule is a few dozen rectangles, not one per row. Boxes that are empty or
// not finite add nothing.
std::vector<Rect> drawn_area(std::span<const DrawnBox> boxes);

}  // namespace fern
