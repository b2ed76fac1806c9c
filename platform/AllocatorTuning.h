// The C library's allocator, tuned for the large arrays a grab returns.
// With glibc's defaults every block of 32 MB or more is mapped fresh from
// the system and given back when it is freed, so the host's copy of every
// large frame is zeroed by the kernel again on every call (about 75 ms of
// a 1080p grab). Raising the mmap threshold just above the array's size
// lets such blocks come from the heap, and raising the trim threshold to
// about two arrays keeps them there between calls: the memory kept is
// bounded by two frames. The settings are the whole process's; they are
// only ever raised, and never touched when the user has set
// MALLOC_MMAP_THRESHOLD_ or MALLOC_TRIM_THRESHOLD_, or MOVEX_KEEP_ALLOCATOR=1.
// Elsewhere than Linux with glibc it does nothing.
#pragma once

#include <cstddef>

#include "platform/ProcessLibrary.h"

// Arrays smaller than this are left to the allocator's own choices.
constexpr size_t kTunedArrayMinBytes = size_t{32} << 20;

// Called before an array of `array_bytes` is made for the host.
MOVEX_PROCESS_API void TuneAllocatorForArray(size_t array_bytes);
