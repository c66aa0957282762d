/*
 * Chooses one image from a flat list of sizes and pixels, then converts it to RGBA bytes. The
 * first pass only notes where the best entry's pixels start, so no pixels are copied for the
 * losers. icon_data_url then turns such an image into text for display.
 */
#include "net_wm_icon.h"

#include "png_encode.h"

namespace fern {
namespace {

struct Entry {
  uint32_t width;
  uint32_t height;
  size_t first_pixel;
};

// Both sides must reach the wanted size, so 64x16 counts as too small.
bool at_or_above_wanted(const Entry& e) {
  return e.width >= kWantedIconSide && e.height >= kWantedIconSide;
}

uint64_t area(const Entry& e) { return uint64_t{e.width} * e.height; }

}  // namespace

std::optional<RgbaImage> pick_net_wm_icon(std::span<const unsigned long> items) {
  std::optional<Entry> best;
  size_t at = 0;
  while (items.size() - at >= 2) {
    const auto w = static_cast<uint32_t>(items[at] & 0xffffffffUL);
    const auto h = static_cast<uint32_t>(items[at + 1] & 0xffffffffUL);
    // The loop condition leaves at least two items, so the subtraction cannot wrap, and the 64-bit
    // product cannot overflow.
    const uint64_t pixels = uint64_t{w} * h;
    // A zero side or a size past what is left means the rest cannot be trusted.
    if (pixels == 0 || pixels > items.size() - at - 2) break;
    const Entry e{w, h, at + 2};
    if (!best) {
      best = e;
    } else if (at_or_above_wanted(e) != at_or_above_wanted(*best)) {
      if (at_or_above_wanted(e)) best = e;
    } else if (at_or_above_wanted(e) ? area(e) < area(*best) : area(e) > area(*best)) {
      best = e;
    }
    at += 2 + static_cast<size_t>(pixels);
  }
  // The limit is tested on the winner alone: when it is too large, no other entry is tried.
  if (!best || best->width > kMaxIconSide || best->height > kMaxIconSide) return std::nullopt;

  RgbaImage img{static_cast<int>(best->width), static_cast<int>(best->height), {}};
  const size_t count = static_cast<size_t>(area(*best));
  img.rgba.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    // A C long may be 64 bits wide with unrelated upper bits. 0x80FF0010 becomes red 255, green 0,
    // blue 16, alpha 128.
    const auto argb = static_cast<uint32_t>(items[best->first_pixel + i] & 0xffffffffUL);
    img.rgba[i * 4 + 0] = static_cast<uint8_t>(argb >> 16);
    img.rgba[i * 4 + 1] = static_cast<uint8_t>(argb >> 8);
    img.rgba[i * 4 + 2] = static_cast<uint8_t>(argb);
    img.rgba[i * 4 + 3] = static_cast<uint8_t>(argb >> 24);
  }
  return img;
}

std::optional<std::string> icon_data_url(RgbaImage img) {
  apply_icon_alpha_rule(img.rgba);
  return png_data_url(img.rgba, img.width, img.height);
}

}  // namespace fern
