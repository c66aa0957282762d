#include "seedling_icon.h"

#include <algorithm>
#include <cmath>

namespace fern {
namespace {

struct Rgb {
  double r, g, b;
};

constexpr Rgb kTile{14, 33, 22};      // near-black green
constexpr Rgb kGlow{70, 170, 95};     // faint halo behind the plant
constexpr Rgb kSoil{122, 78, 44};     // brown mound
constexpr Rgb kSoilTop{150, 100, 58};
constexpr Rgb kStem{120, 200, 95};
constexpr Rgb kLeaf{150, 225, 110};   // light green
constexpr Rgb kVein{105, 185, 80};

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Inside a leaf: an ellipse of half-axes (a, b) around (cx, cy), turned by `angle`.
bool in_ellipse(double x, double y, double cx, double cy, double a, double b, double angle) {
  const double dx = x - cx, dy = y - cy;
  const double c = std::cos(angle), s = std::sin(angle);
  const double u = dx * c + dy * s, v = -dx * s + dy * c;
  return (u * u) / (a * a) + (v * v) / (b * b) <= 1.0;
}

// Colour of the artwork at a point of the 32 x 32 square.
Rgb shade(double x, double y) {
  const double glow_d = std::hypot(x - 16.0, y - 15.0);
  Rgb c = mix(kTile, kGlow, std::clamp(0.32 * (1.0 - glow_d / 13.0), 0.0, 0.32));

  // Mound: the upper half of a wide ellipse resting on the lower part of the tile.
  if (in_ellipse(x, y, 16.0, 27.5, 10.0, 5.0, 0.0) && y < 29.5) {
    c = y < 24.2 ? kSoilTop : kSoil;
  }
  // Stem: a slightly curved line rising from the mound.
  const double stem_x = 16.0 + 0.6 * std::sin((24.0 - y) / 5.0);
  if (y >= 13.0 && y <= 24.5 && std::abs(x - stem_x) <= 0.9) c = kStem;
  // Two leaves, the right one a little higher and larger.
  const bool left = in_ellipse(x, y, 11.2, 14.2, 5.0, 2.4, 0.45);
  const bool right = in_ellipse(x, y, 21.0, 11.6, 5.8, 2.7, -0.5);
  if (left || right) {
    c = kLeaf;
    // A darker midrib along each leaf's long axis.
    if (left && in_ellipse(x, y, 11.2, 14.2, 4.2, 0.45, 0.45)) c = kVein;
    if (right && in_ellipse(x, y, 21.0, 11.6, 5.0, 0.5, -0.5)) c = kVein;
  }
  return c;
}

// Coverage of the rounded tile over pixel (px, py) of a `side`-pixel image.
double tile_coverage(int px, int py, int side, int samples) {
  constexpr double radius = 5.0;
  const double k = static_cast<double>(kSeedlingSide) / side;
  int inside = 0;
  for (int sy = 0; sy < samples; ++sy) {
    for (int sx = 0; sx < samples; ++sx) {
      const double x = (px + (sx + 0.5) / samples) * k, y = (py + (sy + 0.5) / samples) * k;
      const double qx = std::max({radius - x, x - (kSeedlingSide - radius), 0.0});
      const double qy = std::max({radius - y, y - (kSeedlingSide - radius), 0.0});
      if (qx * qx + qy * qy <= radius * radius) ++inside;
    }
  }
  return static_cast<double>(inside) / (samples * samples);
}

}  // namespace

std::vector<uint8_t> draw_seedling(int side) {
  constexpr int kSamples = 4;
  const double k = static_cast<double>(kSeedlingSide) / side;
  const int tip = std::max(1, side / 16);  // 2 pixels at 32
  std::vector<uint8_t> px(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Rgb c = shade((x + (sx + 0.5) / kSamples) * k, (y + (sy + 0.5) / kSamples) * k);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      constexpr double n = kSamples * kSamples;
      double alpha = tile_coverage(x, y, side, kSamples);
      // The pixels at each corner's tip are left fully clear (four of them at 32 px).
      const bool corner_x = x < tip || x >= side - tip;
      const bool corner_y = y < tip || y >= side - tip;
      if (corner_x && corner_y) {
        alpha = 0.0;
      } else {
        alpha = std::max(alpha, 0.2);
      }
      uint8_t* p = px.data() + (static_cast<size_t>(y) * side + x) * 4;
      p[0] = static_cast<uint8_t>(std::lround(sum.r / n));
      p[1] = static_cast<uint8_t>(std::lround(sum.g / n));
      p[2] = static_cast<uint8_t>(std::lround(sum.b / n));
      p[3] = static_cast<uint8_t>(std::lround(alpha * 255.0));
    }
  }
  return px;
}

const SeedlingPixels& seedling_icon_rgba() {
  static const SeedlingPixels pixels = [] {
    SeedlingPixels out{};
    const auto drawn = draw_seedling(kSeedlingSide);
    std::copy(drawn.begin(), drawn.end(), out.begin());
    return out;
  }();
  return pixels;
}

}  // namespace fern
