// Byte -> double copy. A frame's array (46 MB at 1600 x 1200) is far larger
// than any cache and is not read back before the host gets it, so with SSE2
// it is written with streaming stores, which skip reading each destination
// line before overwriting it. A host's freshly made array is not yet backed
// by memory: on Linux a large one is asked to be backed by 2 MB pages, and
// large frames are shared out in chunks among the band workers, so what
// page faults remain are taken on several cores at once.
#include "framegrabber/ByteToDouble.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framegrabber/WorkerPool.h"
#include "platform/LargePages.h"

namespace {

// Below this many elements the destination fits in cache and ordinary
// stores are as fast.
constexpr size_t kStreamingThreshold = size_t{1} << 18;

// Chunks of a threaded copy start on page boundaries of the destination, so
// no two workers write one cache line or fault on one page.
constexpr uintptr_t kPageBytes = 4096;

void Copy(const uint8_t* src, double* dst, size_t n, bool streaming) {
#if defined(__SSE2__)
  if (streaming) {
    size_t i = 0;
    // Streaming stores need 16-byte alignment; doubles are at least 8-byte
    // aligned, so at most one element goes first.
    if ((reinterpret_cast<uintptr_t>(dst) & 15) != 0 && n > 0) {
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
    // Streaming stores are weakly ordered: fence before anyone reads dst
    // (a worker's fence comes before it reports its chunk done).
    _mm_sfence();
    for (; i < n; ++i) dst[i] = static_cast<double>(src[i]);
    return;
  }
#endif
  (void)streaming;
  BytesToDoublesReference(src, dst, n);
}

struct CopyJob {
  const uint8_t* src;
  double* dst;
  size_t n, bands;
};

// Where band `band` starts: an even share, moved up to the next page
// boundary (doubles are 8-byte aligned, so the move is whole elements).
size_t BandStart(const CopyJob& job, size_t band) {
  if (band == 0) return 0;
  if (band >= job.bands) return job.n;
  const size_t even = job.n / job.bands * band;
  const uintptr_t at = reinterpret_cast<uintptr_t>(job.dst + even);
  const size_t up = static_cast<size_t>((kPageBytes - (at & (kPageBytes - 1))) & (kPageBytes - 1)) / sizeof(double);
  return std::min(even + up, job.n);
}

// Destinations from this size on are asked for 2 MB pages. glibc gives
// blocks this large a mapping of their own and unmaps it when they are
// freed, so the advice ends with the array; a smaller block may lie in the
// heap, where the advice would outlive it and apply to whatever comes next.
constexpr size_t kLargePageMinBytes = size_t{32} << 20;

// Asks for 2 MB pages on the whole 2 MB pages inside dst[0, n): a large
// frame's faults in 4 kB pages cost more than the copy (bench/README.md).
// Only advice: where the kernel refuses, or has no such pages, nothing
// changes.
void AdviseLargePages(double* dst, size_t n) {
  if (n * sizeof(double) < kLargePageMinBytes) return;
  RequestLargePages(dst, n * sizeof(double));
}

void CopyBand(const void* context, size_t band) {
  const CopyJob& job = *static_cast<const CopyJob*>(context);
  const size_t begin = BandStart(job, band), end = BandStart(job, band + 1);
  Copy(job.src + begin, job.dst + begin, end - begin, true);
}

}  // namespace

void BytesToDoublesReference(const uint8_t* src, double* dst, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = static_cast<double>(src[i]);
}

void BytesToDoubles(const uint8_t* src, double* dst, size_t n) {
  AdviseLargePages(dst, n);
  const size_t workers = BandWorkers();
  // A frame of kBandWorkMinPixels pixels has three elements per pixel.
  if (workers > 1 && n >= 3 * kBandWorkMinPixels) {
    const CopyJob job{src, dst, n, workers * kBandsPerWorker};
    RunBands(job.bands, CopyBand, &job);
    return;
  }
  Copy(src, dst, n, n >= kStreamingThreshold);
}
