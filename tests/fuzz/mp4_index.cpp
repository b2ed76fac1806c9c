// Fuzz target: an arbitrary file read as an MP4 or QuickTime file's sample
// tables for the frame index, and the screen of its declared times,
// checked as index_reader_check.h says; and its video's colour description
// and the view its demuxer is given, read within the file's bounds.
#include <sys/mman.h>
#include <unistd.h>

#include "platform/media/Mp4Index.h"
#include "tests/fuzz/index_reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckIndexReader(data, size, IndexFromMp4, Mp4IndexRefusal);
  const int fd = memfd_create("mp4_colour", 0);
  if (fd < 0) abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  Mp4Colour colour;
  Mp4VideoColour("/proc/self/fd/" + std::to_string(fd), &colour);
  Mp4DemuxerView view;
  if (ReadMp4DemuxerView("/proc/self/fd/" + std::to_string(fd), &view) && !view.duration.empty() &&
      view.duration_offset + view.duration.size() > size)
    abort();  // the shown field lies inside the file
  close(fd);
  return 0;
}
