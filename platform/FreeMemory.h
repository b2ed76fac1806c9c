// Gives the allocator's free pages back to the system. A media pipeline
// frees its buffers on threads of its own, and the allocator keeps each
// thread's freed pages for reuse: after hundreds of pipelines went, the
// process stayed gigabytes larger than what it still used.
#pragma once

// Returns the whole free pages of every allocator arena to the system
// (glibc); elsewhere nothing. Costs a walk over the free lists: call it
// after large blocks went, not per frame.
void ReturnFreeMemoryToSystem();
