#include "platform/media/SourceFilter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Crt.h"
#include "platform/media/AviIndex.h"
#include "platform/media/Completion.h"
#include "platform/media/DemuxerView.h"
#include "platform/media/FrameSeeker.h"
#include "platform/media/GstSupport.h"
#include "platform/media/MkvIndex.h"
#include "platform/media/Mp4Index.h"
#include "platform/media/NalUnits.h"
#include "platform/media/PipelineBuilder.h"

namespace {

// Files whose demuxer cannot seek: the IVF parser refuses every seek, and
// the YUV4MPEG decoder keeps the bytes it held before a seek, so the
// frames after one come out torn or unparsable. Their frames are counted
// from the start of the file (in order, the decoder just goes on).
bool DemuxerCannotSeek(const std::string& container_type) {
  return container_type == "video/x-ivf" || container_type == "application/x-yuv4mpeg";
}

}  // namespace

// ---- the filter ----

SourceFilter::SourceFilter(std::string path, SourceInfo info)
    : FilterBase(FilterKind::kSource, L"File Source"), path_(std::move(path)), info_(std::move(info)) {
  AddPin(PINDIR_OUTPUT, L"Output");
}

SourceFilter::~SourceFilter() = default;

const StreamInfo* SourceFilter::FirstVideoStream() const {
  for (const StreamInfo& s : info_.streams)
    if (s.video && s.decodable) return &s;
  return nullptr;
}

FrameSeeker& SourceFilter::Seeker() {
  if (seeker_ == nullptr) {
    const StreamInfo* video = FirstVideoStream();
    FrameIndex index;
    // The container's own tables where it has them; else the demuxing pass.
    if (video != nullptr &&
        (IndexFromMp4(path_, &index) || IndexFromAvi(path_, &index) || IndexFromMkv(path_, &index))) {
      // Its error says whether the reading was interrupted or the file refused.
    } else if (video != nullptr) {
      index = BuildFrameIndex(path_, video->stream_id);
    } else {
      index.error = "the file holds no decodable video stream";
    }
    if (DemuxerCannotSeek(info_.container_type)) index.counted = true;
    seeker_ = std::make_unique<FrameSeeker>(std::move(index));
  }
  return *seeker_;
}

MediaKind SourceFilter::OutputMedia(const PinImpl*) const { return MediaKind::kFile; }

// ---- its branch of the pipeline ----

namespace {

struct SourceBranch final : PipelinePart {
  Completion* completion = nullptr;
  GstElement* bin = nullptr;  // the pipeline (borrowed)
  const SourceInfo* info = nullptr;
  std::mutex mutex;
  std::vector<GstPad*> entries;  // per stream: owned reference, or null
  std::vector<bool> linked;
  bool leave_unread = false;  // streams without a part stay unlinked
  ~SourceBranch() override {
    for (GstPad* pad : entries)
      if (pad != nullptr) gst_object_unref(pad);
  }
  // The entry of the stream on `pad`, taken (a new reference, or null).
  GstPad* TakeEntry(GstPad* pad);
};

// By stream identifier, else the first unlinked stream of the same kind.
GstPad* SourceBranch::TakeEntry(GstPad* pad) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  const bool video = IsVideoCaps(caps);
  if (caps != nullptr) gst_caps_unref(caps);
  const std::string id = StreamIdOf(pad);
  std::lock_guard<std::mutex> lock(mutex);
  const auto& streams = info->streams;
  int chosen = -1;
  for (size_t i = 0; i < streams.size() && chosen < 0; ++i)
    if (!linked[i] && streams[i].decodable && !id.empty() && streams[i].stream_id == id) chosen = static_cast<int>(i);
  for (size_t i = 0; i < streams.size() && chosen < 0; ++i)
    if (!linked[i] && streams[i].decodable && streams[i].video == video) chosen = static_cast<int>(i);
  if (chosen < 0) return nullptr;
  linked[chosen] = true;
  GstPad* target = entries[chosen];
  if (target != nullptr) gst_object_ref(target);
  return target;
}

// Links a new decodebin pad to the part of its stream. A stream nobody
// asked for stays unlinked beside a stream that is read, and ends in a
// sink that counts for nothing otherwise.
void OnDecodedPad(GstElement*, GstPad* pad, gpointer data) {
  auto* branch = static_cast<SourceBranch*>(data);
  GstPad* target = branch->TakeEntry(pad);
  if (target == nullptr) {
    if (!branch->leave_unread && !LinkToFakesink(branch->bin, pad, false))
      branch->completion->NoteError("a decoded stream could not be linked");
    return;
  }
  if (gst_pad_link(pad, target) != GST_PAD_LINK_OK) branch->completion->NoteError("a decoded stream could not be linked");
  gst_object_unref(target);
}

// The engine's MP4 demuxer ends a track without an edit list at its stated
// duration, which the presentation times of B-frames pass: the decoder
// would clip the last pictures away that the reference decoder shows. The
// demuxer ends the stream itself where its samples end. Where an edit ends
// the track, the decoder keeps that end (DemuxerView.h).
GstPadProbeReturn OpenSegmentEnd(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(event, &segment);
  if (segment->format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(segment->stop)) return GST_PAD_PROBE_OK;
  GstSegment open;
  gst_segment_copy_into(segment, &open);
  open.stop = GST_CLOCK_TIME_NONE;
  GstEvent* replaced = gst_event_new_segment(&open);
  gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
  gst_event_unref(event);
  GST_PAD_PROBE_INFO_DATA(info) = replaced;
  return GST_PAD_PROBE_OK;
}

// Each video decoder decodebin plugs takes its segments without an end.
void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
  if (!ElementOfClass(element, "Decoder", "Video")) return;
  GstPad* sink = gst_element_get_static_pad(element, "sink");
  if (sink == nullptr) return;
  gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OpenSegmentEnd, nullptr, nullptr);
  gst_object_unref(sink);
}

// A grab of a large frame is the decoding of the frames from its key frame
// on, which every core shortens (bench/README.md).
constexpr int64_t kLargeFrameArea = 1280 * 720;

// An H.264 access unit whose slices all have nal_ref_idc 0: no other
// picture refers to it. `length_size`: bytes of each unit's length
// prefix, 0 for start codes.
bool H264NonReference(const uint8_t* data, size_t size, int length_size) {
  bool any_slice = false, referenced = false;
  const bool whole = ForEachNal(data, size, length_size, [&](uint8_t header) {
    if (!IsSliceNal(header, false)) return true;
    any_slice = true;
    referenced = (header >> 5) != 0;
    return !referenced;
  });
  return whole && any_slice && !referenced;
}

// The run-up to a grabbed frame decodes every picture from the key frame
// before it, though only the pictures others refer to are needed: the
// others are dropped before the decoder, as the seeker allows (OpenCV and
// the engine's own decoders decode them all). H.264 only: there a
// picture's header says whether any other refers to it. Pictures that are
// no frames (FrameIndex::withheld) never reach the decoder.
struct RunUpSkip {
  FrameSeeker* seeker;
  int length_size = -1;  // of the coded stream's units; -1: not H.264
};

GstPadProbeReturn OnCodedPicture(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* skip = static_cast<RunUpSkip*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const NalLayout layout = NalLayoutOf(caps);
    skip->length_size = layout.hevc ? -1 : layout.length_size;
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // Timed as the frame index times it.
  const GstClockTime time = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : GST_BUFFER_DTS(buffer);
  if (GST_CLOCK_TIME_IS_VALID(time) &&
      skip->seeker->index().IsWithheld(static_cast<int64_t>(time), gst_buffer_get_size(buffer)))
    return GST_PAD_PROBE_DROP;
  if (skip->length_size < 0 || !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) return GST_PAD_PROBE_OK;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
  const bool unreferenced = H264NonReference(map.data, map.size, skip->length_size);
  gst_buffer_unmap(buffer, &map);
  const bool has_pts = GST_BUFFER_PTS_IS_VALID(buffer);
  if (unreferenced &&
      skip->seeker->SkipsBeforeTarget(has_pts, has_pts ? static_cast<int64_t>(GST_BUFFER_PTS(buffer)) : 0))
    return GST_PAD_PROBE_DROP;
  return GST_PAD_PROBE_OK;
}

void WatchRunUp(GstElement* decoder, FrameSeeker* seeker) {
  GstPad* sink = gst_element_get_static_pad(decoder, "sink");
  if (sink == nullptr) return;
  gst_pad_add_probe(sink, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    OnCodedPicture, new RunUpSkip{seeker}, [](gpointer data) { delete static_cast<RunUpSkip*>(data); });
  gst_object_unref(sink);
}

// A conversion writes the pictures the reference decoder shows: none that
// starts before the segment (the picture before a cut's first frame),
// though the engine's decoder hands on one that only overlaps its start,
// clipped to start there. A grab names that picture and passes it by
// (FrameSeeker). Its coded picture is seen on the way in; the first
// picture out at the segment's start is then dropped.
struct SegmentStartClip {
  std::atomic<uint64_t> start{0};       // of the latest segment (ns)
  std::atomic<bool> overlapped{false};  // a coded picture started before it and ended after
};

GstClockTime SegmentStartOf(GstEvent* event, GstClockTime otherwise) {
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return otherwise;
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(event, &segment);
  return segment->format == GST_FORMAT_TIME ? segment->start : 0;
}

GstPadProbeReturn NoteOverlap(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* clip = static_cast<SegmentStartClip*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    const GstClockTime start = SegmentStartOf(GST_PAD_PROBE_INFO_EVENT(info), clip->start);
    if (start != clip->start) clip->overlapped = false;
    clip->start = start;
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer) && GST_BUFFER_PTS(buffer) < clip->start &&
      GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer) > clip->start) {
    clip->overlapped = true;
  }
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn DropOverlap(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* clip = static_cast<SegmentStartClip*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (!clip->overlapped || !GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
  clip->overlapped = false;  // the first picture out decides
  return GST_BUFFER_PTS(buffer) == clip->start ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// The clip state lives as long as the decoder, whose pads go first.
void WriteFromSegmentStart(GstElement* decoder) {
  GstPad* sink = gst_element_get_static_pad(decoder, "sink");
  GstPad* source = gst_element_get_static_pad(decoder, "src");
  if (sink != nullptr && source != nullptr) {
    auto* clip = new SegmentStartClip;
    g_object_set_data_full(G_OBJECT(decoder), "movex-segment-start-clip", clip,
                           [](gpointer data) { delete static_cast<SegmentStartClip*>(data); });
    gst_pad_add_probe(sink, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      NoteOverlap, clip, nullptr);
    gst_pad_add_probe(source, GST_PAD_PROBE_TYPE_BUFFER, DropOverlap, clip, nullptr);
  }
  if (sink != nullptr) gst_object_unref(sink);
  if (source != nullptr) gst_object_unref(source);
}

void OnDecoderAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
  const auto* use = static_cast<const GraphUse*>(data);
  if (!use->SeeksPerFrame() && !use->WritesFiles()) return;
  const bool large = use->SeeksPerFrame() && use->LargestGrabbedArea() >= kLargeFrameArea;
  SetDecoderThreads(element, large ? static_cast<int>(AvailableProcessors()) : MediaThreads());
  const bool video_decoder = ElementOfClass(element, "Decoder", "Video");
  if (video_decoder && use->Seeker() != nullptr) WatchRunUp(element, use->Seeker());
  if (video_decoder && use->WritesFiles()) WriteFromSegmentStart(element);
}

// The decoder a graph that seeks for every frame, or that writes a file,
// takes for a stream where it is not decodebin's first choice: the libav
// decoders, whose threads are limited above, are the faster ones there
// (bench/README.md).
const char* PreferredDecoderFor(const GstCaps* caps, const GraphUse& use) {
  if (caps == nullptr || gst_caps_get_size(caps) == 0) return nullptr;
  const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  if (std::strcmp(name, "video/x-vp8") == 0) return "avdec_vp8";
  if (std::strcmp(name, "video/x-vp9") == 0) return "avdec_vp9";
  // Grabbed frames: its inverse transform is the reference decoder's
  // (jpegdec's frames differ by 0.6 levels on average, bench/README.md).
  if (std::strcmp(name, "image/jpeg") == 0 && use.SeeksPerFrame()) return "avdec_mjpeg";
  return nullptr;
}

// decodebin offers the decoders of a stream one by one, highest rank first:
// in a graph that seeks for every frame or writes a file the others are
// skipped while the preferred one is installed.
int OnAutoplugSelect(GstElement*, GstPad*, GstCaps* caps, GstElementFactory* factory, gpointer data) {
  const auto* use = static_cast<const GraphUse*>(data);
  const bool choose = use->SeeksPerFrame() || use->WritesFiles();
  return AnswerAutoplugSelect(factory, false, choose ? PreferredDecoderFor(caps, *use) : nullptr);
}

// Builds the part of each stream to be read; false when the build failed.
bool BuildStreams(const SourceInfo& info, FilterBase* demux, PipelineBuilder& builder, SourceBranch* branch) {
  const size_t streams = info.streams.size();
  branch->entries.assign(streams, nullptr);
  branch->linked.assign(streams, false);
  // A stream that nothing reads is left unlinked when another stream of the
  // file is read, as gst-launch-1.0 leaves it: decodebin then holds it back
  // to the pace of the streams read, instead of decoding it ahead after
  // every seek (bench/README.md).
  std::vector<bool> read(streams, false);
  bool any_read = false;
  for (size_t i = 0; i < streams; ++i) {
    const PinImpl* stream_pin = demux->Pin(PINDIR_OUTPUT, static_cast<int>(i));
    read[i] = info.streams[i].decodable && stream_pin != nullptr && stream_pin->peer() != nullptr;
    any_read = any_read || read[i];
  }
  for (size_t i = 0; i < streams; ++i) {
    if (!info.streams[i].decodable) continue;
    if (any_read && !read[i]) continue;
    PinImpl* stream_pin = demux->Pin(PINDIR_OUTPUT, static_cast<int>(i));
    branch->entries[i] = stream_pin != nullptr ? BuildWhatIsFed(stream_pin, builder) : AddFakesink(builder, false);
    if (builder.failed()) return false;
  }
  branch->leave_unread = any_read;
  return true;
}

}  // namespace

void SourceFilter::BuildBranch(PipelineBuilder& builder) {
  PinImpl* out = Pin(PINDIR_OUTPUT, 0);
  if (out->peer() == nullptr) return;  // nothing reads this file
  auto branch = std::make_unique<SourceBranch>();
  branch->completion = &builder.completion();
  branch->bin = builder.bin();
  branch->info = &info();
  if (!BuildStreams(info(), out->peer()->filter(), builder, branch.get())) return;

  GstElement* file = builder.Add("filesrc");
  GstElement* decoder = builder.Add("decodebin");
  if (builder.failed()) return;
  g_object_set(file, "location", path().c_str(), nullptr);
  // Read once: pipelines are built again after parking and to count.
  if (demuxer_view_ == nullptr) demuxer_view_ = std::make_unique<Mp4DemuxerView>(DemuxerViewOf(path()));
  ShowFileToDemuxer(file, *demuxer_view_);
  gst_element_link(file, decoder);
  NameStreamsForDecoders(decoder);
  void* use = const_cast<GraphUse*>(&builder.use());
  g_signal_connect(decoder, "pad-added", G_CALLBACK(OnDecodedPad), branch.get());
  g_signal_connect(decoder, "deep-element-added", G_CALLBACK(OnDecoderAdded), use);
  if (!demuxer_view_->ends_at_edit)
    g_signal_connect(decoder, "deep-element-added", G_CALLBACK(OnElementAdded), nullptr);
  g_signal_connect(decoder, "autoplug-select", G_CALLBACK(OnAutoplugSelect), use);
  builder.Keep(this, std::move(branch));
}
