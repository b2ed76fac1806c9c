// VidHeader: the frame store reader. Every frame of a store is one zlib
// stream at a known 64-bit file offset, holding either 8-bit RGB pixels or
// raw 16-bit little-endian Bayer samples. The opener fills the record (file,
// offset table, buffers); ReadFrame turns frame n into RGB in output_buffer.
//
// The record's layout is shared with the opener. 32-bit build:
//   0x00 file_name      0x04 message_buffer  0x08 video_file
//   0x0c width          0x10 height          0x14 num_frames
//   0x18 reserved[4]    0x1c output_size     0x20 reserved[8]
//   0x28 is_bayer       0x2c reserved[60]    0x68 frame_offsets
//   0x6c reserved[4]    0x70 raw_size        0x74 packed_buffer
//   0x78 raw_buffer     0x7c output_buffer   0x80 log_file
// 64-bit build (natural alignment):
//   0x00 file_name      0x08 message_buffer  0x10 video_file
//   0x18 width          0x1c height          0x20 num_frames
//   0x24 reserved[4]    0x28 output_size     0x2c reserved[8]
//   0x34 is_bayer       0x38 reserved[60]    (0x74 padding)
//   0x78 frame_offsets  0x80 reserved[4]     0x84 raw_size
//   0x88 packed_buffer  0x90 raw_buffer      0x98 output_buffer
//   0xa0 log_file
//
// What the opener must establish (every block allocated with new[]):
// video_file open for reading (binary);
// frame_offsets holds num_frames offsets; RGB store: raw_buffer is
// output_buffer and raw_size == output_size == width*height*3; Bayer store:
// raw_buffer is its own block of raw_size == width*height*2 bytes;
// message_buffer holds kMessageBufferSize bytes; packed_buffer holds the
// longest frame of the table (the last one running to the end of the file
// as it was opened). The reader asks the heap how large packed_buffer is
// and refuses a longer frame as unreadable: offsets that decrease, or a
// file that grew since it was opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Name shown in the reader's messages.
constexpr const char* kVidHeaderSource = "VidHeader";
constexpr int kReadRangeLine = 128;
constexpr int kReadSeekLine = 136;
constexpr int kReadLengthLine = 157;
constexpr int kReadInflateLine = 167;

enum class FrameRead {
  kRejected,   // frame number out of range: message 128, nothing touched
  kDelivered,  // output_buffer holds the frame
  kFailed,     // seek, read or inflate failed: logged; output_buffer holds no part of it
};

struct VidHeader {
  char* file_name;
  char* message_buffer;
  FILE* video_file;
  int32_t width;
  int32_t height;
  int32_t num_frames;
  uint8_t reserved_18[4];
  uint32_t output_size;
  uint8_t reserved_20[8];
  int32_t is_bayer;
  uint8_t reserved_2c[60];
  int64_t* frame_offsets;
  uint8_t reserved_6c[4];
  uint32_t raw_size;
  uint8_t* packed_buffer;
  uint8_t* raw_buffer;
  uint8_t* output_buffer;
  FILE* log_file;

  // With `planar` (output_size bytes), a delivered frame is also written
  // there in the Planar layout; a Bayer frame as it is demosaiced, while its
  // rows are in cache. Nothing is written there otherwise.
  FrameRead ReadFrame(int32_t frame, uint8_t* planar = nullptr);

  // Teardown: closes video_file and frees the buffers and names the record
  // owns. Leaves log_file open and frame_offsets allocated (the opener's).
  ~VidHeader();
};

// Writes one error entry: under the " Vid_Reader error" banner to `log`, or
// the bare text to stderr when `log` is null, and flushes it there, so the
// entry is in the file before the failure is raised.
void ReportReaderError(const char* text, FILE* log);

#define MOVEX_CHECK_VID_OFFSET(field, offset) \
  static_assert(offsetof(VidHeader, field) == (offset), "VidHeader::" #field " offset")

#if UINTPTR_MAX == 0xFFFFFFFFu
MOVEX_CHECK_VID_OFFSET(file_name, 0x00);
MOVEX_CHECK_VID_OFFSET(message_buffer, 0x04);
MOVEX_CHECK_VID_OFFSET(video_file, 0x08);
MOVEX_CHECK_VID_OFFSET(width, 0x0c);
MOVEX_CHECK_VID_OFFSET(height, 0x10);
MOVEX_CHECK_VID_OFFSET(num_frames, 0x14);
MOVEX_CHECK_VID_OFFSET(output_size, 0x1c);
MOVEX_CHECK_VID_OFFSET(is_bayer, 0x28);
MOVEX_CHECK_VID_OFFSET(frame_offsets, 0x68);
MOVEX_CHECK_VID_OFFSET(raw_size, 0x70);
MOVEX_CHECK_VID_OFFSET(packed_buffer, 0x74);
MOVEX_CHECK_VID_OFFSET(raw_buffer, 0x78);
MOVEX_CHECK_VID_OFFSET(output_buffer, 0x7c);
MOVEX_CHECK_VID_OFFSET(log_file, 0x80);
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
MOVEX_CHECK_VID_OFFSET(file_name, 0x00);
MOVEX_CHECK_VID_OFFSET(message_buffer, 0x08);
MOVEX_CHECK_VID_OFFSET(video_file, 0x10);
MOVEX_CHECK_VID_OFFSET(width, 0x18);
MOVEX_CHECK_VID_OFFSET(height, 0x1c);
MOVEX_CHECK_VID_OFFSET(num_frames, 0x20);
MOVEX_CHECK_VID_OFFSET(reserved_18, 0x24);
MOVEX_CHECK_VID_OFFSET(output_size, 0x28);
MOVEX_CHECK_VID_OFFSET(reserved_20, 0x2c);
MOVEX_CHECK_VID_OFFSET(is_bayer, 0x34);
MOVEX_CHECK_VID_OFFSET(reserved_2c, 0x38);
MOVEX_CHECK_VID_OFFSET(frame_offsets, 0x78);
MOVEX_CHECK_VID_OFFSET(reserved_6c, 0x80);
MOVEX_CHECK_VID_OFFSET(raw_size, 0x84);
MOVEX_CHECK_VID_OFFSET(packed_buffer, 0x88);
MOVEX_CHECK_VID_OFFSET(raw_buffer, 0x90);
MOVEX_CHECK_VID_OFFSET(output_buffer, 0x98);
MOVEX_CHECK_VID_OFFSET(log_file, 0xa0);
#else
#error "the record layouts are defined for 4- and 8-byte pointers"
#endif
