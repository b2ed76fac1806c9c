/*
 * Puts one set of functions over runtime and system calls that differ between Windows and Linux,
 * with the branch chosen at compile time. Where a system query fails, the callers still get a
 * usable number: one processor, or a memory bound left at UINT64_MAX. BoundedFormat only gathers
 * its arguments; the cutting and termination happen in BoundedFormatV.
 */
#include "platform/Crt.h"

#include <algorithm>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>

size_t AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 1 ? static_cast<size_t>(count) : 1;
}
#endif

size_t AllocatedBytes(const void* block) {
#if defined(_WIN32)
  return _msize(const_cast<void*>(block));
#else
  return malloc_usable_size(const_cast<void*>(block));
#endif
}

uint64_t ProcessMemoryLimit() {
#if defined(_WIN32)
  // The commit limit (memory and page file) and the process's own
  // address space, which is what binds a 32-bit process.
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return UINT64_MAX;
  return std::min<uint64_t>(status.ullTotalPageFile, status.ullTotalVirtual);
#else
  uint64_t limit = UINT64_MAX;
  struct sysinfo info;
  if (sysinfo(&info) == 0) {
    // The fields count units of mem_unit bytes; widening totalram first keeps the sum and product
    // in 64 bits.
    limit = (static_cast<uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
  }
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit bound;
    if (getrlimit(resource, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY) {
      // Each limit can only lower the result: 16 GB of memory and swap under an 8 GB RLIMIT_AS
      // gives 8 GB.
      limit = std::min<uint64_t>(limit, bound.rlim_cur);
    }
  }
  return limit;
#endif
}

int FileSeek64(FILE* file, int64_t offset, int origin) {
#if defined(_WIN32)
  return _fseeki64(file, offset, origin) == 0 ? 0 : -1;
#else
  return fseeko(file, static_cast<off_t>(offset), origin) == 0 ? 0 : -1;
#endif
}

int64_t FileTell64(FILE* file) {
#if defined(_WIN32)
  return _ftelli64(file);
#else
  return static_cast<int64_t>(ftello(file));
#endif
}

size_t BoundedFormatV(char* buffer, size_t size, const char* format, va_list args) {
  // With no room even for the NUL, the write to buffer[size - 1] below would land outside the
  // buffer.
  if (size == 0) return 0;
  int written = vsnprintf(buffer, size, format, args);
  buffer[size - 1] = '\0';
  if (written < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // On Linux vsnprintf returns the length the uncut text needs: 12 characters into 8 bytes give
  // 12, so 7 is returned.
  return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

size_t BoundedFormat(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  size_t length = BoundedFormatV(buffer, size, format, args);
  va_end(args);
  return length;
}
