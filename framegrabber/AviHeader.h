// AviHeader: the video source record. It is also the payload of a MATLAB
// handle (the record's bytes inside a double array), shared with the opener,
// so its layout is fixed: fixed-width fields, named reserved stretches.
//
// 32-bit build (4-byte pointers), 128 bytes:
//   0x00 graph_builder   0x04 media_control  0x08 media_event
//   0x0c media_seeking   0x10 media_filter   0x14 current_pin
//   0x18 reserved[8]     0x20 time_format    0x30 input_name
//   0x34 output_name     0x38 message_buffer 0x3c input_name_w
//   0x40 output_name_w   0x44 pixel_layout   0x48 grabber_cb
//   0x4c vid_header      0x50 num_frames     0x58 reserved[8]
//   0x60 graph_ready     0x61 reserved[3]    0x64 width
//   0x68 height          0x6c frame_buffer   0x70 frame_rate
//   0x78 reserved double
//
// 64-bit build (8-byte pointers, natural alignment), 192 bytes:
//   0x00 graph_builder   0x08 media_control  0x10 media_event
//   0x18 media_seeking   0x20 media_filter   0x28 current_pin
//   0x30 reserved[8]     0x38 time_format    0x48 input_name
//   0x50 output_name     0x58 message_buffer 0x60 input_name_w
//   0x68 output_name_w   0x70 pixel_layout   (0x74 padding)
//   0x78 grabber_cb      0x80 vid_header     0x88 num_frames
//   0x90 reserved[8]     0x98 graph_ready    0x99 reserved[3]
//   0x9c width           0xa0 height         (0xa4 padding)
//   0xa8 frame_buffer    0xb0 frame_rate     0xb8 reserved double
//
// The first reserved stretch holds temporary_name_w in conversion mode.
// A handle must hold at least kHandleMinElements doubles (16 or 24).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framegrabber/PixelLayout.h"
#include "platform/MediaGraph.h"

class CSampleGrabberCB;
struct VidHeader;

// Outcome of fetching one frame.
enum class FrameFetch {
  kDelivered,  // frame_buffer holds the frame
  kRejected,   // no such frame: the store refused the number, or the graph
               // ran past its last frame; frame_buffer not rewritten
  kFailed,     // the frame could not be sought, read or inflated (logged), or
               // the graph's stream ended before it
  kInterrupted,  // the user interrupted the wait for the graph (Ctrl-C)
};

// How a conversion's run ended.
enum class ConversionRun { kCompleted, kFailed, kInterrupted };

constexpr size_t kNameBufferSize = 5000;
constexpr size_t kMessageBufferSize = 10000;
constexpr double kDefaultFrameRate = 30.0;

// Name shown in this record's messages: stable, not a build-machine path.
constexpr const char* kAviHeaderSource = "AviHeader";
constexpr int kFrameRangeLine = 257;
constexpr int kSetPositionsLine = 272;

struct AviHeader {
  IGraphBuilder* graph_builder;
  IMediaControl* media_control;
  IMediaEvent* media_event;
  IMediaSeeking* media_seeking;
  IMediaFilter* media_filter;
  IPin* current_pin;
  union {
    uint8_t reserved_18[8];
    // Conversion mode: the hidden file beside the output that the graph
    // writes, renamed over the output once the conversion completed.
    wchar_t* temporary_name_w;
  };
  GUID time_format;
  char* input_name;
  char* output_name;
  char* message_buffer;
  wchar_t* input_name_w;
  wchar_t* output_name_w;
  int32_t pixel_layout;
  CSampleGrabberCB* grabber_cb;
  VidHeader* vid_header;
  int64_t num_frames;
  uint8_t reserved_58[8];
  uint8_t graph_ready;
  uint8_t reserved_61[3];
  int32_t width;
  int32_t height;
  uint8_t* frame_buffer;
  double frame_rate;
  double reserved_78;

  // Fetches frame `frame` into frame_buffer in pixel_layout order.
  FrameFetch GetFrame(int64_t frame);

  // Set-up and teardown of the record's own resources (AviHeaderSetup.cpp).
  void InitDefaults();
  void Teardown();

  // Conversion mode (Conversion.cpp): constructs the record around the two
  // paths, probes both files and builds the graph; graph_ready tells.
  void OpenForConversion(const char* input_path, const char* output_path);
  bool BuildConversionGraph();
  HRESULT FindRendererAndUpstream(IBaseFilter** renderer, IBaseFilter** upstream);
  // Runs the graph until it completes, fails or the user interrupts it.
  ConversionRun RunToCompletion();
  // Tears the record down, then puts the written file in the output's
  // place if `completed`, else removes it. True when the output was placed;
  // otherwise errno holds why the rename failed (0 where unknown).
  bool FinishConversion(bool completed);
};

// The conversion's probes: the input is a regular file that yields 200
// bytes; the output is absent or a writable regular file, and a temporary
// file beside it (returned in *temporary, new[]'d) takes 200 bytes.
bool CheckReadable(const char* path);
bool CheckWritable(const wchar_t* path, wchar_t** temporary);

constexpr size_t kProbeBytes = 200;
constexpr LONG kCompletionSliceMs = 15000;
constexpr const char* kVideoRendererName = "Video Renderer";

constexpr size_t kHandleMinElements = sizeof(AviHeader) / sizeof(double);
static_assert(sizeof(AviHeader) % sizeof(double) == 0, "the record fills whole doubles");

#define MOVEX_CHECK_OFFSET(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type "::" #field " offset")

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AviHeader) == 128, "AviHeader is 128 bytes");
MOVEX_CHECK_OFFSET(AviHeader, graph_builder, 0x00);
MOVEX_CHECK_OFFSET(AviHeader, media_control, 0x04);
MOVEX_CHECK_OFFSET(AviHeader, media_event, 0x08);
MOVEX_CHECK_OFFSET(AviHeader, media_seeking, 0x0c);
MOVEX_CHECK_OFFSET(AviHeader, media_filter, 0x10);
MOVEX_CHECK_OFFSET(AviHeader, current_pin, 0x14);
MOVEX_CHECK_OFFSET(AviHeader, reserved_18, 0x18);
MOVEX_CHECK_OFFSET(AviHeader, time_format, 0x20);
MOVEX_CHECK_OFFSET(AviHeader, input_name, 0x30);
MOVEX_CHECK_OFFSET(AviHeader, output_name, 0x34);
MOVEX_CHECK_OFFSET(AviHeader, message_buffer, 0x38);
MOVEX_CHECK_OFFSET(AviHeader, input_name_w, 0x3c);
MOVEX_CHECK_OFFSET(AviHeader, output_name_w, 0x40);
MOVEX_CHECK_OFFSET(AviHeader, pixel_layout, 0x44);
MOVEX_CHECK_OFFSET(AviHeader, grabber_cb, 0x48);
MOVEX_CHECK_OFFSET(AviHeader, vid_header, 0x4c);
MOVEX_CHECK_OFFSET(AviHeader, num_frames, 0x50);
MOVEX_CHECK_OFFSET(AviHeader, reserved_58, 0x58);
MOVEX_CHECK_OFFSET(AviHeader, graph_ready, 0x60);
MOVEX_CHECK_OFFSET(AviHeader, reserved_61, 0x61);
MOVEX_CHECK_OFFSET(AviHeader, width, 0x64);
MOVEX_CHECK_OFFSET(AviHeader, height, 0x68);
MOVEX_CHECK_OFFSET(AviHeader, frame_buffer, 0x6c);
MOVEX_CHECK_OFFSET(AviHeader, frame_rate, 0x70);
MOVEX_CHECK_OFFSET(AviHeader, reserved_78, 0x78);
static_assert(kHandleMinElements == 16, "a handle holds 16 doubles");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(AviHeader) == 192, "AviHeader is 192 bytes");
MOVEX_CHECK_OFFSET(AviHeader, graph_builder, 0x00);
MOVEX_CHECK_OFFSET(AviHeader, media_control, 0x08);
MOVEX_CHECK_OFFSET(AviHeader, media_event, 0x10);
MOVEX_CHECK_OFFSET(AviHeader, media_seeking, 0x18);
MOVEX_CHECK_OFFSET(AviHeader, media_filter, 0x20);
MOVEX_CHECK_OFFSET(AviHeader, current_pin, 0x28);
MOVEX_CHECK_OFFSET(AviHeader, reserved_18, 0x30);
MOVEX_CHECK_OFFSET(AviHeader, time_format, 0x38);
MOVEX_CHECK_OFFSET(AviHeader, input_name, 0x48);
MOVEX_CHECK_OFFSET(AviHeader, output_name, 0x50);
MOVEX_CHECK_OFFSET(AviHeader, message_buffer, 0x58);
MOVEX_CHECK_OFFSET(AviHeader, input_name_w, 0x60);
MOVEX_CHECK_OFFSET(AviHeader, output_name_w, 0x68);
MOVEX_CHECK_OFFSET(AviHeader, pixel_layout, 0x70);
MOVEX_CHECK_OFFSET(AviHeader, grabber_cb, 0x78);
MOVEX_CHECK_OFFSET(AviHeader, vid_header, 0x80);
MOVEX_CHECK_OFFSET(AviHeader, num_frames, 0x88);
MOVEX_CHECK_OFFSET(AviHeader, reserved_58, 0x90);
MOVEX_CHECK_OFFSET(AviHeader, graph_ready, 0x98);
MOVEX_CHECK_OFFSET(AviHeader, reserved_61, 0x99);
MOVEX_CHECK_OFFSET(AviHeader, width, 0x9c);
MOVEX_CHECK_OFFSET(AviHeader, height, 0xa0);
MOVEX_CHECK_OFFSET(AviHeader, frame_buffer, 0xa8);
MOVEX_CHECK_OFFSET(AviHeader, frame_rate, 0xb0);
MOVEX_CHECK_OFFSET(AviHeader, reserved_78, 0xb8);
static_assert(kHandleMinElements == 24, "a handle holds 24 doubles");
#else
#error "the record layouts are defined for 4- and 8-byte pointers"
#endif
