#include "platform/media/GstSupport.h"

#include "platform/WidePath.h"

#include <cwchar>
#include <mutex>
#include <vector>

bool EnsureGstInitialised() {
  static std::once_flag once;
  static bool initialised = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    initialised = gst_is_initialized() || gst_init_check(nullptr, nullptr, &error);
    if (error != nullptr) g_error_free(error);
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

void LinkToFakesink(GstElement* pipeline, GstPad* pad) {
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_bin_add(GST_BIN(pipeline), sink);
  gst_element_sync_state_with_parent(sink);
  GstPad* sink_pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_link(pad, sink_pad);
  gst_object_unref(sink_pad);
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += '?';
    }
  }
  return out;
}

bool WidePathToBytes(LPCWSTR path, std::string* bytes) {
  if (path == nullptr || path[0] == L'\0') return false;
  return NarrowPath(path, bytes);
}
