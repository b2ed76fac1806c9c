#include "tests/support/TestStore.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "framegrabber/AviHeader.h"
#include "platform/Crt.h"

Bytes Deflate(const Bytes& raw, int level) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  packed.resize(size);
  return packed;
}

namespace {
constexpr int64_t kHeaderBytes = 16;  // frames do not start at offset 0

char* CopyText(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}
}  // namespace

TestStore::TestStore(int32_t width, int32_t height, bool bayer, const std::vector<Bytes>& packed_frames) {
  char name[] = "/tmp/movex-store-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  path_ = name;
  FILE* out = fdopen(fd, "wb");
  const Bytes header(kHeaderBytes, 0xEE);
  fwrite(header.data(), 1, header.size(), out);
  offsets_ = new int64_t[packed_frames.empty() ? 1 : packed_frames.size()];
  int64_t offset = kHeaderBytes;
  for (size_t i = 0; i < packed_frames.size(); ++i) {
    offsets_[i] = offset;
    if (!packed_frames[i].empty()) fwrite(packed_frames[i].data(), 1, packed_frames[i].size(), out);
    offset += static_cast<int64_t>(packed_frames[i].size());
  }
  fclose(out);

  reader_ = new VidHeader{};
  VidHeader& r = *reader_;
  r.file_name = CopyText(path_);
  r.message_buffer = new char[kMessageBufferSize];
  r.video_file = fopen(path_.c_str(), "rb");
  r.width = width;
  r.height = height;
  r.num_frames = static_cast<int32_t>(packed_frames.size());
  r.output_size = static_cast<uint32_t>(width * height * 3);
  r.is_bayer = bayer ? 1 : 0;
  r.frame_offsets = offsets_;
  r.raw_size = static_cast<uint32_t>(width * height * (bayer ? 2 : 3));
  // As the opener sizes it: the longest frame the store holds.
  size_t longest = 1;
  for (const Bytes& frame : packed_frames) longest = std::max(longest, frame.size());
  r.packed_buffer = new uint8_t[longest];
  r.output_buffer = new uint8_t[r.output_size];
  r.raw_buffer = bayer ? new uint8_t[r.raw_size] : r.output_buffer;
  r.log_file = nullptr;
}

TestStore::~TestStore() {
  delete reader_;
  delete[] offsets_;
  std::remove(path_.c_str());
}

VidHeader* TestStore::release_reader() {
  VidHeader* reader = reader_;
  reader_ = nullptr;
  return reader;
}

int64_t TestStore::position() const { return FileTell64(reader_->video_file); }
