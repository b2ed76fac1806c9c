// Fuzz target: an arbitrary file read as a Matroska or WebM file's element
// and block headers (and, for H.264, the start of every NAL) for the frame
// index; checked as index_reader_check.h says.
#include "platform/media/MkvIndex.h"
#include "tests/fuzz/index_reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckIndexReader(data, size, IndexFromMkv, nullptr);
  return 0;
}
