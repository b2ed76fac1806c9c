// Small helpers between the media layer and GStreamer: one-time library
// initialisation, a scoped holder for GStreamer object references, the
// file source and fakesink set-ups and what a pad's stream is.
#pragma once

#include <gst/gst.h>

#include <string>

#include "platform/media/NalUnits.h"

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

// A filesrc reading `path` linked to a decodebin (its unnamed streams
// named, NameStreamsForDecoders), both added to `pipeline`: the decodebin
// (owned by the pipeline), or null with `error` set when either element is
// missing (nothing is added then). `source`, when given, is set to the filesrc.
GstElement* AddFileDecodebin(GstElement* pipeline, const std::string& path, std::string* error,
                             GstElement** source = nullptr);

// Makes the streams that `decodebin`'s demuxers leave unnamed, though a
// decoder of the engine takes them (VP9, AV1 and DNxHR in AVI, DNxHR in
// QuickTime), known to decodebin by the name that decoder's caps give them.
void NameStreamsForDecoders(GstElement* decodebin);

// Sets a fakesink not to wait for the clock (renderers here never do) and,
// unless `prerolls`, not to hold the pipeline's preroll either.
void UnsyncFakesink(GstElement* sink, bool prerolls);

// Ends `pad` in a new unsynchronised fakesink of `pipeline`, started in the
// pipeline's state: a stream nobody reads still has to flow, or its
// demuxer stops. False when the pad could not be linked.
bool LinkToFakesink(GstElement* pipeline, GstPad* pad, bool prerolls = true);

// GStreamer's identifier of the stream on `pad`; empty when it has none.
std::string StreamIdOf(GstPad* pad);

// Whether `caps` (may be null) names pictures: video or still images.
bool IsVideoCaps(const GstCaps* caps);

// The layer's one answer to decodebin's "autoplug-select" for `factory`:
// with `expose_decoders`, a decoder is not plugged (the stream comes out
// parsed); with a `preferred` decoder (may be null) that is installed,
// every other decoder is skipped; anything else is tried.
int AnswerAutoplugSelect(GstElementFactory* factory, bool expose_decoders, const char* preferred);

// Whether `element`'s factory names it by its class (its metadata's
// "klass", such as "Codec/Decoder/Video") both `role` and, when given,
// `media`.
bool ElementOfClass(GstElement* element, const char* role, const char* media = nullptr);

// Sets the threads of a decoder that has a writable integer "max-threads"
// (the libav decoders); other elements are left alone.
void SetDecoderThreads(GstElement* element, int count);

// How the H.264 or H.265 stream of `caps` frames its NAL units (from its
// stream format and codec data); length_size -1 for other streams.
NalLayout NalLayoutOf(const GstCaps* caps);
