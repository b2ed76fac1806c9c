// Fuzz target: an arbitrary file opened as a frame store by the opener
// stand-in (header and offset table checks, buffer set-up), then every frame
// fetched through the record, and frame numbers just out of range.
//
// Beyond "no memory fault, no undefined behaviour", each fetch is held
// against a reference decode of the same bytes with zlib (the reference
// inflater) and the reference demosaic: a frame is delivered exactly when
// its stream is intact and inflates to the frame's size, a delivered frame
// holds exactly those bytes, a frame that fails holds zeros, and the planar
// layout is the reference rearrangement.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framegrabber/AviHeader.h"
#include "framegrabber/DemosaicBayerReference.h"
#include "framegrabber/FrameInflate.h"
#include "framegrabber/Rearrange.h"
#include "framegrabber/VidHeader.h"
#include "opener/StoreOpener.h"

namespace {

// The opener allocates buffers of the header's frame size. Frames above
// this many pixels would spend the run on allocation, not on parsing: the
// harness leaves them out.
constexpr uint64_t kMaxPixels = 1u << 16;

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "store_reader: %s\n", what);
    abort();
  }
}

uint32_t GetU32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

// The input as a file: an anonymous memory file, opened by path.
struct MemoryFile {
  int fd = memfd_create("movex-fuzz-store", 0);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  bool Fill(const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
};

void ReleaseStoreRecord(AviHeader* record) {
  int64_t* offsets = record->vid_header->frame_offsets;
  delete record->vid_header;
  delete[] record->frame_buffer;
  delete[] record->message_buffer;
  delete[] offsets;
}

// What the store should deliver for `frame`, decoded with the references.
// False when the frame cannot be delivered.
bool ReferenceFrame(const VidHeader& reader, const uint8_t* data, size_t size, int32_t frame,
                    std::vector<uint8_t>* rgb) {
  const uint64_t offset = static_cast<uint64_t>(reader.frame_offsets[frame]);
  const uint64_t end = frame + 1 < reader.num_frames ? static_cast<uint64_t>(reader.frame_offsets[frame + 1]) : size;
  const uint64_t length = end - offset;
  rgb->assign(reader.output_size, 0);
  if (length == 0) return true;
  std::vector<uint8_t> raw(reader.raw_size);
  uint32_t produced = reader.raw_size;
  if (!InflateFrameZlib(data + offset, static_cast<uint32_t>(length), raw.data(), &produced) ||
      produced != reader.raw_size) {
    return false;
  }
  if (reader.is_bayer != 0) {
    DemosaicBayerReference(raw.data(), rgb->data(), reader.width, reader.height);
  } else {
    *rgb = raw;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  static FILE* log = fopen("/dev/null", "w");
  Check(file.fd >= 0 && log != nullptr, "cannot set up the memory file or the log");

  if (size >= 24 && static_cast<uint64_t>(GetU32(data + 16)) * GetU32(data + 20) > kMaxPixels) return 0;
  Check(file.Fill(data, size), "cannot write the input to the memory file");

  // The layout rides on the input's last byte (every value, the ones that
  // deliver nothing too).
  const int32_t layout = size > 0 ? static_cast<int32_t>(data[size - 1] % 4) : Planar;
  AviHeader record{};
  std::string why;
  if (!OpenFrameStore(file.path.c_str(), layout, &record, &why)) {
    Check(!why.empty(), "a refused store must say why");
    Check(record.vid_header == nullptr && record.message_buffer == nullptr, "a refused store must own nothing");
    return 0;
  }
  VidHeader& reader = *record.vid_header;
  reader.log_file = log;  // failures are expected here; keep stderr quiet

  std::vector<uint8_t> expected;
  std::vector<uint8_t> planar(reader.output_size);
  for (int32_t frame = 0; frame < reader.num_frames; ++frame) {
    const FrameFetch fetch = record.GetFrame(frame);
    const bool deliverable = ReferenceFrame(reader, data, size, frame, &expected);
    Check(fetch == (deliverable ? FrameFetch::kDelivered : FrameFetch::kFailed),
          "delivered or failed other than the reference decode says");
    if (deliverable) {
      Check(memcmp(reader.output_buffer, expected.data(), reader.output_size) == 0,
            "a delivered frame differs from the reference decode");
      if (layout == Planar) {
        RearrangePlanarReference(expected.data(), planar.data(), reader.width, reader.height);
        Check(memcmp(record.frame_buffer, planar.data(), planar.size()) == 0,
              "the planar frame differs from the reference rearrangement");
      }
    } else {
      for (uint32_t i = 0; i < reader.output_size; ++i) Check(reader.output_buffer[i] == 0, "a failed frame left bytes");
    }
  }
  for (int64_t frame : {int64_t{-1}, int64_t{reader.num_frames}, int64_t{INT32_MAX}, int64_t{INT32_MIN}}) {
    Check(record.GetFrame(frame) == FrameFetch::kRejected, "an out-of-range frame number was not rejected");
  }
  ReleaseStoreRecord(&record);
  return 0;
}
