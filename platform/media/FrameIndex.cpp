#include "platform/media/FrameIndex.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Interrupt.h"
#include "platform/media/BoundedReader.h"
#include "platform/media/DemuxerView.h"
#include "platform/media/GstSupport.h"
#include "platform/media/NalUnits.h"

namespace {

// A stream that stops moving for this long is given up on.
constexpr int64_t kStallTimeoutNs = 20 * GST_SECOND;

// A frame as the pass sees it, in decode order.
struct PassFrame {
  int64_t time;
  bool key;
  size_t bytes;  // of its coded picture
  bool operator<(const PassFrame& other) const { return time != other.time ? time < other.time : key < other.key; }
};

struct IndexPass;

// The reference decoder decodes at most one picture of each chunk the
// demuxer hands it and keeps any further one for the next chunk, which in
// a packed bitstream is the placeholder after it. What it still keeps when
// the stream ends is never shown. Counted on the way into the parser
// (which splits a chunk into its pictures), for MPEG-4 part 2 video.
struct ChunkCount {
  IndexPass* pass;
  std::string stream_id;
  int time_bits = -1;  // the pictures' time increment length; 0 until known, -1: other codings
  uint64_t kept = 0;   // coded pictures kept back
};

// Filled from the streaming threads of the demuxing pass.
struct IndexPass {
  std::mutex mutex;
  GstElement* pipeline = nullptr;
  std::string wanted_id;
  GstPad* indexed = nullptr;  // the pad being indexed (borrowed)
  std::string indexed_id;     // its stream's
  std::vector<PassFrame> frames;  // in decode order
  int64_t first_key_time = -1;  // of the first key frame in decode order
  std::vector<PassFrame> before_key;  // the frames before it
  bool clipped_start = false;   // a frame before the segment's start was no frame
  bool have_segment = false;
  GstSegment segment;  // the first, which maps timestamps to positions
  GstSegment current;  // the latest, to which the decoder clips
  bool ends_at_stop = false;  // no picture at or after the segment's end is a frame
  bool untimed = false;  // a frame without any timestamp
  // What the frames may add up to: a file holds each frame's bytes once.
  uint64_t max_frames = 0;
  uint64_t max_bytes = 0;
  uint64_t bytes = 0;
  std::string refusal;  // set once the frames outgrow the file or the time range
  // MPEG-4 part 2 video, whose uncoded pictures are no frames: the length of
  // its pictures' time increment, 0 until known; -1 for other codings.
  int vop_time_bits = -1;
  std::vector<std::unique_ptr<ChunkCount>> chunk_counts;  // one per parser of such video
  // H.264 and H.265 video, whose access units without a picture (only a
  // delimiter and filler data, as some encoders end a stream) are no frames.
  NalLayout nal;
};

// MSB-first bits of a buffer; reads past its end give zeros and set `over`.
class BitReader {
 public:
  BitReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  uint32_t Read(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++bit_) {
      const size_t byte = bit_ / 8;
      if (byte >= size_) over = true;
      value = (value << 1) | (byte < size_ ? (bytes_[byte] >> (7 - bit_ % 8)) & 1u : 0u);
    }
    return value;
  }
  bool over = false;

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t bit_ = 0;
};

constexpr uint8_t kVopCode = 0xB6;

// The length in bits of a picture's time increment, from a video object
// layer header in `bytes`, or 0 when none is there (or it is cut short).
int VopTimeBits(const uint8_t* bytes, size_t size) {
  const size_t start = AfterStartCode(bytes, size, 0, [](uint8_t code) { return code >= 0x20 && code <= 0x2F; });
  if (start == 0) return 0;
  BitReader bits(bytes + start, size - start);
  bits.Read(9);  // random_accessible_vol, video_object_type_indication
  uint32_t verid = 1;
  if (bits.Read(1)) {
    verid = bits.Read(4);
    bits.Read(3);
  }
  if (bits.Read(4) == 0xF) bits.Read(16);  // extended pixel aspect ratio
  if (bits.Read(1)) {                      // vol_control_parameters
    bits.Read(3);
    if (bits.Read(1)) bits.Read(79);  // vbv_parameters
  }
  const uint32_t shape = bits.Read(2);
  if (shape == 3 && verid != 1) bits.Read(4);
  bits.Read(1);
  const uint32_t resolution = bits.Read(16);
  if (bits.over || resolution == 0) return 0;
  int count = 1;
  while (count < 16 && (1u << count) < resolution) ++count;
  return count;
}

// The pictures in `bytes`, and how many of them are coded: one that is
// not (vop_coded 0: a placeholder of a packed bitstream, or a skipped
// picture) the reference decoder makes no picture of. A picture whose
// header is cut short counts as coded.
struct Pictures {
  size_t all = 0;
  size_t coded = 0;
};
Pictures CountPictures(const uint8_t* bytes, size_t size, int time_bits) {
  Pictures pictures;
  const auto vop = [](uint8_t code) { return code == kVopCode; };
  for (size_t start = AfterStartCode(bytes, size, 0, vop); start != 0; start = AfterStartCode(bytes, size, start, vop)) {
    BitReader bits(bytes + start, size - start);
    bits.Read(2);  // vop_coding_type
    while (bits.Read(1) && !bits.over) {
    }  // modulo_time_base
    bits.Read(1);
    bits.Read(time_bits);
    bits.Read(1);
    ++pictures.all;
    if (bits.Read(1) || bits.over) ++pictures.coded;
  }
  return pictures;
}

// Whether a buffer of MPEG-4 video is no frame. The time increment's
// length comes from the layer header in the caps' codec data or the
// stream's first buffer; without one no picture is judged.
bool IsNoMpeg4Frame(IndexPass* pass, GstBuffer* buffer) {
  // A placeholder is a few bytes; a coded picture's headers alone are more.
  constexpr size_t kLongestUncoded = 16;
  const size_t size = gst_buffer_get_size(buffer);
  if (pass->vop_time_bits < 0 || (pass->vop_time_bits > 0 && size > kLongestUncoded)) return false;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return false;
  if (pass->vop_time_bits == 0) {
    pass->vop_time_bits = VopTimeBits(map.data, map.size);
    if (pass->vop_time_bits == 0) pass->vop_time_bits = -1;
  }
  bool none = false;
  if (pass->vop_time_bits > 0 && map.size <= kLongestUncoded) {
    const Pictures pictures = CountPictures(map.data, map.size, pass->vop_time_bits);
    none = pictures.all == 1 && pictures.coded == 0;
  }
  gst_buffer_unmap(buffer, &map);
  return none;
}

// For MPEG-4 part 2 video, the time increment's length from the caps'
// codec data (0 when they hold no layer header); -1 for other codings.
int Mpeg4TimeBits(const GstCaps* caps) {
  const GstStructure* format = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  int version = 0, time_bits = -1;
  if (format != nullptr && gst_structure_has_name(format, "video/mpeg") &&
      gst_structure_get_int(format, "mpegversion", &version) && version == 4) {
    time_bits = 0;
    const GValue* codec_data = gst_structure_get_value(format, "codec_data");
    GstBuffer* header = codec_data != nullptr && G_VALUE_HOLDS(codec_data, GST_TYPE_BUFFER) ? gst_value_get_buffer(codec_data)
                                                                                             : nullptr;
    GstMapInfo map;
    if (header != nullptr && gst_buffer_map(header, &map, GST_MAP_READ)) {
      time_bits = VopTimeBits(map.data, map.size);
      gst_buffer_unmap(header, &map);
    }
  }
  return time_bits;
}

int Mpeg4TimeBits(GstPad* pad) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
  if (caps == nullptr) return -1;
  const int time_bits = Mpeg4TimeBits(caps);
  gst_caps_unref(caps);
  return time_bits;
}

GstPadProbeReturn OnChunk(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* count = static_cast<ChunkCount*>(data);
  std::lock_guard<std::mutex> lock(count->pass->mutex);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
      const gchar* id = nullptr;
      gst_event_parse_stream_start(event, &id);
      count->stream_id = id != nullptr ? id : "";
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      count->time_bits = caps != nullptr ? Mpeg4TimeBits(caps) : -1;
    }
    return GST_PAD_PROBE_OK;
  }
  if (count->time_bits < 0) return GST_PAD_PROBE_OK;
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
  if (count->time_bits == 0) count->time_bits = VopTimeBits(map.data, map.size);
  // Until a layer header tells how to read them, chunks count as one
  // picture each: none is kept.
  const size_t coded = count->time_bits > 0 ? CountPictures(map.data, map.size, count->time_bits).coded : 1;
  gst_buffer_unmap(buffer, &map);
  count->kept = count->kept + coded == 0 ? 0 : count->kept + coded - 1;
  return GST_PAD_PROBE_OK;
}

// Every video parser's input is counted in chunks (whether it is MPEG-4
// part 2 only its caps tell); the indexed stream's count is read at the end.
void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
  auto* pass = static_cast<IndexPass*>(data);
  if (!ElementOfClass(element, "Parser", "Video")) return;
  GstPad* sink = gst_element_get_static_pad(element, "sink");
  if (sink == nullptr) return;
  ChunkCount* count = nullptr;
  {
    std::lock_guard<std::mutex> lock(pass->mutex);
    pass->chunk_counts.push_back(std::make_unique<ChunkCount>());
    count = pass->chunk_counts.back().get();
    count->pass = pass;
  }
  gst_pad_add_probe(sink, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    OnChunk, count, nullptr);
  gst_object_unref(sink);
}

// Parsers may add a little to a frame (start codes, repeated parameter
// sets): the frames' bytes may reach twice the file's size, and this more.
constexpr uint64_t kParserSlackBytes = 1u << 20;

// The distance between two timestamps, whatever their signs.
uint64_t Distance(int64_t a, int64_t b) {
  return a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b) : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

bool HoldsPicture(GstBuffer* buffer, NalLayout layout) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return true;
  const bool picture = HoldsCodedPicture(map.data, map.size, layout);
  gst_buffer_unmap(buffer, &map);
  return picture;
}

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
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
      const GstSegment* segment = nullptr;
      gst_event_parse_segment(event, &segment);
      if (!pass->have_segment) gst_segment_copy_into(segment, &pass->segment);
      gst_segment_copy_into(segment, &pass->current);
      pass->have_segment = true;
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      pass->nal = NalLayoutOf(caps);
    }
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (pass->vop_time_bits >= 0 && IsNoMpeg4Frame(pass, buffer)) return GST_PAD_PROBE_OK;
  if (pass->nal.length_size >= 0 && !HoldsPicture(buffer, pass->nal)) return GST_PAD_PROBE_OK;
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
    time = pass->frames.empty() ? 0 : static_cast<GstClockTime>(pass->frames.back().time + 1);
  }
  // An index that counts the same data again and again, or times beyond
  // what the seek arithmetic holds, end the pass at once.
  pass->bytes += gst_buffer_get_size(buffer);
  if (!pass->refusal.empty()) return GST_PAD_PROBE_DROP;
  if (pass->frames.size() >= pass->max_frames || pass->bytes > pass->max_bytes) {
    pass->refusal = kRepeatedDataText;
    return GST_PAD_PROBE_DROP;
  }
  if (time > static_cast<GstClockTime>(kMaxTimestampNs)) {
    pass->refusal = kTooLateText;
    return GST_PAD_PROBE_DROP;
  }
  // The pictures an edit list hides (the samples before a cut, and those
  // after its end) are no frames: frames start in the segment, as the
  // reference decoder counts them (a picture that only overlaps its start
  // is no frame either). Without an edit the end is left open
  // (SourceFilter.cpp): the demuxer ends the stream.
  const bool key = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  if (pass->first_key_time < 0 && key) pass->first_key_time = static_cast<int64_t>(time);
  if (pass->have_segment && GST_BUFFER_PTS_IS_VALID(buffer) && time < pass->current.start) {
    pass->clipped_start = true;
    return GST_PAD_PROBE_OK;
  }
  if (pass->ends_at_stop && pass->have_segment && GST_BUFFER_PTS_IS_VALID(buffer) &&
      GST_CLOCK_TIME_IS_VALID(pass->current.stop) && time >= pass->current.stop) {
    return GST_PAD_PROBE_OK;
  }
  // A stream cut in the middle of a group of pictures (a transport stream
  // cut at a packet boundary): what comes before its first key frame, and
  // the pictures shown before that key frame but decoded after it (they
  // refer to the lost group), cannot be decoded. The first key frame is
  // frame 0; a stream that flags no key frame at all keeps its frames.
  if (pass->first_key_time < 0) {
    pass->before_key.push_back({static_cast<int64_t>(time), key, gst_buffer_get_size(buffer)});
    return GST_PAD_PROBE_OK;
  }
  if (static_cast<int64_t>(time) < pass->first_key_time) return GST_PAD_PROBE_OK;
  pass->frames.push_back({static_cast<int64_t>(time), key, gst_buffer_get_size(buffer)});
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
      pass->indexed_id = id;
      pass->vop_time_bits = Mpeg4TimeBits(pad);
      GstCaps* caps = gst_pad_get_current_caps(pad);
      pass->nal = NalLayoutOf(caps);
      if (caps != nullptr) gst_caps_unref(caps);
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
  return (Distance(timestamp, *below) <= Distance(*above, timestamp) ? below : above) - timestamps.begin();
}

// Within a quarter of the gap to the nearer neighbour. Distances are
// unsigned: timestamps from any file never overflow them.
bool FrameIndex::Matches(int64_t frame, int64_t timestamp) const {
  const size_t k = static_cast<size_t>(frame);
  bool alone = true;
  uint64_t gap = UINT64_MAX;
  if (k > 0) {
    gap = Distance(timestamps[k], timestamps[k - 1]);
    alone = false;
  }
  if (k + 1 < timestamps.size()) {
    gap = std::min(gap, Distance(timestamps[k + 1], timestamps[k]));
    alone = false;
  }
  const uint64_t off = Distance(timestamp, timestamps[k]);
  if (alone) return off == 0;
  return gap > 0 && off <= (gap - 1) / 4;  // 4 * off < gap
}

// timestamp - segment_start + segment_time, clamped to [0, INT64_MAX]
// without overflowing: a difference beyond the range is either clamped at
// once or pulled back by an offset of the other sign, added first.
int64_t FrameIndex::PositionOf(int64_t frame) const {
  const int64_t timestamp = timestamps[static_cast<size_t>(frame)];
  int64_t difference = 0, position = 0;
  if (__builtin_sub_overflow(timestamp, segment_start, &difference)) {
    const bool above = segment_start < 0;  // then the timestamp is not negative
    if (above ? segment_time >= 0 : segment_time <= 0) return above ? INT64_MAX : 0;
    // Of opposite signs, timestamp and segment_time add without overflow.
    if (__builtin_sub_overflow(timestamp + segment_time, segment_start, &position)) return above ? INT64_MAX : 0;
  } else if (__builtin_add_overflow(difference, segment_time, &position)) {
    return segment_time > 0 ? INT64_MAX : 0;
  }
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

bool FrameIndex::IsWithheld(int64_t time, size_t bytes) const {
  return !withheld.empty() && std::binary_search(withheld.begin(), withheld.end(), std::make_pair(time, bytes));
}

namespace {

// Runs the pass to the end of its stream: the reason it ended before,
// or empty.
std::string RunPass(GstElement* pipeline, IndexPass* pass) {
  std::string error;
  GstRef<GstBus> bus(gst_element_get_bus(pipeline));
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  size_t seen = 0;
  GstClockTime last_progress = gst_util_get_timestamp();
  for (bool done = false; !done;) {
    GstMessage* message = gst_bus_timed_pop_filtered(bus.get(), GST_SECOND / 10,
                                                     static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    if (message == nullptr) {
      if (InterruptRequested()) {
        error = kInterruptedText;
        break;
      }
      std::lock_guard<std::mutex> lock(pass->mutex);
      if (!pass->refusal.empty()) {
        error = pass->refusal;
        break;
      }
      const GstClockTime now = gst_util_get_timestamp();
      if (pass->frames.size() != seen) {
        seen = pass->frames.size();
        last_progress = now;
      } else if (static_cast<int64_t>(now - last_progress) > kStallTimeoutNs) {
        error = "reading the video stream stalled";
        done = true;
      }
      continue;
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* engine = nullptr;
      gst_message_parse_error(message, &engine, nullptr);
      // An empty message is no reason either.
      error = engine != nullptr && engine->message != nullptr && *engine->message != '\0' ? engine->message
                                                                                         : "unknown GStreamer error";
      if (engine != nullptr) g_error_free(engine);
    }
    gst_message_unref(message);
    done = true;
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  return error;
}

// The index of what the pass saw; `index->error` says why there is none.
// Call with pass->mutex held.
void FillIndex(IndexPass* pass, FrameIndex* index) {
  if (pass->first_key_time < 0) pass->frames = std::move(pass->before_key);
  if (index->error.empty()) index->error = pass->refusal;
  if (index->error.empty() && pass->indexed == nullptr) index->error = "the file holds no video stream";
  // A stream that ended before its first frame: said, never an empty reason.
  if (index->error.empty() && pass->frames.empty()) index->error = "its video stream ended before its first frame";
  if (!index->error.empty()) return;
  index->counted = pass->untimed;
  // The pictures the reference decoder still kept at the end (the last in
  // decode order) are no frames; the decoder is never given them.
  for (const auto& count : pass->chunk_counts) {
    if (count->time_bits < 0 || count->stream_id != pass->indexed_id) continue;
    const size_t kept = std::min<uint64_t>(count->kept, pass->frames.size() - 1);
    for (size_t i = pass->frames.size() - kept; i < pass->frames.size(); ++i)
      index->withheld.emplace_back(pass->frames[i].time, pass->frames[i].bytes);
    pass->frames.resize(pass->frames.size() - kept);
    std::sort(index->withheld.begin(), index->withheld.end());
    break;
  }
  std::sort(pass->frames.begin(), pass->frames.end());
  index->timestamps.reserve(pass->frames.size());
  index->key.reserve(pass->frames.size());
  for (const auto& frame : pass->frames) {
    // Two frames with one timestamp cannot be told apart after decoding.
    if (!index->timestamps.empty() && index->timestamps.back() >= frame.time) index->counted = true;
    index->timestamps.push_back(frame.time);
    index->key.push_back(frame.key);
  }
  // A seek to the first frame inside the segment decodes from the key frame
  // before it and hands that frame on first.
  if (pass->clipped_start) index->key[0] = true;
  if (pass->have_segment && pass->segment.format == GST_FORMAT_TIME) {
    index->segment_start = static_cast<int64_t>(pass->segment.start);
    index->segment_time = static_cast<int64_t>(pass->segment.time);
  }
}

}  // namespace

FrameIndex BuildFrameIndex(const std::string& path, const std::string& stream_id) {
  FrameIndex index;
  if (!EnsureGstInitialised()) {
    index.error = "GStreamer could not be initialised";
    return index;
  }
  IndexPass pass;
  pass.wanted_id = stream_id;
  struct stat status;
  const uint64_t file_size = stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
  pass.max_frames = file_size;  // a byte at least per frame
  pass.max_bytes = 2 * file_size + kParserSlackBytes;
  GstRef<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  // decodebin rather than parsebin: parsebin 1.22 stalls on a WebM file
  // with Vorbis audio.
  GstElement* source = nullptr;
  GstElement* parser = AddFileDecodebin(pipeline.get(), path, &index.error, &source);
  if (parser == nullptr) return index;
  const Mp4DemuxerView view = DemuxerViewOf(path);
  ShowFileToDemuxer(source, view);
  pass.ends_at_stop = view.ends_at_edit;
  pass.pipeline = pipeline.get();
  g_signal_connect(parser, "pad-added", G_CALLBACK(OnParsedPad), &pass);
  g_signal_connect(parser, "autoplug-select", G_CALLBACK(OnAutoplugSelect), nullptr);
  g_signal_connect(parser, "deep-element-added", G_CALLBACK(OnElementAdded), &pass);

  const std::string ended = RunPass(pipeline.get(), &pass);
  std::lock_guard<std::mutex> lock(pass.mutex);
  index.error = ended;
  FillIndex(&pass, &index);
  return index;
}
