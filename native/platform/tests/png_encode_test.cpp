/*
 * Checks the PNG encoder from the outside: pixels go through encode_png_rgba, then libpng reads
 * the result back as a picture, the helpers split it into chunks, and zlib inflates the image data
 * to show the filter bytes. The test pictures come from formulas or a fixed seed, so a failure
 * repeats. decode_rgba and row_filters return an empty vector when a library refuses the bytes,
 * which the comparison in the test then reports. The other tests cover the size limits, the alpha
 * rule for icons and the data URL, whose payload must equal a direct encode of the same pixels.
 */
#include "glib_ptr.h"
#include "png_encode.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fern {
namespace {

// Writes w and h only on success, so after a failure the caller still has the values it put there.
std::vector<uint8_t> decode_rgba(const std::vector<uint8_t>& png, int* w, int* h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return {};
  // Has to sit between the two libpng calls: the first fills in the file's own format, and
  // PNG_IMAGE_SIZE below depends on this one. A 7 x 3 picture then takes 7 * 3 * 4 = 84 bytes.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) return {};
  *w = static_cast<int>(img.width);
  *h = static_cast<int>(img.height);
  return out;
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

uint32_t be32(const uint8_t* p) {
  // Each byte is widened before its shift, since a plain uint8_t becomes a signed int and 0x80 <<
  // 24 does not fit one. The bytes 0, 0, 1, 2 give 258.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::vector<Chunk> chunks_of(const std::vector<uint8_t>& png) {
  std::vector<Chunk> out;
  // Starts after the 8-byte signature. A chunk is length, type, data and CRC, so 12 bytes besides
  // its data: a 13-byte IHDR at 8 puts the next chunk at 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t len = be32(&png[at]);
    out.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                   {png.begin() + at + 8, png.begin() + at + 8 + len}});
    at += 12 + len;
  }
  return out;
}

// The filter byte of every row, read back from the IDAT stream.
std::vector<uint8_t> row_filters(const std::vector<uint8_t>& idat, int w, int h) {
  // Each row is one filter byte and then four bytes a pixel, so a row 7 pixels wide takes 29.
  const size_t stride = static_cast<size_t>(w) * 4 + 1;
  std::vector<uint8_t> raw(stride * h);
  uLongf len = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &len, idat.data(), static_cast<uLong>(idat.size())) != Z_OK) return {};
  std::vector<uint8_t> filters;
  for (int y = 0; y < h; ++y) filters.push_back(raw[y * stride]);
  return filters;
}

std::vector<uint8_t> noise(int w, int h, unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so the noise is the same on every
  // platform.
  std::mt19937 gen(seed);
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (auto& b : px) b = static_cast<uint8_t>(gen());
  return px;
}

std::vector<uint8_t> gradient(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 3);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(x + y);
      // Every other pixel is fully transparent yet has colour, so an encoder that cleared the
      // colour under zero alpha would fail the round trip.
      p[3] = static_cast<uint8_t>(x % 2 ? 255 : 0);
    }
  return px;
}

TEST(PngEncode, DecodesToTheSamePixelsWithTheFixedChunkLayout) {
  struct Case {
    const char* name;
    int w, h;
    std::vector<uint8_t> px;
    bool stored_allowed;  // rows that do not compress may go out in the stored form
  };
  const std::vector<Case> cases = {
      {"gradient", 32, 32, gradient(32, 32), false},
      {"odd size", 7, 3, gradient(7, 3), false},
      {"noise", 48, 48, noise(48, 48, 7), true},
      {"single pixel", 1, 1, {10, 20, 30, 40}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto png = encode_png_rgba(c.px, c.w, c.h);
    ASSERT_TRUE(png);
    int w = 0, h = 0;
    EXPECT_EQ(decode_rgba(*png, &w, &h), c.px);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);

    const auto chunks = chunks_of(*png);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    // Skips width and height, four bytes each. What remains is bit depth 8, colour type 6 (RGBA),
    // then compression, filter and interlace methods, all 0.
    const std::vector<uint8_t> tail(chunks[0].data.begin() + 8, chunks[0].data.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{8, 6, 0, 0, 0}));
    const auto filters = row_filters(chunks[1].data, c.w, c.h);
    ASSERT_EQ(filters.size(), size_t(c.h));
    const uint8_t filter = filters[0];
    EXPECT_EQ(filters, std::vector<uint8_t>(c.h, filter));  // one filter for every row
    // Filter 1 is Sub, the difference to the pixel on the left; 0 is None, accepted only where the
    // case allows the stored form.
    EXPECT_TRUE(filter == 1 || (c.stored_allowed && filter == 0));

    // Never longer than the rows in stored blocks.
    std::vector<uint8_t> rows;
    for (int y = 0; y < c.h; ++y) {
      rows.push_back(0);
      rows.insert(rows.end(), c.px.begin() + y * c.w * 4, c.px.begin() + (y + 1) * c.w * 4);
    }
    std::vector<uint8_t> stored(compressBound(static_cast<uLong>(rows.size())) + 64);
    uLongf stored_len = static_cast<uLongf>(stored.size());
    // Level 0 stores without compressing. For the single pixel the 5 row bytes grow by a 2-byte
    // header, a 5-byte block header and a 4-byte checksum to 16.
    ASSERT_EQ(compress2(stored.data(), &stored_len, rows.data(), static_cast<uLong>(rows.size()), 0),
              Z_OK);
    EXPECT_LE(chunks[1].data.size(), stored_len);
  }
}

TEST(PngEncode, SizeLimits) {
  struct Case {
    int w, h;
    bool ok;
  };
  // 513 x 1 has few pixels and is still refused, so the limit is on each side and not on the area.
  for (const Case c : {Case{512, 512, true}, Case{513, 1, false}, Case{1, 513, false},
                       Case{0, 4, false}, Case{4, -1, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // The guard keeps a negative side from turning into a huge size_t.
    const std::vector<uint8_t> px(c.w > 0 && c.h > 0 ? size_t(c.w) * c.h * 4 : 0, 0x80);
    EXPECT_EQ(encode_png_rgba(px, c.w, c.h).has_value(), c.ok);
  }
  // 63 bytes where 4 x 4 pixels need 64.
  const std::vector<uint8_t> short_buffer(4 * 4 * 4 - 1);
  EXPECT_FALSE(encode_png_rgba(short_buffer, 4, 4));
}

TEST(PngEncode, AlphaRule) {
  // No alpha anywhere: the icon had no alpha channel, so it becomes opaque.
  std::vector<uint8_t> flat = {1, 2, 3, 0, 4, 5, 6, 0};
  apply_icon_alpha_rule(flat);
  EXPECT_EQ(flat, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

  // One real alpha value: transparent pixels stay transparent, colours untouched.
  std::vector<uint8_t> corners = {1, 2, 3, 0, 4, 5, 6, 200, 7, 8, 9, 0};
  const auto before = corners;
  apply_icon_alpha_rule(corners);
  EXPECT_EQ(corners, before);
}

TEST(PngEncode, DataUrlIsStandardBase64OfThePng) {
  const auto px = gradient(5, 5);
  const auto url = png_data_url(px, 5, 5);
  ASSERT_TRUE(url);
  const std::string prefix = "data:image/png;base64,";
  ASSERT_EQ(url->rfind(prefix, 0), 0u);
  const std::string b64 = url->substr(prefix.size());
  EXPECT_EQ(b64.size() % 4, 0u);
  // Line breaks would mean wrapped Base64, and '-' or '_' the URL-safe alphabet.
  EXPECT_EQ(b64.find_first_of("\n\r-_"), std::string::npos);
  gsize len = 0;
  GPtr<unsigned char> raw(g_base64_decode(b64.c_str(), &len));
  EXPECT_EQ(std::vector<uint8_t>(raw.get(), raw.get() + len), *encode_png_rgba(px, 5, 5));
  EXPECT_FALSE(png_data_url(px, 0, 0));
}

}  // namespace
}  // namespace fern
