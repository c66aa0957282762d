#include "window_shape.h"

#include <algorithm>
#include <cmath>

namespace fern {

namespace {

// Far past any window; keeps the row loop and the integer conversions bounded whatever a page sends.
constexpr double kLimit = 65535;

void add_box(const DrawnBox& b, std::vector<Rect>& out) {
  if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.width) || !std::isfinite(b.height)) return;
  const double left = std::clamp(b.x, -kLimit, kLimit), top = std::clamp(b.y, -kLimit, kLimit);
  const double right = left + std::clamp(b.width, 0.0, kLimit), bottom = top + std::clamp(b.height, 0.0, kLimit);
  const double r = std::clamp(std::isfinite(b.radius) ? b.radius : 0.0, 0.0, std::min(right - left, bottom - top) / 2);
  const size_t first = out.size();
  for (double row = std::ceil(top - 0.5); row + 0.5 < bottom; ++row) {
    const double cy = row + 0.5;
    // How far the row's centre lies inside a corner's band, and so how much the arc cuts off.
    const double dy = cy < top + r ? top + r - cy : (cy > bottom - r ? cy - (bottom - r) : 0);
    const double inset = r - std::sqrt(std::max(0.0, r * r - dy * dy));
    const double x0 = std::ceil(left + inset - 0.5), x1 = std::ceil(right - inset - 0.5);
    if (x1 <= x0) continue;
    const auto x = static_cast<int32_t>(x0), y = static_cast<int32_t>(row);
    const auto width = static_cast<uint32_t>(x1 - x0);
    if (out.size() > first) {
      Rect& last = out.back();
      if (last.x == x && last.width == width && last.y + static_cast<int32_t>(last.height) == y) {
        ++last.height;
        continue;
      }
    }
    out.push_back(Rect{x, y, width, 1});
  }
}

}  // namespace

std::vector<Rect> drawn_area(std::span<const DrawnBox> boxes) {
  std::vector<Rect> out;
  for (const DrawnBox& b : boxes) add_box(b, out);
  return out;
}

}  // namespace fern
