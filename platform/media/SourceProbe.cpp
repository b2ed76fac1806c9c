#include "platform/media/SourceProbe.h"

#include <gst/pbutils/pbutils.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "platform/media/AviIndex.h"
#include "platform/media/DecodedColours.h"
#include "platform/media/Mp4Index.h"
#include "platform/media/GstSupport.h"

namespace {

// Filled from decodebin's streaming threads while the probe prerolls.
struct ProbeState {
  std::mutex mutex;
  GstElement* pipeline = nullptr;
  std::vector<StreamInfo> decoded;
  std::vector<GstPad*> decoded_pads;  // owned references, same order
  std::vector<StreamInfo> unknown;
  // What decodebin was asked to plug, before any parser or decoder: first
  // the file's own type, then each stream (by stream id) as stored.
  bool container_seen = false;
  std::string container;
  std::string container_type;
  std::string container_id;  // the stream id of the file's own type
  std::vector<std::pair<std::string, std::string>> stored;
  std::string missing;
};

void DescribeCaps(GstCaps* caps, StreamInfo* info) {
  if (caps == nullptr || gst_caps_get_size(caps) == 0) return;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const char* name = gst_structure_get_name(s);
  info->caps = name;
  info->video = IsVideoCaps(caps);
  gst_structure_get_int(s, "width", &info->width);
  gst_structure_get_int(s, "height", &info->height);
  info->colorimetry = ColorimetryOfCaps(caps);
  int num = 0, den = 1;
  if (gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0 && den > 0) {
    info->fps_numerator = num;
    info->fps_denominator = den;
  }
}

void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
  auto* state = static_cast<ProbeState*>(data);
  StreamInfo info;
  info.decodable = true;
  info.stream_id = StreamIdOf(pad);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  DescribeCaps(caps, &info);
  if (caps != nullptr) gst_caps_unref(caps);

  LinkToFakesink(state->pipeline, pad);

  std::lock_guard<std::mutex> lock(state->mutex);
  state->decoded.push_back(info);
  state->decoded_pads.push_back(GST_PAD(gst_object_ref(pad)));
}

void OnUnknownType(GstElement*, GstPad* pad, GstCaps* caps, gpointer data) {
  auto* state = static_cast<ProbeState*>(data);
  StreamInfo info;
  info.stream_id = StreamIdOf(pad);
  DescribeCaps(caps, &info);
  // An unknown type straight from the type finder is the container itself.
  GstElement* from = gst_pad_get_parent_element(pad);
  bool container = false;
  if (from != nullptr) {
    GstElementFactory* factory = gst_element_get_factory(from);
    container = factory != nullptr && std::strcmp(GST_OBJECT_NAME(factory), "typefind") == 0;
    gst_object_unref(from);
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  state->unknown.push_back(info);
  if (state->missing.empty() && !info.caps.empty())
    state->missing = std::string(container ? "no demuxer for " : "no decoder for ") + info.caps;
}

std::string DescribeFormat(GstCaps* caps) {
  if (caps == nullptr || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return std::string();
  // GStreamer names every file of the QuickTime family "Quicktime"; the
  // ISO variant is what users know as MP4.
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  if (gst_structure_has_name(s, "video/quicktime") && g_strcmp0(gst_structure_get_string(s, "variant"), "iso") == 0) {
    return "MP4";
  }
  if (gst_structure_has_name(s, "video/x-ivf")) return "IVF";  // GStreamer has no words for it
  gst_pb_utils_init();
  gchar* text = gst_pb_utils_get_codec_description(caps);
  std::string description = text != nullptr ? text : "";
  g_free(text);
  return description;
}

// The first caps of a stream name it as stored, except where the file is
// the stream (an elementary stream, or IVF whose parser keeps the file's
// stream): there the caps its parser puts out, before decoding, name the
// codec, and of an elementary stream the file's format too (the type
// finder takes MPEG-2 video for MPEG-1).
gboolean OnAutoplugContinue(GstElement*, GstPad* pad, GstCaps* caps, gpointer data) {
  auto* state = static_cast<ProbeState*>(data);
  const std::string id = StreamIdOf(pad);
  const std::string description = DescribeFormat(caps);
  const bool typed = caps != nullptr && gst_caps_get_size(caps) > 0;
  const std::string type = typed ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
  std::lock_guard<std::mutex> lock(state->mutex);
  if (!state->container_seen) {
    state->container_seen = true;
    state->container = description;
    state->container_type = type;
    state->container_id = id;
  }
  const bool parsed_file = id == state->container_id && !description.empty() && type != "video/x-raw" &&
                           type != "audio/x-raw";
  if (parsed_file && type == state->container_type) state->container = description;
  for (auto& known : state->stored) {
    if (known.first != id) continue;
    if (parsed_file) known.second = description;
    return TRUE;
  }
  state->stored.emplace_back(id, description);
  return TRUE;
}

// The container and each stream's codec as stored, once the probe is over.
void AddStoredFormats(const ProbeState& state, SourceInfo* result) {
  result->container = state.container;
  result->container_type = state.container_type;
  for (StreamInfo& stream : result->streams) {
    for (const auto& known : state.stored) {
      if (known.first == stream.stream_id) {
        stream.codec = known.second;
        break;
      }
    }
  }
}

// Pauses `pipeline` and waits until it prerolled (true), failed or ran out
// of time (false, with the reason in `result`).
bool Preroll(GstElement* pipeline, SourceInfo* result) {
  GstRef<GstBus> bus(gst_element_get_bus(pipeline));
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  const GstClockTime deadline = gst_util_get_timestamp() + kProbeTimeoutMs * GST_MSECOND;
  bool prerolled = false;
  while (result->error.empty() && !prerolled) {
    const GstClockTime now = gst_util_get_timestamp();
    if (now >= deadline) {
      result->error = "the file did not start playing in time";
      break;
    }
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus.get(), deadline - now, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
    if (message == nullptr) continue;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      result->error = error != nullptr && error->message != nullptr ? error->message : "unknown GStreamer error";
      if (debug != nullptr) result->error_detail = debug;
      if (error != nullptr) g_error_free(error);
      g_free(debug);
    } else if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline)) {
      prerolled = true;
    }
    gst_message_unref(message);
  }
  return prerolled;
}

// The probe needs the first decoded picture only. A decoder on one thread
// hands it on at once, where frame threads first take a picture each
// (bench/README.md).
void DecodeOnOneThread(GstBin*, GstBin*, GstElement* element, gpointer) { SetDecoderThreads(element, 1); }

}  // namespace

SourceInfo ProbeSource(const std::string& path) {
  SourceInfo result;
  if (!EnsureGstInitialised()) {
    result.error = "GStreamer could not be initialised";
    return result;
  }
  // An index that counts the same data again and again, or times beyond
  // any file's, would keep the engine's demuxer reading (and allocating)
  // for minutes: refused first.
  std::string refusal = AviIndexRefusal(path);
  if (refusal.empty()) refusal = Mp4IndexRefusal(path);
  if (!refusal.empty()) {
    result.missing = refusal;  // the layer's own account: the engine never saw the file
    return result;
  }
  ProbeState state;
  GstRef<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  GstElement* decoder = AddFileDecodebin(pipeline.get(), path, &result.error);
  if (decoder == nullptr) return result;
  state.pipeline = pipeline.get();
  g_signal_connect(decoder, "pad-added", G_CALLBACK(OnPadAdded), &state);
  g_signal_connect(decoder, "unknown-type", G_CALLBACK(OnUnknownType), &state);
  g_signal_connect(decoder, "autoplug-continue", G_CALLBACK(OnAutoplugContinue), &state);
  g_signal_connect(decoder, "deep-element-added", G_CALLBACK(DecodeOnOneThread), nullptr);

  const bool prerolled = Preroll(pipeline.get(), &result);

  if (prerolled) {
    gint64 duration = -1;
    if (gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration)) result.duration_ns = duration;
  }
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    for (size_t i = 0; i < state.decoded.size(); ++i) {
      gint64 duration = -1;
      if (prerolled && gst_pad_query_duration(state.decoded_pads[i], GST_FORMAT_TIME, &duration)) {
        state.decoded[i].duration_ns = duration;
      } else {
        state.decoded[i].duration_ns = result.duration_ns;
      }
      if (prerolled) state.decoded[i].rotation = RotationOfPad(state.decoded_pads[i]);
    }
  }
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  for (GstPad* pad : state.decoded_pads) gst_object_unref(pad);
  state.decoded_pads.clear();

  // Streams of a file that did not preroll are not trusted as decodable.
  for (StreamInfo& s : state.decoded) {
    if (!prerolled) s.decodable = false;
    result.streams.push_back(s);
  }
  for (StreamInfo& s : state.unknown) result.streams.push_back(s);
  AddStoredFormats(state, &result);
  // The engine's demuxer drops the full range an MP4 states for its video.
  Mp4Colour colour;
  if (Mp4VideoColour(path, &colour) && colour.full_range) {
    for (StreamInfo& s : result.streams) {
      if (!s.video) continue;
      s.colorimetry = ColorimetryWithFullRange(s.colorimetry, colour.matrix);
      break;
    }
  }
  result.missing = state.missing;
  return result;
}
