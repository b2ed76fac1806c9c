// Linux with glibc: mallopt, once per larger array, under one lock; the
// largest array tuned for lives in libmovex_process.so, so that no module
// loaded later lowers the thresholds again.
#include "platform/AllocatorTuning.h"

#if defined(__GLIBC__)

#include <malloc.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The mmap threshold lies this far above the array: the host's own copy
// of it is a few bytes larger than the array's data.
constexpr size_t kAboveArray = size_t{1} << 20;

// Blocks kept at the top of the heap, in arrays of the largest size.
constexpr size_t kKeptArrays = 2;

bool UserChoseAllocator() {
  const char* keep = getenv("MOVEX_KEEP_ALLOCATOR");
  return getenv("MALLOC_MMAP_THRESHOLD_") != nullptr || getenv("MALLOC_TRIM_THRESHOLD_") != nullptr ||
         (keep != nullptr && strcmp(keep, "1") == 0);
}

std::mutex g_lock;
size_t g_tuned_for = 0;  // the largest array the thresholds fit, under g_lock

}  // namespace

void TuneAllocatorForArray(size_t array_bytes) {
  if (array_bytes < kTunedArrayMinBytes) return;
  std::lock_guard<std::mutex> hold(g_lock);
  if (array_bytes <= g_tuned_for) return;
  // Read once: the user's choice stands for the whole session.
  static const bool left_alone = UserChoseAllocator();
  if (left_alone) return;
  const size_t mmap_threshold = array_bytes + kAboveArray;
  // mallopt takes an int: arrays too large for it stay mapped.
  if (mmap_threshold > INT_MAX / kKeptArrays) return;
  if (mallopt(M_TRIM_THRESHOLD, static_cast<int>(mmap_threshold * kKeptArrays)) == 1 &&
      mallopt(M_MMAP_THRESHOLD, static_cast<int>(mmap_threshold)) == 1) {
    g_tuned_for = array_bytes;
  }
}

#else

void TuneAllocatorForArray(size_t) {}

#endif
