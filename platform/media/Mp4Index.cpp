// The frame index of an MP4 or QuickTime file's first video track, from
// the file's own sample tables (moov: stts, ctts, stss, elst, mdhd), read
// without demuxing the media data: a long file opens in milliseconds.
// Limit: a fragmented file, an edit list of more than one edit and sample
// tables the reader does not know are left to the demuxing pass.
#include "platform/media/Mp4Index.h"

#include <gst/gst.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kMaxMoovBytes = 512ull << 20;  // a moov beyond this is not read into memory

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint64_t Be64(const uint8_t* p) { return (static_cast<uint64_t>(Be32(p)) << 32) | Be32(p + 4); }

// One box inside a buffer: [begin, end) of its payload.
struct Box {
  uint32_t type = 0;
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
};

constexpr uint32_t Tag(const char (&name)[5]) {
  return (static_cast<uint32_t>(name[0]) << 24) | (static_cast<uint32_t>(name[1]) << 16) |
         (static_cast<uint32_t>(name[2]) << 8) | static_cast<uint32_t>(name[3]);
}

// The boxes directly inside [begin, end); false on a malformed one.
bool Children(const uint8_t* begin, const uint8_t* end, std::vector<Box>* boxes) {
  boxes->clear();
  for (const uint8_t* p = begin; p < end;) {
    if (end - p < 8) return false;
    uint64_t size = Be32(p);
    size_t header = 8;
    if (size == 1) {
      if (end - p < 16) return false;
      size = Be64(p + 8);
      header = 16;
    } else if (size == 0) {
      size = static_cast<uint64_t>(end - p);
    }
    if (size < header || size > static_cast<uint64_t>(end - p)) return false;
    boxes->push_back(Box{Be32(p + 4), p + header, p + size});
    p += size;
  }
  return true;
}

const Box* Find(const std::vector<Box>& boxes, uint32_t type) {
  for (const Box& box : boxes)
    if (box.type == type) return &box;
  return nullptr;
}

// The payload of the top-level moov box, or empty. A file with fragments
// (moof) is not indexed here.
std::vector<uint8_t> ReadMoov(const std::string& path, uint64_t* file_size_out) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  std::vector<uint8_t> moov;
  if (!file) return moov;
  // A moov longer than the file is refused before its buffer is made.
  struct stat status;
  if (fstat(fileno(file.get()), &status) != 0) return moov;
  const uint64_t file_size = static_cast<uint64_t>(status.st_size);
  *file_size_out = file_size;
  uint8_t header[16];
  bool have_ftyp = false;
  for (;;) {
    if (std::fread(header, 1, 8, file.get()) != 8) return std::vector<uint8_t>();
    uint64_t size = Be32(header);
    const uint32_t type = Be32(header + 4);
    uint64_t header_size = 8;
    if (size == 1) {
      if (std::fread(header + 8, 1, 8, file.get()) != 8) return std::vector<uint8_t>();
      size = Be64(header + 8);
      header_size = 16;
    }
    if (type == Tag("ftyp")) have_ftyp = true;
    if (type == Tag("moof") || (!have_ftyp && type != Tag("moov") && type != Tag("mdat") && type != Tag("free") &&
                                type != Tag("wide") && type != Tag("skip"))) {
      return std::vector<uint8_t>();
    }
    if (size == 0 || size < header_size) return std::vector<uint8_t>();
    const uint64_t payload = size - header_size;
    if (type == Tag("moov")) {
      const uint64_t position = static_cast<uint64_t>(ftello(file.get()));
      if (payload > kMaxMoovBytes || payload > file_size - std::min(position, file_size)) return std::vector<uint8_t>();
      moov.resize(static_cast<size_t>(payload));
      if (std::fread(moov.data(), 1, moov.size(), file.get()) != moov.size()) return std::vector<uint8_t>();
      // A fragmented file declares mvex: its samples lie in fragments.
      std::vector<Box> boxes;
      if (!Children(moov.data(), moov.data() + moov.size(), &boxes) || Find(boxes, Tag("mvex")) != nullptr)
        return std::vector<uint8_t>();
      return moov;
    }
    if (fseeko(file.get(), static_cast<off_t>(payload), SEEK_CUR) != 0) return std::vector<uint8_t>();
  }
}

// Reads a full box's entries: version/flags, then a 32-bit count of
// `entry` bytes each. Null when the box is short.
const uint8_t* Entries(const Box& box, size_t entry, uint32_t* count, uint8_t* version) {
  if (box.end - box.begin < 8) return nullptr;
  *version = box.begin[0];
  *count = Be32(box.begin + 4);
  if (static_cast<uint64_t>(*count) * entry > static_cast<uint64_t>(box.end - box.begin - 8)) return nullptr;
  return box.begin + 8;
}

// The one edit of a track's edit list, if it has one: where it starts in
// the media and how long it lasts. False for more than one edit or an
// empty edit first.
bool ReadOneEdit(const std::vector<Box>& trak, int64_t* media_time, uint64_t* edit_duration) {
  const Box* edts = Find(trak, Tag("edts"));
  if (edts == nullptr) return true;
  std::vector<Box> edits;
  if (!Children(edts->begin, edts->end, &edits)) return false;
  const Box* elst = Find(edits, Tag("elst"));
  if (elst == nullptr) return true;
  uint32_t count = 0;
  uint8_t version = 0;
  const uint8_t* e = Entries(*elst, 12, &count, &version);
  if (e == nullptr || count > 1) return false;
  if (count == 0) return true;
  if (version == 1) {
    if (Entries(*elst, 20, &count, &version) == nullptr) return false;
    *edit_duration = Be64(e);
    *media_time = static_cast<int64_t>(Be64(e + 8));
  } else {
    *edit_duration = Be32(e);
    *media_time = static_cast<int32_t>(Be32(e + 4));
  }
  return *media_time >= 0;  // an empty edit first is refused
}

// The presentation time of every sample in the media's timescale (decode
// times from stts, plus the composition offsets of ctts), and the last
// sample's duration.
bool ReadSampleTimes(const std::vector<Box>& stbl, uint64_t file_size, std::vector<int64_t>* times,
                     uint32_t* last_delta) {
  const Box* stts = Find(stbl, Tag("stts"));
  if (stts == nullptr) return false;
  uint32_t count = 0;
  uint8_t version = 0;
  const uint8_t* e = Entries(*stts, 8, &count, &version);
  if (e == nullptr) return false;
  int64_t dts = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t samples = Be32(e + 8 * i);
    const uint32_t delta = Be32(e + 8 * i + 4);
    if (times->size() + samples > std::min<uint64_t>(64u << 20, file_size)) return false;
    for (uint32_t s = 0; s < samples; ++s, dts += delta) times->push_back(dts);
    if (samples > 0) *last_delta = delta;
  }
  if (times->empty()) return false;
  const Box* ctts = Find(stbl, Tag("ctts"));
  if (ctts == nullptr) return true;
  e = Entries(*ctts, 8, &count, &version);
  if (e == nullptr) return false;
  size_t sample = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t samples = Be32(e + 8 * i);
    const int64_t offset = version == 1 ? static_cast<int32_t>(Be32(e + 8 * i + 4)) : Be32(e + 8 * i + 4);
    for (uint32_t s = 0; s < samples && sample < times->size(); ++s) (*times)[sample++] += offset;
  }
  return true;
}

// The key frames that stss names; without stss every sample is one.
bool ReadKeyFrames(const std::vector<Box>& stbl, std::vector<bool>* key) {
  const Box* stss = Find(stbl, Tag("stss"));
  if (stss == nullptr) return true;
  uint32_t count = 0;
  uint8_t version = 0;
  const uint8_t* e = Entries(*stss, 4, &count, &version);
  if (e == nullptr) return false;
  key->assign(key->size(), false);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t sample = Be32(e + 4 * i);
    if (sample >= 1 && sample <= key->size()) (*key)[sample - 1] = true;
  }
  return true;
}

// `movie_timescale` is the mvhd's, in which edits are measured. Every
// frame takes at least a byte of the file, so a table of more samples than
// `file_size` is refused before it is expanded.
bool IndexTrack(const Box& trak, uint32_t movie_timescale, uint64_t file_size, FrameIndex* index) {
  std::vector<Box> boxes, mdia, minf, stbl;
  if (!Children(trak.begin, trak.end, &boxes)) return false;
  const Box* mdia_box = Find(boxes, Tag("mdia"));
  if (mdia_box == nullptr || !Children(mdia_box->begin, mdia_box->end, &mdia)) return false;
  const Box* hdlr = Find(mdia, Tag("hdlr"));
  if (hdlr == nullptr || hdlr->end - hdlr->begin < 12 || Be32(hdlr->begin + 8) != Tag("vide")) return false;
  const Box* mdhd = Find(mdia, Tag("mdhd"));
  if (mdhd == nullptr || mdhd->end - mdhd->begin < 24) return false;
  const bool long_times = mdhd->begin[0] == 1;
  if (long_times && mdhd->end - mdhd->begin < 32) return false;
  const uint32_t timescale = Be32(mdhd->begin + (long_times ? 20 : 12));
  if (timescale == 0) return false;

  int64_t media_time = 0;      // of the one edit
  uint64_t edit_duration = 0;  // in the movie's timescale; 0: none
  if (!ReadOneEdit(boxes, &media_time, &edit_duration)) return false;

  const Box* minf_box = Find(mdia, Tag("minf"));
  if (minf_box == nullptr || !Children(minf_box->begin, minf_box->end, &minf)) return false;
  const Box* stbl_box = Find(minf, Tag("stbl"));
  if (stbl_box == nullptr || !Children(stbl_box->begin, stbl_box->end, &stbl)) return false;
  std::vector<int64_t> times;
  uint32_t last_delta = 0;
  if (!ReadSampleTimes(stbl, file_size, &times, &last_delta)) return false;
  std::vector<bool> key(times.size(), true);
  if (!ReadKeyFrames(stbl, &key)) return false;

  // An edit that ends before the track does cuts frames off in a way the
  // demuxer decides: left to it.
  if (edit_duration > 0) {
    if (movie_timescale == 0) return false;
    const int64_t last_end = *std::max_element(times.begin(), times.end()) + last_delta;
    const uint64_t edit_end =
        static_cast<uint64_t>(media_time) + gst_util_uint64_scale(edit_duration, timescale, movie_timescale);
    if (edit_end < static_cast<uint64_t>(last_end)) return false;
  }

  // As the demuxer stamps its buffers: media time in nanoseconds; the edit
  // maps its start to the start of the stream.
  std::vector<std::pair<int64_t, bool>> frames;
  frames.reserve(times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    if (times[i] < 0) return false;
    frames.emplace_back(static_cast<int64_t>(gst_util_uint64_scale(static_cast<guint64>(times[i]), GST_SECOND, timescale)),
                        key[i]);
  }
  std::sort(frames.begin(), frames.end());
  for (size_t i = 1; i < frames.size(); ++i)
    if (frames[i].first == frames[i - 1].first) return false;
  index->timestamps.clear();
  index->key.clear();
  for (const auto& frame : frames) {
    index->timestamps.push_back(frame.first);
    index->key.push_back(frame.second);
  }
  index->segment_start = static_cast<int64_t>(gst_util_uint64_scale(static_cast<guint64>(media_time), GST_SECOND, timescale));
  index->segment_time = 0;
  return true;
}

}  // namespace

bool IndexFromMp4(const std::string& path, FrameIndex* index) {
  uint64_t file_size = 0;
  const std::vector<uint8_t> moov = ReadMoov(path, &file_size);
  if (moov.empty()) return false;
  std::vector<Box> boxes;
  if (!Children(moov.data(), moov.data() + moov.size(), &boxes)) return false;
  uint32_t movie_timescale = 0;
  if (const Box* mvhd = Find(boxes, Tag("mvhd"))) {
    const bool long_times = mvhd->end - mvhd->begin >= 1 && mvhd->begin[0] == 1;
    if (mvhd->end - mvhd->begin >= (long_times ? 24 : 16)) movie_timescale = Be32(mvhd->begin + (long_times ? 20 : 12));
  }
  for (const Box& box : boxes)
    if (box.type == Tag("trak") && IndexTrack(box, movie_timescale, file_size, index)) return true;
  return false;
}
