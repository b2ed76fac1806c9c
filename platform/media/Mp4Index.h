// The frame index of an MP4 or QuickTime file from its own sample tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/FrameIndex.h"

// Fills `index` from the first video track of `path`'s moov box; false
// (and `index` untouched) when the file is no plain MP4/QuickTime file or
// its tables are beyond this reader or disagree with each other or with the
// file, which leaves it to the demuxing pass. When the user interrupts the
// reading, or the track's times pass 2^62 ns once scaled, true with an
// empty `index` whose `error` says so.
bool IndexFromMp4(const std::string& path, FrameIndex* index);

// Why no demuxer may read `path`: a track's declared times (its sample
// durations summed, an edit's start or length) pass 2^62 ns once scaled,
// which the engine's demuxer follows into endless gaps, or the samples of
// all tracks take more bytes than the file (the same data listed again and
// again, which a conversion would write out again and again). Empty for any
// other file; reads the tables' headers, stts and stsz alone.
std::string Mp4IndexRefusal(const std::string& path);

// The colour description (an nclx `colr` box) of the sample entry of the
// first video track of an MP4 or QuickTime file: its matrix coefficients
// (ISO/IEC 23091-4: 1 BT.709, 5 and 6 BT.601, 9 BT.2020, 0 RGB) and whether
// it says full range, which the engine's demuxer does not pass on. False
// when the file or that track has none.
struct Mp4Colour {
  uint16_t matrix = 2;  // unspecified
  bool full_range = false;
};
bool Mp4VideoColour(const std::string& path, Mp4Colour* colour);

// How the engine's demuxer must read the first video track of an MP4 or
// QuickTime file to end it where the reference decoder does. A file cut
// with -c copy starts its one edit well inside the media; the demuxer
// compares its samples' media times with the movie's duration (mvhd) and
// ends the stream at the first key frame past it, up to a group of
// pictures early: it is shown a duration that covers every sample. And
// where an edit lasts a given time, the reference decoder shows no picture
// at or after its end, however many samples follow. False (and `view`
// untouched) for a file that is no plain MP4/QuickTime file or whose
// tables are beyond the index reader.
struct Mp4DemuxerView {
  uint64_t duration_offset = 0;        // of the movie's duration field; 0: the file as it is
  std::vector<uint8_t> duration;       // that field as the demuxer must read it
  bool ends_at_edit = false;           // no picture at or after the edit's end is a frame
};
bool ReadMp4DemuxerView(const std::string& path, Mp4DemuxerView* view);
