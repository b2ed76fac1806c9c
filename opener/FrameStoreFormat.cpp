// Header and offset table of a frame store: little-endian encoding and the
// strict check an opener makes before it trusts a file.
#include "opener/FrameStoreFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "platform/Crt.h"

namespace {

constexpr uint64_t kMaxFrameBytes = UINT32_MAX;  // a frame's length is a 32-bit count
constexpr uint32_t kOffsetsPerBlock = 4096;      // offset table entries read at a time

// Shifting fixes the byte order whatever the host's: 0x01020304 is stored as 04 03 02 01.
void PutU32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* in) {
  uint32_t value = 0;
  // The cast comes before the shift because a byte would otherwise promote to signed int, which a
  // high byte shifted by 24 can overflow.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  return value;
}

// A set top bit gives a negative offset, which ReadOffsetTable refuses as lying below the previous
// one.
int64_t GetI64(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return static_cast<int64_t>(value);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  BoundedFormatV(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

// The shape must have positive sizes: a negative one would turn into a huge unsigned number.
// Widening before multiplying matters too, as 40000 x 40000 x 3 is 4,800,000,000 and exceeds 32
// bits.
uint64_t StoreRawSize(const StoreShape& shape) {
  const uint64_t samples = static_cast<uint64_t>(shape.width) * static_cast<uint64_t>(shape.height);
  return samples * (shape.kind == StoreKind::kBayer16 ? 2 : 3);
}

uint64_t StoreOutputSize(const StoreShape& shape) {
  return static_cast<uint64_t>(shape.width) * static_cast<uint64_t>(shape.height) * 3;
}

// Ten frames give 32 + 80 = 112.
uint64_t StoreDataStart(int32_t frame_count) {
  return kStoreHeaderSize + 8 * static_cast<uint64_t>(frame_count);
}

std::string CheckStoreShape(const StoreShape& shape) {
  if (shape.kind != StoreKind::kRgb8 && shape.kind != StoreKind::kBayer16) {
    return Format("unknown frame kind %" PRIu32, static_cast<uint32_t>(shape.kind));
  }
  // This must precede the StoreOutputSize call below, which is meaningful only for positive sizes.
  if (shape.width <= 0 || shape.height <= 0) {
    return Format("frame size %" PRId32 " x %" PRId32 " is not positive", shape.width, shape.height);
  }
  // Zero frames are accepted; such a store has a header and an empty table.
  if (shape.frame_count < 0) return Format("negative frame count %" PRId32, shape.frame_count);
  // The reader's sizes are 32-bit counts; the delivered frame is the larger.
  if (StoreOutputSize(shape) > kMaxFrameBytes) {
    return Format("frames of %" PRId32 " x %" PRId32 " pixels are too large (4 GiB or more per frame)", shape.width,
                  shape.height);
  }
  return std::string();
}

// Writes the shape unchecked, so the caller runs CheckStoreShape first. The field positions must
// match those ReadStoreHeader decodes, and the last field must stay zero or the reader refuses the
// store.
void EncodeStoreHeader(const StoreShape& shape, uint8_t header[kStoreHeaderSize]) {
  memcpy(header, kStoreMagic, sizeof kStoreMagic);
  PutU32(header + 8, kStoreVersion);
  PutU32(header + 12, static_cast<uint32_t>(shape.kind));
  PutU32(header + 16, static_cast<uint32_t>(shape.width));
  PutU32(header + 20, static_cast<uint32_t>(shape.height));
  PutU32(header + 24, static_cast<uint32_t>(shape.frame_count));
  PutU32(header + 28, 0);
}

void EncodeStoreOffset(int64_t offset, uint8_t bytes[8]) {
  const uint64_t value = static_cast<uint64_t>(offset);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool HasStoreMagic(FILE* file) {
  uint8_t magic[sizeof kStoreMagic];
  // A file shorter than the magic yields no complete item, so it counts as no match and not as an
  // error.
  const bool read = FileSeek64(file, 0, SEEK_SET) == 0 && fread(magic, sizeof magic, 1, file) == 1;
  const bool match = read && memcmp(magic, kStoreMagic, sizeof magic) == 0;
  FileSeek64(file, 0, SEEK_SET);
  return match;
}

namespace {

// The header at the file's start, checked, into `shape`; `file_size` is
// the file's length.
bool ReadStoreHeader(FILE* file, StoreShape* shape, int64_t* file_size, std::string* why) {
  if (FileSeek64(file, 0, SEEK_END) != 0) {
    *why = "cannot find the file's size";
    return false;
  }
  *file_size = FileTell64(file);
  uint8_t header[kStoreHeaderSize];
  // The negative test comes first because a size of -1, cast to unsigned, would pass the length
  // test.
  if (*file_size < 0 || FileSeek64(file, 0, SEEK_SET) != 0 ||
      static_cast<uint64_t>(*file_size) < kStoreHeaderSize || fread(header, sizeof header, 1, file) != 1) {
    *why = "the file is shorter than a frame store header";
    return false;
  }
  if (memcmp(header, kStoreMagic, sizeof kStoreMagic) != 0) {
    *why = "the file does not start with the frame store magic";
    return false;
  }
  const uint32_t version = GetU32(header + 8);
  if (version != kStoreVersion) {
    *why = Format("format version %" PRIu32 " is not supported (only %" PRIu32 ")", version, kStoreVersion);
    return false;
  }
  const uint32_t width = GetU32(header + 16), height = GetU32(header + 20), count = GetU32(header + 24);
  // Checked while still unsigned, so that the casts below cannot turn a large value negative and
  // the message shows the number as stored.
  if (width > INT32_MAX || height > INT32_MAX || count > INT32_MAX) {
    *why = Format("header values out of range (width %" PRIu32 ", height %" PRIu32 ", frames %" PRIu32 ")", width,
                  height, count);
    return false;
  }
  // The kind may hold an unknown value at this point; CheckStoreShape refuses it just below.
  shape->kind = static_cast<StoreKind>(GetU32(header + 12));
  shape->width = static_cast<int32_t>(width);
  shape->height = static_cast<int32_t>(height);
  shape->frame_count = static_cast<int32_t>(count);
  *why = CheckStoreShape(*shape);
  if (!why->empty()) return false;
  if (GetU32(header + 28) != 0) {
    *why = "the header's reserved field is not zero";
    return false;
  }
  // Exactly 32 bytes have been consumed, so the file now stands at the first table entry, where
  // ReadOffsetTable begins to read.
  return true;
}

// The offset table that follows the header (the file is positioned at its
// start), each entry checked against the one before and the file's end.
// The table is read and checked a block at a time, and kept only as far
// as it holds: a header that claims a huge table over a short or sparse
// file is refused at its first bad entry, before memory for the whole
// table is taken.
bool ReadOffsetTable(FILE* file, uint32_t count, int64_t file_size, std::vector<int64_t>* offsets,
                     uint64_t* longest_frame, std::string* why) {
  const uint64_t data_start = StoreDataStart(static_cast<int32_t>(count));
  if (static_cast<uint64_t>(file_size) < data_start) {
    *why = Format("the offset table of %" PRIu32 " frames runs past the end of the file", count);
    return false;
  }
  offsets->clear();
  uint8_t block[8 * kOffsetsPerBlock];
  // Starting from the end of the table keeps frame 0 from pointing into the header or the table. A
  // gap before frame 0 is allowed.
  int64_t previous = static_cast<int64_t>(data_start);
  uint64_t longest = 0;
  for (uint32_t first = 0; first < count; first += kOffsetsPerBlock) {
    // The last block may be partial: 5000 frames are read as 4096 and then 904 entries.
    const uint32_t entries = std::min<uint32_t>(kOffsetsPerBlock, count - first);
    if (fread(block, 8 * static_cast<size_t>(entries), 1, file) != 1) {
      *why = "cannot read the offset table";
      return false;
    }
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t n = first + i;
      const int64_t offset = GetI64(&block[8 * static_cast<size_t>(i)]);
      // Equal offsets pass, since they denote an empty frame, and an offset equal to the file size
      // makes the frames from there on empty.
      if (offset < previous || offset > file_size) {
        *why = Format("frame %" PRIu32 " has offset %" PRId64 ", outside %" PRId64 " to %" PRId64, n, offset,
                      previous, file_size);
        return false;
      }
      // An entry closes the frame before it, so this is the length of frame n - 1. For n = 0 it is
      // only the gap after the table, which is why the tests below skip it. With 3 frames, offsets
      // 56, 100, 100 and a file of 130 bytes, the lengths are 44, 0 and 30, and the longest is 44.
      const uint64_t length = static_cast<uint64_t>(offset - previous);
      if (n > 0 && length > kMaxFrameBytes) {
        *why = Format("frame %" PRIu32 " is 4 GiB or longer", n - 1);
        return false;
      }
      if (n > 0) longest = std::max(longest, length);
      offsets->push_back(offset);
      previous = offset;
    }
  }
  // No entry closes the last frame, so the file's end does. The subtraction cannot go negative,
  // because previous never exceeds file_size. With no frames this counts the bytes after the
  // header, which the tests on count ignore.
  const uint64_t last_length = static_cast<uint64_t>(file_size - previous);
  if (count > 0 && last_length > kMaxFrameBytes) {
    *why = Format("frame %" PRIu32 " is 4 GiB or longer", count - 1);
    return false;
  }
  if (count > 0) longest = std::max(longest, last_length);
  *longest_frame = longest;
  return true;
}

}  // namespace

bool ReadStoreLayout(FILE* file, StoreShape* shape, std::vector<int64_t>* offsets, uint64_t* longest_frame,
                     std::string* why) {
  int64_t file_size = 0;
  // The two steps share the file position, so nothing may move it between them. On failure shape
  // and offsets may already be partly filled, while longest_frame is set only on success.
  if (!ReadStoreHeader(file, shape, &file_size, why)) return false;
  if (!ReadOffsetTable(file, static_cast<uint32_t>(shape->frame_count), file_size, offsets, longest_frame, why)) {
    return false;
  }
  // Only success rewinds the file; after a failure the position is wherever reading stopped.
  FileSeek64(file, 0, SEEK_SET);
  return true;
}
