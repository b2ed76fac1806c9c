// Byte -> double copy. A frame's array (46 MB at 1600 x 1200) is far larger
// than any cache and is not read back before the host gets it, so with SSE2
// it is written with streaming stores, which skip reading each destination
// line before overwriting it.
#include "framegrabber/ByteToDouble.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Below this many elements the destination fits in cache and ordinary
// stores are as fast.
constexpr size_t kStreamingThreshold = size_t{1} << 18;

}  // namespace

void BytesToDoublesReference(const uint8_t* src, double* dst, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = static_cast<double>(src[i]);
}

void BytesToDoubles(const uint8_t* src, double* dst, size_t n) {
#if defined(__SSE2__)
  if (n >= kStreamingThreshold) {
    size_t i = 0;
    // Streaming stores need 16-byte alignment; doubles are at least 8-byte
    // aligned, so at most one element goes first.
    if ((reinterpret_cast<uintptr_t>(dst) & 15) != 0) {
      dst[0] = static_cast<double>(src[0]);
      i = 1;
    }
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i words_lo = _mm_unpacklo_epi8(bytes, zero);
      const __m128i words_hi = _mm_unpackhi_epi8(bytes, zero);
      const __m128i ints[4] = {_mm_unpacklo_epi16(words_lo, zero), _mm_unpackhi_epi16(words_lo, zero),
                               _mm_unpacklo_epi16(words_hi, zero), _mm_unpackhi_epi16(words_hi, zero)};
      for (int k = 0; k < 4; ++k) {
        _mm_stream_pd(dst + i + 4 * k, _mm_cvtepi32_pd(ints[k]));
        _mm_stream_pd(dst + i + 4 * k + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(ints[k], 0x4e)));
      }
    }
    // Streaming stores are weakly ordered: fence before anyone reads dst.
    _mm_sfence();
    for (; i < n; ++i) dst[i] = static_cast<double>(src[i]);
    return;
  }
#endif
  BytesToDoublesReference(src, dst, n);
}
