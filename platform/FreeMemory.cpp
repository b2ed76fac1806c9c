/*
 * Calls malloc_trim with no padding; without glibc it does nothing.
 */
#include "platform/FreeMemory.h"

#include <cstdlib>  // defines __GLIBC__ there

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnFreeMemoryToSystem() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
