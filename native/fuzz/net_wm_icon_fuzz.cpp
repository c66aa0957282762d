// A window's _NET_WM_ICON property as Xlib hands it out, then the chosen image as a PNG.
#include <cstring>
#include <vector>

#include "fuzz_entry.h"
#include "net_wm_icon.h"
#include "png_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fern;
  // Four bytes an item; the first byte's low bit fills the high half of each long with junk, as
  // a 64-bit Xlib may leave it.
  const bool junk_high = size > 0 && (data[0] & 1);
  std::vector<unsigned long> items;
  for (size_t at = 1; at + 4 <= size; at += 4) {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    unsigned long item = v;
    if (junk_high && sizeof(unsigned long) > 4) item |= ~0UL << 32;
    items.push_back(item);
  }
  auto img = pick_net_wm_icon(items);
  if (!img) return 0;
  fuzz::require(img->width >= 1 && img->height >= 1 && img->width <= kMaxIconSide && img->height <= kMaxIconSide,
                "a picked icon is within the limits");
  fuzz::require(img->rgba.size() == size_t(img->width) * size_t(img->height) * 4, "a picked icon has all its pixels");
  apply_icon_alpha_rule(img->rgba);
  fuzz::require(png_data_url(img->rgba, img->width, img->height).has_value(), "a picked icon encodes");
  return 0;
}
