// The frame index of an MP4 or QuickTime file's first video track, from
// the file's own sample tables (moov: stts, ctts, stss, stsz, stsc, stco or
// co64, elst, mdhd), read through the bounded reader without demuxing the
// media data: a long file opens in milliseconds. The tables must agree with
// each other and with the file: as many samples in stts as in stsz, no more
// than the file's size allows, every chunk inside the file and after the one
// before it (no data read twice), every time within 2^62 ns once scaled.
// Limit: a fragmented file, an edit list of more than one edit or one that
// hides samples (a cut), a track that starts without a key frame, tables that
// disagree and sample tables the reader does not know are left to the
// demuxing pass.
#include "platform/media/Mp4Index.h"

#include <gst/gst.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/media/BoundedReader.h"
#include "platform/media/NalUnits.h"

namespace {

constexpr uint64_t kSampleSizeBytes = 4;  // an stsz entry

// kTooLate: a time past kMaxTimestampNs, which no real file has and which
// the engine's demuxer follows into endless gaps: refused, not passed on.
using Outcome = IndexOutcome;

// The payload of the box `type` inside `parent`, or a failed reader.
BoundedReader Find(const BoundedReader& parent, uint32_t type) {
  Box box;
  return FindBox(parent, BoxFormat::kMp4, type, &box) ? box.payload : BoundedReader();
}

// Whether a loop over a table stops here: the user interrupted (then
// `outcome` says so) or the table ran short.
bool Stop(BoundedReader* table, Outcome* outcome) {
  if (!table->Stopped()) return false;
  if (table->interrupted()) *outcome = Outcome::kInterrupted;
  return true;
}

// A full box's version, then its flags skipped.
uint8_t ReadVersion(BoundedReader* box) {
  const uint8_t version = box->U8();
  box->Skip(3);
  return version;
}

// An mvhd or mdhd box's timescale and duration (after the version, flags
// and two times of 32 or 64 bits), and where the duration lies in the
// file; timescale 0 when the box is short.
struct TimeHeader {
  uint32_t timescale = 0;
  uint64_t duration = 0;
  uint64_t duration_offset = 0;
  bool long_times = false;  // version 1: 64-bit times
};

TimeHeader ReadTimeHeader(BoundedReader header) {
  TimeHeader result;
  result.long_times = ReadVersion(&header) == 1;
  header.Skip(result.long_times ? 16 : 8);
  const uint32_t timescale = header.Be32();
  result.duration_offset = header.position();
  result.duration = result.long_times ? header.Be64() : header.Be32();  // the box must hold it
  if (header.ok()) result.timescale = timescale;
  return result;
}

uint32_t ReadTimescale(const BoundedReader& header) { return ReadTimeHeader(header).timescale; }

// Media units that scale to kMaxTimestampNs at most.
uint64_t MaxUnits(uint32_t timescale) {
  return gst_util_uint64_scale(static_cast<guint64>(kMaxTimestampNs), timescale, GST_SECOND);
}

// `units` of `timescale` in nanoseconds; false past kMaxTimestampNs.
bool ToNs(uint64_t units, uint32_t timescale, int64_t* ns) {
  const guint64 scaled = gst_util_uint64_scale(units, GST_SECOND, timescale);
  if (scaled > static_cast<guint64>(kMaxTimestampNs)) return false;
  *ns = static_cast<int64_t>(scaled);
  return true;
}

// The one edit of a track's edit list, if it has one: where it starts in
// the media and how long it lasts. False for more than one edit or an
// empty edit first.
bool ReadOneEdit(const BoundedReader& trak, uint64_t* media_time, uint64_t* edit_duration) {
  BoundedReader edts = Find(trak, FourCc("edts"));
  if (!edts.ok()) return true;
  BoundedReader elst = Find(edts, FourCc("elst"));
  if (!elst.ok()) return true;
  const uint8_t version = ReadVersion(&elst);
  const uint32_t count = elst.Be32();
  if (!elst.ok() || count > 1) return false;
  if (count == 0) return true;
  int64_t start = 0;
  if (version == 1) {
    *edit_duration = elst.Be64();
    start = static_cast<int64_t>(elst.Be64());
  } else {
    *edit_duration = elst.Be32();
    start = static_cast<int32_t>(elst.Be32());
  }
  if (!elst.ok() || start < 0) return false;  // an empty edit first is refused
  *media_time = static_cast<uint64_t>(start);
  return true;
}

// The sample sizes (stsz): one for all, or a table. False on a box that
// is short or claims more samples than the file could hold.
struct SampleSizes {
  uint32_t constant = 0;
  uint64_t count = 0;
  BoundedReader table;  // at the first entry when `constant` is 0
};

bool ReadSampleSizes(const BoundedReader& stbl, SampleSizes* sizes) {
  BoundedReader stsz = Find(stbl, FourCc("stsz"));
  ReadVersion(&stsz);
  sizes->constant = stsz.Be32();
  sizes->count = stsz.Be32();
  if (!stsz.ok() || sizes->count == 0 || sizes->count > stsz.file_size() / kFileBytesPerFrame) return false;
  if (sizes->constant == 0 && !stsz.Fits(sizes->count, kSampleSizeBytes)) return false;
  sizes->table = stsz;
  return true;
}

// Every chunk (stco or co64, with stsc's samples per chunk) lies inside the
// file, after the one before, and the chunks hold exactly the samples that
// stsz lists: no data is counted twice and no sample lies outside the file.
// `last` is set to the last sample's place in the file.
struct SamplePlace {
  uint64_t offset = 0, size = 0;
};

bool ChunksFitFile(const BoundedReader& stbl, SampleSizes sizes, Outcome* outcome, SamplePlace* last) {
  BoundedReader offsets = Find(stbl, FourCc("stco"));
  uint64_t offset_bytes = 4;
  if (!offsets.ok()) {
    offsets = Find(stbl, FourCc("co64"));
    offset_bytes = 8;
  }
  BoundedReader stsc = Find(stbl, FourCc("stsc"));
  ReadVersion(&offsets);
  ReadVersion(&stsc);
  const uint64_t chunks = offsets.Be32();
  const uint64_t runs = stsc.Be32();
  if (!offsets.Fits(chunks, offset_bytes) || !stsc.Fits(runs, 12) || runs == 0) return false;
  const uint64_t file_size = offsets.file_size();
  uint64_t next_run_first = stsc.Be32();  // chunk numbers count from 1
  if (next_run_first != 1) return false;
  uint64_t run_left = runs, per_chunk = 0, samples = 0, previous_end = 0;
  for (uint64_t chunk = 1; chunk <= chunks; ++chunk) {
    if (Stop(&offsets, outcome)) return false;
    while (run_left > 0 && chunk == next_run_first) {
      per_chunk = stsc.Be32();
      stsc.Skip(4);  // the sample description
      --run_left;
      next_run_first = run_left > 0 ? stsc.Be32() : 0;
      if (run_left > 0 && next_run_first <= chunk) return false;
    }
    const uint64_t begin = offset_bytes == 8 ? offsets.Be64() : offsets.Be32();
    if (per_chunk > sizes.count - samples || begin < previous_end) return false;
    uint64_t end = begin;
    if (sizes.constant != 0) {
      if (begin > file_size || per_chunk > (file_size - begin) / sizes.constant) return false;
      end += per_chunk * sizes.constant;
      if (per_chunk > 0) *last = {end - sizes.constant, sizes.constant};
    }
    for (uint64_t s = 0; sizes.constant == 0 && s < per_chunk; ++s) {
      const uint64_t size = sizes.table.Be32();
      if (end > file_size || size > file_size - end || Stop(&sizes.table, outcome)) return false;
      *last = {end, size};
      end += size;
    }
    samples += per_chunk;
    previous_end = end;
  }
  return offsets.ok() && stsc.ok() && sizes.table.ok() && run_left == 0 && samples == sizes.count;
}

// How the track's first sample entry frames H.264 or H.265 units: from
// its avcC or hvcC box; length_size -1 for other codings.
NalLayout SampleEntryNalLayout(const BoundedReader& stbl) {
  NalLayout layout;
  BoundedReader stsd = Find(stbl, FourCc("stsd"));
  stsd.Skip(8);  // version, flags and the entry count
  Box entry;
  if (!NextBox(&stsd, BoxFormat::kMp4, &entry)) return layout;
  layout.hevc = entry.type == FourCc("hvc1") || entry.type == FourCc("hev1");
  const bool avc = entry.type == FourCc("avc1") || entry.type == FourCc("avc3");
  if (!avc && !layout.hevc) return layout;
  BoundedReader boxes = entry.payload;
  if (!boxes.Skip(78)) return layout;  // a visual sample entry's fields
  BoundedReader config = Find(boxes, layout.hevc ? FourCc("hvcC") : FourCc("avcC"));
  config.Skip(layout.hevc ? 21 : 4);
  const uint8_t byte = config.U8();
  if (config.ok()) layout.length_size = (byte & 3) + 1;
  return layout;
}

// Whether the sample of `file` at `place` holds a coded picture, reading
// the header of each of its units; true for other codings and what cannot
// be read.
bool SampleHoldsPicture(const BoundedReader& file, const BoundedReader& stbl, SamplePlace place) {
  const NalLayout layout = SampleEntryNalLayout(stbl);
  if (layout.length_size <= 0) return true;
  BoundedReader sample = file.Window(place.offset, place.size);
  while (sample.remaining() > 0 && !sample.Stopped()) {
    uint64_t length = 0;
    for (int i = 0; i < layout.length_size; ++i) length = (length << 8) | sample.U8();
    BoundedReader unit = sample.Take(length);
    if (!unit.ok()) return true;
    if (length > 0 && IsSliceNal(unit.U8(), layout.hevc)) return true;
  }
  return !sample.ok();
}

// The presentation time of every sample in the media's timescale (decode
// times from stts, plus the composition offsets of ctts), each at most
// `max_units`.
bool ReadSampleTimes(const BoundedReader& stbl, uint64_t samples, uint64_t max_units, std::vector<int64_t>* times,
                     Outcome* outcome) {
  BoundedReader stts = Find(stbl, FourCc("stts"));
  ReadVersion(&stts);
  uint64_t count = stts.Be32();
  if (!stts.Fits(count, 8)) return false;
  // The table must list exactly stsz's samples: counted before any is expanded.
  BoundedReader counting = stts;
  uint64_t listed = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t run = counting.Be32();
    counting.Skip(4);
    if (run > samples - listed || Stop(&counting, outcome)) return false;
    listed += run;
  }
  if (listed != samples) return false;
  // `dts` is the next sample's decode time, checked against `max_units`
  // before it is kept.
  times->reserve(static_cast<size_t>(samples));
  uint64_t dts = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t run = stts.Be32();
    const uint32_t delta = stts.Be32();
    for (uint32_t s = 0; s < run; ++s) {
      if (dts > max_units) *outcome = Outcome::kTooLate;
      if (dts > max_units || Stop(&stts, outcome)) return false;
      times->push_back(static_cast<int64_t>(dts));
      dts += delta;
    }
  }
  if (!stts.ok()) return false;
  BoundedReader ctts = Find(stbl, FourCc("ctts"));
  if (!ctts.ok()) return true;
  const uint8_t version = ReadVersion(&ctts);
  count = ctts.Be32();
  if (!ctts.Fits(count, 8)) return false;
  size_t sample = 0;
  for (uint64_t i = 0; i < count && sample < times->size(); ++i) {
    const uint32_t run = ctts.Be32();
    const uint32_t field = ctts.Be32();
    const int64_t offset = version == 1 ? static_cast<int32_t>(field) : static_cast<int64_t>(field);
    for (uint32_t s = 0; s < run && sample < times->size(); ++s) {
      if (Stop(&ctts, outcome)) return false;
      // Both terms lie within 63 bits: the sum does not overflow.
      const int64_t time = (*times)[sample] + offset;
      if (time >= 0 && static_cast<uint64_t>(time) > max_units) *outcome = Outcome::kTooLate;
      if (time < 0 || static_cast<uint64_t>(time) > max_units) return false;
      (*times)[sample++] = time;
    }
  }
  return ctts.ok();
}

// The key frames that stss names; without stss every sample is one.
bool ReadKeyFrames(const BoundedReader& stbl, std::vector<bool>* key, Outcome* outcome) {
  BoundedReader stss = Find(stbl, FourCc("stss"));
  if (!stss.ok()) return true;
  ReadVersion(&stss);
  const uint64_t count = stss.Be32();
  if (!stss.Fits(count, 4)) return false;
  key->assign(key->size(), false);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t sample = stss.Be32();
    if (Stop(&stss, outcome)) return false;
    if (sample >= 1 && sample <= key->size()) (*key)[sample - 1] = true;
  }
  return stss.ok();
}

// `movie_timescale` is the mvhd's, in which edits are measured; `file`
// reads the whole file.
Outcome IndexTrack(const BoundedReader& file, const BoundedReader& mdia, const BoundedReader& trak,
                   uint32_t movie_timescale, FrameIndex* index) {
  const uint32_t timescale = ReadTimescale(Find(mdia, FourCc("mdhd")));
  if (timescale == 0) return Outcome::kLeftToPass;
  const uint64_t max_units = MaxUnits(timescale);

  uint64_t media_time = 0;     // of the one edit
  uint64_t edit_duration = 0;  // in the movie's timescale; 0: none
  if (!ReadOneEdit(trak, &media_time, &edit_duration)) return Outcome::kLeftToPass;
  if (media_time > max_units) return Outcome::kTooLate;

  const BoundedReader stbl = Find(Find(mdia, FourCc("minf")), FourCc("stbl"));
  SampleSizes sizes;
  Outcome outcome = Outcome::kLeftToPass;
  SamplePlace last;
  if (!stbl.ok() || !ReadSampleSizes(stbl, &sizes) || !ChunksFitFile(stbl, sizes, &outcome, &last)) return outcome;
  // A last sample that becomes no picture (only a delimiter and filler
  // data) is left to the pass, which leaves it out.
  if (!SampleHoldsPicture(file, stbl, last)) return Outcome::kLeftToPass;
  std::vector<int64_t> times;
  if (!ReadSampleTimes(stbl, sizes.count, max_units, &times, &outcome)) return outcome;
  std::vector<bool> key(times.size(), true);
  if (!ReadKeyFrames(stbl, &key, &outcome)) return outcome;

  // As the demuxer stamps its buffers: media time in nanoseconds; the edit
  // maps its start to the start of the stream. Each frame as one number,
  // sorted in place: its time in nanoseconds (below 2^62) doubled, plus its
  // key flag. A sample outside the edit (the samples before a cut that the
  // edit hides) is no frame, and where the demuxer ends such a stream only
  // it can tell: left to the pass, as is a track whose first sample is no
  // key frame (FrameIndex.cpp leaves out what cannot be decoded).
  int64_t segment_start = 0, segment_stop = INT64_MAX;
  if (!ToNs(media_time, timescale, &segment_start) || !key.front()) return Outcome::kLeftToPass;
  if (edit_duration > 0) {
    int64_t length = 0;
    if (movie_timescale == 0 || !ToNs(edit_duration, movie_timescale, &length)) return Outcome::kLeftToPass;
    segment_stop = segment_start + length;  // both below 2^62
  }
  for (size_t i = 0; i < times.size(); ++i) {
    int64_t ns = 0;
    if (!ToNs(static_cast<uint64_t>(times[i]), timescale, &ns) || ns < segment_start || ns >= segment_stop)
      return Outcome::kLeftToPass;
    times[i] = 2 * ns + (key[i] ? 1 : 0);
  }
  std::sort(times.begin(), times.end());
  for (size_t i = 1; i < times.size(); ++i)
    if (times[i] / 2 == times[i - 1] / 2) return Outcome::kLeftToPass;
  for (size_t i = 0; i < times.size(); ++i) {
    key[i] = (times[i] & 1) != 0;
    times[i] /= 2;
  }
  *index = FrameIndex();
  index->timestamps = std::move(times);
  index->key = std::move(key);
  index->segment_start = segment_start;
  index->segment_time = 0;
  return Outcome::kIndexed;
}

// The top-level moov box, or a failed reader. A file with fragments (moof
// before the moov, or mvex inside it) is not indexed here, unless
// `fragments_too`.
BoundedReader FindMoov(BoundedReader file, bool fragments_too) {
  bool have_ftyp = false;
  Box box;
  while (NextBox(&file, BoxFormat::kMp4, &box)) {
    if (box.type == FourCc("ftyp")) have_ftyp = true;
    if (box.type == FourCc("moof") && !fragments_too) break;
    if (!have_ftyp && box.type != FourCc("moov") && box.type != FourCc("mdat") && box.type != FourCc("free") &&
        box.type != FourCc("wide") && box.type != FourCc("skip")) {
      break;
    }
    if (box.type == FourCc("moov"))
      return Find(box.payload, FourCc("mvex")).ok() && !fragments_too ? BoundedReader() : box.payload;
  }
  return BoundedReader();
}

// Whether a track's times, as its tables and its edits declare them, all
// stay within kMaxTimestampNs: the stts durations summed, and every edit's
// start in the media and its length in the movie.
bool TrackTimesFit(const BoundedReader& trak, const BoundedReader& mdia, uint32_t movie_timescale) {
  const uint32_t timescale = ReadTimescale(Find(mdia, FourCc("mdhd")));
  if (timescale == 0) return true;  // the demuxer refuses the track itself
  const uint64_t max_units = MaxUnits(timescale);
  BoundedReader stts = Find(Find(Find(mdia, FourCc("minf")), FourCc("stbl")), FourCc("stts"));
  ReadVersion(&stts);
  const uint64_t count = stts.Be32();
  uint64_t duration = 0;
  for (uint64_t i = 0; stts.Fits(1, 8) && i < count; ++i) {
    const uint64_t run = stts.Be32();
    const uint64_t delta = stts.Be32();
    // Both factors below 2^32: the product fits; the sum is checked first.
    if (run * delta > max_units - duration) return false;
    duration += run * delta;
  }
  BoundedReader elst = Find(Find(trak, FourCc("edts")), FourCc("elst"));
  const uint8_t version = ReadVersion(&elst);
  const uint64_t edits = elst.Be32();
  const uint64_t movie_max_units = movie_timescale != 0 ? MaxUnits(movie_timescale) : ~uint64_t{0};
  for (uint64_t i = 0; elst.Fits(1, version == 1 ? 20 : 12) && i < edits; ++i) {
    const uint64_t length = version == 1 ? elst.Be64() : elst.Be32();
    const int64_t start = version == 1 ? static_cast<int64_t>(elst.Be64()) : static_cast<int32_t>(elst.Be32());
    elst.Skip(4);  // the rate
    if (length > movie_max_units || (start > 0 && static_cast<uint64_t>(start) > max_units)) return false;
  }
  return true;
}

// The bytes that a track's samples take as stsz lists them (below 2^64:
// at most 2^32 samples of below 2^32 bytes each).
uint64_t TrackSampleBytes(const BoundedReader& mdia) {
  BoundedReader stsz = Find(Find(Find(mdia, FourCc("minf")), FourCc("stbl")), FourCc("stsz"));
  ReadVersion(&stsz);
  const uint64_t constant = stsz.Be32();
  const uint64_t count = stsz.Be32();
  if (!stsz.ok()) return 0;
  if (constant != 0) return constant * count;
  uint64_t bytes = 0;
  for (uint64_t i = 0; stsz.Fits(1, kSampleSizeBytes) && i < count; ++i) bytes += stsz.Be32();
  return bytes;
}

// The latest media time of any sample of a track, in its timescale: its
// stts durations summed plus its largest composition offset (an upper
// bound on every decode and presentation time). False when the tables are
// short or stts lists other samples than stsz.
bool TrackMediaExtent(const BoundedReader& stbl, uint64_t* extent) {
  SampleSizes sizes;
  if (!ReadSampleSizes(stbl, &sizes)) return false;
  BoundedReader stts = Find(stbl, FourCc("stts"));
  ReadVersion(&stts);
  const uint64_t runs = stts.Be32();
  if (!stts.Fits(runs, 8)) return false;
  uint64_t total = 0, samples = 0;
  for (uint64_t i = 0; i < runs && !stts.Stopped(); ++i) {
    const uint64_t count = stts.Be32();
    // Each run's product fits 64 bits; the sum is checked before it passes 2^62.
    const uint64_t run = count * stts.Be32();
    if (count > sizes.count - samples || run > (uint64_t{1} << 62) - total) return false;
    samples += count;
    total += run;
  }
  if (samples != sizes.count) return false;
  uint64_t largest_offset = 0;
  BoundedReader ctts = Find(stbl, FourCc("ctts"));
  if (ctts.ok()) {
    const uint8_t version = ReadVersion(&ctts);
    const uint64_t entries = ctts.Be32();
    if (!ctts.Fits(entries, 8)) return false;
    for (uint64_t i = 0; i < entries && !ctts.Stopped(); ++i) {
      ctts.Skip(4);
      const uint32_t field = ctts.Be32();
      const int64_t offset = version == 1 ? static_cast<int32_t>(field) : static_cast<int64_t>(field);
      largest_offset = std::max<uint64_t>(largest_offset, offset > 0 ? static_cast<uint64_t>(offset) : 0);
    }
    if (!ctts.ok()) return false;
  }
  if (!stts.ok()) return false;
  *extent = total + largest_offset;
  return true;
}

// The first video track of `moov`: its box and its mdia box.
bool FirstVideoTrack(BoundedReader tracks, Box* trak, BoundedReader* mdia) {
  while (NextBox(&tracks, BoxFormat::kMp4, trak)) {
    if (trak->type != FourCc("trak")) continue;
    *mdia = Find(trak->payload, FourCc("mdia"));
    BoundedReader hdlr = Find(*mdia, FourCc("hdlr"));
    hdlr.Skip(8);
    if (hdlr.Be32() == FourCc("vide") && hdlr.ok()) return true;
  }
  return false;
}

}  // namespace

bool IndexFromMp4(const std::string& path, FrameIndex* index) {
  const BoundedReader file = BoundedReader::Open(path);
  const BoundedReader moov = FindMoov(file, false);
  if (!moov.ok()) return false;
  const uint32_t movie_timescale = ReadTimescale(Find(moov, FourCc("mvhd")));
  // The first video track is the one the demuxer offers first: a track
  // beyond this reader leaves the file to the pass, never to a later track.
  Box trak;
  BoundedReader mdia;
  if (!FirstVideoTrack(moov, &trak, &mdia)) return false;
  return AnswerIndexOutcome(IndexTrack(file, mdia, trak.payload, movie_timescale, index), index);
}

bool ReadMp4DemuxerView(const std::string& path, Mp4DemuxerView* view) {
  const BoundedReader moov = FindMoov(BoundedReader::Open(path), false);
  const TimeHeader movie = ReadTimeHeader(Find(moov, FourCc("mvhd")));
  Box trak;
  BoundedReader mdia;
  if (movie.timescale == 0 || !FirstVideoTrack(moov, &trak, &mdia)) return false;
  const uint32_t timescale = ReadTimescale(Find(mdia, FourCc("mdhd")));
  uint64_t media_time = 0, edit_duration = 0, extent = 0;
  if (timescale == 0 || !ReadOneEdit(trak.payload, &media_time, &edit_duration) ||
      !TrackMediaExtent(Find(Find(mdia, FourCc("minf")), FourCc("stbl")), &extent)) {
    return false;
  }
  *view = Mp4DemuxerView();
  view->ends_at_edit = edit_duration > 0;
  // In the movie's timescale, rounded up, and a unit more: the demuxer
  // compares in nanoseconds.
  const uint64_t needed = gst_util_uint64_scale_ceil(extent, movie.timescale, timescale) + 1;
  if (needed > movie.duration && needed <= (movie.long_times ? uint64_t{1} << 62 : UINT32_MAX)) {
    view->duration_offset = movie.duration_offset;
    for (int byte = movie.long_times ? 7 : 3; byte >= 0; --byte)
      view->duration.push_back(static_cast<uint8_t>(needed >> (8 * byte)));
  }
  return true;
}

bool Mp4VideoColour(const std::string& path, Mp4Colour* colour) {
  Box trak;
  BoundedReader mdia;
  if (!FirstVideoTrack(FindMoov(BoundedReader::Open(path), /*fragments_too=*/true), &trak, &mdia)) return false;
  BoundedReader stsd = Find(Find(Find(mdia, FourCc("minf")), FourCc("stbl")), FourCc("stsd"));
  stsd.Skip(8);  // version, flags and the entry count
  Box entry;
  if (!NextBox(&stsd, BoxFormat::kMp4, &entry)) return false;
  // A visual sample entry's fields, then its boxes.
  BoundedReader boxes = entry.payload;
  if (!boxes.Skip(78)) return false;
  // An ICC profile or QuickTime's nclc says no range: the next one is read.
  Box colr;
  while (NextBox(&boxes, BoxFormat::kMp4, &colr)) {
    BoundedReader description = colr.payload;
    if (colr.type == FourCc("colr") && description.Be32() == FourCc("nclx")) {
      description.Skip(4);  // primaries, transfer
      const uint8_t high = description.U8();
      const uint8_t low = description.U8();
      const uint8_t flags = description.U8();
      if (!description.ok()) return false;
      colour->matrix = static_cast<uint16_t>(high << 8 | low);
      colour->full_range = (flags & 0x80) != 0;
      return true;
    }
  }
  return false;
}

std::string Mp4IndexRefusal(const std::string& path) {
  const BoundedReader moov = FindMoov(BoundedReader::Open(path), /*fragments_too=*/true);
  const uint32_t movie_timescale = ReadTimescale(Find(moov, FourCc("mvhd")));
  // The tracks' samples lie in the file, each once: together they cannot
  // take more bytes than the file has.
  const uint64_t file_size = moov.file_size();
  uint64_t sample_bytes = 0;
  BoundedReader tracks = moov;
  Box trak;
  while (NextBox(&tracks, BoxFormat::kMp4, &trak)) {
    if (trak.type != FourCc("trak")) continue;
    const BoundedReader mdia = Find(trak.payload, FourCc("mdia"));
    if (!TrackTimesFit(trak.payload, mdia, movie_timescale)) return kTooLateText;
    const uint64_t bytes = TrackSampleBytes(mdia);
    if (bytes > file_size - sample_bytes) return kRepeatedDataText;
    sample_bytes += bytes;
  }
  return std::string();
}
