#include "platform/media/Pipeline.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Crt.h"
#include "platform/media/GstSupport.h"
#include "platform/media/SampleGrabber.h"
#include "platform/media/StandardFilters.h"

namespace {

thread_local bool in_streaming_callback = false;

constexpr HRESULT kFileExists = static_cast<HRESULT>(0x80070050u);  // the Windows "file exists" code
constexpr guint kMuxQueuePictures = 3;

}  // namespace

bool InStreamingCallback() { return in_streaming_callback; }

// ---- runtime pieces ----

// A sample grabber at run time: a probe on the source pad of the element
// that fixes its format. One-shot state per start or seek:
//   kArmed        the next frame (the target frame, when seeking by frame)
//                 goes to the callback
//   kSpent        one-shot frame delivered (or missed): further frames wait
//                 for a flush or for the next target further on
//   kAwaitingSeek a seek is under way: frames from before it wait (one-shot)
//                 or pass untouched until its flush has come through
//   kPassThrough  prerolling before the first seek: frames pass untouched
//   kEnded        sought past the end: nothing is delivered until a seek
// A flush stop re-arms; a flush start wakes a waiting streaming thread.
// Seeking by frame, each decoded buffer is named before conversion (a
// probe on the converter's input) and handed on after it (a probe on the
// format's output). A buffer is named by the index entry nearest its
// timestamp, which must be a key frame right after a seek (the seek lands
// on one) and the entry after the previous one from then on; a stream whose
// decoded timestamps break that rule is read by counting frames from the
// start instead (the graph then never seeks). Frames before the target are
// dropped, the target is delivered, a later one is a missed target.
struct GrabberTap {
  enum Mode { kArmed, kSpent, kAwaitingSeek, kPassThrough, kEnded };
  Pipeline* owner = nullptr;
  SampleGrabberFilter* filter = nullptr;  // lives longer than the pipeline
  int expected_width = 0;                 // the stream's size, as the grabber states it
  int expected_height = 0;
  std::mutex mutex;
  std::condition_variable wake;
  Mode mode = kArmed;
  uint64_t flushes = 0;
  uint64_t arming = 0;
  bool stopping = false;
  const FrameIndex* index = nullptr;  // set while seeking by frame
  int64_t target = -1;                // frame to deliver when armed with an index
  int64_t next_frame = -1;            // frame the decoder hands on next (-1: unknown)
  bool counting = false;              // frames named by their count from the start
  bool at_end = false;                // the stream ended since the last flush
  bool deliver_next = false;          // the judged buffer goes to the callback
  int decoded_width = 0;              // size of the decoded frames
  int decoded_height = 0;
  GstVideoInfo info;                  // of the converted frames
  bool have_info = false;
  std::vector<uint8_t> frame;  // bottom-up BGR, reused from frame to frame
};

// A file written through fdsink on a descriptor of our own: where the
// sink writes next (it seeks to the start of each byte segment) and the
// end of what it wrote, to which the file is cut at the end of the stream.
struct FileTarget {
  Pipeline* owner = nullptr;
  int fd = -1;
  uint64_t position = 0;
  uint64_t end = 0;
  ~FileTarget() {
    if (fd >= 0) close(fd);
  }
};

// The picture of one video stream going into an AVI multiplexer: an AVI
// holds frames of one size and rate, named once in its header, so a
// stream that changes either mid-way cannot be written faithfully. Rows
// are padded to whole words in the file; the converter leaves some of
// that padding unwritten, so it is zeroed here (else the file would carry
// whatever the memory held before, different from run to run).
struct ShapeWatch {
  Pipeline* owner = nullptr;
  bool known = false;
  int width = 0, height = 0, fps_numerator = 0, fps_denominator = 1;
  GstVideoInfo info;
  bool padded = false;  // rows longer than their pixels
};

// One counted sink: its end of stream completes the graph.
struct SinkWatch {
  Pipeline* owner = nullptr;
  int index = 0;
};

// One source file: filesrc ! decodebin, whose pads are linked to the
// branches prebuilt for the source's streams as they appear.
struct SourceBranch {
  Pipeline* owner = nullptr;
  GstElement* bin = nullptr;  // the pipeline (borrowed)
  const SourceInfo* info = nullptr;
  std::mutex mutex;
  std::vector<GstPad*> entries;  // per stream: owned reference, or null
  std::vector<bool> linked;
  bool leave_unread = false;  // streams without a branch stay unlinked
  ~SourceBranch() {
    for (GstPad* pad : entries)
      if (pad != nullptr) gst_object_unref(pad);
  }
};

namespace {

void HandToCallback(GrabberTap* tap, const GrabberSettings& settings, GstBuffer* buffer) {
  const double sample_time =
      GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND : 0.0;
  in_streaming_callback = true;
  if (settings.which == 0) {
    settings.callback->SampleCB(sample_time, nullptr);
  } else if (settings.rgb24 && tap->have_info) {
    GstVideoFrame video;
    if (gst_video_frame_map(&video, &tap->info, buffer, GST_MAP_READ)) {
      const size_t width = static_cast<size_t>(GST_VIDEO_FRAME_WIDTH(&video));
      const size_t height = static_cast<size_t>(GST_VIDEO_FRAME_HEIGHT(&video));
      const size_t row = 3 * width;
      const size_t stride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0));
      const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
      tap->frame.resize(row * height);
      for (size_t y = 0; y < height; ++y)
        std::memcpy(tap->frame.data() + row * (height - 1 - y), pixels + stride * y, row);
      gst_video_frame_unmap(&video);
      settings.callback->BufferCB(sample_time, tap->frame.data(), static_cast<LONG>(tap->frame.size()));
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

void NoteTapEvent(GrabberTap* tap, GstEvent* event) {
  std::lock_guard<std::mutex> lock(tap->mutex);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_START:
      ++tap->flushes;
      tap->wake.notify_all();
      break;
    case GST_EVENT_FLUSH_STOP:
      tap->mode = GrabberTap::kArmed;
      tap->next_frame = -1;
      tap->at_end = false;
      tap->deliver_next = false;
      break;
    case GST_EVENT_EOS:
      tap->at_end = true;
      break;
    case GST_EVENT_CAPS: {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      GstVideoInfo decoded;
      if (caps != nullptr && gst_video_info_from_caps(&decoded, caps)) {
        tap->decoded_width = GST_VIDEO_INFO_WIDTH(&decoded);
        tap->decoded_height = GST_VIDEO_INFO_HEIGHT(&decoded);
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
// unreliable stream. Called with the tap's mutex held.
enum class Verdict { kDrop, kDeliver, kMissed, kResized, kUnreliable };
Verdict Judge(GrabberTap* tap, GstBuffer* buffer) {
  const FrameIndex& index = *tap->index;
  int64_t frame = tap->next_frame;
  const bool after_seek = frame < 0;
  if (!tap->counting) {
    if (!GST_BUFFER_PTS_IS_VALID(buffer)) return Verdict::kUnreliable;
    const int64_t pts = static_cast<int64_t>(GST_BUFFER_PTS(buffer));
    const int64_t nearest = index.Nearest(pts);
    if (frame < 0 ? !index.key[static_cast<size_t>(nearest)] || !index.Matches(nearest, pts) : nearest != frame) {
      return Verdict::kUnreliable;
    }
    frame = nearest;
  }
  if (frame < tap->target) {
    tap->next_frame = frame + 1;
    return Verdict::kDrop;
  }
  tap->next_frame = frame;  // not handed on yet
  // A seek that lands past its target (a demuxer that seeks by bytes) is
  // as good as unreliable: counting from the start reaches the frame.
  if (frame > tap->target) return after_seek ? Verdict::kUnreliable : Verdict::kMissed;
  if (tap->decoded_width != tap->expected_width || tap->decoded_height != tap->expected_height)
    return Verdict::kResized;
  tap->next_frame = frame + 1;
  return Verdict::kDeliver;
}

// Before conversion: judges each decoded buffer, and holds the streaming
// thread once the one-shot frame is out.
GstPadProbeReturn OnDecodedData(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* tap = static_cast<GrabberTap*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_BOTH) {
    NoteTapEvent(tap, GST_PAD_PROBE_INFO_EVENT(info));
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  const bool one_shot = tap->filter->OneShot();
  std::unique_lock<std::mutex> lock(tap->mutex);
  for (;;) {
    if (tap->stopping) return GST_PAD_PROBE_DROP;
    if (tap->mode == GrabberTap::kPassThrough) return GST_PAD_PROBE_OK;
    const bool waiting = tap->mode == GrabberTap::kAwaitingSeek || tap->mode == GrabberTap::kEnded;
    if (waiting && !one_shot) return GST_PAD_PROBE_OK;
    if (tap->mode == GrabberTap::kArmed && tap->index != nullptr && one_shot) {
      const Verdict verdict = Judge(tap, buffer);
      if (verdict == Verdict::kDrop) return GST_PAD_PROBE_DROP;
      if (verdict != Verdict::kDeliver) {
        tap->mode = GrabberTap::kSpent;
        if (verdict == Verdict::kResized) {
          char text[160];
          BoundedFormat(text, sizeof text, "frame %" PRId64 " is %dx%d, but the video was opened at %dx%d",
                        tap->target, tap->decoded_width, tap->decoded_height, tap->expected_width,
                        tap->expected_height);
          tap->owner->NoteError(text);
        } else if (verdict == Verdict::kUnreliable) {
          tap->next_frame = -1;
          tap->owner->NoteUnreliable();
        } else {
          tap->owner->NoteMissed();
        }
        continue;  // holds this buffer: it may be the next target
      }
    }
    if (tap->mode == GrabberTap::kArmed) break;
    // Hold the streaming thread, as a paused renderer would, until a
    // seek flushes this branch, the pipeline stops or a target further
    // on re-arms the tap (this buffer is then judged again). A flush may
    // have started while this buffer was on its way in (the pad is
    // flushing from the moment a flush start passes it): waiting for
    // another would hold the seek, which waits for this thread, for ever.
    const uint64_t flushes = tap->flushes;
    const uint64_t armed_before = tap->arming;
    tap->wake.wait(lock, [&] {
      return tap->stopping || tap->flushes != flushes || GST_PAD_IS_FLUSHING(pad) ||
             (tap->arming != armed_before && tap->mode == GrabberTap::kArmed);
    });
    if (tap->stopping || tap->flushes != flushes || GST_PAD_IS_FLUSHING(pad)) return GST_PAD_PROBE_DROP;
  }
  if (one_shot) tap->mode = GrabberTap::kSpent;
  tap->deliver_next = true;
  return GST_PAD_PROBE_OK;
}

// After conversion: hands the judged buffer to the callback.
GstPadProbeReturn OnGrabberData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* tap = static_cast<GrabberTap*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_BOTH) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      std::lock_guard<std::mutex> lock(tap->mutex);
      tap->have_info = caps != nullptr && gst_video_info_from_caps(&tap->info, caps);
    }
    return GST_PAD_PROBE_OK;
  }
  uint64_t arming = 0;
  {
    std::lock_guard<std::mutex> lock(tap->mutex);
    if (!tap->deliver_next) return GST_PAD_PROBE_OK;
    tap->deliver_next = false;
    arming = tap->arming;
  }
  GrabberSettings settings = tap->filter->Settings();
  if (settings.callback != nullptr) {
    HandToCallback(tap, settings, GST_PAD_PROBE_INFO_BUFFER(info));
    settings.callback->Release();
  }
  if (settings.one_shot) {
    std::lock_guard<std::mutex> lock(tap->mutex);
    if (arming == tap->arming) tap->owner->NoteDelivered();
  }
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnFileData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* file = static_cast<FileTarget*>(data);
  const auto type = GST_PAD_PROBE_INFO_TYPE(info);
  if (type & GST_PAD_PROBE_TYPE_BUFFER) {
    file->position += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
  } else if (type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    file->position += gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
  } else {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
      const GstSegment* segment = nullptr;
      gst_event_parse_segment(event, &segment);
      if (segment->format == GST_FORMAT_BYTES) file->position = segment->start;
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
      // Every buffer before the end of the stream has been written: fdsink
      // keeps none back. What lies beyond is an older file's.
      struct stat st;
      const bool longer = fstat(file->fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > file->end;
      if (longer && ftruncate(file->fd, static_cast<off_t>(file->end)) != 0)
        file->owner->NoteError("the output file could not be cut to the length written");
    }
    return GST_PAD_PROBE_OK;
  }
  if (file->position > file->end) file->end = file->position;
  return GST_PAD_PROBE_OK;
}

void ZeroRowPadding(const ShapeWatch& shape, GstPadProbeInfo* info) {
  GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &shape.info, buffer, GST_MAP_WRITE)) return;
  const size_t row = static_cast<size_t>(GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, 0)) * GST_VIDEO_FRAME_WIDTH(&frame);
  const size_t stride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
  auto* pixels = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  for (int y = 0; y < GST_VIDEO_FRAME_HEIGHT(&frame); ++y) std::memset(pixels + stride * y + row, 0, stride - row);
  gst_video_frame_unmap(&frame);
}

GstPadProbeReturn OnMuxedPicture(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* shape = static_cast<ShapeWatch*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    if (shape->padded) ZeroRowPadding(*shape, info);
    return GST_PAD_PROBE_OK;
  }
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  if (caps == nullptr || gst_caps_get_size(caps) == 0) return GST_PAD_PROBE_OK;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  int width = 0, height = 0, numerator = 0, denominator = 1;
  gst_structure_get_int(s, "width", &width);
  gst_structure_get_int(s, "height", &height);
  gst_structure_get_fraction(s, "framerate", &numerator, &denominator);
  if (!shape->known) {
    shape->known = true;
    shape->width = width;
    shape->height = height;
    shape->fps_numerator = numerator;
    shape->fps_denominator = denominator;
    shape->padded = gst_video_info_from_caps(&shape->info, caps) && GST_VIDEO_INFO_N_PLANES(&shape->info) == 1 &&
                    GST_VIDEO_INFO_PLANE_STRIDE(&shape->info, 0) >
                        GST_VIDEO_INFO_COMP_PSTRIDE(&shape->info, 0) * GST_VIDEO_INFO_WIDTH(&shape->info);
    return GST_PAD_PROBE_OK;
  }
  char text[256];
  if (width != shape->width || height != shape->height) {
    BoundedFormat(text, sizeof text,
                  "the video changes its picture size mid-stream, from %dx%d to %dx%d, and an AVI file holds "
                  "pictures of one size",
                  shape->width, shape->height, width, height);
  } else if (static_cast<int64_t>(numerator) * shape->fps_denominator !=
             static_cast<int64_t>(shape->fps_numerator) * denominator) {
    BoundedFormat(text, sizeof text,
                  "the video changes its frame rate mid-stream, from %d/%d to %d/%d frames per second, and an AVI "
                  "file holds one rate",
                  shape->fps_numerator, shape->fps_denominator, numerator, denominator);
  } else {
    return GST_PAD_PROBE_OK;
  }
  shape->owner->NoteError(text);
  // The multiplexer never sees the new shape: nothing more is written.
  return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn OnSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* watch = static_cast<SinkWatch*>(data);
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) watch->owner->NoteEndOfStream(watch->index, true);
  if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) watch->owner->NoteEndOfStream(watch->index, false);
  return GST_PAD_PROBE_OK;
}

GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    static_cast<Pipeline*>(data)->NoteError(
        error != nullptr && error->message != nullptr ? error->message : "stream error", debug != nullptr ? debug : "");
    if (error != nullptr) g_error_free(error);
    g_free(debug);
  }
  // A sync handler that drops a message owns it. Kept, every message would
  // hold its source, and with it the whole pipeline, alive for ever.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

std::string StreamIdOf(GstPad* pad) {
  gchar* id = gst_pad_get_stream_id(pad);
  std::string result = id != nullptr ? id : "";
  g_free(id);
  return result;
}

// Links a new decodebin pad to the branch of its stream: by stream
// identifier, else the first unlinked stream of the same kind. A stream
// nobody asked for stays unlinked beside a stream that is read, and ends
// in a sink that counts for nothing otherwise.
void OnDecodedPad(GstElement*, GstPad* pad, gpointer data) {
  auto* branch = static_cast<SourceBranch*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  bool video = false;
  if (caps != nullptr && gst_caps_get_size(caps) > 0) {
    const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    video = g_str_has_prefix(name, "video/") || g_str_has_prefix(name, "image/");
  }
  if (caps != nullptr) gst_caps_unref(caps);
  const std::string id = StreamIdOf(pad);

  GstPad* target = nullptr;
  {
    std::lock_guard<std::mutex> lock(branch->mutex);
    const auto& streams = branch->info->streams;
    int chosen = -1;
    for (size_t i = 0; i < streams.size() && chosen < 0; ++i)
      if (!branch->linked[i] && streams[i].decodable && !id.empty() && streams[i].stream_id == id)
        chosen = static_cast<int>(i);
    for (size_t i = 0; i < streams.size() && chosen < 0; ++i)
      if (!branch->linked[i] && streams[i].decodable && streams[i].video == video) chosen = static_cast<int>(i);
    if (chosen >= 0) {
      branch->linked[chosen] = true;
      target = branch->entries[chosen];
      if (target != nullptr) gst_object_ref(target);
    }
  }
  if (target == nullptr && branch->leave_unread) return;
  if (target == nullptr) {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (sink == nullptr) return;
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(branch->bin), sink);
    gst_element_sync_state_with_parent(sink);
    target = gst_element_get_static_pad(sink, "sink");
  }
  if (gst_pad_link(pad, target) != GST_PAD_LINK_OK) {
    branch->owner->NoteError("a decoded stream could not be linked");
  }
  gst_object_unref(target);
}

// Threads of a decoder in a graph that seeks for every frame or writes a
// file, and of a conversion's colour converter. A frame-threaded decoder
// holds back a frame per thread and has to finish them all at each
// flushing seek: with a thread per core (the decoders' default) a random
// H.264 grab took twice as long as with four threads. A 60 s 640 x 480
// conversion is as fast with four decoder threads as with one per core
// (VP8 0.8-0.9 s against 0.9-1.0, H.264 1.1-1.3 against 1.7-1.9) and keeps
// less memory; its colour conversion took 1.7 s on one thread, 0.9 s on
// four, no less on eight. On fewer cores, one per core.
int MediaThreads() { return static_cast<int>(std::min<size_t>(AvailableProcessors(), 4)); }

// A grab of a large frame is the decoding of the frames from its key frame
// on, which every core shortens: a random 1080p H.264 grab (key frame
// every 250 frames) took 243 ms on four threads, 156 ms on fifteen.
constexpr int64_t kLargeFrameArea = 1280 * 720;

void OnDecoderAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
  const auto* pipeline = static_cast<const Pipeline*>(data);
  if (!pipeline->SeeksPerFrame() && !pipeline->WritesFiles()) return;
  GParamSpec* threads = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads");
  const bool large = pipeline->SeeksPerFrame() && pipeline->LargestGrabbedArea() >= kLargeFrameArea;
  const int count = large ? static_cast<int>(AvailableProcessors()) : MediaThreads();
  if (threads != nullptr && threads->value_type == G_TYPE_INT && (threads->flags & G_PARAM_WRITABLE))
    g_object_set(element, "max-threads", count, nullptr);
}

// decodebin's answers to its "autoplug-select" signal (its documented
// values; the type has no public header).
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugSkip = 2;

// The decoder a graph that seeks for every frame, or that writes a file,
// takes for a stream where it is not decodebin's first choice: the libav
// decoders, whose threads are limited above. A random-access VP8 grab
// (640 x 480, key frame every 10) took 13-15 ms on vp8dec and 5.4 ms on
// avdec_vp8 with four threads (8.7-9.4 ms with one); VP9 12.7-13.4 ms
// against 14.8-15.6 on vp9dec. A 60 s 640 x 480 VP8 conversion took 1.7 s
// on vp8dec, 0.9 s on avdec_vp8, byte for byte the same AVI.
const char* PreferredDecoderFor(const GstCaps* caps) {
  if (caps == nullptr || gst_caps_get_size(caps) == 0) return nullptr;
  const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  if (std::strcmp(name, "video/x-vp8") == 0) return "avdec_vp8";
  if (std::strcmp(name, "video/x-vp9") == 0) return "avdec_vp9";
  return nullptr;
}

// decodebin offers the decoders of a stream one by one, highest rank first:
// in a graph that seeks for every frame or writes a file the others are
// skipped while the preferred one is installed.
int OnAutoplugSelect(GstElement*, GstPad*, GstCaps* caps, GstElementFactory* factory, gpointer data) {
  const auto* pipeline = static_cast<const Pipeline*>(data);
  if (!pipeline->SeeksPerFrame() && !pipeline->WritesFiles()) return kAutoplugTry;
  const char* preferred = PreferredDecoderFor(caps);
  if (preferred == nullptr || std::strcmp(GST_OBJECT_NAME(factory), preferred) == 0) return kAutoplugTry;
  const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
  if (klass == nullptr || std::strstr(klass, "Decoder") == nullptr) return kAutoplugTry;
  GstElementFactory* installed = gst_element_factory_find(preferred);
  if (installed == nullptr) return kAutoplugTry;
  gst_object_unref(installed);
  return kAutoplugSkip;
}

void RunDeferredPause(GstElement* element, gpointer data) {
  auto* request = static_cast<std::pair<std::shared_ptr<GraphControl>, uint64_t>*>(data);
  GraphControl& control = *request->first;
  std::lock_guard<std::mutex> lock(control.mutex);
  if (control.pipeline == element && control.generation == request->second) {
    gst_element_set_state(element, GST_STATE_PAUSED);
    control.state = State_Paused;
  }
}

void FreeDeferredPause(gpointer data) {
  delete static_cast<std::pair<std::shared_ptr<GraphControl>, uint64_t>*>(data);
}

}  // namespace

// ---- building ----

Pipeline::Pipeline(std::shared_ptr<GraphControl> control) : control_(std::move(control)) {}

GstElement* Pipeline::Make(const char* factory) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (element == nullptr) {
    failed_ = true;
    failure_ = VFW_E_CANNOT_RENDER;
    return nullptr;
  }
  gst_bin_add(GST_BIN(pipeline_), element);
  return element;
}

GstPad* Pipeline::DummySink() {
  GstElement* sink = Make("fakesink");
  if (sink == nullptr) return nullptr;
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  return gst_element_get_static_pad(sink, "sink");
}

GstPad* Pipeline::CountedSink(GstElement* sink) {
  if (sink == nullptr) return nullptr;
  auto watch = std::make_unique<SinkWatch>();
  watch->owner = this;
  watch->index = static_cast<int>(watches_.size());
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    OnSinkEvent, watch.get(), nullptr);
  watches_.push_back(std::move(watch));
  ended_.push_back(false);
  return pad;
}

namespace {
// Links `from`'s source pad to `to` (a reference that this call consumes).
bool LinkSourceTo(GstElement* from, GstPad* to) {
  if (from == nullptr || to == nullptr) {
    if (to != nullptr) gst_object_unref(to);
    return false;
  }
  GstPad* pad = gst_element_get_static_pad(from, "src");
  const bool ok = gst_pad_link(pad, to) == GST_PAD_LINK_OK;
  gst_object_unref(pad);
  gst_object_unref(to);
  return ok;
}

GstCaps* Bgr() { return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr); }
}  // namespace

GstPad* Pipeline::BuildFrom(PinImpl* output) {
  if (failed_) return nullptr;
  PinImpl* input = output->peer();
  if (input == nullptr) return DummySink();
  FilterBase* filter = input->filter();
  switch (filter->kind()) {
    case FilterKind::kVideoDecoder:
    case FilterKind::kAudioDecoder:
      // decodebin has decoded already; the decoder filters only name it.
      return BuildFrom(filter->Pin(PINDIR_OUTPUT, 0));

    case FilterKind::kColour:
    case FilterKind::kSampleGrabber: {
      const bool grabber = filter->kind() == FilterKind::kSampleGrabber;
      auto* sample_grabber = grabber ? static_cast<SampleGrabberFilter*>(filter) : nullptr;
      // A colour converter (the conversion's) starts a thread of its own:
      // decoding then runs beside conversion, muxing and writing instead
      // of taking turns with them (half the wall time of a conversion).
      // The grabber stays on the decoder's thread, where a seek delivers
      // its one frame.
      GstElement* decoupler = grabber ? nullptr : Make("queue");
      GstElement* convert = Make("videoconvert");
      GstElement* format = Make("capsfilter");
      if (failed_) return nullptr;
      // The colour conversion runs on several threads (each takes a band of
      // rows; the result is the same bytes): for the conversion it is the
      // one full pass over every picture; a random-access 1080p grab's one
      // converted frame took 5.3-5.9 ms on one thread, 2.6-3.1 ms on four.
      g_object_set(convert, "n-threads", MediaThreads(), nullptr);
      if (decoupler != nullptr) gst_element_link(decoupler, convert);
      if (!grabber || sample_grabber->OutputMedia(filter->Pin(PINDIR_OUTPUT, 0)) == MediaKind::kRgb24Video) {
        GstCaps* caps = Bgr();
        g_object_set(format, "caps", caps, nullptr);
        gst_caps_unref(caps);
      }
      gst_element_link(convert, format);
      if (grabber) {
        auto tap = std::make_unique<GrabberTap>();
        tap->owner = this;
        tap->filter = sample_grabber;
        if (const StreamInfo* stream = sample_grabber->StreamAt(filter->Pin(PINDIR_OUTPUT, 0))) {
          tap->expected_width = stream->width;
          tap->expected_height = stream->height;
        }
        const auto watched = static_cast<GstPadProbeType>(
            GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH);
        GstPad* decoded = gst_element_get_static_pad(convert, "sink");
        gst_pad_add_probe(decoded, watched, OnDecodedData, tap.get(), nullptr);
        gst_object_unref(decoded);
        GstPad* pad = gst_element_get_static_pad(format, "src");
        gst_pad_add_probe(pad, watched, OnGrabberData, tap.get(), nullptr);
        gst_object_unref(pad);
        taps_.push_back(std::move(tap));
      }
      PinImpl* out = filter->Pin(PINDIR_OUTPUT, 0);
      // A grabber with nothing behind it still ends its stream somewhere
      // that counts, so a seek past the end completes.
      GstPad* next = nullptr;
      if (grabber && out->peer() == nullptr) {
        GstElement* sink = Make("fakesink");
        if (sink != nullptr) g_object_set(sink, "sync", FALSE, nullptr);
        next = CountedSink(sink);
      } else {
        next = BuildFrom(out);
      }
      if (!LinkSourceTo(format, next) && !failed_) {
        failed_ = true;
        failure_ = VFW_E_CANNOT_CONNECT;
      }
      return failed_ ? nullptr : gst_element_get_static_pad(decoupler != nullptr ? decoupler : convert, "sink");
    }

    case FilterKind::kVideoRenderer:
    case FilterKind::kAudioRenderer:
    case FilterKind::kNullRenderer: {
      GstElement* sink = Make("fakesink");
      if (sink == nullptr) return nullptr;
      g_object_set(sink, "sync", FALSE, nullptr);
      return CountedSink(sink);
    }

    case FilterKind::kAviMux: {
      GstElement*& mux = muxes_[filter];
      if (mux == nullptr) {
        mux = Make("avimux");
        if (mux == nullptr) return nullptr;
        if (!LinkSourceTo(mux, BuildFrom(filter->Pin(PINDIR_OUTPUT, 0))) && !failed_) {
          failed_ = true;
          failure_ = VFW_E_CANNOT_CONNECT;
        }
        if (failed_) return nullptr;
      }
      const bool video = IsVideo(output->OutputMedia());
      // Pictures reach the multiplexer through a queue: muxing and writing
      // get a thread of their own, beside the colour conversion (a 60 s
      // 640 x 480 VP8 conversion: 1.6 s without, 0.8 s with it). Three
      // pictures decouple the threads as well as the default's 10 MB and
      // keep less memory in the host.
      GstElement* decoupler = video ? Make("queue") : nullptr;
      GstElement* convert = Make(video ? "videoconvert" : "audioconvert");
      if (failed_) return nullptr;
      if (decoupler != nullptr) {
        g_object_set(decoupler, "max-size-buffers", kMuxQueuePictures, "max-size-bytes", 0u, "max-size-time",
                     static_cast<guint64>(0), nullptr);
        gst_element_link(decoupler, convert);
      }
      GstPad* mux_pad = gst_element_request_pad_simple(mux, video ? "video_%u" : "audio_%u");
      GstPad* convert_src = gst_element_get_static_pad(convert, "src");
      const bool linked = mux_pad != nullptr && gst_pad_link(convert_src, mux_pad) == GST_PAD_LINK_OK;
      gst_object_unref(convert_src);
      if (mux_pad != nullptr) gst_object_unref(mux_pad);
      if (!linked) {
        failed_ = true;
        failure_ = VFW_E_CANNOT_CONNECT;
        return nullptr;
      }
      GstPad* entry = gst_element_get_static_pad(decoupler != nullptr ? decoupler : convert, "sink");
      if (video) {
        auto shape = std::make_unique<ShapeWatch>();
        shape->owner = this;
        gst_pad_add_probe(entry,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          OnMuxedPicture, shape.get(), nullptr);
        shapes_.push_back(std::move(shape));
      }
      return entry;
    }

    case FilterKind::kFileWriter: {
      auto* writer = static_cast<FileWriterFilter*>(filter);
      struct stat st;
      if (writer->path().empty()) {
        failed_ = true;
        failure_ = E_INVALIDARG;
        return nullptr;
      }
      if (!writer->overwrite() && stat(writer->path().c_str(), &st) == 0) {
        // Without the overwrite mode an existing file is left alone.
        failed_ = true;
        failure_ = kFileExists;
        return nullptr;
      }
      // The file is opened here, without truncating it: a file that exists
      // (the writability check leaves one) is cut to the written length
      // once the stream ends. Truncated on opening instead, ext4 writes the
      // whole file back when it is closed, a third of a second per 1.6 GB
      // spent in the conversion's call.
      const int fd = open(writer->path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      GstElement* sink = Make(fd >= 0 ? "fdsink" : "filesink");
      if (sink == nullptr) {
        if (fd >= 0) close(fd);
        return nullptr;
      }
      if (fd < 0) {
        // filesink reports why the file cannot be opened when the graph starts.
        g_object_set(sink, "location", writer->path().c_str(), "sync", FALSE, nullptr);
        return CountedSink(sink);
      }
      auto target = std::make_unique<FileTarget>();
      target->owner = this;
      target->fd = fd;
      g_object_set(sink, "fd", fd, "sync", FALSE, nullptr);
      GstPad* pad = gst_element_get_static_pad(sink, "sink");
      gst_pad_add_probe(pad,
                        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                                     GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                        OnFileData, target.get(), nullptr);
      gst_object_unref(pad);
      files_.push_back(std::move(target));
      return CountedSink(sink);
    }

    default:
      failed_ = true;
      failure_ = VFW_E_CANNOT_CONNECT;
      return nullptr;
  }
}

bool Pipeline::BuildSource(FilterBase* filter) {
  auto* source = static_cast<SourceFilter*>(filter);
  PinImpl* out = source->Pin(PINDIR_OUTPUT, 0);
  if (out->peer() == nullptr) return true;  // nothing reads this file
  FilterBase* demux = out->peer()->filter();

  auto branch = std::make_unique<SourceBranch>();
  branch->owner = this;
  branch->bin = pipeline_;
  branch->info = &source->info();
  const size_t streams = source->info().streams.size();
  branch->entries.assign(streams, nullptr);
  branch->linked.assign(streams, false);
  // A stream that nothing reads is left unlinked when another stream of the
  // file is read, as gst-launch-1.0 leaves it: decodebin then holds it back
  // to the pace of the streams read. Fed to a sink, it would be decoded as
  // far ahead as the queues allow after every seek (an audio track costs a
  // random-access grab a fifth of its time).
  std::vector<bool> read(streams, false);
  bool any_read = false;
  for (size_t i = 0; i < streams; ++i) {
    const PinImpl* stream_pin = demux->Pin(PINDIR_OUTPUT, static_cast<int>(i));
    read[i] = source->info().streams[i].decodable && stream_pin != nullptr && stream_pin->peer() != nullptr;
    any_read = any_read || read[i];
  }
  for (size_t i = 0; i < streams; ++i) {
    if (!source->info().streams[i].decodable) continue;
    if (any_read && !read[i]) continue;
    PinImpl* stream_pin = demux->Pin(PINDIR_OUTPUT, static_cast<int>(i));
    branch->entries[i] = stream_pin != nullptr ? BuildFrom(stream_pin) : DummySink();
    if (failed_) return false;
  }
  branch->leave_unread = any_read;

  GstElement* file = Make("filesrc");
  GstElement* decoder = Make("decodebin");
  if (failed_) return false;
  g_object_set(file, "location", source->path().c_str(), nullptr);
  gst_element_link(file, decoder);
  g_signal_connect(decoder, "pad-added", G_CALLBACK(OnDecodedPad), branch.get());
  g_signal_connect(decoder, "deep-element-added", G_CALLBACK(OnDecoderAdded), this);
  g_signal_connect(decoder, "autoplug-select", G_CALLBACK(OnAutoplugSelect), this);
  sources_.push_back(std::move(branch));
  return true;
}

std::unique_ptr<Pipeline> Pipeline::Realise(const std::vector<FilterBase*>& filters,
                                            std::shared_ptr<GraphControl> control, int64_t end_ns,
                                            HRESULT* result) {
  *result = S_OK;
  if (!EnsureGstInitialised()) {
    *result = E_FAIL;
    return nullptr;
  }
  std::unique_ptr<Pipeline> pipeline(new Pipeline(std::move(control)));
  pipeline->end_ns_ = end_ns;
  pipeline->pipeline_ = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
  GstRef<GstBus> bus(gst_element_get_bus(pipeline->pipeline_));
  gst_bus_set_sync_handler(bus.get(), OnBusMessage, pipeline.get(), nullptr);
  for (FilterBase* filter : filters) {
    if (filter->kind() == FilterKind::kSource && !pipeline->BuildSource(filter)) break;
  }
  if (pipeline->failed_) {
    *result = pipeline->failure_;
    return nullptr;
  }
  return pipeline;
}

// A one-shot grabber: the graph is read a frame per seek.
bool Pipeline::SeeksPerFrame() const {
  return std::any_of(taps_.begin(), taps_.end(), [](const auto& tap) { return tap->filter->OneShot(); });
}

bool Pipeline::WritesFiles() const { return !files_.empty(); }

int64_t Pipeline::LargestGrabbedArea() const {
  int64_t largest = 0;
  for (const auto& tap : taps_)
    largest = std::max<int64_t>(largest, static_cast<int64_t>(tap->expected_width) * tap->expected_height);
  return largest;
}

void Pipeline::StopTaps() {
  for (auto& tap : taps_) {
    std::lock_guard<std::mutex> lock(tap->mutex);
    tap->stopping = true;
    tap->wake.notify_all();
  }
}

Pipeline::~Pipeline() {
  if (pipeline_ == nullptr) return;
  StopTaps();
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  GstRef<GstBus> bus(gst_element_get_bus(pipeline_));
  gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
  gst_object_unref(pipeline_);
}

// ---- running ----

HRESULT Pipeline::Start(int64_t seek_ns, bool play, const FrameIndex* index, int64_t frame) {
  if (seek_ns < 0) {
    // Nothing to do before the first frame: the state change completes on
    // its own (a callback may hold the first frame as long as it likes).
    if (ChangeState(play ? GST_STATE_PLAYING : GST_STATE_PAUSED) == S_OK) return S_OK;
    NoteError("the pipeline could not start");
    return E_FAIL;
  }
  // A seek needs a prerolled pipeline; grabbers let the preroll frame pass.
  for (auto& tap : taps_) tap->mode = GrabberTap::kPassThrough;
  if (ChangeState(GST_STATE_PAUSED) != S_OK) {
    NoteError("the pipeline could not start");
    return E_FAIL;
  }
  GstState state;
  const GstStateChangeReturn preroll =
      gst_element_get_state(pipeline_, &state, nullptr, static_cast<GstClockTime>(kPrerollTimeoutMs) * GST_MSECOND);
  if (preroll == GST_STATE_CHANGE_FAILURE || preroll == GST_STATE_CHANGE_ASYNC) {
    NoteError(preroll == GST_STATE_CHANGE_ASYNC ? "the pipeline did not preroll in time" : "the pipeline failed");
    return E_FAIL;
  }
  const HRESULT hr = index != nullptr ? SeekFrame(frame, *index) : Seek(seek_ns);
  if (FAILED(hr)) return hr;
  return play ? ChangeState(GST_STATE_PLAYING) : S_OK;
}

HRESULT Pipeline::ChangeState(GstState state) {
  return gst_element_set_state(pipeline_, state) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

void Pipeline::EndWithoutSeek() {
  for (auto& tap : taps_) {
    std::lock_guard<std::mutex> lock(tap->mutex);
    tap->mode = GrabberTap::kEnded;
    ++tap->arming;
  }
  std::lock_guard<std::mutex> lock(completion_mutex_);
  past_end_ = true;
  completion_changed_.notify_all();
}

void Pipeline::ResetCompletion() {
  std::lock_guard<std::mutex> lock(completion_mutex_);
  delivered_ = false;
  error_ = false;
  past_end_ = false;
  missed_ = false;
  unreliable_ = false;
}

HRESULT Pipeline::Seek(int64_t position_ns) {
  ResetCompletion();
  if (end_ns_ >= 0 && position_ns >= end_ns_) {
    EndWithoutSeek();
    return S_OK;
  }
  return FlushingSeek(position_ns, nullptr, -1);
}

HRESULT Pipeline::FlushingSeek(int64_t position_ns, const FrameIndex* index, int64_t frame) {
  ++flushing_seeks_;
  for (auto& tap : taps_) {
    std::lock_guard<std::mutex> lock(tap->mutex);
    tap->mode = GrabberTap::kAwaitingSeek;
    tap->index = index;
    tap->target = frame;
    tap->counting = false;
    ++tap->arming;
  }
  // By frame, the seek goes to the key frame before the target, where the
  // tap checks that the decoded timestamps follow the index, and drops the
  // frames up to the target before they are converted. Accurate, not to
  // the key unit: a demuxer that snaps to key units by decoding time starts
  // the segment inside the frame before, whose time the decoder then clips.
  const gboolean sought = gst_element_seek(
      pipeline_, 1.0, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
      GST_SEEK_TYPE_SET, position_ns < 0 ? 0 : position_ns, GST_SEEK_TYPE_NONE, -1);
  if (!sought) {
    EndWithoutSeek();
    return E_FAIL;
  }
  return S_OK;
}

// Decoding forward costs a frame's decoding per frame passed over; a seek
// costs the frames from the key frame before the target plus the flush,
// which drains every decoder thread. Without a key frame between the
// decoder's position and the target the seek can only cost more; across
// one, a short way forward is still cheaper.
bool Pipeline::DecodesForwardTo(const GrabberTap& tap, const FrameIndex& index, int64_t frame) {
  if (tap.index != &index || tap.mode != GrabberTap::kSpent || tap.at_end || tap.next_frame < 0) return false;
  if (frame < tap.next_frame) return false;
  // Counting, the only other way to a frame is to start again from the first.
  if (tap.counting) return true;
  return frame - tap.next_frame < kForwardFrames || index.KeyFrameAfter(tap.next_frame, frame) < 0;
}

bool Pipeline::DecodesForwardTo(int64_t frame, const FrameIndex& index) {
  if (taps_.size() != 1) return false;
  GrabberTap& tap = *taps_.front();
  std::lock_guard<std::mutex> lock(tap.mutex);
  return DecodesForwardTo(tap, index, frame);
}

HRESULT Pipeline::StartCounting(int64_t frame, const FrameIndex& index, bool play) {
  ResetCompletion();
  for (auto& tap : taps_) {
    std::lock_guard<std::mutex> lock(tap->mutex);
    tap->mode = GrabberTap::kArmed;
    tap->index = &index;
    tap->target = frame;
    tap->counting = true;
    tap->next_frame = 0;
    ++tap->arming;
  }
  if (ChangeState(play ? GST_STATE_PLAYING : GST_STATE_PAUSED) == S_OK) return S_OK;
  NoteError("the pipeline could not start");
  return E_FAIL;
}

HRESULT Pipeline::SeekFrame(int64_t frame, const FrameIndex& index) {
  ResetCompletion();
  if (frame >= static_cast<int64_t>(index.size())) {
    EndWithoutSeek();
    return S_OK;
  }
  if (frame < 0) frame = 0;
  if (taps_.size() == 1) {
    GrabberTap& tap = *taps_.front();
    std::lock_guard<std::mutex> lock(tap.mutex);
    if (DecodesForwardTo(tap, index, frame)) {
      tap.target = frame;
      tap.mode = GrabberTap::kArmed;
      ++tap.arming;
      tap.wake.notify_all();
      return S_OK;
    }
  }
  // To the target's key frame (a demuxer that places key frames by their
  // decoding time would snap a seek to the target itself to a key frame
  // whose leading frames, shown before it, include the target), an eighth
  // of a frame into it: the decoder clips the time of a frame that
  // overlaps the segment's start to that start, and the frame before the
  // key frame, ending a little late by rounding, would take the key
  // frame's time.
  const int64_t key = index.KeyFrameAtOrBefore(frame);
  const int64_t into = key + 1 < static_cast<int64_t>(index.size())
                           ? (index.timestamps[static_cast<size_t>(key) + 1] - index.timestamps[static_cast<size_t>(key)]) / 8
                           : 0;
  return FlushingSeek(index.PositionOf(key) + into, &index, frame);
}

void Pipeline::PauseLater(const std::shared_ptr<GraphControl>& control) {
  // Left playing, the pipeline goes on decoding the next frame while the
  // caller uses this one; a state change would cost each frame a preroll.
  if (control->holds_after_frame.load()) {
    control->state = State_Paused;
    return;
  }
  // A pipeline seen here is still alive: it cannot stop while this
  // streaming thread is inside it, and the call below holds a reference.
  const uint64_t generation = control->generation.load();
  GstElement* pipeline = control->pipeline.load();
  if (pipeline == nullptr) return;
  gst_element_call_async(pipeline, RunDeferredPause,
                         new std::pair<std::shared_ptr<GraphControl>, uint64_t>(control, generation),
                         FreeDeferredPause);
}

bool Pipeline::WaitForCompletion(LONG timeout_ms, LONG* event_code) {
  std::unique_lock<std::mutex> lock(completion_mutex_);
  auto complete = [&] {
    return error_ || delivered_ || past_end_ || missed_ || unreliable_ ||
           (!ended_.empty() && ended_count_ == static_cast<int>(ended_.size()));
  };
  if (timeout_ms < 0) {
    completion_changed_.wait(lock, complete);
  } else if (!completion_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), complete)) {
    return false;
  }
  if (event_code != nullptr) {
    // A graph that seeks for each frame and ended without one says so.
    const bool without_frame = !delivered_ && SeeksPerFrame();
    *event_code = error_ ? EC_ERRORABORT : without_frame ? EC_COMPLETE_WITHOUT_SAMPLE : EC_COMPLETE;
  }
  return true;
}

void Pipeline::NoteEndOfStream(int sink, bool ended) {
  std::lock_guard<std::mutex> lock(completion_mutex_);
  if (ended_[sink] == ended) return;
  ended_[sink] = ended;
  ended_count_ += ended ? 1 : -1;
  completion_changed_.notify_all();
}

void Pipeline::NoteDelivered() {
  std::lock_guard<std::mutex> lock(completion_mutex_);
  delivered_ = true;
  completion_changed_.notify_all();
}

void Pipeline::NoteUnreliable() {
  std::lock_guard<std::mutex> lock(completion_mutex_);
  unreliable_ = true;
  completion_changed_.notify_all();
}

bool Pipeline::Unreliable() {
  std::lock_guard<std::mutex> lock(completion_mutex_);
  return unreliable_;
}

void Pipeline::NoteMissed() {
  std::lock_guard<std::mutex> lock(completion_mutex_);
  missed_ = true;
  completion_changed_.notify_all();
}

std::string Pipeline::ErrorText() {
  std::lock_guard<std::mutex> lock(completion_mutex_);
  return error_ ? error_text_ : std::string();
}

void Pipeline::NoteError(const std::string& text, const std::string& detail) {
  std::lock_guard<std::mutex> lock(completion_mutex_);
  // The first error is the cause; what follows it is its consequence.
  if (!error_) {
    error_text_ = text;
    RecordEngineError(text, detail);
  }
  error_ = true;
  completion_changed_.notify_all();
}
