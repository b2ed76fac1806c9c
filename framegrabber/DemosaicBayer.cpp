// Bayer demosaic, fast form: bit-exact with DemosaicBayerReference, which
// holds the rules. Everything two columns or more from the left and right
// borders runs without border tests (the rows' border rule is applied once
// per row); the first two and last two columns are a separate pass through
// the reference's own per-pixel rule. Large frames are shared out in bands
// of rows among the band workers.
#include "framegrabber/DemosaicBayer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framegrabber/DemosaicBayerReference.h"
#include "framegrabber/Rearrange.h"
#include "framegrabber/WorkerPool.h"

namespace {

// The value -> byte step in 16-bit integers: floor(min(V, clamp) *
// multiplier / 65536), where clamp is the least value that gives 255 (the
// step never falls as V grows). The multiplier is searched for at compile
// time among those next to gain * 0.25 * 65536, checked against the
// single-precision step for every value up to the clamp. One multiply
// instead of the float conversions, and no tables.
struct IntegerStep {
  uint32_t clamp;
  uint32_t multiplier;
};

constexpr uint32_t FirstSaturating(float gain) {
  uint32_t v = 0;
  while (BayerValueToByte(v, gain) != 255) ++v;
  return v;
}

constexpr bool StepMatches(float gain, uint32_t clamp, uint32_t multiplier) {
  for (uint32_t v = 0; v <= clamp; ++v)
    if ((v * multiplier) >> 16 != BayerValueToByte(v, gain)) return false;
  return true;
}

constexpr IntegerStep FindIntegerStep(float gain) {
  const uint32_t clamp = FirstSaturating(gain);
  const auto guess = static_cast<uint32_t>(static_cast<double>(gain) * kBayerScale * 65536.0);
  for (uint32_t m = guess > 8 ? guess - 8 : 1; m <= guess + 8 && m < 65536; ++m)
    if (clamp < 65536 && StepMatches(gain, clamp, m)) return {clamp, m};
  return {0, 0};
}

constexpr IntegerStep kSteps[3] = {FindIntegerStep(kBayerRedGain), FindIntegerStep(kBayerGreenGain),
                                   FindIntegerStep(kBayerBlueGain)};
static_assert(kSteps[0].multiplier != 0 && kSteps[1].multiplier != 0 && kSteps[2].multiplier != 0,
              "every colour's step must have an exact 16-bit multiplier");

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

#if defined(__SSE2__)
// Eight interior pixels at a time, in 16-bit lanes. The means are formed
// without widening: floor((a + b) / 2) = (a & b) + ((a ^ b) >> 1), and the
// quarter sums carry the one bit that two halved pairs lose. The 1.1 ratio
// test 10 h > 11 v is h > v + floor(v / 10), the tenth by a reciprocal
// multiply that is exact over 16 bits. The value -> byte step is the
// single-precision product itself: V * (gain / 4) rounds once, exactly as
// V * gain * 0.25 does (the quarter only moves the exponent), then
// saturates and truncates.

inline __m128i Load8(const uint8_t* row, size_t x) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x));
}

inline __m128i HalfSum(__m128i a, __m128i b) {
  return _mm_add_epi16(_mm_and_si128(a, b), _mm_srli_epi16(_mm_xor_si128(a, b), 1));
}

inline __m128i QuarterSum(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i s1 = HalfSum(a, b), s2 = HalfSum(c, d);
  // Both pairs odd: their two lost halves make one.
  const __m128i carry = _mm_and_si128(_mm_and_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)), _mm_set1_epi16(1));
  return _mm_add_epi16(HalfSum(s1, s2), _mm_and_si128(carry, _mm_xor_si128(s1, s2)));
}

inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a)); }

// Lanes where 10 * h > 11 * v.
inline __m128i RatioExceeds(__m128i h, __m128i v) {
  const __m128i tenth = _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(52429))), 3);
  const __m128i bound = _mm_adds_epu16(v, tenth);  // saturated: no 16-bit h exceeds it then
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  return _mm_cmpgt_epi16(_mm_xor_si128(h, bias), _mm_xor_si128(bound, bias));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Eight values to eight bytes in 16-bit lanes: min(v, clamp) as
// v - (v -sat clamp), then the high half of the product.
template <int kChannel>
inline __m128i ToBytes(__m128i v) {
  const __m128i clamp = _mm_set1_epi16(static_cast<short>(kSteps[kChannel].clamp));
  const __m128i multiplier = _mm_set1_epi16(static_cast<short>(kSteps[kChannel].multiplier));
  return _mm_mulhi_epu16(_mm_sub_epi16(v, _mm_subs_epu16(v, clamp)), multiplier);
}

// Writes eight RGB pixels. Each 8-byte store carries two pixels and two
// bytes beyond them, which the next store (or the border pass) overwrites.
inline void StorePixels(uint8_t* out, __m128i red, __m128i green, __m128i blue) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rg = _mm_packus_epi16(red, green);                      // r0..r7 g0..g7
  const __m128i rg_pairs = _mm_unpacklo_epi8(rg, _mm_srli_si128(rg, 8));  // r0 g0 r1 g1 ...
  const __m128i b_pairs = _mm_unpacklo_epi8(_mm_packus_epi16(blue, zero), zero);
  const __m128i low_mask = _mm_set_epi32(0, 0x00ffffff, 0, 0x00ffffff);
  for (int half = 0; half < 2; ++half) {
    const __m128i pixels = half == 0 ? _mm_unpacklo_epi16(rg_pairs, b_pairs) : _mm_unpackhi_epi16(rg_pairs, b_pairs);
    // r g b 0 r g b 0 per 64-bit lane -> r g b r g b 0 0.
    const __m128i packed =
        _mm_or_si128(_mm_and_si128(pixels, low_mask), _mm_slli_epi64(_mm_srli_epi64(pixels, 32), 24));
    uint8_t* at = out + 12 * half;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 6), _mm_srli_si128(packed, 8));
  }
}

// The vector part of an interior row, from x_begin (even) in blocks of
// eight; returns where the scalar part goes on.
template <int kChroma>
size_t InteriorRowVector(const uint8_t* up2, const uint8_t* up, const uint8_t* row, const uint8_t* down,
                         const uint8_t* down2, uint8_t* out, size_t x_begin, size_t x_end, size_t chroma_parity) {
  const __m128i chroma = chroma_parity == 0 ? _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1)
                                            : _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0);
  size_t x = x_begin;
  for (; x + 8 <= x_end; x += 8) {
    const __m128i sample = Load8(row, x);
    const __m128i above = Load8(up, x), below = Load8(down, x);
    const __m128i left = Load8(row, x - 1), right = Load8(row, x + 1);
    const __m128i vertical = HalfSum(above, below);
    const __m128i horizontal = HalfSum(left, right);
    const __m128i cross = QuarterSum(above, below, left, right);
    const __m128i diagonal = QuarterSum(Load8(up, x - 1), Load8(down, x - 1), Load8(up, x + 1), Load8(down, x + 1));
    const __m128i hdiff = AbsDiff(Load8(row, x - 2), Load8(row, x + 2));
    const __m128i vdiff = AbsDiff(Load8(up2, x), Load8(down2, x));
    __m128i adaptive = Select(RatioExceeds(vdiff, hdiff), horizontal, cross);
    adaptive = Select(RatioExceeds(hdiff, vdiff), vertical, adaptive);

    const __m128i own = Select(chroma, sample, horizontal);
    const __m128i green = Select(chroma, adaptive, sample);
    const __m128i other = Select(chroma, diagonal, vertical);
    const __m128i red = kChroma == 0 ? own : other;
    const __m128i blue = kChroma == 0 ? other : own;
    StorePixels(out + 3 * x, ToBytes<0>(red), ToBytes<1>(green), ToBytes<2>(blue));
  }
  return x;
}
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
  x = InteriorRowVector<kChroma>(up2, up, row, down, down2, out, x, x_end, chroma_parity);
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

// Bands per worker: a few, so a worker that the machine delays holds up
// the others little.
constexpr size_t kBandsPerWorker = 4;

}  // namespace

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
