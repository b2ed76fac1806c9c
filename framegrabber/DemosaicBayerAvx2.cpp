// The demosaic's interior kernel on 256-bit vectors: sixteen pixels a step.
// Compiled for AVX2 (only in x86-64 builds); DemosaicBayer calls it on
// processors that have AVX2. Nothing here may be called elsewhere.
#include "framegrabber/DemosaicInteriorKernel.h"

#if defined(MOVEX_DEMOSAIC_AVX2)

#if !defined(__AVX2__)
#error "DemosaicBayerAvx2.cpp must be compiled for AVX2"
#endif

#include <immintrin.h>

namespace {

struct Avx2Lanes {
  using V = __m256i;
  static constexpr size_t kPixels = 16;
  static V Load(const uint8_t* row, size_t x) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * x));
  }
  static V Set(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static V SetPairs(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  template <int kBits>
  static V ShiftRight(V a) {
    return _mm256_srli_epi16(a, kBits);
  }
  static V AddSaturated(V a, V b) { return _mm256_adds_epu16(a, b); }
  static V SubSaturated(V a, V b) { return _mm256_subs_epu16(a, b); }
  static V MulHigh(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  static V GreaterSigned(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  // The low half holds the first eight pixels, the high half the next.
  static void Store(uint8_t* out, V red, V green, V blue) {
    StoreEightPixels(out, _mm256_castsi256_si128(red), _mm256_castsi256_si128(green), _mm256_castsi256_si128(blue));
    StoreEightPixels(out + 24, _mm256_extracti128_si256(red, 1), _mm256_extracti128_si256(green, 1),
                     _mm256_extracti128_si256(blue, 1));
  }
};

}  // namespace

size_t DemosaicInteriorRowAvx2(int chroma, const uint8_t* up2, const uint8_t* up, const uint8_t* row,
                               const uint8_t* down, const uint8_t* down2, uint8_t* out, size_t x_begin, size_t x_end,
                               size_t chroma_parity) {
  return chroma == 0 ? InteriorRowVector<Avx2Lanes, 0>(up2, up, row, down, down2, out, x_begin, x_end, chroma_parity)
                     : InteriorRowVector<Avx2Lanes, 2>(up2, up, row, down, down2, out, x_begin, x_end, chroma_parity);
}

#endif  // MOVEX_DEMOSAIC_AVX2
