#include "platform/media/GstSupport.h"

#include <cstring>

#include <mutex>

namespace {

// Elements decodebin must not choose in this process. libav's GIF demuxer
// (1.22) never ends its stream: after the last frame it spins, so opening
// a GIF stalled and converting one never finished. Without it a GIF is
// refused at once, as a file with no demuxer.
void RetireBrokenElements() {
  for (const char* name : {"avdemux_gif"}) {
    GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), name);
    if (feature == nullptr) continue;
    gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
    gst_object_unref(feature);
  }
}

}  // namespace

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

GstElement* AddFileDecodebin(GstElement* pipeline, const std::string& path, std::string* error) {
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
