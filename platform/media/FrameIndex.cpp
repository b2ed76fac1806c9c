#include "platform/media/FrameIndex.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/Interrupt.h"
#include "platform/media/GstSupport.h"

namespace {

// A stream that stops moving for this long is given up on.
constexpr int64_t kStallTimeoutNs = 20 * GST_SECOND;

// Filled from the streaming threads of the demuxing pass.
struct IndexPass {
  std::mutex mutex;
  GstElement* pipeline = nullptr;
  std::string wanted_id;
  GstPad* indexed = nullptr;  // the pad being indexed (borrowed)
  std::vector<std::pair<int64_t, bool>> frames;  // timestamp, key; in decode order
  bool have_segment = false;
  GstSegment segment;
  bool untimed = false;  // a frame without any timestamp
};

bool IsVideoPad(GstPad* pad) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
  const bool video = IsVideoCaps(caps);
  if (caps != nullptr) gst_caps_unref(caps);
  return video;
}

GstPadProbeReturn OnIndexedData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* pass = static_cast<IndexPass*>(data);
  std::lock_guard<std::mutex> lock(pass->mutex);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && !pass->have_segment) {
      const GstSegment* segment = nullptr;
      gst_event_parse_segment(event, &segment);
      gst_segment_copy_into(segment, &pass->segment);
      pass->have_segment = true;
    }
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // Codec set-up without a time (Theora's header packets) is no frame; an
  // H.264 key frame that carries its parameter sets is flagged header too.
  if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER) && !GST_BUFFER_PTS_IS_VALID(buffer) &&
      !GST_BUFFER_DTS_IS_VALID(buffer)) {
    return GST_PAD_PROBE_OK;
  }
  // Where the container gives no presentation time (AVI, elementary
  // streams), the decode time stands in; sorted, both give the frames'
  // presentation order.
  GstClockTime time = GST_BUFFER_PTS(buffer);
  if (!GST_CLOCK_TIME_IS_VALID(time)) time = GST_BUFFER_DTS(buffer);
  if (!GST_CLOCK_TIME_IS_VALID(time)) {
    pass->untimed = true;
    time = pass->frames.empty() ? 0 : static_cast<GstClockTime>(pass->frames.back().first + 1);
  }
  pass->frames.emplace_back(static_cast<int64_t>(time), !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT));
  return GST_PAD_PROBE_OK;
}

// Every stream ends in a sink (a demuxer stops when a stream it feeds is
// not linked); the wanted video stream is indexed on its way there.
void OnParsedPad(GstElement*, GstPad* pad, gpointer data) {
  auto* pass = static_cast<IndexPass*>(data);
  bool index_it = false;
  if (IsVideoPad(pad)) {
    const std::string id = StreamIdOf(pad);
    std::lock_guard<std::mutex> lock(pass->mutex);
    const bool match = pass->wanted_id.empty() || (!id.empty() && pass->wanted_id == id);
    if (pass->indexed == nullptr && match) {
      pass->indexed = pad;
      index_it = true;
    }
  }
  if (index_it) {
    gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      OnIndexedData, pass, nullptr);
  }
  LinkToFakesink(pass->pipeline, pad);
}

// Demuxers and parsers are plugged, decoders not: the streams come out
// parsed, each buffer a frame with its timestamps.
int OnAutoplugSelect(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer) {
  return AnswerAutoplugSelect(factory, true, nullptr);
}

}  // namespace

int64_t FrameIndex::Nearest(int64_t timestamp) const {
  const auto above = std::lower_bound(timestamps.begin(), timestamps.end(), timestamp);
  if (above == timestamps.begin()) return 0;
  if (above == timestamps.end()) return static_cast<int64_t>(timestamps.size()) - 1;
  const auto below = above - 1;
  return (timestamp - *below <= *above - timestamp ? below : above) - timestamps.begin();
}

// Within a quarter of the gap to the nearer neighbour.
bool FrameIndex::Matches(int64_t frame, int64_t timestamp) const {
  const size_t k = static_cast<size_t>(frame);
  int64_t gap = INT64_MAX;
  if (k > 0) gap = timestamps[k] - timestamps[k - 1];
  if (k + 1 < timestamps.size()) gap = std::min(gap, timestamps[k + 1] - timestamps[k]);
  const int64_t off = timestamp > timestamps[k] ? timestamp - timestamps[k] : timestamps[k] - timestamp;
  return gap == INT64_MAX ? off == 0 : 4 * off < gap;
}

int64_t FrameIndex::PositionOf(int64_t frame) const {
  const int64_t position = timestamps[static_cast<size_t>(frame)] - segment_start + segment_time;
  return position < 0 ? 0 : position;
}

int64_t FrameIndex::KeyFrameAtOrBefore(int64_t frame) const {
  for (int64_t k = std::min<int64_t>(frame, static_cast<int64_t>(key.size()) - 1); k > 0; --k)
    if (key[static_cast<size_t>(k)]) return k;
  return 0;
}

int64_t FrameIndex::KeyFrameAfter(int64_t from, int64_t to) const {
  for (int64_t k = std::max<int64_t>(from + 1, 0); k <= to && k < static_cast<int64_t>(key.size()); ++k)
    if (key[static_cast<size_t>(k)]) return k;
  return -1;
}

FrameIndex BuildFrameIndex(const std::string& path, const std::string& stream_id) {
  FrameIndex index;
  if (!EnsureGstInitialised()) {
    index.error = "GStreamer could not be initialised";
    return index;
  }
  IndexPass pass;
  pass.wanted_id = stream_id;
  GstRef<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  // decodebin rather than parsebin: parsebin 1.22 stalls on a WebM file
  // with Vorbis audio.
  GstElement* parser = AddFileDecodebin(pipeline.get(), path, &index.error);
  if (parser == nullptr) return index;
  pass.pipeline = pipeline.get();
  g_signal_connect(parser, "pad-added", G_CALLBACK(OnParsedPad), &pass);
  g_signal_connect(parser, "autoplug-select", G_CALLBACK(OnAutoplugSelect), nullptr);

  GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  size_t seen = 0;
  GstClockTime last_progress = gst_util_get_timestamp();
  for (bool done = false; !done;) {
    GstMessage* message = gst_bus_timed_pop_filtered(bus.get(), GST_SECOND / 10,
                                                     static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    if (message == nullptr) {
      if (InterruptRequested()) {
        index.error = "opening was interrupted (Ctrl-C)";
        break;
      }
      std::lock_guard<std::mutex> lock(pass.mutex);
      const GstClockTime now = gst_util_get_timestamp();
      if (pass.frames.size() != seen) {
        seen = pass.frames.size();
        last_progress = now;
      } else if (static_cast<int64_t>(now - last_progress) > kStallTimeoutNs) {
        index.error = "reading the video stream stalled";
        done = true;
      }
      continue;
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      index.error = error != nullptr && error->message != nullptr ? error->message : "unknown GStreamer error";
      if (error != nullptr) g_error_free(error);
    }
    gst_message_unref(message);
    done = true;
  }
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);

  std::lock_guard<std::mutex> lock(pass.mutex);
  if (index.error.empty() && pass.indexed == nullptr) index.error = "the file holds no video stream";
  if (!index.error.empty()) return index;
  index.counted = pass.untimed;
  std::sort(pass.frames.begin(), pass.frames.end());
  index.timestamps.reserve(pass.frames.size());
  index.key.reserve(pass.frames.size());
  for (const auto& frame : pass.frames) {
    // Two frames with one timestamp cannot be told apart after decoding.
    if (!index.timestamps.empty() && index.timestamps.back() >= frame.first) index.counted = true;
    index.timestamps.push_back(frame.first);
    index.key.push_back(frame.second);
  }
  if (pass.have_segment && pass.segment.format == GST_FORMAT_TIME) {
    index.segment_start = static_cast<int64_t>(pass.segment.start);
    index.segment_time = static_cast<int64_t>(pass.segment.time);
  }
  return index;
}
