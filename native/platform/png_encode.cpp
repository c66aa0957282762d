/*
 * Writes RGBA pixels as a PNG held in memory, and on request as a base64 data URL. The pixels are
 * compressed twice, once filtered at the fastest level and once stored plain, and the smaller
 * stream is used. That stream is framed as checksummed chunks between the signature and the end
 * mark. Sizes are checked before any pixel is read.
 */
#include "png_encode.h"

#include "glib_ptr.h"

#include <glib.h>
#include <zlib.h>

#include <array>
#include <memory>

namespace fern {
namespace {

constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kBytesPerPixel = 4;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// The length field counts the data alone, while the checksum covers type and data. The type's
// start is kept as an index because the inserts may reallocate the vector. Only four of the five
// characters are written, leaving out the terminating zero.
void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + type_at, static_cast<uInt>(4 + data.size()));
  put_u32(out, static_cast<uint32_t>(crc));
}

std::optional<std::vector<uint8_t>> deflate_all(std::span<const uint8_t> in, int level) {
  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) return std::nullopt;
  // Frees zlib's state on each way out from here, including a failed deflate.
  std::unique_ptr<z_stream, decltype(&deflateEnd)> guard(&zs, &deflateEnd);
  // deflateBound gives the worst-case size, so a single Z_FINISH call can complete the stream;
  // anything but Z_STREAM_END counts as failure.
  std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(in.size())));
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) return std::nullopt;
  out.resize(zs.total_out);
  return out;
}

// Each row is prefixed by its filter type byte.
std::vector<uint8_t> filtered_rows(std::span<const uint8_t> rgba, size_t width, size_t height,
                                   bool sub) {
  // A row grows by one byte: 2 pixels make 8 bytes of data and 9 of output.
  const size_t stride = width * kBytesPerPixel;
  std::vector<uint8_t> rows;
  rows.reserve(height * (stride + 1));
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = rgba.data() + y * stride;
    rows.push_back(sub ? 1 : 0);
    for (size_t i = 0; i < stride; ++i) {
      // The Sub filter stores the difference from the same channel one pixel to the left, modulo
      // 256; the first pixel has 0 as its neighbour. Reds 30 then 29 are stored as 30 and 255.
      const uint8_t left = (sub && i >= kBytesPerPixel) ? row[i - kBytesPerPixel] : 0;
      rows.push_back(static_cast<uint8_t>(row[i] - left));
    }
  }
  return rows;
}

}  // namespace

// An image whose alpha is 0 throughout would be invisible, so it is made opaque. A single nonzero
// alpha leaves the whole image as it is.
void apply_icon_alpha_rule(std::span<uint8_t> rgba) {
  for (size_t i = 3; i < rgba.size(); i += kBytesPerPixel) {
    if (rgba[i] != 0) return;
  }
  for (size_t i = 3; i < rgba.size(); i += kBytesPerPixel) rgba[i] = 255;
}

std::optional<std::vector<uint8_t>> encode_png_rgba(std::span<const uint8_t> rgba, int width,
                                                    int height) {
  if (width < 1 || height < 1 || width > kMaxIconSide || height > kMaxIconSide) return std::nullopt;
  const auto w = static_cast<size_t>(width);
  const auto h = static_cast<size_t>(height);
  // The buffer must match the dimensions exactly, since filtered_rows indexes it by them without
  // further checks.
  if (rgba.size() != w * h * kBytesPerPixel) return std::nullopt;

  auto packed = deflate_all(filtered_rows(rgba, w, h, true), Z_BEST_SPEED);
  auto stored = deflate_all(filtered_rows(rgba, w, h, false), Z_NO_COMPRESSION);
  if (!packed || !stored) return std::nullopt;
  // Compression can enlarge small or noisy images, in which case the stored form wins; on equal
  // sizes the compressed one is taken.
  const std::vector<uint8_t>& idat = packed->size() > stored->size() ? *stored : *packed;

  std::vector<uint8_t> ihdr;
  put_u32(ihdr, static_cast<uint32_t>(width));
  put_u32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, adaptive filters, no interlace

  std::vector<uint8_t> png(kSignature.begin(), kSignature.end());
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", idat);
  put_chunk(png, "IEND", {});
  return png;
}

std::optional<std::string> png_data_url(std::span<const uint8_t> rgba, int width, int height) {
  auto png = encode_png_rgba(rgba, width, height);
  if (!png) return std::nullopt;
  // g_base64_encode returns a string the caller must free; GPtr does so after its text has been
  // copied into the result.
  GPtr<char> b64(g_base64_encode(png->data(), png->size()));
  return std::string("data:image/png;base64,") + b64.get();
}

}  // namespace fern
