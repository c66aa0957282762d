// The PNG encoder against libpng's reader: what it writes decodes to the same pixels.
#include <png.h>

#include <cstring>
#include <vector>

#include "fuzz_entry.h"
#include "png_encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fern;
  if (size < 4) return 0;
  // Two bytes a side, read as signed so zero and negative sizes come up too; the pixels follow,
  // matching the size or not.
  int16_t w, h;
  std::memcpy(&w, data, 2);
  std::memcpy(&h, data + 2, 2);
  const std::vector<uint8_t> rgba(data + 4, data + size);
  auto png = encode_png_rgba(rgba, w, h);
  const bool fits = w >= 1 && h >= 1 && w <= kMaxIconSide && h <= kMaxIconSide &&
                    rgba.size() == size_t(w) * size_t(h) * 4;
  fuzz::require(png.has_value() == fits, "an image is encoded exactly when its size and buffer agree");
  if (!png) return 0;

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  fuzz::require(png_image_begin_read_from_memory(&image, png->data(), png->size()) != 0, "libpng reads the header");
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  fuzz::require(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr) != 0, "libpng reads the pixels");
  fuzz::require(int(image.width) == w && int(image.height) == h, "the size comes back");
  fuzz::require(back == rgba, "the pixels come back");
  return 0;
}
