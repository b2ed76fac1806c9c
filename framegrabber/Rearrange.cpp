// Rearrangement of an interleaved RGB frame into the delivered layout.
// Large planar frames are shared out in bands of columns among the band
// workers.
#include "framegrabber/Rearrange.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framegrabber/PixelLayout.h"
#include "framegrabber/WorkerPool.h"

namespace {

// Columns per tile of the scalar planar transposition, the fastest width
// measured (bench/README.md): the tile's source lines and its 3 * kTileColumns
// destination lines in flight stay in the first-level cache.
constexpr size_t kTileColumns = 8;

// Pixels per side of a vector block, and the column granularity of the
// bands a threaded rearrangement is split into.
constexpr size_t kBlockPixels = 16;

}  // namespace

void RearrangePlanarReference(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  for (size_t c = 0; c < 3; ++c)
    for (size_t x = 0; x < w; ++x)
      for (size_t y = 0; y < h; ++y) *dst++ = src[3 * (y * w + x) + c];
}

namespace {

// Columns [x_begin, x_end) of rows [y_begin, y_end), in tiles of columns.
void PlanarTiles(const uint8_t* src, uint8_t* dst, size_t w, size_t h, size_t x_begin, size_t x_end, size_t y_begin,
                 size_t y_end) {
  const size_t plane = w * h;
  for (size_t x0 = x_begin; x0 < x_end; x0 += kTileColumns) {
    const size_t columns = std::min(kTileColumns, x_end - x0);
    const uint8_t* row = src + 3 * (y_begin * w + x0);
    uint8_t* column = dst + x0 * h;
    for (size_t y = y_begin; y < y_end; ++y, row += 3 * w) {
      for (size_t i = 0; i < columns; ++i) {
        uint8_t* d = column + i * h + y;
        d[0] = row[3 * i];
        d[plane] = row[3 * i + 1];
        d[2 * plane] = row[3 * i + 2];
      }
    }
  }
}

#if defined(__SSE2__)
// A block of 16 rows by 16 pixels is 16 rows of 48 source bytes: three
// 16 x 16 byte matrices side by side. Transposed, byte column j of the
// block (pixel j / 3, channel j % 3) becomes one vector: the 16 rows of
// that destination column, stored in one go. The transposition is four
// rounds of the same perfect shuffle: pairing vector i with vector i + 8,
// bytewise, moves the top bit of the byte index into the vector index and
// the top bit of the vector index into the byte index; after four rounds
// the two indices have traded places.
inline void Transpose16(__m128i m[16]) {
  for (int round = 0; round < 4; ++round) {
    __m128i t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm_unpacklo_epi8(m[i], m[i + 8]);
      t[2 * i + 1] = _mm_unpackhi_epi8(m[i], m[i + 8]);
    }
    for (int i = 0; i < 16; ++i) m[i] = t[i];
  }
}

// The block whose top left pixel is (y, x0).
inline void PlanarBlock(const uint8_t* src, uint8_t* dst, size_t w, size_t h, size_t x0, size_t y) {
  const size_t plane = w * h;
  const uint8_t* rows = src + 3 * (y * w + x0);
  for (size_t part = 0; part < 3; ++part) {
    __m128i m[16];
    for (size_t r = 0; r < 16; ++r)
      m[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + r * 3 * w + 16 * part));
    Transpose16(m);
    for (size_t j = 0; j < 16; ++j) {
      const size_t byte = 16 * part + j;
      uint8_t* d = dst + (byte % 3) * plane + (x0 + byte / 3) * h + y;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), m[j]);
    }
  }
}
#endif

// Columns [x_begin, x_end) of every plane; x_begin is a multiple of
// kBlockPixels. Whole blocks go through the vector transposition, the
// rows and columns left over through the tiles.
void RearrangePlanarColumns(const uint8_t* src, uint8_t* dst, size_t w, size_t h, size_t x_begin, size_t x_end) {
  size_t x = x_begin;
#if defined(__SSE2__)
  const size_t block_rows = h - h % kBlockPixels;
  for (; x + kBlockPixels <= x_end; x += kBlockPixels) {
    for (size_t y = 0; y < block_rows; y += kBlockPixels) PlanarBlock(src, dst, w, h, x, y);
    PlanarTiles(src, dst, w, h, x, x + kBlockPixels, block_rows, h);
  }
#endif
  PlanarTiles(src, dst, w, h, x, x_end, 0, h);
}

struct PlanarJob {
  const uint8_t* src;
  uint8_t* dst;
  size_t w, h, blocks, bands;
};

// Band b of a threaded rearrangement: a run of whole blocks of columns.
// Each band writes its own destination columns of the three planes.
void PlanarBand(const void* context, size_t band) {
  const PlanarJob& job = *static_cast<const PlanarJob*>(context);
  const size_t x_begin = job.blocks * band / job.bands * kBlockPixels;
  const size_t x_end = std::min(job.blocks * (band + 1) / job.bands * kBlockPixels, job.w);
  RearrangePlanarColumns(job.src, job.dst, job.w, job.h, x_begin, x_end);
}

}  // namespace

void RearrangePlanar(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t workers = BandWorkers();
  if (workers > 1 && w * h >= kBandWorkMinPixels) {
    const size_t blocks = (w + kBlockPixels - 1) / kBlockPixels;
    const PlanarJob job{src, dst, w, h, blocks, std::min(workers * kBandsPerWorker, blocks)};
    RunBands(job.bands, PlanarBand, &job);
    return;
  }
  RearrangePlanarColumns(src, dst, w, h, 0, w);
}

void RearrangePlanarRows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t y_begin,
                         int32_t y_end) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t y0 = static_cast<size_t>(std::max(y_begin, 0));
  const size_t y1 = std::min(static_cast<size_t>(std::max(y_end, 0)), h);
  if (y0 >= y1) return;
  size_t x = 0;
#if defined(__SSE2__)
  const size_t block_end = y0 + (y1 - y0) / kBlockPixels * kBlockPixels;
  for (; x + kBlockPixels <= w; x += kBlockPixels)
    for (size_t y = y0; y < block_end; y += kBlockPixels) PlanarBlock(src, dst, w, h, x, y);
  PlanarTiles(src, dst, w, h, 0, x, block_end, y1);
#endif
  PlanarTiles(src, dst, w, h, x, w, y0, y1);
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
