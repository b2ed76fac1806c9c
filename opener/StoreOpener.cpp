// Frame store opener: checks the file's header and offset table, and that
// the frame size can be delivered at all, then allocates the reader's
// buffers (new[], as its teardown frees them) and the record's own.
// Nothing is handed to the record until all succeeded.
#include "opener/StoreOpener.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "framegrabber/VidHeader.h"
#include "opener/FrameStoreFormat.h"
#include "platform/Crt.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using FileHolder = std::unique_ptr<FILE, FileCloser>;

}  // namespace

bool IsFrameStoreFile(const char* path) {
  FileHolder file(fopen(path, "rb"));
  return file != nullptr && HasStoreMagic(file.get());
}

namespace {

// The store's layout and offset table, read and checked.
bool ReadLayout(FILE* file, StoreShape* shape, std::vector<int64_t>* table, uint64_t* longest_frame,
                std::string* why) {
  try {
    return ReadStoreLayout(file, shape, table, longest_frame, why);
  } catch (const std::bad_alloc&) {
    *why = "not enough memory for its offset table";
    return false;
  }
}

// movexGrab hands every frame over as an H x W x 3 double array: a frame
// size this process cannot hold as one is refused here, before any frame
// buffer is sized from the header, not at every grab.
bool FramesCanBeReturned(const StoreShape& shape, std::string* why) {
  const uint64_t array_bytes = StoreOutputSize(shape) * sizeof(double);
  const uint64_t memory_limit = ProcessMemoryLimit();
  if (array_bytes <= memory_limit && array_bytes <= PTRDIFF_MAX) return true;
  char text[256];
  BoundedFormat(text, sizeof text,
                "frames of %" PRId32 " x %" PRId32 " pixels are too large: movexGrab would return each as a %" PRId32
                " x %" PRId32 " x 3 double array of %" PRIu64 " bytes, and this process can hold at most %" PRIu64
                " bytes",
                shape.width, shape.height, shape.height, shape.width, array_bytes,
                std::min<uint64_t>(memory_limit, PTRDIFF_MAX));
  *why = text;
  return false;
}

// Allocates the reader's buffers and the record's, then hands them and
// `file` over; nothing is handed over unless everything was allocated.
bool FillRecords(const char* path, FileHolder* file, const StoreShape& shape, const std::vector<int64_t>& table,
                 uint64_t packed_capacity, int32_t pixel_layout, AviHeader* record) {
  const uint32_t raw_size = static_cast<uint32_t>(StoreRawSize(shape));
  const uint32_t output_size = static_cast<uint32_t>(StoreOutputSize(shape));
  const bool bayer = shape.kind == StoreKind::kBayer16;
  const size_t name_length = strlen(path) + 1;
  std::unique_ptr<char[]> file_name(new char[name_length]);
  memcpy(file_name.get(), path, name_length);
  std::unique_ptr<char[]> reader_messages(new char[kMessageBufferSize]());
  std::unique_ptr<char[]> record_messages(new char[kMessageBufferSize]());
  std::unique_ptr<int64_t[]> offsets(new int64_t[table.size()]);
  std::copy(table.begin(), table.end(), offsets.get());
  std::unique_ptr<uint8_t[]> packed(new uint8_t[static_cast<size_t>(packed_capacity)]);
  std::unique_ptr<uint8_t[]> output(new uint8_t[output_size]());
  std::unique_ptr<uint8_t[]> raw(bayer ? new uint8_t[raw_size]() : nullptr);
  // Allocated here, zeroed: whatever pixel_layout says, no byte the user
  // receives was never written.
  std::unique_ptr<uint8_t[]> frame_buffer(new uint8_t[output_size]());
  std::unique_ptr<VidHeader> reader(new VidHeader{});

  reader->width = shape.width;
  reader->height = shape.height;
  reader->num_frames = shape.frame_count;
  reader->output_size = output_size;
  reader->is_bayer = bayer ? 1 : 0;
  reader->raw_size = raw_size;
  reader->log_file = nullptr;  // errors go to stderr
  // From here nothing can fail: ownership moves into the records.
  reader->file_name = file_name.release();
  reader->message_buffer = reader_messages.release();
  reader->video_file = file->release();
  reader->frame_offsets = offsets.release();
  reader->packed_buffer = packed.release();
  reader->output_buffer = output.release();
  reader->raw_buffer = bayer ? raw.release() : reader->output_buffer;

  record->message_buffer = record_messages.release();
  record->pixel_layout = pixel_layout;
  record->num_frames = shape.frame_count;
  record->width = shape.width;
  record->height = shape.height;
  record->frame_rate = kDefaultFrameRate;
  record->frame_buffer = frame_buffer.release();
  record->vid_header = reader.release();
  return true;
}

}  // namespace

bool OpenFrameStore(const char* path, int32_t pixel_layout, AviHeader* record, std::string* why) {
  FileHolder file(fopen(path, "rb"));
  if (file == nullptr) {
    *why = strerror(errno);
    return false;
  }
  StoreShape shape{};
  std::vector<int64_t> table;
  uint64_t longest_frame = 0;
  if (!ReadLayout(file.get(), &shape, &table, &longest_frame, why) || !FramesCanBeReturned(shape, why)) return false;
  // Sized for the longest frame the table holds, whatever zlib stream a
  // writer made of it: every frame of the file fits.
  const uint64_t packed_capacity = std::max<uint64_t>(longest_frame, 1);
  if (packed_capacity > SIZE_MAX) {
    *why = "frames too large for this machine";
    return false;
  }
  try {
    return FillRecords(path, &file, shape, table, packed_capacity, pixel_layout, record);
  } catch (const std::bad_alloc&) {
    *why = "not enough memory for its frame buffers";
    return false;
  }
}
