// Frame fetch of the video source record, for both back-ends: the frame
// store (read, then rearrange into pixel_layout) and the media graph (seek,
// run, wait while the sample grabber callback fills frame_buffer).
#include "framegrabber/AviHeader.h"

#include <cstdio>

#include "framegrabber/CSampleGrabberCB.h"
#include "framegrabber/GraphWait.h"
#include "framegrabber/Rearrange.h"
#include "framegrabber/VidHeader.h"
#include "platform/Crt.h"
#include "platform/EngineError.h"
#include "platform/GraphExtensions.h"

namespace {

// Media time (100 ns units) of the start of frame `frame`, rounded half up.
LONGLONG MediaTimeOfFrame(int64_t frame, double frame_rate) {
  return static_cast<LONGLONG>(static_cast<double>(frame) * 10000000.0 / frame_rate + 0.5);
}

}  // namespace

FrameFetch AviHeader::GetFrame(int64_t frame) {
  if (vid_header != nullptr) {
    // A frame the reader rejects allocates nothing.
    if (frame_buffer == nullptr && frame >= 0 && frame < vid_header->num_frames) {
      frame_buffer = new uint8_t[static_cast<size_t>(height) * static_cast<size_t>(width) * 3];
    }
    // The planar layout is written by the reader itself, so a Bayer frame
    // is not read back from memory for it; the reader writes a frame of its
    // own size, which must be the record's. Only a delivered frame reaches
    // frame_buffer: a rejected or failed read must not hand on stale or
    // never-written bytes.
    const bool planar = pixel_layout == Planar && vid_header->width == width && vid_header->height == height;
    const FrameRead read = vid_header->ReadFrame(static_cast<int32_t>(frame), planar ? frame_buffer : nullptr);
    if (read == FrameRead::kRejected) return FrameFetch::kRejected;
    if (read == FrameRead::kFailed) return FrameFetch::kFailed;
    if (!planar) DeliverFrame(TopDownRgb(vid_header->output_buffer, width), frame_buffer, width, height, pixel_layout);
    return FrameFetch::kDelivered;
  }

  if (frame > num_frames || frame < 0) {
    BoundedFormat(message_buffer, kMessageBufferSize, "%s:%d frame_number %d > num_frames %d || frame_number < 0\n",
                  kAviHeaderSource, kFrameRangeLine, static_cast<int32_t>(frame), static_cast<int32_t>(num_frames));
    fputs(message_buffer, stderr);
  }

  LONGLONG position = frame;
  if (time_format == TIME_FORMAT_MEDIA_TIME) position = MediaTimeOfFrame(frame, frame_rate);

  const HRESULT seek = media_seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                   AM_SEEKING_NoPositioning);
  if (seek != S_OK) {
    BoundedFormat(message_buffer, kMessageBufferSize, "%s:%d error %d \n", kAviHeaderSource, kSetPositionsLine,
                  static_cast<int>(seek));
    fputs(message_buffer, stderr);
  }

  media_control->Run();
  LONG event_code = 0;
  if (WaitForGraph(media_event, INFINITE, &event_code) == GraphWait::kInterrupted) {
    // Stopped, the graph delivers nothing more behind the caller's back.
    media_control->Stop();
    return FrameFetch::kInterrupted;
  }
  // This system's media layer says when a run ended without the frame (past
  // the end, a frame the decoder never gave, a stream error): the previous
  // frame must not pass for this one. Any other graph's word is taken.
  if (event_code != EC_COMPLETE_WITHOUT_SAMPLE && event_code != EC_ERRORABORT) return FrameFetch::kDelivered;
  BoundedFormat(message_buffer, kMessageBufferSize, "%s", LatestEngineError(media_event).account.c_str());
  // Nothing lies at num_frames, just past the last frame; anything earlier
  // that the stream did not give is a failure.
  return frame >= num_frames ? FrameFetch::kRejected : FrameFetch::kFailed;
}
