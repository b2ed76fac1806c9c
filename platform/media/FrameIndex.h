// The frame index of one video stream: the timestamp of every frame in
// presentation order and which frames are key frames, found by demuxing
// and parsing the file without decoding it (MP4 and QuickTime files:
// from their sample tables, Mp4Index.h; AVI files: from their index,
// AviIndex.h). Frame k of the video is entry k;
// the grabber identifies a decoded frame by its timestamp.
// Limit: the demuxing pass reads the whole file once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FrameIndex {
  std::vector<int64_t> timestamps;  // buffer timestamps (ns), ascending, one per frame
  std::vector<bool> key;            // per frame: decoding can start there
  // Maps buffer timestamps to the positions a seek takes:
  // position = timestamp - segment_start + segment_time.
  int64_t segment_start = 0;
  int64_t segment_time = 0;
  std::string error;  // why the index could not be built; empty on success
  // Frames are named by their count from the start of the file, never by
  // timestamp: the container's timestamps do not tell the frames apart, or
  // the decoder's did not follow them. Such a video is never sought.
  bool counted = false;
  // Coded pictures that are no frames, though the engine's decoder would
  // show them: the last of a packed MPEG-4 bitstream, which the reference
  // decoder still holds back when the stream ends. Each is its timestamp
  // (or, without one, its decode time) and its size, ascending; they are
  // dropped before the decoder.
  std::vector<std::pair<int64_t, size_t>> withheld;

  size_t size() const { return timestamps.size(); }
  bool empty() const { return timestamps.empty(); }
  // The frame whose timestamp lies nearest to `timestamp`.
  int64_t Nearest(int64_t timestamp) const;
  // Whether `timestamp` is frame `frame`'s, not merely nearest to it.
  bool Matches(int64_t frame, int64_t timestamp) const;
  // The seek position (ns) of frame `frame`.
  int64_t PositionOf(int64_t frame) const;
  // The last key frame at or before `frame` (0 when there is none).
  int64_t KeyFrameAtOrBefore(int64_t frame) const;
  // The first key frame after `from` up to and including `to`, or -1.
  int64_t KeyFrameAfter(int64_t from, int64_t to) const;
  // Whether the coded picture of `time` and `bytes` is withheld.
  bool IsWithheld(int64_t time, size_t bytes) const;
};

// Builds the index of the video stream `stream_id` of `path` (file-system
// bytes); an empty `stream_id` takes the first video stream.
FrameIndex BuildFrameIndex(const std::string& path, const std::string& stream_id);
