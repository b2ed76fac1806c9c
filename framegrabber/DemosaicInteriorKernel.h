// The vector part of the demosaic's interior rows, written once over a set
// of 16-bit lane operations: DemosaicBayer.cpp runs it on SSE2 vectors
// (eight pixels a step), DemosaicBayerAvx2.cpp, compiled for AVX2, on
// 256-bit vectors (sixteen). Everything here has internal linkage on
// purpose: each file's copy is compiled for its own instruction set, and
// the linker must never take one file's copy for the other.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framegrabber/DemosaicBayerReference.h"

#if defined(MOVEX_DEMOSAIC_AVX2)
// The AVX2 part of an interior row of chroma colour `chroma` (0 red, 2
// blue), from x_begin (even) in blocks of sixteen; returns where the rest
// goes on. Only on processors with AVX2.
size_t DemosaicInteriorRowAvx2(int chroma, const uint8_t* up2, const uint8_t* up, const uint8_t* row,
                               const uint8_t* down, const uint8_t* down2, uint8_t* out, size_t x_begin, size_t x_end,
                               size_t chroma_parity);
#endif

namespace {

// The value -> byte step in 16-bit integers: floor(min(V, clamp) *
// multiplier / 65536), where clamp is the least value that gives 255 (the
// step never falls as V grows). The multiplier is searched for at compile
// time among those next to gain * 0.25 * 65536, checked against the
// single-precision step for every value up to the clamp. One multiply
// instead of float conversions, and no tables.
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

#if defined(__SSE2__)
// Writes eight RGB pixels from three vectors of eight 16-bit values (each
// at most 255). Each 8-byte store carries two pixels and two bytes beyond
// them, which the next store (or the border pass) overwrites.
inline void StoreEightPixels(uint8_t* out, __m128i red, __m128i green, __m128i blue) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rg = _mm_packus_epi16(red, green);                        // r0..r7 g0..g7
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
#endif  // __SSE2__

// In 16-bit lanes (L: the lane operations, L::V the vector). The means are
// formed without widening: floor((a + b) / 2) = (a & b) + ((a ^ b) >> 1),
// and the quarter sums carry the one bit that two halved pairs lose. The
// 1.1 ratio test 10 h > 11 v is h > v + floor(v / 10), the tenth by a
// reciprocal multiply that is exact over 16 bits.
template <class L>
inline typename L::V HalfSum(typename L::V a, typename L::V b) {
  return L::Add(L::And(a, b), L::template ShiftRight<1>(L::Xor(a, b)));
}

template <class L>
inline typename L::V QuarterSum(typename L::V a, typename L::V b, typename L::V c, typename L::V d) {
  const typename L::V s1 = HalfSum<L>(a, b), s2 = HalfSum<L>(c, d);
  // Both pairs odd: their two lost halves make one.
  const typename L::V carry = L::And(L::And(L::Xor(a, b), L::Xor(c, d)), L::Set(1));
  return L::Add(HalfSum<L>(s1, s2), L::And(carry, L::Xor(s1, s2)));
}

template <class L>
inline typename L::V AbsDiff(typename L::V a, typename L::V b) {
  return L::Or(L::SubSaturated(a, b), L::SubSaturated(b, a));
}

// Lanes where 10 * h > 11 * v.
template <class L>
inline typename L::V RatioExceeds(typename L::V h, typename L::V v) {
  const typename L::V tenth = L::template ShiftRight<3>(L::MulHigh(v, L::Set(52429)));
  const typename L::V bound = L::AddSaturated(v, tenth);  // saturated: no 16-bit h exceeds it then
  const typename L::V bias = L::Set(0x8000);
  return L::GreaterSigned(L::Xor(h, bias), L::Xor(bound, bias));
}

template <class L>
inline typename L::V Select(typename L::V mask, typename L::V a, typename L::V b) {
  return L::Or(L::And(mask, a), L::AndNot(mask, b));
}

// Values to bytes in 16-bit lanes: min(v, clamp) as v - (v -sat clamp),
// then the high half of the product.
template <class L, int kChannel>
inline typename L::V ToBytes(typename L::V v) {
  const typename L::V clamped = L::Sub(v, L::SubSaturated(v, L::Set(static_cast<uint16_t>(kSteps[kChannel].clamp))));
  return L::MulHigh(clamped, L::Set(static_cast<uint16_t>(kSteps[kChannel].multiplier)));
}

// The vector part of an interior row (see InteriorRow in DemosaicBayer.cpp),
// from x_begin (even) in blocks of L::kPixels; returns where the rest goes
// on. Loads reach two samples either side of a block, within the row.
template <class L, int kChroma>
inline size_t InteriorRowVector(const uint8_t* up2, const uint8_t* up, const uint8_t* row, const uint8_t* down,
                                const uint8_t* down2, uint8_t* out, size_t x_begin, size_t x_end,
                                size_t chroma_parity) {
  using V = typename L::V;
  // Chroma sites in every other lane, from the block's first pixel on.
  const V chroma = L::SetPairs(chroma_parity == 0 ? 0x0000ffffu : 0xffff0000u);
  size_t x = x_begin;
  for (; x + L::kPixels <= x_end; x += L::kPixels) {
    const V sample = L::Load(row, x);
    const V above = L::Load(up, x), below = L::Load(down, x);
    const V left = L::Load(row, x - 1), right = L::Load(row, x + 1);
    const V vertical = HalfSum<L>(above, below);
    const V horizontal = HalfSum<L>(left, right);
    const V cross = QuarterSum<L>(above, below, left, right);
    const V diagonal = QuarterSum<L>(L::Load(up, x - 1), L::Load(down, x - 1), L::Load(up, x + 1), L::Load(down, x + 1));
    const V hdiff = AbsDiff<L>(L::Load(row, x - 2), L::Load(row, x + 2));
    const V vdiff = AbsDiff<L>(L::Load(up2, x), L::Load(down2, x));
    V adaptive = Select<L>(RatioExceeds<L>(vdiff, hdiff), horizontal, cross);
    adaptive = Select<L>(RatioExceeds<L>(hdiff, vdiff), vertical, adaptive);

    const V own = Select<L>(chroma, sample, horizontal);
    const V green = Select<L>(chroma, adaptive, sample);
    const V other = Select<L>(chroma, diagonal, vertical);
    const V red = kChroma == 0 ? own : other;
    const V blue = kChroma == 0 ? other : own;
    L::Store(out + 3 * x, ToBytes<L, 0>(red), ToBytes<L, 1>(green), ToBytes<L, 2>(blue));
  }
  return x;
}

}  // namespace
