// PNG and data-URL encoding of 8-bit RGBA images (application icons).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fern {

// Icons outside 1..kMaxIconSide pixels on either side are refused.
inline constexpr int kMaxIconSide = 512;

// When every pixel's alpha is 0 the image carries no alpha channel at all,
// so it is made fully opaque; otherwise each pixel keeps its own alpha.
void apply_icon_alpha_rule(std::span<uint8_t> rgba);

// PNG with exactly IHDR, one IDAT and IEND. Rows use the Sub filter with fast
// deflate, or filter 0 in stored blocks when that comes out smaller.
// nullopt when the size is out of range or the buffer does not match it.
std::optional<std::vector<uint8_t>> encode_png_rgba(std::span<const uint8_t> rgba, int width,
                                                    int height);

// "data:image/png;base64,..." of encode_png_rgba's output.
std::optional<std::string> png_data_url(std::span<const uint8_t> rgba, int width, int height);

}  // namespace fern
