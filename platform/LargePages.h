// Large-page backing for big blocks that are about to be written for the
// first time: fewer, larger page faults. Linux only; elsewhere a no-op.
#pragma once

#include <cstddef>

// Asks the system to back the whole 2 MB pages inside [block, block +
// bytes) with 2 MB pages. Only advice: where the system refuses, or has no
// such pages, nothing changes. The advice stays with the memory, so the
// block must be a mapping of its own that goes away when it is freed.
void RequestLargePages(void* block, size_t bytes);
