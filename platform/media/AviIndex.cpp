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
#include "platform/media/AviIndex.h"

#include <gst/gst.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Interrupt.h"

namespace {

// One chunk of the video stream as the index lists it.
struct VideoChunk {
  uint64_t data;  // file position of the chunk's payload
  uint32_t size;
  bool key;
};

// Where the parts of the first RIFF lie.
struct Layout {
  std::vector<uint8_t> header;  // the hdrl list's payload after its form type
  uint64_t movi_list = 0;       // file position of the movi list's header
  bool have_idx1 = false;
  uint64_t idx1_data = 0, idx1_size = 0;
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
  const uint8_t* super_index = nullptr;  // indx payload, or null
  const uint8_t* super_index_end = nullptr;
};

// A payload in memory: [begin, end).
struct Chunk {
  uint32_t id = 0;
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
};

constexpr uint32_t kHasIndexFlag = 0x10;          // avih: the file has an idx1 chunk
constexpr uint32_t kKeyFrameFlag = 0x10;          // idx1 entry: a key frame
constexpr uint32_t kDeltaFrameBit = 0x80000000u;  // standard index entry's size: no key frame
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
constexpr uint64_t kMaxHeaderBytes = 16u << 20;  // a header list beyond this is not read into memory
constexpr size_t kIdx1EntryBytes = 16;
constexpr size_t kSuperEntryBytes = 16;
constexpr size_t kStandardEntryBytes = 8;
constexpr size_t kIndexHeaderBytes = 24;      // before the entries, in indx and ix## alike
constexpr size_t kEntriesPerRead = 1 << 16;  // index entries read between interrupt checks
constexpr size_t kMaxChunks = 64u << 20;     // a longer index is left to the pass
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

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

constexpr uint32_t Tag(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24);
}

uint64_t Padded(uint64_t size) { return size + (size & 1); }

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// The stream a chunk id names, read as the demuxer reads it (its first two
// characters as decimal digits, whatever they are).
uint32_t StreamOf(uint32_t id) { return ((id & 0xff) - '0') * 10 + (((id >> 8) & 0xff) - '0'); }

// A compressed ("dc") or uncompressed ("db") video chunk of `stream`.
bool IsVideoChunkOf(uint32_t id, uint32_t stream) {
  const uint32_t kind = id >> 16;
  return IsDigit(id & 0xff) && IsDigit((id >> 8) & 0xff) && StreamOf(id) == stream &&
         (kind == (Tag("00dc") >> 16) || kind == (Tag("00db") >> 16));
}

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
    case Tag("MJPG"):
      *coding = Coding::kFromIndex;
      return true;
    case 0:  // BI_RGB
    case Tag("I420"):
    case Tag("Y800"):
    case Tag("YUY2"):
    case Tag("UYVY"):
      *coding = Coding::kRaw;
      return true;
    case Tag("FMP4"):
    case Tag("XVID"):
    case Tag("DIVX"):
    case Tag("DX50"):
    case Tag("MP4V"):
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

// Reads of a file, each checked against its size first; positioned reads,
// since the check of the pictures reads the start of every chunk.
class File {
 public:
  explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status;
    if (fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
      size_ = static_cast<uint64_t>(status.st_size);
  }
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  uint64_t size() const { return size_; }
  bool Has(uint64_t position, uint64_t bytes) const { return position <= size_ && bytes <= size_ - position; }
  bool Read(uint64_t position, uint64_t bytes, uint8_t* out) {
    if (fd_ < 0 || !Has(position, bytes)) return false;
    for (uint64_t done = 0; done < bytes;) {
      const ssize_t got = pread(fd_, out + done, static_cast<size_t>(bytes - done), static_cast<off_t>(position + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<uint64_t>(got);
    }
    return true;
  }
  bool Read(uint64_t position, uint64_t bytes, std::vector<uint8_t>* out) {
    if (!Has(position, bytes)) return false;
    out->resize(static_cast<size_t>(bytes));
    return Read(position, bytes, out->data());
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// The chunks directly inside [begin, end), each padded to an even size (the
// last one's pad byte may be missing); false on one that overruns.
bool Children(const uint8_t* begin, const uint8_t* end, std::vector<Chunk>* chunks) {
  chunks->clear();
  for (const uint8_t* p = begin; end - p >= 8;) {
    const uint64_t size = Le32(p + 4);
    if (size > static_cast<uint64_t>(end - p - 8)) return false;
    chunks->push_back(Chunk{Le32(p), p + 8, p + 8 + size});
    p += 8 + std::min<uint64_t>(Padded(size), static_cast<uint64_t>(end - p - 8));
  }
  return true;
}

const Chunk* Find(const std::vector<Chunk>& chunks, uint32_t id) {
  for (const Chunk& chunk : chunks)
    if (chunk.id == id) return &chunk;
  return nullptr;
}

bool IsList(const Chunk& chunk, uint32_t form) {
  return chunk.id == Tag("LIST") && chunk.end - chunk.begin >= 4 && Le32(chunk.begin) == form;
}

// The first RIFF: hdrl first, the movi list, and idx1 right after it (the
// only place the demuxer looks for it).
bool ReadLayout(File* file, Layout* layout) {
  uint8_t header[12];
  if (!file->Read(0, 12, header) || Le32(header) != Tag("RIFF") || Le32(header + 8) != Tag("AVI ")) return false;
  const uint64_t riff_end = 8 + static_cast<uint64_t>(Le32(header + 4));
  if (riff_end > file->size()) return false;
  bool have_header = false;
  for (uint64_t position = 12; position + 8 <= riff_end;) {
    uint8_t chunk[12];
    if (!file->Read(position, 8, chunk)) return false;
    const uint32_t id = Le32(chunk);
    const uint64_t size = Le32(chunk + 4);
    if (size > riff_end - position - 8) return false;
    const bool list = id == Tag("LIST") && size >= 4 && file->Read(position + 8, 4, chunk + 8);
    const uint32_t form = list ? Le32(chunk + 8) : 0;
    if (!have_header) {
      if (form != Tag("hdrl") || size - 4 > kMaxHeaderBytes) return false;
      if (!file->Read(position + 12, size - 4, &layout->header)) return false;
      have_header = true;
    } else if (form == Tag("movi")) {
      layout->movi_list = position;
      const uint64_t next = position + 8 + Padded(size);
      if (next + 8 <= riff_end && file->Read(next, 8, chunk) && Le32(chunk) == Tag("idx1") &&
          Le32(chunk + 4) <= riff_end - next - 8) {
        layout->have_idx1 = true;
        layout->idx1_data = next + 8;
        layout->idx1_size = Le32(chunk + 4);
      }
      break;
    }
    position += 8 + Padded(size);
  }
  if (layout->movi_list == 0) return false;
  uint8_t next[4];
  layout->more_riffs = file->Read(riff_end, 4, next) && Le32(next) == Tag("RIFF");
  return true;
}

// The one video stream of the header and whether the demuxer takes the
// OpenDML indexes (stream 0 has a super index); false on a header it reads
// in a way of its own.
bool ReadHeader(const Layout& layout, VideoStream* video, bool* open_dml) {
  std::vector<Chunk> chunks, stream;
  const uint8_t* begin = layout.header.data();
  if (!Children(begin, begin + layout.header.size(), &chunks)) return false;
  const Chunk* avih = Find(chunks, Tag("avih"));
  if (avih == nullptr || avih->end - avih->begin < 56) return false;
  uint32_t streams = 0, videos = 0, super_indexes = 0;
  for (const Chunk& list : chunks) {
    if (!IsList(list, Tag("strl"))) continue;
    if (!Children(list.begin + 4, list.end, &stream)) return false;
    const Chunk* strh = Find(stream, Tag("strh"));
    const Chunk* strf = Find(stream, Tag("strf"));
    const Chunk* indx = Find(stream, Tag("indx"));
    if (strh == nullptr || strf == nullptr || strh->end - strh->begin < 48) return false;
    const uint32_t type = Le32(strh->begin);
    if ((type != Tag("vids") && type != Tag("auds")) || strf->end - strf->begin < 14) return false;
    if (indx != nullptr) ++super_indexes;
    if (type == Tag("vids")) {
      if (++videos > 1 || strf->end - strf->begin < 40) return false;
      // Without a compression in the format, the demuxer takes the stream header's handler.
      const uint32_t compression = Le32(strf->begin + 16);
      if (!CodingOf(compression != 0 ? compression : Le32(strh->begin + 4), &video->coding)) return false;
      const uint32_t initial_frames = Le32(strh->begin + 16), start = Le32(strh->begin + 28);
      const uint32_t sample_size = Le32(strh->begin + 44);
      video->number = streams;
      video->scale = Le32(strh->begin + 20);
      video->rate = Le32(strh->begin + 24);
      if (initial_frames != 0 || start != 0 || sample_size != 0 || video->scale == 0 ||
          video->rate / video->scale < kLowestStreamRate) {
        return false;
      }
      if (indx != nullptr) {
        video->super_index = indx->begin;
        video->super_index_end = indx->end;
      }
    }
    ++streams;
  }
  if (videos != 1 || streams != Le32(avih->begin + 24) || (super_indexes != 0 && super_indexes != streams)) return false;
  *open_dml = super_indexes != 0;
  if (!*open_dml && ((Le32(avih->begin + 12) & kHasIndexFlag) == 0 || !layout.have_idx1 || layout.more_riffs))
    return false;
  return true;
}

// Reads `count` entries of `entry_bytes` each from `position` in blocks,
// handing each to `take`; false when `take` refuses one, the file ends or
// the user interrupts (`interrupted` set).
template <typename Take>
bool ReadEntries(File* file, uint64_t position, uint64_t count, size_t entry_bytes, bool* interrupted, Take take) {
  if (!file->Has(position, count * entry_bytes)) return false;
  std::vector<uint8_t> block;
  for (uint64_t done = 0; done < count;) {
    const uint64_t now = std::min<uint64_t>(count - done, kEntriesPerRead);
    if (done > 0 && InterruptRequested()) {
      *interrupted = true;
      return false;
    }
    if (!file->Read(position + done * entry_bytes, now * entry_bytes, &block)) return false;
    for (uint64_t i = 0; i < now; ++i)
      if (!take(block.data() + i * entry_bytes)) return false;
    done += now;
  }
  return true;
}

// idx1: offsets from the movi list's form type, or from the file's start;
// the first entry tells which, as it does the demuxer.
bool ReadIdx1(File* file, const Layout& layout, const VideoStream& video, std::vector<VideoChunk>* chunks,
              bool* interrupted) {
  const uint64_t count = layout.idx1_size / kIdx1EntryBytes;
  if (count == 0) return false;
  uint8_t first[kIdx1EntryBytes];
  if (!file->Read(layout.idx1_data, kIdx1EntryBytes, first)) return false;
  const uint64_t first_offset = Le32(first + 8);
  uint64_t base = 0;
  if (first_offset < layout.movi_list)
    base = layout.movi_list + 8;
  else if (first_offset < layout.movi_list + 12)
    return false;  // inside the movi list's own header: neither reading fits
  return ReadEntries(file, layout.idx1_data, count, kIdx1EntryBytes, interrupted, [&](const uint8_t* entry) {
    const uint32_t id = Le32(entry);
    if (StreamOf(id) != video.number) return true;
    // A palette change or a chunk of no known kind: the demuxer hands it on as a frame.
    if (!IsVideoChunkOf(id, video.number) || chunks->size() == kMaxChunks) return false;
    chunks->push_back(VideoChunk{base + Le32(entry + 8) + 8, Le32(entry + 12), (Le32(entry + 4) & kKeyFrameFlag) != 0});
    return true;
  });
}

// The OpenDML super index of the video stream and its standard index chunks.
bool ReadOpenDml(File* file, const VideoStream& video, std::vector<VideoChunk>* chunks, bool* interrupted) {
  const uint8_t* indx = video.super_index;
  if (indx == nullptr || video.super_index_end - indx < static_cast<ptrdiff_t>(kIndexHeaderBytes)) return false;
  const uint64_t count = Le32(indx + 4);
  const uint32_t chunk_id = Le32(indx + 8);
  if (Le16(indx) != kSuperEntryBytes / 4 || indx[2] != 0 || indx[3] != kIndexOfIndexes || count == 0 ||
      count * kSuperEntryBytes > static_cast<uint64_t>(video.super_index_end - indx) - kIndexHeaderBytes ||
      !IsVideoChunkOf(chunk_id, video.number)) {
    return false;
  }
  const uint32_t ix_id = Tag("ix00") + (((video.number / 10) | ((video.number % 10) << 8)) << 16);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t position = Le64(indx + kIndexHeaderBytes + i * kSuperEntryBytes);
    uint8_t header[8 + kIndexHeaderBytes];
    if (!file->Read(position, sizeof(header), header)) return false;
    const uint64_t size = Le32(header + 4);
    const uint8_t* ix = header + 8;
    const uint64_t entries = Le32(ix + 4);
    if (Le32(header) != ix_id || size < kIndexHeaderBytes || !file->Has(position + 8, size) ||
        Le16(ix) != kStandardEntryBytes / 4 || ix[2] != 0 || ix[3] != kIndexOfChunks || Le32(ix + 8) != chunk_id ||
        entries * kStandardEntryBytes > size - kIndexHeaderBytes) {
      return false;
    }
    const uint64_t base = Le64(ix + 12);
    const bool read = ReadEntries(file, position + 8 + kIndexHeaderBytes, entries, kStandardEntryBytes, interrupted,
                                  [&](const uint8_t* entry) {
                                    if (chunks->size() == kMaxChunks) return false;
                                    const uint32_t size_field = Le32(entry + 4);
                                    chunks->push_back(VideoChunk{base + Le32(entry), size_field & ~kDeltaFrameBit,
                                                                 (size_field & kDeltaFrameBit) == 0});
                                    return true;
                                  });
    if (!read) return false;
  }
  return true;
}

// Every chunk inside the file, in file order, and a sample of them (the
// first and the last among) headed by a chunk header that agrees: an index
// that is damaged or read from the wrong base does not pass.
bool FitsFile(File* file, const VideoStream& video, const std::vector<VideoChunk>& chunks) {
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].data < 8 || !file->Has(chunks[i].data, chunks[i].size)) return false;
    if (i > 0 && chunks[i].data <= chunks[i - 1].data) return false;
  }
  for (size_t k = 0; k < kCheckedChunks; ++k) {
    const VideoChunk& chunk = chunks[k * (chunks.size() - 1) / (kCheckedChunks - 1)];
    uint8_t header[8];
    if (!file->Read(chunk.data - 8, 8, header)) return false;
    if (!IsVideoChunkOf(Le32(header), video.number) || Le32(header + 4) != chunk.size) return false;
  }
  return true;
}

// Whether the pass sees the frames and key frames that the index lists: for
// MPEG-4 video the parser's, from the start of every chunk. The parser
// drops what comes before the stream's first layer header, so the first
// picture must bring one along with a key frame.
bool KeysAsThePassSeesThem(File* file, const VideoStream& video, const std::vector<VideoChunk>& chunks,
                           bool* interrupted) {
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
  size_t checked_since_interrupt_check = 0;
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
    if (!file->Read(begin, end - begin, &span)) return false;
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
    checked_since_interrupt_check += last + 1 - first;
    if (checked_since_interrupt_check >= kEntriesPerRead) {
      checked_since_interrupt_check = 0;
      if (InterruptRequested()) {
        *interrupted = true;
        return false;
      }
    }
    first = last + 1;
  }
  return true;
}

}  // namespace

bool IndexFromAvi(const std::string& path, FrameIndex* index) {
  File file(path);
  Layout layout;
  VideoStream video;
  bool open_dml = false;
  if (file.size() == 0 || !ReadLayout(&file, &layout) || !ReadHeader(layout, &video, &open_dml)) return false;
  std::vector<VideoChunk> chunks;
  bool interrupted = false;
  const bool read = open_dml ? ReadOpenDml(&file, video, &chunks, &interrupted)
                             : ReadIdx1(&file, layout, video, &chunks, &interrupted);
  const bool fits = read && !chunks.empty() && FitsFile(&file, video, chunks) &&
                    KeysAsThePassSeesThem(&file, video, chunks, &interrupted);
  if (interrupted) {
    *index = FrameIndex();
    index->error = "opening was interrupted (Ctrl-C)";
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
    const int64_t time = static_cast<int64_t>(gst_util_uint64_scale(i, step, video.rate));
    if (time < 0 || (!timestamps.empty() && time <= timestamps.back())) return false;  // too close to tell apart
    timestamps.push_back(time);
    key.push_back(chunks[i].key);
  }
  if (timestamps.empty()) return false;
  *index = FrameIndex();
  index->timestamps = std::move(timestamps);
  index->key = std::move(key);
  return true;
}
