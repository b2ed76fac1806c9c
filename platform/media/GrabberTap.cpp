#include "platform/media/GrabberTap.h"

#include <cinttypes>
#include <cstring>

#include "platform/Crt.h"
#include "platform/media/Completion.h"
#include "platform/media/DecodedColours.h"
#include "platform/media/SampleGrabber.h"

namespace {

thread_local bool in_streaming_callback = false;

const auto kWatched = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                   GST_PAD_PROBE_TYPE_EVENT_FLUSH);

}  // namespace

bool InStreamingCallback() { return in_streaming_callback; }

// The grabber converts on the decoder's thread, without a queue of its
// own: there a seek delivers its one frame.
GstPad* SampleGrabberFilter::BuildPart(PinImpl*, PipelineBuilder& builder) {
  PinImpl* out = Pin(PINDIR_OUTPUT, 0);
  GstElement* format = nullptr;
  const bool rgb24 = OutputMedia(out) == MediaKind::kRgb24Video;
  GstElement* convert = AddConverter(builder, rgb24, &format);
  if (builder.failed()) return nullptr;
  // Planar YUV pass the engine's converter as decoded: the tap converts
  // them in the reference decoder's colours (DecodedColours.h).
  if (rgb24) {
    GstCaps* caps = GrabberFormatCaps();
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  const StreamInfo* stream = StreamAt(out);
  auto tap = std::make_unique<GrabberTap>(this, &builder.completion(), stream != nullptr ? stream->width : 0,
                                          stream != nullptr ? stream->height : 0);
  tap->Watch(convert, format);
  if (stream != nullptr) tap->UseColours(ColoursOfStream(*stream));
  builder.AddTap(tap.get());
  builder.Keep(this, std::move(tap));
  // A grabber with nothing behind it still ends its stream somewhere
  // that counts, so a seek past the end completes.
  GstPad* next = out->peer() == nullptr ? AddFakesink(builder, true) : builder.Link(out);
  if (!LinkOrFail(builder, format, next)) return nullptr;
  return gst_element_get_static_pad(convert, "sink");
}

GrabberTap::GrabberTap(SampleGrabberFilter* filter, Completion* completion, int expected_width, int expected_height)
    : filter_(filter), completion_(completion), expected_width_(expected_width), expected_height_(expected_height) {}

void GrabberTap::Watch(GstElement* convert, GstElement* format) {
  GstPad* decoded = gst_element_get_static_pad(convert, "sink");
  gst_pad_add_probe(decoded, kWatched, OnDecodedProbe, this, nullptr);
  gst_object_unref(decoded);
  GstPad* converted = gst_element_get_static_pad(format, "src");
  gst_pad_add_probe(converted, kWatched, OnConvertedProbe, this, nullptr);
  gst_object_unref(converted);
}

bool GrabberTap::OneShot() const { return filter_->OneShot(); }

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

void GrabberTap::AwaitSeek(const FrameIndex* index, int64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = kAwaitingSeek;
  index_ = index;
  target_ = frame;
  counting_ = false;
  ++arming_;
}

void GrabberTap::CountFrom(const FrameIndex& index, int64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = kArmed;
  index_ = &index;
  target_ = frame;
  counting_ = true;
  next_frame_ = 0;
  ++arming_;
}

// Decoding forward costs a frame's decoding per frame passed over; a seek
// costs the frames from the key frame before the target plus the flush,
// which drains every decoder thread. Without a key frame between the
// decoder's position and the target the seek can only cost more; across
// one, a short way forward is still cheaper.
bool GrabberTap::DecodesForwardLocked(const FrameIndex& index, int64_t frame) const {
  if (index_ != &index || mode_ != kSpent || at_end_ || next_frame_ < 0) return false;
  if (frame < next_frame_) return false;
  // Counting, the only other way to a frame is to start again from the first.
  if (counting_) return true;
  return frame - next_frame_ < kForwardFrames || index.KeyFrameAfter(next_frame_, frame) < 0;
}

bool GrabberTap::DecodesForwardTo(const FrameIndex& index, int64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  return DecodesForwardLocked(index, frame);
}

bool GrabberTap::ArmForward(const FrameIndex& index, int64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!DecodesForwardLocked(index, frame)) return false;
  target_ = frame;
  mode_ = kArmed;
  ++arming_;
  wake_.notify_all();
  return true;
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

GstPadProbeReturn GrabberTap::OnConvertedProbe(GstPad*, GstPadProbeInfo* info, gpointer data) {
  return static_cast<GrabberTap*>(data)->OnConverted(info);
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
      next_frame_ = -1;
      at_end_ = false;
      deliver_next_ = false;
      break;
    case GST_EVENT_EOS:
      at_end_ = true;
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

// What an armed tap seeking by frame does with a buffer: drop a frame
// before the target, deliver the target, report a later one as a missed
// target and a buffer whose timestamp breaks the index's order as an
// unreliable stream.
GrabberTap::Verdict GrabberTap::Judge(GstBuffer* buffer) {
  const FrameIndex& index = *index_;
  int64_t frame = next_frame_;
  const bool after_seek = frame < 0;
  if (!counting_) {
    if (!GST_BUFFER_PTS_IS_VALID(buffer)) return Verdict::kUnreliable;
    const int64_t pts = static_cast<int64_t>(GST_BUFFER_PTS(buffer));
    const int64_t nearest = index.Nearest(pts);
    if (frame < 0 ? !index.key[static_cast<size_t>(nearest)] || !index.Matches(nearest, pts) : nearest != frame) {
      return Verdict::kUnreliable;
    }
    frame = nearest;
  }
  if (frame < target_) {
    next_frame_ = frame + 1;
    return Verdict::kDrop;
  }
  next_frame_ = frame;  // not handed on yet
  // A seek that lands past its target (a demuxer that seeks by bytes) is
  // as good as unreliable: counting from the start reaches the frame.
  if (frame > target_) return after_seek ? Verdict::kUnreliable : Verdict::kMissed;
  if (decoded_width_ != expected_width_ || decoded_height_ != expected_height_) return Verdict::kResized;
  next_frame_ = frame + 1;
  return Verdict::kDeliver;
}

// A one-shot run that ends without its frame, and why.
void GrabberTap::Report(Verdict verdict) {
  mode_ = kSpent;
  if (verdict == Verdict::kResized) {
    char text[160];
    BoundedFormat(text, sizeof text, "frame %" PRId64 " is %dx%d, but the video was opened at %dx%d", target_,
                  decoded_width_, decoded_height_, expected_width_, expected_height_);
    completion_->NoteError(text);
  } else if (verdict == Verdict::kUnreliable) {
    next_frame_ = -1;
    completion_->NoteUnreliable();
  } else {
    completion_->NoteMissed();
  }
}

// Holds the streaming thread, as a paused renderer would, until a seek
// flushes this branch, the pipeline stops or a target further on re-arms
// the tap (true: the held buffer is then judged again). A flush may have
// started while this buffer was on its way in (the pad is flushing from
// the moment a flush start passes it): waiting for another would hold the
// seek, which waits for this thread, for ever.
bool GrabberTap::WaitForRearming(std::unique_lock<std::mutex>& lock, GstPad* pad) {
  const uint64_t flushes = flushes_;
  const uint64_t armed_before = arming_;
  wake_.wait(lock, [&] {
    return stopping_ || flushes_ != flushes || GST_PAD_IS_FLUSHING(pad) ||
           (arming_ != armed_before && mode_ == kArmed);
  });
  return !(stopping_ || flushes_ != flushes || GST_PAD_IS_FLUSHING(pad));
}

// Before conversion: judges each decoded buffer, and holds the streaming
// thread once the one-shot frame is out.
GstPadProbeReturn GrabberTap::OnDecoded(GstPad* pad, GstBuffer* buffer) {
  const bool one_shot = filter_->OneShot();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) return GST_PAD_PROBE_DROP;
    if (mode_ == kPassThrough) return GST_PAD_PROBE_OK;
    const bool waiting = mode_ == kAwaitingSeek || mode_ == kEnded;
    if (waiting && !one_shot) return GST_PAD_PROBE_OK;
    if (mode_ == kArmed && index_ != nullptr && one_shot) {
      const Verdict verdict = Judge(buffer);
      if (verdict == Verdict::kDrop) return GST_PAD_PROBE_DROP;
      if (verdict != Verdict::kDeliver) {
        Report(verdict);
        continue;  // holds this buffer: it may be the next target
      }
    }
    if (mode_ == kArmed) break;
    if (!WaitForRearming(lock, pad)) return GST_PAD_PROBE_DROP;
  }
  if (one_shot) mode_ = kSpent;
  deliver_next_ = true;
  return GST_PAD_PROBE_OK;
}

// After conversion: hands the judged buffer to the callback.
GstPadProbeReturn GrabberTap::OnConverted(GstPadProbeInfo* info) {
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!deliver_next_) return GST_PAD_PROBE_OK;
    deliver_next_ = false;
    arming = arming_;
  }
  GrabberSettings settings = filter_->Settings();
  if (settings.callback != nullptr) {
    HandToCallback(settings, GST_PAD_PROBE_INFO_BUFFER(info));
    settings.callback->Release();
  }
  if (settings.one_shot) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (arming == arming_) completion_->NoteDelivered();
  }
  return GST_PAD_PROBE_OK;
}

void GrabberTap::HandToCallback(const GrabberSettings& settings, GstBuffer* buffer) {
  const double sample_time =
      GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND : 0.0;
  in_streaming_callback = true;
  if (settings.which == 0) {
    settings.callback->SampleCB(sample_time, nullptr);
  } else if (settings.rgb24 && have_info_) {
    GstVideoFrame video;
    if (gst_video_frame_map(&video, &info_, buffer, GST_MAP_READ)) {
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
      settings.callback->BufferCB(sample_time, frame_.data(), static_cast<LONG>(frame_.size()));
    }
  } else {
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      settings.callback->BufferCB(sample_time, map.data, static_cast<LONG>(map.size));
      gst_buffer_unmap(buffer, &map);
    }
  }
  in_streaming_callback = false;
}
