// A frame store made for a test or a benchmark: the frames' zlib streams in
// a real temporary file, and a VidHeader over it set up the way the opener
// sets one up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framegrabber/VidHeader.h"

using Bytes = std::vector<uint8_t>;

Bytes Deflate(const Bytes& raw, int level = 6);

// A temporary store file holding `frames` (the compressed bytes of each
// frame, back to back after a small header) and a VidHeader over it, its
// packed_buffer sized for the longest frame, as the opener sizes it.
// Offsets may be overridden to model damaged offset tables.
class TestStore {
 public:
  TestStore(int32_t width, int32_t height, bool bayer, const std::vector<Bytes>& packed_frames);
  ~TestStore();
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;

  VidHeader& reader() { return *reader_; }
  // Hands the reader to a caller that deletes it (a record's teardown).
  VidHeader* release_reader();
  const std::string& path() const { return path_; }
  int64_t* offsets() { return offsets_; }
  int64_t position() const;

 private:
  std::string path_;
  int64_t* offsets_ = nullptr;
  VidHeader* reader_ = nullptr;
};
