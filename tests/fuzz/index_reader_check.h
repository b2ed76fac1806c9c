// What the fuzz targets of the frame index readers check on any file. The
// file comes from the user and its structures are parsed by our own code,
// so beyond "no memory fault, no undefined behaviour" an index that is
// built must be one the grabber can use: one key flag per frame,
// timestamps strictly ascending within 2^62 ns, no error; a file refused
// outright (nothing interrupts here) gives an empty index and its reason;
// and a file left to the demuxing pass leaves the index as it was.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/media/BoundedReader.h"
#include "platform/media/FrameIndex.h"

inline void CheckIndexReader(const uint8_t* data, size_t size, bool (*read_index)(const std::string&, FrameIndex*),
                             std::string (*refusal)(const std::string&)) {
  // The readers open a path: a memory file keeps the disk out of the loop.
  const int fd = memfd_create("index_reader", 0);
  if (fd < 0) abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  FrameIndex index;
  index.timestamps = {-7};
  index.key = {false};
  index.segment_start = 11;
  if (!read_index(path, &index)) {
    if (index.timestamps != std::vector<int64_t>{-7} || index.key != std::vector<bool>{false} ||
        index.segment_start != 11 || !index.error.empty()) {
      abort();
    }
  } else if (index.empty()) {
    if (index.error.empty() || !index.key.empty()) abort();  // a refusal says why
  } else {
    if (index.key.size() != index.timestamps.size() || !index.error.empty()) abort();
    if (index.timestamps.front() < 0 || index.timestamps.back() > kMaxTimestampNs || index.segment_start < 0 ||
        index.segment_start > kMaxTimestampNs) {
      abort();
    }
    for (size_t k = 1; k < index.timestamps.size(); ++k)
      if (index.timestamps[k] <= index.timestamps[k - 1]) abort();
  }
  // The screen before the engine reads the file: a reason or nothing.
  if (refusal != nullptr && refusal(path).size() > 200) abort();
  close(fd);
}
