// The program's own artwork: a seedling on a dark rounded square, 32 x 32 RGBA.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace fern {

inline constexpr int kSeedlingSide = 32;
using SeedlingPixels = std::array<uint8_t, kSeedlingSide * kSeedlingSide * 4>;

// Drawn once on first use; rows from the top, straight (not premultiplied) alpha.
const SeedlingPixels& seedling_icon_rgba();

// The same picture drawn at another size (for the installed application icons).
std::vector<uint8_t> draw_seedling(int side);

}  // namespace fern
