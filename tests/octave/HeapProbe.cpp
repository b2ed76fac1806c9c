// [mapped, given_back, kept] = movexTestHeap(bytes, count): test-only.
// Returns the heap's free top to the system, then allocates `count` blocks
// of `bytes` and frees them again, and tells how the C library's allocator
// served them: mapped (1) when a block was mapped on its own instead of
// coming from the heap; given_back (1) when memory went back to the system
// on freeing (mapped blocks always do); kept, the bytes by which the heap
// is larger than before. glibc has no getter for its thresholds; this is
// how they show.
#include <malloc.h>

#include <cstdlib>
#include <vector>

#include "platform/MexApi.h"

extern "C" MOVEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nlhs > 3 || nrhs != 2) {
    mexErrMsgTxt("usage: [mapped, given_back, kept] = movexTestHeap(bytes, count)\n");
    return;
  }
  const size_t bytes = static_cast<size_t>(mxGetScalar(prhs[0]));
  const size_t count = static_cast<size_t>(mxGetScalar(prhs[1]));
  malloc_trim(0);
  const struct mallinfo2 before = mallinfo2();
  std::vector<void*> blocks;
  for (size_t i = 0; i < count; ++i) {
    void* block = malloc(bytes);
    if (block == nullptr) break;
    static_cast<volatile char*>(block)[0] = 1;
    blocks.push_back(block);
  }
  const struct mallinfo2 held = mallinfo2();
  for (void* block : blocks) free(block);
  const struct mallinfo2 after = mallinfo2();
  if (blocks.size() != count) {
    mexErrMsgTxt("movexTestHeap: out of memory\n");
    return;
  }
  const bool mapped = held.hblks > before.hblks;
  const bool given_back = mapped || after.arena < held.arena;
  plhs[0] = mxCreateDoubleScalar(mapped ? 1 : 0);
  if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(given_back ? 1 : 0);
  if (nlhs > 2) plhs[2] = mxCreateDoubleScalar(after.arena > before.arena ? double(after.arena - before.arena) : 0.0);
}
