// Delivery of an interleaved 24-bit frame into the delivered layout, from
// rows of any stride and either channel order. Large planar frames are
// shared out in bands of columns among the band workers.
#include "framegrabber/Rearrange.h"

#include <algorithm>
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

// What a planar rearrangement fixes once: where source row y starts, and
// the destination plane that byte k (0, 1, 2) of every source pixel goes
// to, so the channel order costs nothing inside the loops. The block
// counts are for the threaded run's bands.
struct PlanarJob {
  const uint8_t* top;
  ptrdiff_t stride;
  uint8_t* plane_of_byte[3];
  size_t w, h;
  size_t blocks, bands;

  const uint8_t* Row(size_t y) const { return top + static_cast<ptrdiff_t>(y) * stride; }
};

PlanarJob MakePlanarJob(const SourceRows& source, uint8_t* dst, size_t w, size_t h) {
  const size_t plane = w * h;
  uint8_t* const red = dst;
  uint8_t* const green = dst + plane;
  uint8_t* const blue = dst + 2 * plane;
  const bool red_first = source.order == ChannelOrder::kRedFirst;
  return PlanarJob{source.top, source.stride, {red_first ? red : blue, green, red_first ? blue : red}, w, h, 0, 0};
}

// Columns [x_begin, x_end) of rows [y_begin, y_end), in tiles of columns.
void PlanarTiles(const PlanarJob& job, size_t x_begin, size_t x_end, size_t y_begin, size_t y_end) {
  const size_t h = job.h;
  for (size_t x0 = x_begin; x0 < x_end; x0 += kTileColumns) {
    const size_t columns = std::min(kTileColumns, x_end - x0);
    const uint8_t* row = job.Row(y_begin) + 3 * x0;
    uint8_t* const first = job.plane_of_byte[0] + x0 * h;
    uint8_t* const second = job.plane_of_byte[1] + x0 * h;
    uint8_t* const third = job.plane_of_byte[2] + x0 * h;
    for (size_t y = y_begin; y < y_end; ++y, row += job.stride) {
      for (size_t i = 0; i < columns; ++i) {
        const size_t at = i * h + y;
        first[at] = row[3 * i];
        second[at] = row[3 * i + 1];
        third[at] = row[3 * i + 2];
      }
    }
  }
}

#if defined(__SSE2__)
// A block of 16 rows by 16 pixels is 16 rows of 48 source bytes: three
// 16 x 16 byte matrices side by side. Transposed, byte column j of the
// block (pixel j / 3, byte j % 3 of the pixel) becomes one vector: the 16
// rows of that destination column, stored in one go. The transposition is
// four rounds of the same perfect shuffle: pairing vector i with vector
// i + 8, bytewise, moves the top bit of the byte index into the vector
// index and the top bit of the vector index into the byte index; after four
// rounds the two indices have traded places.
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
inline void PlanarBlock(const PlanarJob& job, size_t x0, size_t y) {
  const uint8_t* rows = job.Row(y) + 3 * x0;
  for (size_t part = 0; part < 3; ++part) {
    __m128i m[16];
    for (size_t r = 0; r < 16; ++r)
      m[r] = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(rows + static_cast<ptrdiff_t>(r) * job.stride + 16 * part));
    Transpose16(m);
    for (size_t j = 0; j < 16; ++j) {
      const size_t byte = 16 * part + j;
      uint8_t* d = job.plane_of_byte[byte % 3] + (x0 + byte / 3) * job.h + y;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), m[j]);
    }
  }
}
#endif

// Columns [x_begin, x_end) of every plane; x_begin is a multiple of
// kBlockPixels. Whole blocks go through the vector transposition, the
// rows and columns left over through the tiles.
void PlanarColumns(const PlanarJob& job, size_t x_begin, size_t x_end) {
  size_t x = x_begin;
#if defined(__SSE2__)
  const size_t block_rows = job.h - job.h % kBlockPixels;
  for (; x + kBlockPixels <= x_end; x += kBlockPixels) {
    for (size_t y = 0; y < block_rows; y += kBlockPixels) PlanarBlock(job, x, y);
    PlanarTiles(job, x, x + kBlockPixels, block_rows, job.h);
  }
#endif
  PlanarTiles(job, x, x_end, 0, job.h);
}

// Band b of a threaded rearrangement: a run of whole blocks of columns.
// Each band writes its own destination columns of the three planes.
void PlanarBand(const void* context, size_t band) {
  const PlanarJob& job = *static_cast<const PlanarJob*>(context);
  const size_t x_begin = job.blocks * band / job.bands * kBlockPixels;
  const size_t x_end = std::min(job.blocks * (band + 1) / job.bands * kBlockPixels, job.w);
  PlanarColumns(job, x_begin, x_end);
}

void PlanarFrame(PlanarJob job) {
  const size_t workers = BandWorkers();
  if (workers > 1 && job.w * job.h >= kBandWorkMinPixels) {
    job.blocks = (job.w + kBlockPixels - 1) / kBlockPixels;
    job.bands = std::min(workers * kBandsPerWorker, job.blocks);
    RunBands(job.bands, PlanarBand, &job);
    return;
  }
  PlanarColumns(job, 0, job.w);
}

// Rgb and Bgr: each row copied as it is when the source's channel order is
// the layout's, else with each pixel's first and last byte swapped.
void InterleavedFrame(const SourceRows& source, uint8_t* dst, size_t w, size_t h, bool same_order) {
  const size_t row = 3 * w;
  if (same_order && source.stride == static_cast<ptrdiff_t>(row)) {
    std::memcpy(dst, source.top, row * h);
    return;
  }
  const uint8_t* src = source.top;
  for (size_t y = 0; y < h; ++y, src += source.stride, dst += row) {
    if (same_order) {
      std::memcpy(dst, src, row);
      continue;
    }
    for (size_t i = 0; i < row; i += 3) {
      dst[i] = src[i + 2];
      dst[i + 1] = src[i + 1];
      dst[i + 2] = src[i];
    }
  }
}

}  // namespace

void RearrangePlanar(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  PlanarFrame(MakePlanarJob(TopDownRgb(src, width), dst, w, h));
}

void RearrangePlanarRows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t y_begin,
                         int32_t y_end) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t y0 = static_cast<size_t>(std::max(y_begin, 0));
  const size_t y1 = std::min(static_cast<size_t>(std::max(y_end, 0)), h);
  if (y0 >= y1) return;
  const PlanarJob job = MakePlanarJob(TopDownRgb(src, width), dst, w, h);
  size_t x = 0;
#if defined(__SSE2__)
  const size_t block_end = y0 + (y1 - y0) / kBlockPixels * kBlockPixels;
  for (; x + kBlockPixels <= w; x += kBlockPixels)
    for (size_t y = y0; y < block_end; y += kBlockPixels) PlanarBlock(job, x, y);
  PlanarTiles(job, 0, x, block_end, y1);
#endif
  PlanarTiles(job, x, w, y0, y1);
}

void DeliverFrame(const SourceRows& source, uint8_t* dst, int32_t width, int32_t height, int32_t layout) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const bool red_first = source.order == ChannelOrder::kRedFirst;
  switch (layout) {
    case Planar:
      PlanarFrame(MakePlanarJob(source, dst, w, h));
      break;
    case Rgb:
      InterleavedFrame(source, dst, w, h, red_first);
      break;
    case Bgr:
      InterleavedFrame(source, dst, w, h, !red_first);
      break;
    default:
      break;
  }
}
