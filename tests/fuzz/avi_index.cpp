// Fuzz target: an arbitrary file read as an AVI file's index (idx1, or the
// OpenDML super index and standard index chunks) and, for MPEG-4 video, its
// chunks' picture headers, for the frame index; checked as
// index_reader_check.h says; and the screen of its OpenDML index.
#include "platform/media/AviIndex.h"
#include "tests/fuzz/index_reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckIndexReader(data, size, IndexFromAvi, AviIndexRefusal);
  return 0;
}
