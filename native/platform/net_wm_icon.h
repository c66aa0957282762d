// Picks one image out of a window's _NET_WM_ICON property.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fern {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows from the top, 4 bytes a pixel
};

// The side we ask for: the image closest to it from above wins, else the largest.
inline constexpr int kWantedIconSide = 32;

// `items` is the property as Xlib hands out format-32 data: one C long per item,
// the value in its low 32 bits. The list is width, height, then width*height ARGB
// pixels, repeated. Parsing stops at the first entry that is truncated or whose
// size is not positive; a chosen image larger than the icon limit answers nullopt.
std::optional<RgbaImage> pick_net_wm_icon(std::span<const unsigned long> items);

// The icon as the probes answer it: the alpha rule applied, as a PNG data URL; nothing when it
// cannot be encoded.
std::optional<std::string> icon_data_url(RgbaImage img);

}  // namespace fern
