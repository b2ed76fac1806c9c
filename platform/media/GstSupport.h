// Small helpers between the media layer and GStreamer: one-time library
// initialisation, a scoped holder for GStreamer object references, and the
// conversion of the layer's wide path names into file-system bytes.
#pragma once

#include <gst/gst.h>

#include <string>

#include "platform/Com.h"

// Initialises GStreamer once per process; safe when another module of the
// same process did it already. False when the library cannot start.
bool EnsureGstInitialised();

// Owns one reference of a GstObject-derived pointer.
template <typename T>
class GstRef {
 public:
  GstRef() = default;
  explicit GstRef(T* adopted) : p_(adopted) {}
  GstRef(const GstRef&) = delete;
  GstRef& operator=(const GstRef&) = delete;
  GstRef(GstRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ~GstRef() { reset(); }
  void reset(T* adopted = nullptr) {
    if (p_ != nullptr) gst_object_unref(p_);
    p_ = adopted;
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A filesrc reading `path` linked to a decodebin, both added to
// `pipeline`: the decodebin (owned by the pipeline), or null with `error`
// set when either element is missing (nothing is added then).
GstElement* AddFileDecodebin(GstElement* pipeline, const std::string& path, std::string* error);

// Ends `pad` in a new fakesink of `pipeline` that does not wait for the
// clock, started in the pipeline's state: a stream nobody reads still has
// to flow, or its demuxer stops.
void LinkToFakesink(GstElement* pipeline, GstPad* pad);

// The bytes of a wide path as the file system takes them: the inverse of
// WidenPath, which made it. False for a null, empty or unconvertible path.
bool WidePathToBytes(LPCWSTR path, std::string* bytes);

// Keeps the engine's reason for a failure, for LatestEngineError
// (platform/EngineError.h): any thread may call it.
void RecordEngineError(const std::string& message, const std::string& detail);

// Text of a wide name in UTF-8, for GStreamer element names and messages.
std::string WideToUtf8(const std::wstring& text);
