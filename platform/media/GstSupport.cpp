#include "platform/media/GstSupport.h"

#include <cstdint>
#include <cstring>

#include <mutex>

namespace {

// Elements decodebin must not choose in this process. libav's GIF and NUT
// demuxers (1.22) never end their stream: after the last frame they spin,
// so opening such a file stalled until the frame count gave up and
// converting one never finished. Without them the file is refused at
// once, as a file with no demuxer.
void RetireBrokenElements() {
  for (const char* name : {"avdemux_gif", "avdemux_nut"}) {
    GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), name);
    if (feature == nullptr) continue;
    gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
    gst_object_unref(feature);
  }
}

// Streams a demuxer leaves unnamed though a decoder of the engine takes
// them: the media type that decoder's caps name.
struct StreamName {
  const char* stored;  // as the demuxer names it
  uint32_t fourcc;     // the stream's "fourcc" field must be this; 0: any
  const char* decoded_as;
};
constexpr StreamName kStreamNames[] = {
    {"video/x-avi-unknown", GST_MAKE_FOURCC('V', 'P', '9', '0'), "video/x-vp9"},    // VP9 in AVI
    {"video/x-avi-unknown", GST_MAKE_FOURCC('A', 'V', '0', '1'), "video/x-av1"},    // AV1 in AVI
    {"video/x-avi-unknown", GST_MAKE_FOURCC('A', 'V', 'd', 'h'), "video/x-dnxhd"},  // DNxHR in AVI
    {"video/x-gst-fourcc-AVdh", 0, "video/x-dnxhd"},                                // DNxHR in QuickTime
};

// A copy of `caps` under the name its decoder takes, or null.
GstCaps* RenamedCaps(const GstCaps* caps) {
  if (caps == nullptr || gst_caps_get_size(caps) != 1) return nullptr;
  const GstStructure* stored = gst_caps_get_structure(caps, 0);
  for (const StreamName& rule : kStreamNames) {
    if (!gst_structure_has_name(stored, rule.stored)) continue;
    int fourcc = 0;
    const bool has_fourcc = gst_structure_get_int(stored, "fourcc", &fourcc);
    if (rule.fourcc != 0 && (!has_fourcc || static_cast<uint32_t>(fourcc) != rule.fourcc)) continue;
    GstCaps* renamed = gst_caps_copy(caps);
    GstStructure* structure = gst_caps_get_structure(renamed, 0);
    gst_structure_set_name(structure, rule.decoded_as);
    gst_structure_remove_field(structure, "fourcc");
    return renamed;
  }
  return nullptr;
}

// Caps the demuxer sends later (after a seek, a new stream) go out renamed.
GstPadProbeReturn OnDemuxedCaps(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  GstCaps* renamed = RenamedCaps(caps);
  if (renamed == nullptr) return GST_PAD_PROBE_OK;
  GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(renamed);
  gst_caps_unref(renamed);
  gst_event_unref(event);
  return GST_PAD_PROBE_OK;
}

// Runs before decodebin's own handler (connected when the demuxer was
// added, before decodebin connects its own), which chooses the decoder by
// the caps the pad holds: those are renamed in place.
void OnDemuxedPad(GstElement*, GstPad* pad, gpointer) {
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  GstCaps* caps = gst_pad_get_current_caps(pad);
  GstCaps* renamed = RenamedCaps(caps);
  if (caps != nullptr) gst_caps_unref(caps);
  if (renamed != nullptr) {
    gst_pad_store_sticky_event(pad, gst_event_new_caps(renamed));
    gst_caps_unref(renamed);
  }
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnDemuxedCaps, nullptr, nullptr);
}

void OnElementAdded(GstBin*, GstElement* element, gpointer) {
  if (ElementOfClass(element, "Demux"))
    g_signal_connect(element, "pad-added", G_CALLBACK(OnDemuxedPad), nullptr);
}

}  // namespace

void NameStreamsForDecoders(GstElement* decodebin) {
  g_signal_connect(decodebin, "element-added", G_CALLBACK(OnElementAdded), nullptr);
}

bool EnsureGstInitialised() {
  static std::once_flag once;
  static bool initialised = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    initialised = gst_is_initialized() || gst_init_check(nullptr, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    if (initialised) RetireBrokenElements();
  });
  return initialised;
}

GstElement* AddFileDecodebin(GstElement* pipeline, const std::string& path, std::string* error, GstElement** source_out) {
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* decodebin = gst_element_factory_make("decodebin", nullptr);
  if (source == nullptr || decodebin == nullptr) {
    if (source != nullptr) gst_object_unref(gst_object_ref_sink(source));
    if (decodebin != nullptr) gst_object_unref(gst_object_ref_sink(decodebin));
    *error = "GStreamer's filesrc or decodebin element is missing";
    return nullptr;
  }
  g_object_set(source, "location", path.c_str(), nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, decodebin, nullptr);
  gst_element_link(source, decodebin);
  NameStreamsForDecoders(decodebin);
  if (source_out != nullptr) *source_out = source;
  return decodebin;
}

void UnsyncFakesink(GstElement* sink, bool prerolls) {
  g_object_set(sink, "sync", FALSE, nullptr);
  if (!prerolls) g_object_set(sink, "async", FALSE, nullptr);
}

bool LinkToFakesink(GstElement* pipeline, GstPad* pad, bool prerolls) {
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  if (sink == nullptr) return false;
  UnsyncFakesink(sink, prerolls);
  gst_bin_add(GST_BIN(pipeline), sink);
  gst_element_sync_state_with_parent(sink);
  GstPad* sink_pad = gst_element_get_static_pad(sink, "sink");
  const bool linked = gst_pad_link(pad, sink_pad) == GST_PAD_LINK_OK;
  gst_object_unref(sink_pad);
  return linked;
}

std::string StreamIdOf(GstPad* pad) {
  gchar* id = gst_pad_get_stream_id(pad);
  std::string result = id != nullptr ? id : "";
  g_free(id);
  return result;
}

bool IsVideoCaps(const GstCaps* caps) {
  if (caps == nullptr || gst_caps_get_size(caps) == 0) return false;
  const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  return g_str_has_prefix(name, "video/") || g_str_has_prefix(name, "image/");
}

namespace {

// decodebin's answers to its "autoplug-select" signal (its documented
// values; the type has no public header).
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugExpose = 1;
constexpr int kAutoplugSkip = 2;

}  // namespace

int AnswerAutoplugSelect(GstElementFactory* factory, bool expose_decoders, const char* preferred) {
  const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
  const bool decoder = klass != nullptr && std::strstr(klass, "Decoder") != nullptr;
  if (!decoder) return kAutoplugTry;
  if (expose_decoders) return kAutoplugExpose;
  if (preferred == nullptr || std::strcmp(GST_OBJECT_NAME(factory), preferred) == 0) return kAutoplugTry;
  GstElementFactory* installed = gst_element_factory_find(preferred);
  if (installed == nullptr) return kAutoplugTry;
  gst_object_unref(installed);
  return kAutoplugSkip;
}

bool ElementOfClass(GstElement* element, const char* role, const char* media) {
  GstElementFactory* factory = gst_element_get_factory(element);
  const char* klass =
      factory != nullptr ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
  return klass != nullptr && std::strstr(klass, role) != nullptr &&
         (media == nullptr || std::strstr(klass, media) != nullptr);
}

void SetDecoderThreads(GstElement* element, int count) {
  GParamSpec* threads = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads");
  if (threads != nullptr && threads->value_type == G_TYPE_INT && (threads->flags & G_PARAM_WRITABLE))
    g_object_set(element, "max-threads", count, nullptr);
}

NalLayout NalLayoutOf(const GstCaps* caps) {
  NalLayout layout;
  const GstStructure* format = caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  if (format == nullptr) return layout;
  layout.hevc = gst_structure_has_name(format, "video/x-h265");
  if (!layout.hevc && !gst_structure_has_name(format, "video/x-h264")) return layout;
  const char* stream = gst_structure_get_string(format, "stream-format");
  const GValue* codec_data = gst_structure_get_value(format, "codec_data");
  if (stream != nullptr && std::strcmp(stream, "byte-stream") == 0) {
    layout.length_size = 0;
  } else if (stream != nullptr && codec_data != nullptr && G_VALUE_HOLDS(codec_data, GST_TYPE_BUFFER)) {
    // avcC keeps the prefix's size in its fifth byte, hvcC in its 22nd.
    const size_t at = layout.hevc ? 21 : 4;
    uint8_t byte = 0;
    if (gst_buffer_extract(gst_value_get_buffer(codec_data), at, &byte, 1) == 1) layout.length_size = (byte & 3) + 1;
  }
  return layout;
}
