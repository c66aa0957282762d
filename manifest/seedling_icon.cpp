// The program's icon, drawn in code so that no image file has to ship: a light-green seedling with
// two leaves on a brown mound, on a rounded near-black green square with a faint glow.
#include <algorithm>
#include <cmath>

#include "manifest.h"

namespace fern {

namespace {

struct Rgba {
  double r, g, b, a;
};

// Paints src over dst (straight alpha).
Rgba over(Rgba dst, Rgba src) {
  const double a = src.a + dst.a * (1 - src.a);
  if (a <= 0) return {0, 0, 0, 0};
  auto mix = [&](double s, double d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
  return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), a};
}

bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = x - cx, dy = y - cy;
  const double u = dx * c + dy * s, v = -dx * s + dy * c;
  return (u * u) / (rx * rx) + (v * v) / (ry * ry) <= 1.0;
}

Rgba shade(double x, double y) {
  Rgba px{0.06, 0.12, 0.08, 1.0};  // the square
  const double glow = std::exp(-(std::pow(x - 16, 2) + std::pow(y - 14, 2)) / 60.0);
  px = over(px, {0.35, 0.85, 0.45, 0.35 * glow});
  if (in_ellipse(x, y, 16, 27.5, 10, 4.5, 0)) px = over(px, {0.45, 0.29, 0.16, 1});  // soil
  if (std::abs(x - 16) < 1.0 && y > 13 && y < 25) px = over(px, {0.55, 0.85, 0.45, 1});  // stem
  if (in_ellipse(x, y, 11.5, 12.5, 5.2, 2.6, 0.45)) px = over(px, {0.62, 0.92, 0.50, 1});  // left leaf
  if (in_ellipse(x, y, 20.5, 10.5, 5.6, 2.8, -0.5)) px = over(px, {0.55, 0.88, 0.45, 1});  // right leaf
  return px;
}

}  // namespace

Icon seedling_icon() {
  constexpr int kSize = 32, kSamples = 4;
  Icon icon{std::vector<uint8_t>(kSize * kSize * 4), kSize, kSize};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      Rgba sum{0, 0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          Rgba s = shade(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
          sum = {sum.r + s.r * s.a, sum.g + s.g * s.a, sum.b + s.b * s.a, sum.a + s.a};
        }
      const int n = kSamples * kSamples;
      const double a = sum.a / n;
      // Rounded corners: the 2 x 2 pixels at each corner stay fully transparent.
      const int cx = std::min(x, kSize - 1 - x), cy = std::min(y, kSize - 1 - y);
      uint8_t* p = &icon.rgba[(y * kSize + x) * 4];
      if (cx <= 1 && cy <= 1) {
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      auto channel = [&](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v / sum.a, 0.0, 1.0) * 255)); };
      p[0] = channel(sum.r);
      p[1] = channel(sum.g);
      p[2] = channel(sum.b);
      p[3] = static_cast<uint8_t>(std::lround(a * 255));
    }
  }
  return icon;
}

}  // namespace fern
