// The frame index of an AVI file's video stream from the file's own index,
// read without demuxing the media data: the idx1 chunk after the movi list,
// or in an OpenDML file the stream's super index (indx) and the standard
// index chunks (ix##) it points to, which the demuxer then prefers. Frames
// are stamped as the demuxer stamps them: chunk i of the stream at
// i * scale / rate seconds, rounded down to the nanosecond; an empty chunk
// (a dropped frame) keeps its place in time but is no frame. Key frames are
// the ones the pass sees: the index's for Motion JPEG, every frame of
// uncompressed video, and for MPEG-4 video the parser's, by each chunk's
// picture type, which is read from the start of every chunk.
// Limit: other codings (H.264: its parser judges the slices), packed MPEG-4
// bitstreams, what the demuxer reads in a way of its own (a start offset, a
// rate it replaces by the main header's, continuation RIFFs without an
// OpenDML index, more than one video stream) and any index that does not
// fit the file or disagrees with the pictures are left to the demuxing pass.
// Everything is read through the bounded reader; the chunks an index lists
// are at most one per chunk header the file could hold. An index that would
// keep the demuxer reading for minutes or a conversion writing gigabytes (an
// OpenDML index that names one standard index twice or lists more chunks
// than the file can hold, an index whose chunks take more bytes than the
// file) refuses the file before any demuxer sees it (AviIndexRefusal).
#include "platform/media/AviIndex.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/media/BoundedReader.h"

namespace {

// One chunk of the video stream as the index lists it.
struct VideoChunk {
  uint64_t data;  // file position of the chunk's payload
  uint32_t size;
  bool key;
};

// Where the parts of the first RIFF lie.
struct Layout {
  BoundedReader header;  // the hdrl list's payload after its form type
  uint64_t movi_list = 0;  // file position of the movi list's header
  BoundedReader idx1;      // its payload, failed when there is none
  bool more_riffs = false;  // RIFF continuation chunks follow the first
};

// Who sets the key flags of the frames that the demuxing pass sees.
enum class Coding {
  kFromIndex,  // the demuxer, from the index: no parser follows (Motion JPEG)
  kRaw,        // uncompressed: the pass sees every frame as a key frame
  kMpeg4,      // the MPEG-4 video parser, from each frame's picture type
};

// What the start of an MPEG-4 video chunk holds.
enum class Picture { kKey, kDelta, kUnknown };

// The video stream's header fields that the demuxer stamps its chunks by.
struct VideoStream {
  uint32_t number = 0;  // the stream's place in the header: its chunk ids' digits
  uint32_t scale = 0, rate = 0;
  Coding coding = Coding::kFromIndex;
  BoundedReader super_index;  // indx payload, failed when there is none
};

// A standard index chunk (ix##) as a super index entry names it.
struct StandardIndex {
  uint64_t position;  // of its chunk header
  uint64_t bytes;     // its chunk's payload
  uint64_t entries;
};

constexpr uint32_t kHasIndexFlag = 0x10;          // avih: the file has an idx1 chunk
constexpr uint32_t kKeyFrameFlag = 0x10;          // idx1 entry: a key frame
constexpr uint32_t kDeltaFrameBit = 0x80000000u;  // standard index entry's size: no key frame
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
constexpr uint64_t kIdx1EntryBytes = 16;
constexpr uint64_t kSuperEntryBytes = 16;
constexpr uint64_t kStandardEntryBytes = 8;
constexpr uint64_t kIndexHeaderBytes = 24;      // before the entries, in indx and ix## alike
constexpr uint64_t kChunkHeaderBytes = 8;       // every chunk of the file takes these at least
constexpr size_t kCheckedChunks = 64;        // chunk headers compared with their index entries
constexpr size_t kPictureSearchBytes = 512;  // of a chunk's start, searched for its picture header
constexpr uint64_t kMaxSpanBytes = 1u << 20;        // chunk starts read in one go, at most
constexpr uint64_t kSpanBytesPerChunk = 4096;       // a joined read's bytes per chunk, at most
constexpr uint8_t kUserDataCode = 0xb2;      // MPEG-4 start codes
constexpr uint8_t kPictureCode = 0xb6;
constexpr uint8_t kFirstLayerCode = 0x20;  // video object layer headers: 0x20 to 0x2f
constexpr uint8_t kLastLayerCode = 0x2f;
constexpr uint8_t kIntraPicture = 0;  // a picture's coding type, the top two bits after its start code
// Below this many whole frames per second the demuxer takes the frame
// duration from the main header instead of the stream's rate.
constexpr uint32_t kLowestStreamRate = 3;

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// The stream a chunk id names, read as the demuxer reads it (its first two
// characters as decimal digits, whatever they are).
uint32_t StreamOf(uint32_t id) { return ((id >> 24) - '0') * 10 + (((id >> 16) & 0xff) - '0'); }

// A compressed ("dc") or uncompressed ("db") video chunk of `stream`.
bool IsVideoChunkOf(uint32_t id, uint32_t stream) {
  const uint32_t kind = id & 0xffff;
  return IsDigit(id >> 24) && IsDigit((id >> 16) & 0xff) && StreamOf(id) == stream &&
         (kind == (FourCc("00dc") & 0xffff) || kind == (FourCc("00db") & 0xffff));
}

// The standard index chunk id of `stream`: "ix" and its two digits.
uint32_t StandardIndexIdOf(uint32_t stream) { return FourCc("ix00") + (((stream / 10) % 10) << 8) + stream % 10; }

uint32_t UpperCase(uint32_t fourcc) {
  uint32_t upper = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t c = (fourcc >> shift) & 0xff;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    upper |= c << shift;
  }
  return upper;
}

// The codings whose frames the pass is known to see as the index lists
// them: a compression beyond these is left to the pass.
bool CodingOf(uint32_t compression, Coding* coding) {
  switch (UpperCase(compression)) {
    case FourCc("MJPG"):
      *coding = Coding::kFromIndex;
      return true;
    case 0:  // BI_RGB
    case FourCc("I420"):
    case FourCc("Y800"):
    case FourCc("YUY2"):
    case FourCc("UYVY"):
      *coding = Coding::kRaw;
      return true;
    case FourCc("FMP4"):
    case FourCc("XVID"):
    case FourCc("DIVX"):
    case FourCc("DX50"):
    case FourCc("MP4V"):
      *coding = Coding::kMpeg4;
      return true;
    default:
      return false;
  }
}

// The one picture an MPEG-4 chunk starts with, from its first bytes (the
// stream headers may come first; `configured` says whether a video object
// layer header did). Unknown when no picture header is found there, or
// anything follows the picture's header (the parser would make two frames
// of the chunk), or the headers' user data declare a packed bitstream
// ("DivX503b1393p": the parser splits its chunks of two pictures).
Picture FirstPicture(const uint8_t* bytes, size_t size, bool* configured) {
  int coding_type = -1;
  *configured = false;
  for (size_t i = 0; i + 4 <= size;) {
    // A start code is 00 00 01: a byte above 1 in its third place rules
    // out the next three starts.
    if (bytes[i + 2] > 1) {
      i += 3;
      continue;
    }
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) {
      ++i;
      continue;
    }
    const uint8_t code = bytes[i + 3];
    if (coding_type >= 0) return Picture::kUnknown;
    if (code >= kFirstLayerCode && code <= kLastLayerCode) {
      *configured = true;
    } else if (code == kPictureCode) {
      if (i + 4 >= size) return Picture::kUnknown;
      coding_type = bytes[i + 4] >> 6;
    } else if (code == kUserDataCode) {
      size_t end = i + 4;
      while (end + 3 <= size && !(bytes[end] == 0 && bytes[end + 1] == 0 && bytes[end + 2] == 1)) ++end;
      if (end + 3 > size) end = size;
      const std::string text(reinterpret_cast<const char*>(bytes + i + 4), end - i - 4);
      if (text.compare(0, 4, "DivX") == 0 && text.find('p') != std::string::npos) return Picture::kUnknown;
    }
    i += 4;
  }
  if (coding_type < 0) return Picture::kUnknown;
  return coding_type == kIntraPicture ? Picture::kKey : Picture::kDelta;
}

// A field of a header at `offset` of its payload (the payload checked long
// enough by the caller); the reader does not move.
uint32_t Le32At(BoundedReader payload, uint64_t offset) {
  payload.Skip(offset);
  return payload.Le32();
}
uint32_t FourCcAt(BoundedReader payload, uint64_t offset) {
  payload.Skip(offset);
  return payload.Be32();
}

// The list's form type, or 0 when `box` is no list.
uint32_t FormOf(const Box& box) {
  if (box.type != FourCc("LIST") || box.payload.remaining() < 4) return 0;
  return FourCcAt(box.payload, 0);
}

// The payload of a list after its form type.
BoundedReader ListContent(const Box& list) {
  BoundedReader content = list.payload;
  content.Skip(4);
  return content;
}

// The first RIFF: hdrl first, the movi list, and idx1 right after it (the
// only place the demuxer looks for it).
bool ReadLayout(BoundedReader file, Layout* layout) {
  if (file.Be32() != FourCc("RIFF")) return false;
  const uint64_t riff_bytes = file.Le32();
  if (file.Be32() != FourCc("AVI ") || riff_bytes < 4) return false;
  BoundedReader riff = file.Window(12, riff_bytes - 4);
  if (!riff.ok()) return false;
  bool have_header = false;
  Box box;
  while (NextBox(&riff, BoxFormat::kRiff, &box)) {
    const uint32_t form = FormOf(box);
    if (!have_header) {
      if (form != FourCc("hdrl")) return false;
      layout->header = ListContent(box);
      have_header = true;
    } else if (form == FourCc("movi")) {
      layout->movi_list = box.payload.position() - kChunkHeaderBytes;
      // An idx1 that overruns the RIFF is none; the OpenDML index may still serve.
      BoundedReader rest = riff;
      if (NextBox(&rest, BoxFormat::kRiff, &box) && box.type == FourCc("idx1")) layout->idx1 = box.payload;
      break;
    }
  }
  if (!riff.ok() || layout->movi_list == 0) return false;
  BoundedReader next = file.Window(8 + riff_bytes, 4);
  layout->more_riffs = next.Be32() == FourCc("RIFF") && next.ok();
  return true;
}

// The one video stream of the header and whether the demuxer takes the
// OpenDML indexes (stream 0 has a super index); false on a header it reads
// in a way of its own.
bool ReadHeader(const Layout& layout, VideoStream* video, bool* open_dml) {
  Box avih;
  if (!FindBox(layout.header, BoxFormat::kRiff, FourCc("avih"), &avih) || avih.payload.remaining() < 56) return false;
  uint32_t streams = 0, videos = 0, super_indexes = 0;
  BoundedReader header = layout.header;
  Box list;
  while (NextBox(&header, BoxFormat::kRiff, &list)) {
    if (FormOf(list) != FourCc("strl")) continue;
    const BoundedReader stream = ListContent(list);
    Box strh, strf, indx;
    if (!FindBox(stream, BoxFormat::kRiff, FourCc("strh"), &strh) ||
        !FindBox(stream, BoxFormat::kRiff, FourCc("strf"), &strf) || strh.payload.remaining() < 48) {
      return false;
    }
    const bool has_indx = FindBox(stream, BoxFormat::kRiff, FourCc("indx"), &indx);
    const uint32_t type = FourCcAt(strh.payload, 0);
    if ((type != FourCc("vids") && type != FourCc("auds")) || strf.payload.remaining() < 14) return false;
    if (has_indx) ++super_indexes;
    if (type == FourCc("vids")) {
      if (++videos > 1 || strf.payload.remaining() < 40) return false;
      // Without a compression in the format, the demuxer takes the stream header's handler.
      const uint32_t compression = FourCcAt(strf.payload, 16);
      if (!CodingOf(compression != 0 ? compression : FourCcAt(strh.payload, 4), &video->coding)) return false;
      const uint32_t initial_frames = Le32At(strh.payload, 16), start = Le32At(strh.payload, 28);
      const uint32_t sample_size = Le32At(strh.payload, 44);
      video->number = streams;
      video->scale = Le32At(strh.payload, 20);
      video->rate = Le32At(strh.payload, 24);
      if (initial_frames != 0 || start != 0 || sample_size != 0 || video->scale == 0 ||
          video->rate / video->scale < kLowestStreamRate) {
        return false;
      }
      if (has_indx) video->super_index = indx.payload;
    }
    ++streams;
  }
  if (!header.ok() || videos != 1 || streams != Le32At(avih.payload, 24) ||
      (super_indexes != 0 && super_indexes != streams)) {
    return false;
  }
  *open_dml = super_indexes != 0;
  if (!*open_dml && ((Le32At(avih.payload, 12) & kHasIndexFlag) == 0 || !layout.idx1.ok() || layout.more_riffs))
    return false;
  return true;
}

// Reads `count` entries of `entry_bytes` each from `entries`, handing the
// reader to `take` at the start of each (it reads what it needs of the
// entry); false when `take` refuses one, the entries run short or the user
// interrupts (the reader says so).
template <typename Take>
bool ReadEntries(BoundedReader entries, uint64_t count, uint64_t entry_bytes, Take take) {
  if (!entries.Fits(count, entry_bytes)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t next = entries.position() + entry_bytes;
    if (entries.Stopped() || !take(&entries) || !entries.Seek(next)) return false;
  }
  return true;
}

// idx1: offsets from the movi list's form type, or from the file's start;
// the first entry tells which, as it does the demuxer.
bool ReadIdx1(const Layout& layout, const VideoStream& video, std::vector<VideoChunk>* chunks) {
  const uint64_t count = layout.idx1.remaining() / kIdx1EntryBytes;
  if (count == 0) return false;
  const uint64_t first_offset = Le32At(layout.idx1, 8);
  uint64_t base = 0;
  if (first_offset < layout.movi_list)
    base = layout.movi_list + 8;
  else if (first_offset < layout.movi_list + 12)
    return false;  // inside the movi list's own header: neither reading fits
  return ReadEntries(layout.idx1, count, kIdx1EntryBytes, [&](BoundedReader* entry) {
    const uint32_t id = entry->Be32();
    const uint32_t flags = entry->Le32();
    const uint32_t offset = entry->Le32();
    const uint32_t size = entry->Le32();
    if (StreamOf(id) != video.number) return true;
    // A palette change or a chunk of no known kind: the demuxer hands it on as a frame.
    if (!IsVideoChunkOf(id, video.number)) return false;
    chunks->push_back(VideoChunk{base + offset + 8, size, (flags & kKeyFrameFlag) != 0});
    return true;
  });
}

// The super index `indx` and the header of every standard index chunk it
// names (read from `file`); `chunk_id` is the stream's chunk id that it
// declares. False on a super index or an entry that does not fit.
bool ReadSuperIndex(const BoundedReader& file, BoundedReader indx, std::vector<StandardIndex>* standard,
                    uint32_t* chunk_id) {
  const uint16_t longs_per_entry = indx.Le16();
  const uint8_t sub_type = indx.U8(), type = indx.U8();
  const uint64_t count = indx.Le32();
  *chunk_id = indx.Be32();
  indx.Skip(12);
  if (longs_per_entry != kSuperEntryBytes / 4 || sub_type != 0 || type != kIndexOfIndexes || count == 0) return false;
  return ReadEntries(indx, count, kSuperEntryBytes, [&](BoundedReader* entry) {
    const uint64_t position = entry->Le64();
    BoundedReader header = file.Window(position, kChunkHeaderBytes + kIndexHeaderBytes);
    header.Skip(4);
    const uint64_t bytes = header.Le32();
    header.Skip(4);
    const uint64_t entries = header.Le32();
    standard->push_back(StandardIndex{position, bytes, entries});
    return header.ok();
  });
}

// Why the demuxer must not be left to read these standard indexes: one
// named twice (or two that overlap) lists the same data again, and no file
// holds more chunks than its size allows chunk headers. Empty when fine.
std::string Refusal(std::vector<StandardIndex> standard, uint64_t file_size) {
  std::sort(standard.begin(), standard.end(),
            [](const StandardIndex& a, const StandardIndex& b) { return a.position < b.position; });
  uint64_t listed = 0;
  for (size_t i = 0; i < standard.size(); ++i) {
    if (i > 0 && standard[i].position - standard[i - 1].position < kChunkHeaderBytes + standard[i - 1].bytes)
      return "its OpenDML index names the same standard index more than once";
    listed += standard[i].entries;  // each below 2^32: no overflow in the few a header holds
  }
  if (listed > file_size / kChunkHeaderBytes) {
    char text[160];
    std::snprintf(text, sizeof(text), "its index lists %llu chunks, more than a file of %llu bytes can hold",
                  static_cast<unsigned long long>(listed), static_cast<unsigned long long>(file_size));
    return text;
  }
  return std::string();
}

// Adds to `*bytes` the chunk sizes that `count` index entries of
// `entry_bytes` each list (the 32-bit field at `size_at` of each, `mask`ed);
// false as soon as the total passes `limit`. Entries that do not fit their
// chunk add nothing: the demuxer refuses them itself.
bool AddListedBytes(BoundedReader entries, uint64_t count, uint64_t entry_bytes, uint64_t size_at, uint32_t mask,
                    uint64_t limit, uint64_t* bytes) {
  bool within = true;
  ReadEntries(entries, count, entry_bytes, [&](BoundedReader* entry) {
    entry->Skip(size_at);
    *bytes += entry->Le32() & mask;  // below limit + 2^32: no overflow
    within = *bytes <= limit;
    return within;
  });
  return within;
}

// The chunks of the video stream that its OpenDML standard index chunks
// list; `refusal` set when the index must not be read at all.
bool ReadOpenDml(const BoundedReader& file, const VideoStream& video, std::vector<VideoChunk>* chunks,
                 std::string* refusal) {
  std::vector<StandardIndex> standard;
  uint32_t chunk_id = 0;
  if (!video.super_index.ok() || !ReadSuperIndex(file, video.super_index, &standard, &chunk_id) ||
      !IsVideoChunkOf(chunk_id, video.number)) {
    return false;
  }
  *refusal = Refusal(standard, file.file_size());
  if (!refusal->empty()) return false;
  for (const StandardIndex& ix : standard) {
    BoundedReader chunk = file.Window(ix.position, kChunkHeaderBytes + ix.bytes);
    const uint32_t id = chunk.Be32();
    chunk.Skip(4);
    const uint16_t longs_per_entry = chunk.Le16();
    const uint8_t sub_type = chunk.U8(), type = chunk.U8();
    const uint64_t entries = chunk.Le32();
    const uint32_t entries_id = chunk.Be32();
    const uint64_t base = chunk.Le64();
    chunk.Skip(4);
    if (!chunk.ok() || id != StandardIndexIdOf(video.number) || longs_per_entry != kStandardEntryBytes / 4 ||
        sub_type != 0 || type != kIndexOfChunks || entries_id != chunk_id) {
      return false;
    }
    const bool read = ReadEntries(chunk, entries, kStandardEntryBytes, [&](BoundedReader* entry) {
      const uint32_t offset = entry->Le32();
      const uint32_t size_field = entry->Le32();
      chunks->push_back(VideoChunk{base + offset, size_field & ~kDeltaFrameBit, (size_field & kDeltaFrameBit) == 0});
      return true;
    });
    if (!read) return false;
  }
  return true;
}

// Every chunk inside the file, in file order, and a sample of them (the
// first and the last among) headed by a chunk header that agrees: an index
// that is damaged or read from the wrong base does not pass.
bool FitsFile(const BoundedReader& file, const VideoStream& video, const std::vector<VideoChunk>& chunks) {
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].data < kChunkHeaderBytes || !file.Window(chunks[i].data, chunks[i].size).ok()) return false;
    if (i > 0 && chunks[i].data <= chunks[i - 1].data) return false;
  }
  for (size_t k = 0; k < kCheckedChunks; ++k) {
    const VideoChunk& chunk = chunks[k * (chunks.size() - 1) / (kCheckedChunks - 1)];
    BoundedReader header = file.Window(chunk.data - kChunkHeaderBytes, kChunkHeaderBytes);
    const uint32_t id = header.Be32();
    const uint32_t size = header.Le32();
    if (!header.ok() || !IsVideoChunkOf(id, video.number) || size != chunk.size) return false;
  }
  return true;
}

// Whether the pass sees the frames and key frames that the index lists: for
// MPEG-4 video the parser's, from the start of every chunk. The parser
// drops what comes before the stream's first layer header, so the first
// picture must bring one along with a key frame.
bool KeysAsThePassSeesThem(BoundedReader file, const VideoStream& video, const std::vector<VideoChunk>& chunks) {
  switch (video.coding) {
    case Coding::kFromIndex:
      return true;
    case Coding::kRaw:
      return std::all_of(chunks.begin(), chunks.end(), [](const VideoChunk& chunk) { return chunk.key; });
    case Coding::kMpeg4:
      break;
  }
  // Chunks that lie close together (small pictures) are read in one go:
  // a read per chunk would cost more than the bytes between them.
  std::vector<uint8_t> span;
  bool seen_picture = false;
  for (size_t first = 0; first < chunks.size();) {
    const uint64_t begin = chunks[first].data;
    size_t last = first;
    uint64_t end = begin + std::min<uint64_t>(chunks[first].size, kPictureSearchBytes);
    while (last + 1 < chunks.size()) {
      const VideoChunk& next = chunks[last + 1];
      const uint64_t next_end = std::max(end, next.data + std::min<uint64_t>(next.size, kPictureSearchBytes));
      const uint64_t joined = static_cast<uint64_t>(last + 2 - first);
      if (next_end - begin > kMaxSpanBytes || next_end - begin > joined * kSpanBytesPerChunk) break;
      end = next_end;
      ++last;
    }
    span.resize(static_cast<size_t>(end - begin));
    BoundedReader window = file.Window(begin, end - begin);
    if (file.Stopped() || !window.Bytes(span.data(), span.size())) return false;
    for (size_t i = first; i <= last; ++i) {
      if (chunks[i].size == 0) continue;
      bool configured = false;
      const Picture picture =
          FirstPicture(span.data() + (chunks[i].data - begin),
                       static_cast<size_t>(std::min<uint64_t>(chunks[i].size, kPictureSearchBytes)), &configured);
      if (picture == Picture::kUnknown || (picture == Picture::kKey) != chunks[i].key) return false;
      if (!seen_picture && (picture != Picture::kKey || !configured)) return false;
      seen_picture = true;
    }
    first = last + 1;
  }
  return true;
}

}  // namespace

std::string AviIndexRefusal(const std::string& path) {
  const BoundedReader file = BoundedReader::Open(path);
  Layout layout;
  if (!ReadLayout(file, &layout)) return std::string();
  // The demuxer reads every stream's standard indexes, whatever their kind.
  std::vector<StandardIndex> standard;
  BoundedReader header = layout.header;
  Box list;
  while (NextBox(&header, BoxFormat::kRiff, &list)) {
    Box indx;
    uint32_t chunk_id = 0;
    if (FormOf(list) == FourCc("strl") && FindBox(ListContent(list), BoxFormat::kRiff, FourCc("indx"), &indx))
      ReadSuperIndex(file, indx.payload, &standard, &chunk_id);
  }
  const uint64_t file_size = file.file_size();
  std::string refusal = Refusal(standard, file_size);
  if (!refusal.empty()) return refusal;
  // Each index alone (the demuxer takes one of them) lists every chunk
  // once: its sizes add up to less than the file.
  uint64_t bytes = 0;
  bool within = !layout.idx1.ok() || AddListedBytes(layout.idx1, layout.idx1.remaining() / kIdx1EntryBytes,
                                                    kIdx1EntryBytes, 12, ~0u, file_size, &bytes);
  bytes = 0;
  for (size_t i = 0; within && i < standard.size(); ++i) {
    const BoundedReader entries = file.Window(standard[i].position + kChunkHeaderBytes + kIndexHeaderBytes,
                                              standard[i].bytes - std::min(standard[i].bytes, kIndexHeaderBytes));
    within = AddListedBytes(entries, standard[i].entries, kStandardEntryBytes, 4, ~kDeltaFrameBit, file_size, &bytes);
  }
  if (file.interrupted()) return kInterruptedText;
  return within ? std::string() : kRepeatedDataText;
}

bool IndexFromAvi(const std::string& path, FrameIndex* index) {
  const BoundedReader file = BoundedReader::Open(path);
  Layout layout;
  VideoStream video;
  bool open_dml = false;
  if (!file.ok() || !ReadLayout(file, &layout) || !ReadHeader(layout, &video, &open_dml)) return false;
  std::vector<VideoChunk> chunks;
  std::string refusal;
  const bool read = open_dml ? ReadOpenDml(file, video, &chunks, &refusal) : ReadIdx1(layout, video, &chunks);
  const bool fits = read && !chunks.empty() && FitsFile(file, video, chunks) && KeysAsThePassSeesThem(file, video, chunks);
  if (file.interrupted() || !refusal.empty()) {
    *index = FrameIndex();
    index->error = file.interrupted() ? kInterruptedText : refusal;
    return true;
  }
  if (!fits) return false;

  // Chunk i shows at i * scale / rate; an empty one is skipped by the
  // demuxer, so it takes its time but gives no frame.
  std::vector<int64_t> timestamps;
  std::vector<bool> key;
  const guint64 step = static_cast<guint64>(video.scale) * GST_SECOND;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].size == 0) continue;
    const guint64 time = gst_util_uint64_scale(i, step, video.rate);
    if (time > static_cast<guint64>(kMaxTimestampNs)) return false;
    if (!timestamps.empty() && static_cast<int64_t>(time) <= timestamps.back()) return false;  // too close to tell apart
    timestamps.push_back(static_cast<int64_t>(time));
    key.push_back(chunks[i].key);
  }
  if (timestamps.empty()) return false;
  *index = FrameIndex();
  index->timestamps = std::move(timestamps);
  index->key = std::move(key);
  return true;
}
