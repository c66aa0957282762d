// Build-time tool: writes the seedling as PNG files for the installed application icon.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "png_encode.h"
#include "seedling_icon.h"

// Exits with 2 on wrong usage and 1 when the icon cannot be encoded or the output stream has
// failed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIDE OUT.png\n", argv[0]);
    return 2;
  }
  // Text that is not a number reads as 0, a side encode_png_rgba refuses because it is below 1.
  const int side = std::atoi(argv[1]);
  const auto pixels = fern::draw_seedling(side);
  const auto png = fern::encode_png_rgba(pixels, side, side);
  if (!png) {
    std::fprintf(stderr, "cannot encode a %d px icon\n", side);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return out ? 0 : 1;
}
