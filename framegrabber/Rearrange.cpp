// Rearrangement of an interleaved RGB frame into the delivered layout.
#include "framegrabber/Rearrange.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "framegrabber/AviHeader.h"

namespace {

// Columns per tile of the planar transposition. Walking a tile down the
// frame reads 3 * kTileColumns bytes of every row and writes one byte to
// each of the tile's 3 * kTileColumns destination columns, so the source
// lines and the destination lines in flight all stay in the first-level
// cache. Measured at 1600 x 1200: 8 columns beat 4, 12, 16 and 64 (12 and
// 16 no faster than no tiles at all).
constexpr size_t kTileColumns = 8;

}  // namespace

void RearrangePlanarReference(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  for (size_t c = 0; c < 3; ++c)
    for (size_t x = 0; x < w; ++x)
      for (size_t y = 0; y < h; ++y) *dst++ = src[3 * (y * w + x) + c];
}

void RearrangePlanar(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t plane = w * h;
  for (size_t x0 = 0; x0 < w; x0 += kTileColumns) {
    const size_t columns = std::min(kTileColumns, w - x0);
    const uint8_t* row = src + 3 * x0;
    uint8_t* column = dst + x0 * h;
    for (size_t y = 0; y < h; ++y, row += 3 * w) {
      for (size_t i = 0; i < columns; ++i) {
        uint8_t* d = column + i * h + y;
        d[0] = row[3 * i];
        d[plane] = row[3 * i + 1];
        d[2 * plane] = row[3 * i + 2];
      }
    }
  }
}

void RearrangeFrame(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t layout) {
  if (width <= 0 || height <= 0) return;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  switch (layout) {
    case Planar:
      RearrangePlanar(src, dst, width, height);
      break;
    case Rgb:
      std::memcpy(dst, src, 3 * pixels);
      break;
    case Bgr:
      for (size_t i = 0; i < pixels; ++i) {
        dst[3 * i] = src[3 * i + 2];
        dst[3 * i + 1] = src[3 * i + 1];
        dst[3 * i + 2] = src[3 * i];
      }
      break;
    default:
      break;
  }
}
