// Bayer demosaic, fast form: bit-exact with DemosaicBayerReference, which
// holds the rules. Everything two columns or more from the left and right
// borders runs without border tests (the rows' border rule is applied once
// per row); the first two and last two columns are a separate pass through
// the reference's own per-pixel rule. The interior's vector kernel
// (DemosaicInteriorKernel.h) runs on AVX2 where the processor has it, else
// on SSE2. Large frames are shared out in bands of rows among the band
// workers.
#include "framegrabber/DemosaicBayer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "framegrabber/DemosaicBayerReference.h"
#include "framegrabber/DemosaicInteriorKernel.h"
#include "framegrabber/Rearrange.h"
#include "framegrabber/WorkerPool.h"

namespace {

template <int kChannel>
inline uint8_t ToByte(uint32_t value) {
  return static_cast<uint8_t>((std::min(value, kSteps[kChannel].clamp) * kSteps[kChannel].multiplier) >> 16);
}

// Samples are little-endian: one 16-bit load where the host is too.
inline uint32_t Sample(const uint8_t* row, size_t x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint16_t s;
  std::memcpy(&s, row + 2 * x, sizeof s);
  return s;
#else
  return static_cast<uint32_t>(row[2 * x]) | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
#endif
}

std::atomic<bool> avx2_allowed{true};

// The sixteen-pixel kernel runs on processors that have AVX2, unless a test
// or benchmark keeps the demosaic to SSE2.
inline bool UseAvx2() {
#if defined(MOVEX_DEMOSAIC_AVX2)
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported && avx2_allowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

#if defined(__SSE2__)
// Eight pixels a step, in the 16-bit lanes of SSE2 vectors.
struct Sse2Lanes {
  using V = __m128i;
  static constexpr size_t kPixels = 8;
  static V Load(const uint8_t* row, size_t x) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x)); }
  static V Set(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static V SetPairs(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V Add(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
  template <int kBits>
  static V ShiftRight(V a) {
    return _mm_srli_epi16(a, kBits);
  }
  static V AddSaturated(V a, V b) { return _mm_adds_epu16(a, b); }
  static V SubSaturated(V a, V b) { return _mm_subs_epu16(a, b); }
  static V MulHigh(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V GreaterSigned(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  static void Store(uint8_t* out, V red, V green, V blue) { StoreEightPixels(out, red, green, blue); }
};
#endif  // __SSE2__

// One interior row. A row holds green sites and chroma sites of one colour
// (red or blue, channel kChroma); the other chroma colour (channel kOther)
// lies in the rows above and below. chroma_parity is the parity of the
// chroma columns. At a chroma site the own colour is the sample, the other
// the diagonal mean, green the edge-directed choice; at a green site the
// own colour is the horizontal pair, the other the vertical pair.
//
// up2..down2 are the rows y-2..y+2 by the border rule; x runs over
// [x_begin, x_end), at least two columns from either border, so no index
// is tested.
template <int kChroma>
void InteriorRow(const uint8_t* up2, const uint8_t* up, const uint8_t* row, const uint8_t* down,
                 const uint8_t* down2, uint8_t* out, size_t x_begin, size_t x_end, size_t chroma_parity) {
  constexpr int kOther = 2 - kChroma;

  auto chroma_site = [&](size_t x) {
    const uint32_t above = Sample(up, x), below = Sample(down, x);
    const uint32_t left = Sample(row, x - 1), right = Sample(row, x + 1);
    const uint32_t diagonal =
        (Sample(up, x - 1) + Sample(down, x - 1) + Sample(up, x + 1) + Sample(down, x + 1)) >> 2;
    const int32_t hdiff = std::abs(static_cast<int32_t>(Sample(row, x - 2)) - static_cast<int32_t>(Sample(row, x + 2)));
    const int32_t vdiff = std::abs(static_cast<int32_t>(Sample(up2, x)) - static_cast<int32_t>(Sample(down2, x)));
    const uint32_t vertical = (above + below) >> 1;
    const uint32_t horizontal = (left + right) >> 1;
    const uint32_t cross = (above + below + left + right) >> 2;
    // The 1.1 ratio test in integers (identical over the 16-bit range);
    // the selects compile to conditional moves.
    uint32_t green = cross;
    green = 10 * vdiff > 11 * hdiff ? horizontal : green;
    green = 10 * hdiff > 11 * vdiff ? vertical : green;
    uint8_t* pixel = out + 3 * x;
    pixel[kChroma] = ToByte<kChroma>(Sample(row, x));
    pixel[1] = ToByte<1>(green);
    pixel[kOther] = ToByte<kOther>(diagonal);
  };
  auto green_site = [&](size_t x) {
    uint8_t* pixel = out + 3 * x;
    pixel[kChroma] = ToByte<kChroma>((Sample(row, x - 1) + Sample(row, x + 1)) >> 1);
    pixel[1] = ToByte<1>(Sample(row, x));
    pixel[kOther] = ToByte<kOther>((Sample(up, x) + Sample(down, x)) >> 1);
  };

  size_t x = x_begin;
#if defined(__SSE2__)
#if defined(MOVEX_DEMOSAIC_AVX2)
  if (UseAvx2()) x = DemosaicInteriorRowAvx2(kChroma, up2, up, row, down, down2, out, x, x_end, chroma_parity);
#endif
  x = InteriorRowVector<Sse2Lanes, kChroma>(up2, up, row, down, down2, out, x, x_end, chroma_parity);
#endif
  if (x < x_end && (x & 1) != chroma_parity) green_site(x++);
  for (; x + 1 < x_end; x += 2) {
    chroma_site(x);
    green_site(x + 1);
  }
  if (x < x_end) chroma_site(x);
}

// Border pass: the first two and the last two columns of rows
// [y_begin, y_end) (of a frame narrower than 5, every pixel).
void BorderPixels(const uint8_t* raw, uint8_t* out, int32_t width, int32_t height, int32_t y_begin, int32_t y_end) {
  const size_t w = static_cast<size_t>(width);
  auto pixel = [&](int32_t y, int32_t x) {
    DemosaicBayerPixelReference(raw, out + 3 * (static_cast<size_t>(y) * w + static_cast<size_t>(x)), width, height,
                                y, x);
  };
  for (int32_t y = y_begin; y < y_end; ++y) {
    if (width < 5) {
      for (int32_t x = 0; x < width; ++x) pixel(y, x);
    } else {
      pixel(y, 0);
      pixel(y, 1);
      pixel(y, width - 2);
      pixel(y, width - 1);
    }
  }
}

// Every pixel of rows [y_begin, y_end) two columns or more from the left
// and right borders. The rows above and below follow the border rule once
// per row, so the first and last rows need no tests either.
void Interior(const uint8_t* raw, uint8_t* out, int32_t width, int32_t height, int32_t y_begin, int32_t y_end) {
  const char* pattern = BayerPattern(width);
  const size_t w = static_cast<size_t>(width);
  const size_t row_bytes = 2 * w;
  auto row_at = [raw, row_bytes](int32_t y) { return raw + static_cast<size_t>(y) * row_bytes; };
  for (int32_t y = y_begin; y < y_end; ++y) {
    // Which columns of this row hold its chroma colour, and which colour.
    const char* sites = pattern + 2 * (y % 2);
    const size_t chroma_parity = (sites[0] == 'r' || sites[0] == 'b') ? 0 : 1;
    const bool red_row = sites[chroma_parity] == 'r';
    const BayerNeighbours ny = BayerNeighboursOf(y, height);
    const uint8_t* rows[5] = {row_at(ny.before2), row_at(ny.before), row_at(y), row_at(ny.after), row_at(ny.after2)};
    uint8_t* out_row = out + 3 * static_cast<size_t>(y) * w;
    if (red_row) {
      InteriorRow<0>(rows[0], rows[1], rows[2], rows[3], rows[4], out_row, 2, w - 2, chroma_parity);
    } else {
      InteriorRow<2>(rows[0], rows[1], rows[2], rows[3], rows[4], out_row, 2, w - 2, chroma_parity);
    }
  }
}

struct DemosaicJob {
  const uint8_t* raw;
  uint8_t* out;
  uint8_t* planar;  // or null
  int32_t width, height;
  size_t bands;
};

// Rows demosaiced before they are also written planar: at 1600 wide their
// 154 kB stay in the second-level cache, and each destination column
// receives whole 16-row blocks.
constexpr int32_t kPlanarRunRows = 32;

// Rows [y_begin, y_end), every pixel. The interior's vector stores reach
// two bytes into the pixel after them, within the same row: the border
// pass, which writes those pixels, comes after the interior of its rows.
void DemosaicRows(const DemosaicJob& job, int32_t y_begin, int32_t y_end) {
  const int32_t run = job.planar != nullptr ? kPlanarRunRows : y_end - y_begin;
  for (int32_t y = y_begin; y < y_end; y += run) {
    const int32_t end = std::min(y + run, y_end);
    if (job.width >= 5) Interior(job.raw, job.out, job.width, job.height, y, end);
    BorderPixels(job.raw, job.out, job.width, job.height, y, end);
    if (job.planar != nullptr) RearrangePlanarRows(job.out, job.planar, job.width, job.height, y, end);
  }
}

// Band b of a threaded demosaic: a run of whole rows, beginning on a
// multiple of kPlanarRunRows. Every output byte depends on the input alone,
// so the bands may run in any order.
void DemosaicBand(const void* context, size_t band) {
  const DemosaicJob& job = *static_cast<const DemosaicJob*>(context);
  const size_t h = static_cast<size_t>(job.height);
  const size_t runs = (h + kPlanarRunRows - 1) / kPlanarRunRows;
  auto start = [&](size_t b) { return static_cast<int32_t>(std::min(h, runs * b / job.bands * kPlanarRunRows)); };
  DemosaicRows(job, start(band), start(band + 1));
}

}  // namespace

void AllowDemosaicAvx2(bool allowed) { avx2_allowed.store(allowed); }

void DemosaicBayer(const uint8_t* raw, uint8_t* out, int32_t width, int32_t height, uint8_t* planar) {
  if (width <= 0 || height <= 0) return;
  const DemosaicJob job{raw, out, planar, width, height, 1};
  const size_t workers = BandWorkers();
  if (workers > 1 && static_cast<size_t>(width) * static_cast<size_t>(height) >= kBandWorkMinPixels) {
    DemosaicJob banded = job;
    const size_t runs = (static_cast<size_t>(height) + kPlanarRunRows - 1) / kPlanarRunRows;
    banded.bands = std::min(workers * kBandsPerWorker, runs);
    RunBands(banded.bands, DemosaicBand, &banded);
    return;
  }
  DemosaicRows(job, 0, height);
}
