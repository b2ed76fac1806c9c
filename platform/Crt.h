// C runtime calls whose spelling differs between the two targets: 64-bit
// file positions and bounded formatting that always terminates.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#if !defined(_WIN32)
// The processors this process may run on (a `taskset` narrows them), at
// least 1.
size_t AvailableProcessors();
#endif

// Usable bytes of a block from the C runtime's heap (malloc, and new[],
// which allocates from it): at least what was asked for.
size_t AllocatedBytes(const void* block);

// The most memory this process can hope to hold: the machine's memory and
// swap, or less where the process's address space or data limit is
// smaller.
uint64_t ProcessMemoryLimit();

// Seeks like fseek with a 64-bit offset; 0 on success, negative on failure.
int FileSeek64(FILE* file, int64_t offset, int origin);
// The 64-bit position of the file, or -1.
int64_t FileTell64(FILE* file);

// snprintf that always leaves a terminating NUL within `size` bytes, also
// when it cuts the text (the Windows runtime's own bounded formatter does
// not). Returns the length written, without the NUL.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
size_t BoundedFormat(char* buffer, size_t size, const char* format, ...);
size_t BoundedFormatV(char* buffer, size_t size, const char* format, va_list args);
