// Screen geometry, in physical pixels unless a name says logical.
#pragma once

#include <cstdint>

namespace fern {

struct Point {
  int32_t x = 0, y = 0;
};
struct Size {
  uint32_t width = 0, height = 0;
};
struct Rect {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
// A monitor's full rectangle and its work area: what the desktop's panels leave of it.
struct Monitor {
  Rect area, work;
};

}  // namespace fern
