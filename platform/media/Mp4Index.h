// The frame index of an MP4 or QuickTime file from its own sample tables.
#pragma once

#include <cstdint>
#include <string>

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
