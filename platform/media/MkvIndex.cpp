// The frame index of a Matroska or WebM file's video track, from the
// file's own element headers (EBML header, Segment, Info, Tracks, and every
// Cluster's Timestamp and block headers: track number, relative timecode,
// key flag; a BlockGroup is a key frame unless it carries a ReferenceBlock),
// read through the bounded reader with the payloads skipped: a long file
// opens in a fraction of a second. Frames are stamped as the demuxer stamps
// them, (cluster timestamp + relative timecode) * timestamp scale, a time
// before 0 taken as 0; the seek segment starts at the first block of any
// track. Clusters and a Segment of unknown size are walked as the demuxer
// walks them (a cluster ends at the next element of the Segment's level);
// no Cues are needed. Clusters of known size are read on a few threads
// at once (ReadListedClusters). H.264 key frames are the ones the pass's parser
// finds whatever the blocks' flags say (intra slices and recovery points,
// read from the start of every NAL of a block).
// Limit: laced or invisible video blocks, a track timestamp scale, codec
// delay or content encoding on the video track, more than one video track,
// codings whose parser judges the frames in ways not read here (HEVC,
// MPEG-4 part 2, Theora) and any element that does not fit its parent or
// the file are left to the demuxing pass.
#include "platform/media/MkvIndex.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "platform/media/BoundedReader.h"
#include "platform/media/NalUnits.h"

namespace {

// kTooLate: a video time past kMaxTimestampNs, which the pass refuses too.
using Outcome = IndexOutcome;

// Element ids as the file stores them, length marker included.
constexpr uint32_t kEbmlId = 0x1A45DFA3;
constexpr uint32_t kDocTypeId = 0x4282;
constexpr uint32_t kSegmentId = 0x18538067;
constexpr uint32_t kSeekHeadId = 0x114D9B74;
constexpr uint32_t kInfoId = 0x1549A966;
constexpr uint32_t kTimestampScaleId = 0x2AD7B1;
constexpr uint32_t kTracksId = 0x1654AE6B;
constexpr uint32_t kTrackEntryId = 0xAE;
constexpr uint32_t kTrackNumberId = 0xD7;
constexpr uint32_t kTrackTypeId = 0x83;
constexpr uint32_t kCodecIdId = 0x86;
constexpr uint32_t kCodecPrivateId = 0x63A2;
constexpr uint32_t kTrackTimestampScaleId = 0x23314F;
constexpr uint32_t kCodecDelayId = 0x56AA;
constexpr uint32_t kContentEncodingsId = 0x6D80;
constexpr uint32_t kClusterId = 0x1F43B675;
constexpr uint32_t kTimestampId = 0xE7;
constexpr uint32_t kSimpleBlockId = 0xA3;
constexpr uint32_t kBlockGroupId = 0xA0;
constexpr uint32_t kBlockId = 0xA1;
constexpr uint32_t kReferenceBlockId = 0xFB;
constexpr uint32_t kCuesId = 0x1C53BB6B;
constexpr uint32_t kAttachmentsId = 0x1941A469;
constexpr uint32_t kChaptersId = 0x1043A770;
constexpr uint32_t kTagsId = 0x1254C367;

constexpr uint64_t kVideoTrackType = 1;
constexpr uint64_t kDefaultTimestampScale = 1000000;  // ns per unit
constexpr uint8_t kKeyFlag = 0x80;        // SimpleBlock flags
constexpr uint8_t kInvisibleFlag = 0x08;
constexpr uint8_t kLacingBits = 0x06;
constexpr uint8_t kH264NalTypeMask = 0x1f;
constexpr uint8_t kH264SliceNal = 1;
constexpr uint8_t kH264IdrSliceNal = 5;
constexpr uint8_t kH264SeiNal = 6;
constexpr uint32_t kIntraSlice = 2;  // slice_type modulo 5
constexpr uint32_t kSwitchingIntraSlice = 4;
constexpr uint64_t kSeiRecoveryPoint = 6;  // SEI payload type
constexpr uint8_t kRbspStopByte = 0x80;
constexpr size_t kSliceHeaderBytes = 16;  // read of a slice NAL, enough for its type
constexpr size_t kSeiBytes = 4096;        // read of an SEI NAL, at most
constexpr uint64_t kBitmapCompressionOffset = 16;
constexpr uint64_t kMaxStringBytes = 64;  // of a document type or codec id, read
constexpr size_t kMaxHeaderBytes = 12;    // an element's id and size
constexpr size_t kMaxBlockHeaderBytes = 11;  // a block's track number, timecode and flags
// Clusters of known size are read by this many threads at most (and no
// more than the cores), each with a reader of its own, when there are this
// many per thread at least: the block headers of a long file lie all over
// it, and copying the file into the readers' buffers is most of the time,
// which one core does at its copying speed.
constexpr size_t kMaxReaders = 8;
constexpr size_t kMinClustersPerReader = 4;

struct Element {
  uint32_t id = 0;
  uint64_t size = 0;
  bool unknown_size = false;
};

// The elements the demuxer takes as the Segment's own: one of them ends a
// cluster of unknown size.
bool IsSegmentChild(uint32_t id) {
  return id == kClusterId || id == kCuesId || id == kInfoId || id == kTracksId || id == kSeekHeadId ||
         id == kAttachmentsId || id == kChaptersId || id == kTagsId;
}

// The next few bytes of a reader, copied in one read: the headers of an
// element, a block or a NAL are parsed from them (one read for all
// instead of one per byte), then the reader moves past the bytes used.
class Peek {
 public:
  Peek(BoundedReader* reader, size_t bytes)
      : reader_(reader), start_(reader->position()), count_(static_cast<size_t>(std::min<uint64_t>(bytes, reader->remaining()))) {
    if (count_ > 0 && !reader->Bytes(bytes_, count_)) count_ = 0;
  }
  bool Byte(uint8_t* value) {
    if (at_ >= count_) return false;
    *value = bytes_[at_++];
    return true;
  }
  // A variable-length integer of at most `max_bytes` bytes: its first
  // byte's leading zeros give the length. The marker bit stays in ids and
  // goes from sizes and track numbers.
  bool Vint(int max_bytes, bool keep_marker, uint64_t* value, int* length) {
    uint8_t first = 0;
    if (!Byte(&first) || first == 0) return false;
    int bytes = 1;
    while (!(first & (0x80 >> (bytes - 1)))) ++bytes;
    if (bytes > max_bytes || at_ + static_cast<size_t>(bytes - 1) > count_) return false;
    uint64_t v = keep_marker ? first : first & (0xffu >> bytes);
    for (int i = 1; i < bytes; ++i) v = (v << 8) | bytes_[at_++];
    *value = v;
    *length = bytes;
    return true;
  }
  const uint8_t* rest() const { return bytes_ + at_; }
  size_t rest_count() const { return count_ - at_; }
  // Moves the reader just past the bytes used.
  bool Done() { return reader_->Seek(start_ + at_); }

 private:
  static constexpr size_t kMaxBytes = 32;
  BoundedReader* reader_;
  uint64_t start_;
  uint8_t bytes_[kMaxBytes];
  size_t count_, at_ = 0;
};

// The next element's header; its size must fit what remains of `parent`
// unless it is unknown (all ones).
bool ReadHeader(BoundedReader* parent, Element* element) {
  Peek peek(parent, kMaxHeaderBytes);
  uint64_t id = 0, size = 0;
  int id_bytes = 0, size_bytes = 0;
  if (!peek.Vint(4, true, &id, &id_bytes) || !peek.Vint(8, false, &size, &size_bytes) || !peek.Done()) return false;
  element->id = static_cast<uint32_t>(id);
  element->unknown_size = size == (uint64_t{1} << (7 * size_bytes)) - 1;
  element->size = element->unknown_size ? 0 : size;
  return element->unknown_size || size <= parent->remaining();
}

// An unsigned integer element's value (0 to 8 bytes).
bool ReadUnsigned(BoundedReader payload, uint64_t* value) {
  const uint64_t bytes = payload.remaining();
  if (!payload.ok() || bytes > 8) return false;
  uint64_t v = 0;
  for (uint64_t i = 0; i < bytes; ++i) v = (v << 8) | payload.U8();
  *value = v;
  return payload.ok();
}

// A float element's value (0, 4 or 8 bytes).
bool ReadFloat(BoundedReader payload, double* value) {
  const uint64_t bytes = payload.remaining();
  if (bytes == 0) {
    *value = 0;
    return payload.ok();
  }
  if (bytes == 4) {
    const uint32_t bits = payload.Be32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    *value = f;
  } else if (bytes == 8) {
    const uint64_t bits = payload.Be64();
    std::memcpy(value, &bits, sizeof *value);
  } else {
    return false;
  }
  return payload.ok();
}

std::string ReadString(BoundedReader payload) {
  std::string text(static_cast<size_t>(std::min<uint64_t>(payload.remaining(), kMaxStringBytes)), '\0');
  if (text.empty() || !payload.Bytes(&text[0], text.size())) return std::string();
  return text.substr(0, text.find('\0'));
}

// The EBML header names a Matroska or WebM document.
bool IsMatroskaHeader(BoundedReader header) {
  Element element;
  while (header.remaining() > 0) {
    if (!ReadHeader(&header, &element) || element.unknown_size) return false;
    BoundedReader payload = header.Take(element.size);
    if (element.id == kDocTypeId) {
      const std::string type = ReadString(payload);
      return type == "matroska" || type == "webm";
    }
  }
  return false;
}

// How the video track's key frames are judged.
enum class Coding {
  kFromBlocks,  // the demuxer's block flags reach the pass unchanged
  kH264,        // the parser judges them by the slices' types
};

struct Tracks {
  std::vector<uint64_t> numbers;  // of every track
  uint64_t video = 0;             // the video track's number
  Coding coding = Coding::kFromBlocks;
  uint32_t nal_length_bytes = 0;  // H.264: each NAL's length prefix
};

// The codings whose frames reach the pass as the blocks list them, or
// whose parser's judgement is read here. A Video for Windows coding is
// named by the compression of its bitmap header (CodecPrivate).
bool CodingOf(const std::string& codec, BoundedReader codec_private, Coding* coding) {
  *coding = codec == "V_MPEG4/ISO/AVC" ? Coding::kH264 : Coding::kFromBlocks;
  if (codec == "V_MS/VFW/FOURCC") {
    codec_private.Skip(kBitmapCompressionOffset);
    const uint32_t compression = codec_private.Be32();
    return codec_private.ok() && (compression == FourCc("FFV1") || compression == FourCc("MJPG"));
  }
  return codec == "V_MPEG4/ISO/AVC" || codec == "V_VP8" || codec == "V_VP9" || codec == "V_AV1" ||
         codec == "V_MJPEG" || codec == "V_FFV1";
}

// One TrackEntry; a video track beyond this reader fails.
bool ReadTrackEntry(BoundedReader entry, Tracks* tracks) {
  uint64_t number = 0, type = 0;
  std::string codec;
  BoundedReader codec_private;
  bool plain = true;  // no timestamp scale, codec delay or content encoding
  Element element;
  while (entry.remaining() > 0) {
    if (!ReadHeader(&entry, &element) || element.unknown_size) return false;
    BoundedReader payload = entry.Take(element.size);
    uint64_t value = 0;
    double scale = 0;
    switch (element.id) {
      case kTrackNumberId:
        if (!ReadUnsigned(payload, &number)) return false;
        break;
      case kTrackTypeId:
        if (!ReadUnsigned(payload, &type)) return false;
        break;
      case kCodecIdId:
        codec = ReadString(payload);
        break;
      case kCodecPrivateId:
        codec_private = payload;
        break;
      case kTrackTimestampScaleId:
        plain = plain && ReadFloat(payload, &scale) && scale == 1.0;
        break;
      case kCodecDelayId:
        plain = plain && ReadUnsigned(payload, &value) && value == 0;
        break;
      case kContentEncodingsId:
        plain = false;
        break;
      default:
        break;
    }
  }
  if (number == 0 || std::find(tracks->numbers.begin(), tracks->numbers.end(), number) != tracks->numbers.end())
    return false;
  tracks->numbers.push_back(number);
  if (type != kVideoTrackType) return true;
  if (tracks->video != 0 || !plain || !CodingOf(codec, codec_private, &tracks->coding)) return false;
  tracks->video = number;
  if (tracks->coding == Coding::kH264) {
    // avcC: version 1, profile, compatibility, level, then the length size.
    if (codec_private.U8() != 1 || !codec_private.Skip(3)) return false;
    tracks->nal_length_bytes = (codec_private.U8() & 3u) + 1;
    if (!codec_private.ok() || tracks->nal_length_bytes == 3) return false;
  }
  return true;
}

bool ReadTracks(BoundedReader payload, Tracks* tracks) {
  Element element;
  while (payload.remaining() > 0) {
    if (!ReadHeader(&payload, &element) || element.unknown_size) return false;
    BoundedReader child = payload.Take(element.size);
    if (element.id == kTrackEntryId && !ReadTrackEntry(child, tracks)) return false;
  }
  return payload.ok() && tracks->video != 0;
}

// An unsigned Exp-Golomb code from `bits` (most significant first) at `*at`;
// false when it runs past `count` bits.
bool ReadExpGolomb(const uint8_t* bits, size_t count, size_t* at, uint32_t* value) {
  size_t zeros = 0;
  while (*at < count && !(bits[*at / 8] & (0x80 >> (*at % 8)))) {
    ++zeros;
    ++*at;
  }
  if (zeros > 31 || *at + zeros + 1 > count) return false;
  uint64_t v = 0;
  for (size_t i = 0; i <= zeros; ++i, ++*at) v = (v << 1) | ((bits[*at / 8] >> (7 - *at % 8)) & 1u);
  *value = static_cast<uint32_t>(v - 1);
  return true;
}

// `count` bytes of a NAL without its emulation prevention bytes (0 0 3:
// the 3 goes); returns how many are left.
size_t Unescape(const uint8_t* raw, size_t count, uint8_t* out) {
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (raw[i] == 3 && kept >= 2 && out[kept - 1] == 0 && out[kept - 2] == 0) continue;
    out[kept++] = raw[i];
  }
  return kept;
}

// Whether an SEI NAL's messages include a recovery point; false when the
// messages overrun the NAL's first kSeiBytes.
bool HasRecoveryPoint(BoundedReader nal, bool* recovery) {
  std::vector<uint8_t> raw(static_cast<size_t>(std::min<uint64_t>(nal.remaining(), kSeiBytes)));
  if (raw.empty() || !nal.Bytes(raw.data(), raw.size())) return false;
  std::vector<uint8_t> bytes(raw.size());
  const size_t count = Unescape(raw.data(), raw.size(), bytes.data());
  size_t at = 0;
  // Each message: its type and size, each as a run of 255s and a last byte.
  while (at < count && bytes[at] != kRbspStopByte) {
    uint64_t fields[2] = {0, 0};
    for (uint64_t& field : fields) {
      while (at < count && bytes[at] == 0xff) field += bytes[at++];
      if (at >= count) return false;
      field += bytes[at++];
    }
    if (fields[0] == kSeiRecoveryPoint) *recovery = true;
    if (fields[1] > count - at) return *recovery;  // past what was read: known if found before
    at += static_cast<size_t>(fields[1]);
  }
  return true;
}

// Whether the pass's H.264 parser marks a block a key frame: an IDR or
// other intra slice (I or SI), or a recovery point; and whether it holds a
// slice at all (a block of only a delimiter and filler data is no
// picture). Reads each NAL's first bytes; false when a NAL does not fit
// the block or a header cannot be read.
bool IsH264KeyFrame(BoundedReader block, uint32_t nal_length_bytes, bool* key, bool* picture) {
  *key = false;
  *picture = false;
  while (block.remaining() > 0) {
    if (block.Stopped()) return false;
    // The length prefix, the NAL header and a slice header's start.
    Peek peek(&block, nal_length_bytes + 1 + kSliceHeaderBytes);
    uint64_t length = 0;
    for (uint32_t i = 0; i < nal_length_bytes; ++i) {
      uint8_t byte = 0;
      if (!peek.Byte(&byte)) return false;
      length = (length << 8) | byte;
    }
    if (!peek.Done()) return false;
    BoundedReader nal = block.Take(length);
    if (!nal.ok()) return false;
    const uint8_t* head = peek.rest();
    const size_t head_count = static_cast<size_t>(std::min<uint64_t>(peek.rest_count(), length));
    if (head_count == 0) continue;  // an empty NAL
    const uint8_t type = head[0] & kH264NalTypeMask;
    if (IsSliceNal(head[0], false)) *picture = true;
    if (type == kH264IdrSliceNal) {
      *key = true;
    } else if (type == kH264SeiNal) {
      if (!nal.Skip(1) || !HasRecoveryPoint(nal, key)) return false;
    } else if (type == kH264SliceNal) {
      uint8_t bits[kSliceHeaderBytes];
      const size_t kept = Unescape(head + 1, head_count - 1, bits);
      size_t at = 0;
      uint32_t first_macroblock = 0, slice_type = 0;
      if (!ReadExpGolomb(bits, kept * 8, &at, &first_macroblock) || !ReadExpGolomb(bits, kept * 8, &at, &slice_type))
        return false;
      if (slice_type % 5 == kIntraSlice || slice_type % 5 == kSwitchingIntraSlice) *key = true;
    }
  }
  return block.ok();
}

// A cluster of known size: its payload's place in the file.
struct ClusterSpan {
  uint64_t position, size;
};

// The walk over the clusters: the scale and tracks it stamps blocks by, the
// current cluster's timestamp, the first block's time (the segment's
// start) and where that block lies, and the video frames found, in the
// file's (decode) order. Clusters of known size are listed in `spans` on
// the way and read afterwards, each range of them by a walk of its own.
struct Walk {
  uint64_t scale = kDefaultTimestampScale;
  bool have_tracks = false;
  Tracks tracks;
  bool have_cluster_time = false;
  uint64_t cluster_time = 0;
  bool have_start = false;
  int64_t segment_start = 0;
  uint64_t start_position = 0;
  bool seen_cluster = false;
  std::vector<ClusterSpan> spans;
  // Each frame as one number, its timestamp doubled plus its key flag
  // (unsigned: 2^62 doubled fits): sorted, they are in presentation order.
  std::vector<uint64_t> frames;
  Outcome outcome = Outcome::kLeftToPass;
};

// A block's time in nanoseconds as the demuxer stamps it; false past
// kMaxTimestampNs.
bool BlockTime(const Walk& walk, int16_t relative, int64_t* ns) {
  const uint64_t max_units = static_cast<uint64_t>(kMaxTimestampNs) / walk.scale;
  if (walk.cluster_time > max_units) return false;
  uint64_t units = walk.cluster_time;
  if (relative < 0) {
    const uint64_t back = static_cast<uint64_t>(-static_cast<int32_t>(relative));
    units = units >= back ? units - back : 0;
  } else {
    units += static_cast<uint64_t>(relative);
  }
  if (units > max_units) return false;
  *ns = static_cast<int64_t>(units * walk.scale);
  return true;
}

// A SimpleBlock, or a BlockGroup's Block with `referenced` saying whether
// it carries a ReferenceBlock; false leaves the file to the pass (or says
// why in `walk->outcome`).
bool ReadBlock(BoundedReader block, bool simple, bool referenced, Walk* walk) {
  uint64_t track = 0;
  int track_bytes = 0;
  uint8_t high = 0, low = 0, flags = 0;
  Peek peek(&block, kMaxBlockHeaderBytes);
  if (!peek.Vint(8, false, &track, &track_bytes) || !peek.Byte(&high) || !peek.Byte(&low) || !peek.Byte(&flags) ||
      !peek.Done()) {
    return false;
  }
  const int16_t relative = static_cast<int16_t>((high << 8) | low);
  const std::vector<uint64_t>& numbers = walk->tracks.numbers;
  if (std::find(numbers.begin(), numbers.end(), track) == numbers.end()) return true;  // the demuxer skips it
  if (!walk->have_cluster_time) return false;  // the demuxer's block has no time
  int64_t ns = 0;
  if (!BlockTime(*walk, relative, &ns)) {
    if (track == walk->tracks.video) walk->outcome = Outcome::kTooLate;
    return false;
  }
  if (!walk->have_start) {
    walk->have_start = true;
    walk->segment_start = ns;
    walk->start_position = block.position();
  }
  if (track != walk->tracks.video) return true;
  if ((flags & kLacingBits) != 0 || (simple && (flags & kInvisibleFlag) != 0)) return false;
  bool key = simple ? (flags & kKeyFlag) != 0 : !referenced;
  bool picture = true;
  if (walk->tracks.coding == Coding::kH264 &&
      !IsH264KeyFrame(block, walk->tracks.nal_length_bytes, &key, &picture)) {
    return false;
  }
  if (!picture) return true;  // no frame, as the pass counts it
  walk->frames.push_back(static_cast<uint64_t>(ns) * 2 + (key ? 1 : 0));
  return true;
}

bool ReadBlockGroup(BoundedReader group, Walk* walk) {
  BoundedReader block;
  bool have_block = false;
  bool referenced = false;  // by the last ReferenceBlock, as the demuxer keeps it
  Element element;
  while (group.remaining() > 0) {
    if (!ReadHeader(&group, &element) || element.unknown_size) return false;
    BoundedReader payload = group.Take(element.size);
    if (element.id == kBlockId) {
      if (have_block) return false;
      block = payload;
      have_block = true;
    } else if (element.id == kReferenceBlockId) {
      // A signed offset to the frame referred to; 0 refers to none.
      uint64_t value = 0;
      if (!ReadUnsigned(payload, &value)) return false;
      referenced = value != 0;
    }
  }
  return group.ok() && (!have_block || ReadBlock(block, false, referenced, walk));
}

// One child of a cluster; false leaves the file to the pass.
bool ReadClusterChild(const Element& element, BoundedReader payload, Walk* walk) {
  switch (element.id) {
    case kTimestampId:
      walk->have_cluster_time = ReadUnsigned(payload, &walk->cluster_time);
      return walk->have_cluster_time;
    case kSimpleBlockId:
      return ReadBlock(payload, true, false, walk);
    case kBlockGroupId:
      return ReadBlockGroup(payload, walk);
    default:
      return true;
  }
}

bool Stop(BoundedReader* reader, Walk* walk) {
  if (!reader->Stopped()) return false;
  if (reader->interrupted()) walk->outcome = Outcome::kInterrupted;
  return true;
}

// The Segment's children in order. A cluster of unknown size (a file written
// to a pipe) holds the elements up to the next one of the Segment's own.
bool ReadSegment(BoundedReader segment, Walk* walk) {
  bool in_open_cluster = false;
  Element element;
  while (segment.remaining() > 0) {
    if (Stop(&segment, walk) || !ReadHeader(&segment, &element)) return false;
    if (element.id == kClusterId) {
      if (!walk->have_tracks) return false;
      walk->seen_cluster = true;
      walk->have_cluster_time = false;
      in_open_cluster = element.unknown_size;
      if (!in_open_cluster) {
        walk->spans.push_back({segment.position(), element.size});
        segment.Skip(element.size);
      }
      continue;
    }
    if (element.unknown_size) return false;
    BoundedReader payload = segment.Take(element.size);
    if (in_open_cluster && !IsSegmentChild(element.id)) {
      if (!ReadClusterChild(element, payload, walk)) return false;
      continue;
    }
    in_open_cluster = false;
    if (element.id == kInfoId) {
      if (walk->seen_cluster) return false;  // a scale for the blocks already read
      Element field;
      while (payload.remaining() > 0) {
        if (!ReadHeader(&payload, &field) || field.unknown_size) return false;
        BoundedReader value = payload.Take(field.size);
        if (field.id == kTimestampScaleId && (!ReadUnsigned(value, &walk->scale) || walk->scale == 0)) return false;
      }
    } else if (element.id == kTracksId) {
      if (walk->have_tracks || !ReadTracks(payload, &walk->tracks)) return false;
      walk->have_tracks = true;
    }
  }
  return segment.ok();
}

bool ReadCluster(BoundedReader cluster, Walk* walk) {
  walk->have_cluster_time = false;
  Element element;
  while (cluster.remaining() > 0) {
    if (Stop(&cluster, walk) || !ReadHeader(&cluster, &element) || element.unknown_size) return false;
    if (!ReadClusterChild(element, cluster.Take(element.size), walk)) return false;
  }
  return cluster.ok();
}

// A range of listed clusters, read by a walk of its own.
struct RangeRead {
  Walk walk;
  bool read = false;  // every cluster of the range
};

// The clusters spans[begin, end) of `path`, through a reader of their own.
void ReadSpans(const std::string& path, const std::vector<ClusterSpan>& spans, size_t begin, size_t end,
               RangeRead* range) {
  const BoundedReader file = BoundedReader::Open(path);
  for (size_t i = begin; i < end; ++i)
    if (!ReadCluster(file.Window(spans[i].position, spans[i].size), &range->walk)) return;
  range->read = true;
}

// Reads the clusters that `walk` listed, in ranges of about equal bytes on
// threads of their own when there are enough, and adds their frames to it.
// The ranges' readers ask the host's interrupt flag from those threads too
// (a flag read and cleared): the range that took it says so.
bool ReadListedClusters(const std::string& path, Walk* walk) {
  const std::vector<ClusterSpan>& spans = walk->spans;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t readers = std::max<size_t>(1, std::min({kMaxReaders, cores, spans.size() / kMinClustersPerReader}));
  uint64_t total = 0;
  for (const ClusterSpan& span : spans) total += span.size;
  // Range r holds the clusters that start before (r + 1) / readers of the bytes.
  std::vector<size_t> ends;
  uint64_t before = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    before += spans[i].size;
    while (ends.size() + 1 < readers && before * readers >= total * (ends.size() + 1)) ends.push_back(i + 1);
  }
  ends.push_back(spans.size());
  std::vector<RangeRead> parts(ends.size());
  for (RangeRead& part : parts) {
    part.walk.scale = walk->scale;
    part.walk.tracks = walk->tracks;
    part.walk.have_tracks = true;
  }
  std::vector<std::thread> threads;
  // The first range is read here, the others on threads; a thread that
  // cannot be started leaves its range to this one.
  size_t started = 1;
  for (; started < ends.size(); ++started) {
    try {
      threads.emplace_back(ReadSpans, std::cref(path), std::cref(spans), ends[started - 1], ends[started],
                           &parts[started]);
    } catch (const std::exception&) {  // no thread to be had (system_error, bad_alloc)
      break;
    }
  }
  ReadSpans(path, spans, 0, ends[0], &parts[0]);
  if (started < ends.size()) {
    ReadSpans(path, spans, ends[started - 1], ends.back(), &parts[started]);
    ++started;
  }
  for (std::thread& thread : threads) thread.join();
  bool all_read = true;
  for (size_t r = 0; r < started; ++r) {
    const Walk& part = parts[r].walk;
    if (!parts[r].read) {
      all_read = false;
      // An interruption says so; a time past the range is refused.
      if (part.outcome != Outcome::kLeftToPass && walk->outcome == Outcome::kLeftToPass) walk->outcome = part.outcome;
      continue;
    }
    walk->frames.insert(walk->frames.end(), part.frames.begin(), part.frames.end());
    if (part.have_start && (!walk->have_start || part.start_position < walk->start_position)) {
      walk->have_start = true;
      walk->segment_start = part.segment_start;
      walk->start_position = part.start_position;
    }
  }
  return all_read;
}

Outcome ReadMatroska(const std::string& path, FrameIndex* index) {
  BoundedReader file = BoundedReader::Open(path);
  Element element;
  if (!ReadHeader(&file, &element) || element.id != kEbmlId || element.unknown_size ||
      !IsMatroskaHeader(file.Take(element.size))) {
    return Outcome::kLeftToPass;
  }
  Walk walk;
  while (file.remaining() > 0) {
    if (!ReadHeader(&file, &element)) return Outcome::kLeftToPass;
    if (element.id != kSegmentId) {
      if (element.unknown_size || !file.Skip(element.size)) return Outcome::kLeftToPass;
      continue;
    }
    // A Segment of unknown size reaches to the end of the file.
    if (!ReadSegment(element.unknown_size ? file.Take(file.remaining()) : file.Take(element.size), &walk) ||
        !ReadListedClusters(path, &walk)) {
      return walk.outcome;
    }
    break;
  }
  if (walk.frames.empty()) return Outcome::kLeftToPass;
  // The pass sorts the frames into presentation order; two of one time
  // would be told apart by their count alone: left to it.
  std::sort(walk.frames.begin(), walk.frames.end());
  for (size_t i = 1; i < walk.frames.size(); ++i)
    if (walk.frames[i] / 2 == walk.frames[i - 1] / 2) return Outcome::kLeftToPass;
  *index = FrameIndex();
  index->timestamps.reserve(walk.frames.size());
  index->key.reserve(walk.frames.size());
  for (const uint64_t frame : walk.frames) {
    index->timestamps.push_back(static_cast<int64_t>(frame / 2));
    index->key.push_back(frame % 2 != 0);
  }
  index->segment_start = walk.segment_start;
  index->segment_time = 0;
  return Outcome::kIndexed;
}

}  // namespace

bool IndexFromMkv(const std::string& path, FrameIndex* index) {
  return AnswerIndexOutcome(ReadMatroska(path, index), index);
}
