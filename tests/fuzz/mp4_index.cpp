// Fuzz target: an arbitrary file read as an MP4 or QuickTime file's sample
// tables for the frame index, and the screen of its declared times,
// checked as index_reader_check.h says.
#include "platform/media/Mp4Index.h"
#include "tests/fuzz/index_reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckIndexReader(data, size, IndexFromMp4, Mp4IndexRefusal);
  return 0;
}
