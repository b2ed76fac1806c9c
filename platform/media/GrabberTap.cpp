#include "platform/media/GrabberTap.h"

#include <cinttypes>
#include <cstring>

#include "platform/Crt.h"
#include "platform/media/Completion.h"
#include "platform/media/DecodedColours.h"
#include "platform/media/FrameSeeker.h"
#include "platform/media/GrabberSettings.h"

namespace {

thread_local bool in_streaming_callback = false;

const auto kWatched = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                   GST_PAD_PROBE_TYPE_EVENT_FLUSH);

// The tap reads every frame through its video meta (gst_video_frame_map),
// so a decoder may hand on frames with its own strides: told so, the libav
// decoders decode into the buffers they hand on, where otherwise they copy
// every picture, run-up pictures included, into buffers of the default
// strides (bench/README.md).
GstPadProbeReturn OnAllocationQuery(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION &&
      !gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr))
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  return GST_PAD_PROBE_OK;
}

}  // namespace

bool InStreamingCallback() { return in_streaming_callback; }

GrabberTap::GrabberTap(const SharedGrabberSettings* settings, Completion* completion, int expected_width,
                       int expected_height)
    : settings_(settings),
      completion_(completion),
      expected_width_(expected_width),
      expected_height_(expected_height) {}

void GrabberTap::UseSeeker(FrameSeeker* seeker) {
  std::lock_guard<std::mutex> lock(mutex_);
  seeker_ = seeker;
}

void GrabberTap::Watch(GstElement* convert, GstElement* format) {
  GstPad* decoded = gst_element_get_static_pad(convert, "sink");
  gst_pad_add_probe(decoded, kWatched, OnDecodedProbe, this, nullptr);
  gst_object_unref(decoded);
  GstPad* converted = gst_element_get_static_pad(format, "src");
  gst_pad_add_probe(converted, kWatched, OnConvertedProbe, this, nullptr);
  gst_pad_add_probe(converted, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, OnAllocationQuery, nullptr, nullptr);
  gst_object_unref(converted);
}

bool GrabberTap::OneShot() const { return settings_->OneShot(); }

// ---- what the graph's thread asks for ----

void GrabberTap::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
}

void GrabberTap::PassPreroll() {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = kPassThrough;
}

void GrabberTap::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = kEnded;
  ++arming_;
}

void GrabberTap::AwaitSeek(bool by_frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = kAwaitingSeek;
  by_frame_ = by_frame && seeker_ != nullptr;
  ++arming_;
}

void GrabberTap::CountFromStart() {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = kArmed;
  by_frame_ = seeker_ != nullptr;
  if (seeker_ != nullptr) seeker_->CountFromStart();
  ++arming_;
}

void GrabberTap::Rearm() {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = kArmed;
  ++arming_;
  wake_.notify_all();
}

// ---- streaming threads ----

GstPadProbeReturn GrabberTap::OnDecodedProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* tap = static_cast<GrabberTap*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_BOTH) {
    tap->NoteEvent(GST_PAD_PROBE_INFO_EVENT(info));
    return GST_PAD_PROBE_OK;
  }
  return tap->OnDecoded(pad, GST_PAD_PROBE_INFO_BUFFER(info));
}

GstPadProbeReturn GrabberTap::OnConvertedProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  return static_cast<GrabberTap*>(data)->OnConverted(pad, info);
}

void GrabberTap::NoteEvent(GstEvent* event) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_START:
      ++flushes_;
      wake_.notify_all();
      break;
    case GST_EVENT_FLUSH_STOP:
      mode_ = kArmed;
      deliver_next_ = false;
      reading_ahead_ = false;
      if (seeker_ != nullptr) seeker_->Flushed();
      break;
    case GST_EVENT_EOS:
      if (seeker_ != nullptr) seeker_->Ended();
      break;
    case GST_EVENT_CAPS: {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      GstVideoInfo decoded;
      if (caps != nullptr && gst_video_info_from_caps(&decoded, caps)) {
        decoded_width_ = GST_VIDEO_INFO_WIDTH(&decoded);
        decoded_height_ = GST_VIDEO_INFO_HEIGHT(&decoded);
      }
      break;
    }
    default:
      break;
  }
}

// What an armed tap seeking by frame does with a buffer, as the seeker
// names it: drop a frame before the target, deliver the target (unless its
// size is not the video's), report a later one as a missed target and a
// buffer whose timestamp breaks the index's order as an unreliable stream.
GrabberTap::Verdict GrabberTap::Judge(GstBuffer* buffer) {
  const bool has_pts = GST_BUFFER_PTS_IS_VALID(buffer);
  switch (seeker_->Name(has_pts, has_pts ? static_cast<int64_t>(GST_BUFFER_PTS(buffer)) : 0)) {
    case FrameSeeker::Naming::kBefore:
      return Verdict::kDrop;
    case FrameSeeker::Naming::kMissed:
      return Verdict::kMissed;
    case FrameSeeker::Naming::kUnreliable:
      return Verdict::kUnreliable;
    case FrameSeeker::Naming::kTarget:
      break;
  }
  if (decoded_width_ != expected_width_ || decoded_height_ != expected_height_) return Verdict::kResized;
  seeker_->HandedOn();
  return Verdict::kDeliver;
}

// A one-shot run that ends without its frame, and why.
void GrabberTap::Report(Verdict verdict) {
  mode_ = kSpent;
  if (verdict == Verdict::kResized) {
    char text[160];
    BoundedFormat(text, sizeof text, "frame %" PRId64 " is %dx%d, but the video was opened at %dx%d", seeker_->target(),
                  decoded_width_, decoded_height_, expected_width_, expected_height_);
    completion_->NoteError(text);
  } else if (verdict == Verdict::kUnreliable) {
    completion_->NoteUnreliable();
  } else {
    completion_->NoteMissed();
  }
}

// Holds the streaming thread, as a paused renderer would, until a seek
// flushes this branch, the pipeline stops or a target further on re-arms
// the tap (true: the held buffer is then judged again), counting flushes
// and re-armings from the given ones. A flush may have started while this
// buffer was on its way in (the pad is flushing from the moment a flush
// start passes it): waiting for another would hold the seek, which waits
// for this thread, for ever.
bool GrabberTap::WaitForRearming(std::unique_lock<std::mutex>& lock, GstPad* pad, uint64_t flushes,
                                 uint64_t armed_before) {
  wake_.wait(lock, [&] {
    return stopping_ || flushes_ != flushes || GST_PAD_IS_FLUSHING(pad) ||
           (arming_ != armed_before && mode_ == kArmed);
  });
  return !(stopping_ || flushes_ != flushes || GST_PAD_IS_FLUSHING(pad));
}

// A one-shot frame was delivered, in order: the seeker names this buffer
// the frame after it, which is then converted and held (HandOverWhenAsked).
bool GrabberTap::StartsReadingAhead(GstBuffer* buffer) {
  if (reading_ahead_ || decoded_width_ != expected_width_ || decoded_height_ != expected_height_) return false;
  const bool has_pts = GST_BUFFER_PTS_IS_VALID(buffer);
  ahead_frame_ = seeker_->ReadAhead(has_pts, has_pts ? static_cast<int64_t>(GST_BUFFER_PTS(buffer)) : 0);
  if (ahead_frame_ < 0) return false;
  reading_ahead_ = true;
  ahead_flushes_ = flushes_;
  ahead_arming_ = arming_;
  deliver_next_ = true;
  return true;
}

// Before conversion: judges each decoded buffer, and holds the streaming
// thread once the one-shot frame is out (or lets the frame read ahead on
// to its conversion).
GstPadProbeReturn GrabberTap::OnDecoded(GstPad* pad, GstBuffer* buffer) {
  const bool one_shot = settings_->OneShot();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) return GST_PAD_PROBE_DROP;
    if (mode_ == kPassThrough) return GST_PAD_PROBE_OK;
    const bool waiting = mode_ == kAwaitingSeek || mode_ == kEnded;
    if (waiting && !one_shot) return GST_PAD_PROBE_OK;
    if (mode_ == kArmed && by_frame_ && one_shot) {
      const Verdict verdict = Judge(buffer);
      if (verdict == Verdict::kDrop) return GST_PAD_PROBE_DROP;
      if (verdict != Verdict::kDeliver) {
        Report(verdict);
        continue;  // holds this buffer: it may be the next target
      }
    }
    if (mode_ == kArmed) break;
    if (mode_ == kSpent && by_frame_ && one_shot && StartsReadingAhead(buffer)) return GST_PAD_PROBE_OK;
    if (!WaitForRearming(lock, pad, flushes_, arming_)) return GST_PAD_PROBE_DROP;
  }
  if (one_shot) mode_ = kSpent;
  deliver_next_ = true;
  return GST_PAD_PROBE_OK;
}

// The frame read ahead, converted, waits for the next request: the
// request for it hands it over, any other discards it (a request further
// on judges the buffers after it; a seek flushes it).
GstPadProbeReturn GrabberTap::HandOverWhenAsked(GstPad* pad) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool asked = WaitForRearming(lock, pad, ahead_flushes_, ahead_arming_);
  reading_ahead_ = false;
  if (!asked) return GST_PAD_PROBE_DROP;
  if (seeker_->target() != ahead_frame_) return GST_PAD_PROBE_OK;
  seeker_->HandedOn();
  mode_ = kSpent;
  const uint64_t arming = arming_;
  lock.unlock();
  GrabberSettings settings = settings_->Read();
  if (settings.callback != nullptr) {
    HandToCallback(settings);
    settings.callback->Release();
  }
  lock.lock();
  if (arming == arming_) completion_->NoteDelivered();
  return GST_PAD_PROBE_OK;
}

// After conversion: hands the judged buffer to the callback, or holds it
// when it was read ahead.
GstPadProbeReturn GrabberTap::OnConverted(GstPad* pad, GstPadProbeInfo* info) {
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_BOTH) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      std::lock_guard<std::mutex> lock(mutex_);
      have_info_ = caps != nullptr && gst_video_info_from_caps(&info_, caps);
    }
    return GST_PAD_PROBE_OK;
  }
  uint64_t arming = 0;
  bool ahead = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!deliver_next_) return GST_PAD_PROBE_OK;
    deliver_next_ = false;
    arming = arming_;
    ahead = reading_ahead_;
  }
  GrabberSettings settings = settings_->Read();
  if (ahead || settings.callback != nullptr) Convert(settings, GST_PAD_PROBE_INFO_BUFFER(info));
  if (ahead) {
    if (settings.callback != nullptr) settings.callback->Release();
    return HandOverWhenAsked(pad);
  }
  if (settings.callback != nullptr) {
    HandToCallback(settings);
    settings.callback->Release();
  }
  if (settings.one_shot) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (arming == arming_) completion_->NoteDelivered();
  }
  return GST_PAD_PROBE_OK;
}

// The callback's contract is a bottom-up BGR picture with rows of exactly
// 3 * width bytes (BufferCB), while the engine's frame is top-down, planar
// YUV as decoded (or BGR from its converter), with rows padded to its
// stride: converting it into a buffer reused from frame to frame, turned
// over, is the price of that contract. The callback then copies once more
// into the host's layout, so the buffer is free again when it returns.
void GrabberTap::Convert(const GrabberSettings& settings, GstBuffer* buffer) {
  converted_ = false;
  if (!settings.rgb24 || !have_info_) return;
  sample_time_ = GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND : 0.0;
  GstVideoFrame video;
  if (!gst_video_frame_map(&video, &info_, buffer, GST_MAP_READ)) return;
  const size_t width = static_cast<size_t>(GST_VIDEO_FRAME_WIDTH(&video));
  const size_t height = static_cast<size_t>(GST_VIDEO_FRAME_HEIGHT(&video));
  const size_t row = 3 * width;
  const size_t stride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0));
  const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
  frame_.resize(row * height);
  if (!ConvertDecodedFrame(video, colours_, frame_.data())) {  // BGR from the engine's converter
    for (size_t y = 0; y < height; ++y) std::memcpy(frame_.data() + row * (height - 1 - y), pixels + stride * y, row);
  }
  gst_video_frame_unmap(&video);
  converted_ = true;
}

void GrabberTap::HandToCallback(const GrabberSettings& settings) {
  if (!converted_) return;
  in_streaming_callback = true;
  settings.callback->BufferCB(sample_time_, frame_.data(), static_cast<LONG>(frame_.size()));
  in_streaming_callback = false;
}
