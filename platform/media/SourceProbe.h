// What a media file holds, found out once when its source filter is made:
// the streams GStreamer's decoders can deliver (with the picture size and
// frame rate of video streams), the streams they cannot, and the duration.
// Limit: a probe that has not prerolled after kProbeTimeoutMs gives up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StreamInfo {
  bool video = false;      // else audio (or another kind GStreamer names in `caps`)
  bool decodable = false;  // a decoder delivers raw frames or samples
  std::string stream_id;   // GStreamer's stream identifier (stable per file)
  std::string caps;        // media type as GStreamer names it
  int width = 0;
  int height = 0;
  int fps_numerator = 0;  // 0 when the stream does not say
  int fps_denominator = 1;
  int64_t duration_ns = -1;
  std::string codec;  // the stream as stored, in GStreamer's words ("On2 VP8"); empty when unknown
  std::string colorimetry;  // of decoded video, as its caps state it ("bt709"); empty when untagged
  int rotation = 0;         // clockwise degrees a player turns the pictures by (DecodedColours.h)
};

struct SourceInfo {
  std::vector<StreamInfo> streams;  // decodable streams first, in GStreamer's order
  int64_t duration_ns = -1;         // -1 when unknown
  std::string error;                // GStreamer's message when the probe failed
  std::string error_detail;         // and its debug text
  std::string container;            // the file's format in GStreamer's words ("WebM"); empty when unknown
  std::string container_type;       // and its media type ("video/x-matroska")
  // The first piece the engine lacks for a stream: "no demuxer for
  // video/mpegts", "no decoder for video/x-h265"; or why the file was
  // refused before the engine read it (AviIndexRefusal); empty when none.
  std::string missing;
};

constexpr int kProbeTimeoutMs = 10000;

// Probes `path` (file-system bytes). Never fails: an unreadable or unknown
// file comes back with no decodable stream and a message in `error`.
SourceInfo ProbeSource(const std::string& path);
