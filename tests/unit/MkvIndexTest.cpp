// The frame index read from a Matroska or WebM file's own block headers
// must be the demuxing pass's exactly (timestamps, key frames, segment,
// counting) on the files that ffmpeg and the engine's own muxers write;
// what it cannot judge alone is left to the pass, and blocks beyond it or
// elements that overrun are too. Hand-made files give the cases no muxer
// writes: lacing, BlockGroups with and without references, times past
// 2^62 ns.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "platform/media/FrameIndex.h"
#include "platform/media/MkvIndex.h"

namespace {

// Runs `script` in `dir` with `frames` (the frame generator: 40 frames of
// 96x64 as raw RGB at 25 frames/s) and `enc` (ffmpeg reading them) defined.
void MakeInDir(const TempDir& dir, const std::string& script) {
  const char* tool = std::getenv("MOVEX_MAKE_FRAMES");
  const std::string command = "cd " + Quoted(dir.path()) + " && frames() { " +
                              Quoted(tool != nullptr ? tool : MOVEX_MAKE_FRAMES) +
                              " 40 96 64; } && enc() { ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt rgb24 -s 96x64 "
                              "-r 25 -i - \"$@\"; } && " + script + " 2>&1";
  int status = 0;
  const std::string output = RunCommand("bash -c " + Quoted(command), &status);
  ASSERT_EQ(status, 0) << script << "\n" << output;
}

void ExpectIndexOfThePass(const std::string& path) {
  FrameIndex read;
  ASSERT_TRUE(IndexFromMkv(path, &read));
  const FrameIndex demuxed = BuildFrameIndex(path, "");
  ASSERT_TRUE(demuxed.error.empty()) << demuxed.error;
  EXPECT_TRUE(read.error.empty()) << read.error;
  EXPECT_EQ(read.timestamps, demuxed.timestamps);
  EXPECT_EQ(read.key, demuxed.key);
  EXPECT_EQ(read.segment_start, demuxed.segment_start);
  EXPECT_EQ(read.segment_time, demuxed.segment_time);
  EXPECT_EQ(read.counted, demuxed.counted);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

const std::string kClusterBytes = "\x1f\x43\xb6\x75";

// How many clusters `path` holds, by their ids.
size_t Clusters(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  size_t count = 0;
  for (size_t at = bytes.find(kClusterBytes); at != std::string::npos; at = bytes.find(kClusterBytes, at + 1)) ++count;
  return count;
}

// Read from the blocks as the pass reads it, or left to the pass with the
// index untouched.
void ExpectReadOrLeftToThePass(const std::string& path, bool from_blocks) {
  if (from_blocks) {
    ExpectIndexOfThePass(path);
    return;
  }
  FrameIndex none;
  none.timestamps = {-7};
  EXPECT_FALSE(IndexFromMkv(path, &none));
  EXPECT_EQ(none.timestamps, std::vector<int64_t>{-7});
}

const char kX264[] = "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p";

TEST(MkvIndex, ReadsBlocksAsTheDemuxerStampsTheFrames) {
  struct Case {
    const char* name;
    std::string script;  // writes `name`
    bool from_blocks;
  };
  const std::string x264 = kX264;
  const std::string vp8 = "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 1M -g 12";
  const std::string audio = "-f lavfi -i sine=duration=1.6 -shortest";
  const Case cases[] = {
      {"h264.mkv", "frames | enc " + x264 + " h264.mkv", true},
      {"late.mkv", "frames | enc " + x264 + " -output_ts_offset 3 late.mkv", true},
      {"vp8.webm", "frames | enc " + vp8 + " vp8.webm", true},
      {"late.webm", "frames | enc " + vp8 + " -output_ts_offset 10 late.webm", true},
      {"vp9.webm", "frames | enc -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 12 vp9.webm", true},
      // Hidden alternate reference frames, in superframes.
      {"vp9alt.webm", "frames | enc -c:v libvpx-vp9 -deadline good -cpu-used 4 -auto-alt-ref 1 -lag-in-frames 16 "
                      "-g 30 vp9alt.webm", true},
      {"av1.mkv", "frames | enc -c:v libaom-av1 -cpu-used 8 -g 12 av1.mkv", true},
      {"mjpeg.mkv", "frames | enc -c:v mjpeg -q:v 2 -pix_fmt yuvj420p mjpeg.mkv", true},
      {"ffv1.mkv", "frames | enc -c:v ffv1 -g 10 ffv1.mkv", true},
      {"audio.mkv", "frames | enc " + audio + " " + x264 + " -c:a aac audio.mkv", true},
      {"audio.webm", "frames | enc " + audio + " " + vp8 + " -c:a libopus audio.webm", true},
      {"audiofirst.mkv", "frames | enc " + audio + " -map 1:a -map 0:v " + x264 + " -c:a mp3 audiofirst.mkv", true},
      // Variable durations: BlockGroups with their reference blocks.
      {"vfr.mkv", "frames | enc -vf \"setpts='if(eq(N,0),0,PTS+0.5/TB)'\" -fps_mode passthrough " + x264 + " vfr.mkv",
       true},
      // Cut without re-encoding: B-frames from before the cut.
      {"cut.mkv", "frames | enc " + x264 + " whole.mkv && ffmpeg -v error -y -ss 0.5 -i whole.mkv -c copy cut.mkv", true},
      {"cutout.mkv", "ffmpeg -v error -y -i whole.mkv -ss 0.5 -t 0.8 -c copy cutout.mkv", true},
      // Many small clusters, read in ranges side by side; audio first.
      {"clusters.mkv", "frames | enc " + audio + " -map 1:a -map 0:v " + x264 +
                           " -c:a mp3 -cluster_size_limit 1000 -cluster_time_limit 100 clusters.mkv", true},
      // The time limit alone makes 20 clusters: the real-time encoder's
      // frames are smaller on a slower machine.
      {"clusters.webm", "frames | enc " + vp8 + " -cluster_size_limit 1000 -cluster_time_limit 40 clusters.webm", true},
      // Written to a pipe: clusters and segment of unknown size, no Cues.
      {"pipe.mkv", "frames | enc " + x264 + " -f matroska - > pipe.mkv", true},
      {"pipe.webm", "frames | enc " + vp8 + " -f webm - > pipe.webm", true},
      // The engine's muxers; version 1 writes BlockGroups only.
      {"gst.mkv", "gst-launch-1.0 -q videotestsrc num-buffers=40 ! video/x-raw,width=96,height=64 ! x264enc "
                  "key-int-max=12 bframes=2 ! matroskamux ! filesink location=gst.mkv", true},
      {"gstv1.mkv", "gst-launch-1.0 -q videotestsrc num-buffers=40 ! video/x-raw,width=96,height=64 ! x264enc "
                    "key-int-max=12 bframes=2 ! matroskamux version=1 ! filesink location=gstv1.mkv", true},
      {"gst.webm", "gst-launch-1.0 -q videotestsrc num-buffers=40 ! video/x-raw,width=96,height=64,framerate=30/1 ! "
                   "vp8enc keyframe-max-dist=12 ! webmmux ! filesink location=gst.webm", true},
      // Open GOPs: intra frames that are no IDR frames start them.
      {"opengop.mkv", "frames | enc " + x264 + " -x264-params open-gop=1 opengop.mkv", true},
      // An intra frame inside a GOP at a scene cut, which the blocks do not
      // flag, and recovery points on P-frames (intra refresh), which they
      // do: the parser's key frames.
      {"scenecut.mkv", "ffmpeg -v error -y -filter_complex \"testsrc2=s=96x64:r=25:d=0.8[a];"
                       "rgbtestsrc=s=96x64:r=25:d=0.8,negate[b];[a][b]concat=n=2:v=1\" -c:v libx264 -preset veryfast "
                       "-bf 2 -pix_fmt yuv420p -x264-params keyint=250:min-keyint=100:scenecut=100 scenecut.mkv", true},
      {"refresh.mkv", "frames | enc " + x264 + " -x264-params intra-refresh=1 refresh.mkv", true},
      {"hevc.mkv", "frames | enc -c:v libx265 -preset ultrafast -x265-params log-level=error -g 12 hevc.mkv", false},
      {"mpeg4.mkv", "frames | enc -c:v mpeg4 -bf 2 -g 12 -q:v 2 mpeg4.mkv", false},
      {"twovideos.mkv", "frames | enc -map 0:v -map 0:v " + x264 + " twovideos.mkv", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeInDir(dir, c.script);
    ExpectReadOrLeftToThePass(dir.File(c.name), c.from_blocks);
  }
  // Enough clusters for several ranges.
  for (const char* many : {"clusters.mkv", "clusters.webm"}) EXPECT_GE(Clusters(dir.File(many)), 16u) << many;
  // The engine's WebM muxer with Vorbis audio, at 30 frames/s in
  // millisecond timestamps.
  SCOPED_TRACE("webm-vp8-vorbis");
  ExpectIndexOfThePass(MakeTestVideo(dir, "webm-vp8-vorbis", ".webm", 300, 96, 64, 30));
}

// ---- files rewritten element by element ----

constexpr uint32_t kSegmentId = 0x18538067;
constexpr uint32_t kClusterId = 0x1F43B675;
constexpr uint32_t kSimpleBlockId = 0xA3;
constexpr uint32_t kTimestampId = 0xE7;

struct Element {
  uint32_t id;
  std::string payload;
};

uint64_t ReadVint(const std::string& bytes, size_t* at, bool keep_marker) {
  const uint8_t first = static_cast<uint8_t>(bytes.at(*at));
  int length = 1;
  while (length < 8 && !(first & (0x80 >> (length - 1)))) ++length;
  uint64_t value = keep_marker ? first : first & (0xffu >> length);
  for (int i = 1; i < length; ++i) value = (value << 8) | static_cast<uint8_t>(bytes.at(*at + static_cast<size_t>(i)));
  *at += static_cast<size_t>(length);
  return value;
}

// The elements of `bytes`, all of known size.
std::vector<Element> Children(const std::string& bytes) {
  std::vector<Element> elements;
  for (size_t at = 0; at < bytes.size();) {
    const uint32_t id = static_cast<uint32_t>(ReadVint(bytes, &at, true));
    const uint64_t size = ReadVint(bytes, &at, false);
    elements.push_back({id, bytes.substr(at, static_cast<size_t>(size))});
    at += static_cast<size_t>(size);
  }
  return elements;
}

// An element with an 8-byte size field.
std::string Write(uint32_t id, const std::string& payload) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8)
    if ((id >> shift) != 0) out += static_cast<char>((id >> shift) & 0xff);
  out += '\x01';
  for (int shift = 48; shift >= 0; shift -= 8) out += static_cast<char>((payload.size() >> shift) & 0xff);
  return out + payload;
}

// `file` (an EBML header and a Segment) with every cluster child passed
// through `rewrite`, which returns the bytes that replace it. Seek heads and
// Cues go: their positions would be wrong.
using Rewrite = std::function<std::string(const Element&)>;
std::string Rewritten(const std::string& file, const Rewrite& rewrite) {
  const std::vector<Element> top = Children(file);
  std::string segment;
  for (const Element& child : Children(top.at(1).payload)) {
    if (child.id == 0x114D9B74 || child.id == 0x1C53BB6B) continue;
    if (child.id != kClusterId) {
      segment += Write(child.id, child.payload);
      continue;
    }
    std::string cluster;
    for (const Element& part : Children(child.payload)) cluster += rewrite(part);
    segment += Write(kClusterId, cluster);
  }
  return Write(top.at(0).id, top.at(0).payload) + Write(kSegmentId, segment);
}

const std::string kSegmentBytes = "\x18\x53\x80\x67";

// `bytes` with the 8-byte size of the element at `at` made 1 MB larger.
std::string Overrun(std::string bytes, size_t at) {
  bytes[at + 9] = static_cast<char>(bytes[at + 9] + 0x10);
  return bytes;
}

// A SimpleBlock's flags byte: after its track number (one byte here) and
// its relative timecode.
constexpr size_t kFlagsAt = 3;

// BlockGroups as older muxers write them (a reference block on every
// frame but the key frames), a Segment and clusters of unknown size, and
// blocks of a track that is not in the file: the pass's index. Laced or
// invisible video blocks, a cluster without its time, and elements that
// overrun their parent or the file are left to the pass; times past
// 2^62 ns are refused with the pass's reason.
TEST(MkvIndex, ReadsBlockGroupsAndLeavesWhatItCannotJudge) {
  TempDir dir;
  MakeInDir(dir, "frames | enc -c:v libvpx -deadline realtime -cpu-used 8 -g 12 vp8.webm");
  const std::string made = ReadBytes(dir.File("vp8.webm"));
  const Rewrite as_block_groups = [](const Element& e) {
    if (e.id != kSimpleBlockId) return Write(e.id, e.payload);
    std::string block = e.payload;
    const bool key = (block[kFlagsAt] & 0x80) != 0;
    block[kFlagsAt] = static_cast<char>(block[kFlagsAt] & 0x7f);
    return Write(0xA0, Write(0xA1, block) + (key ? "" : Write(0xFB, "\xff")));  // the frame before
  };
  const auto with_flags = [](uint8_t flags) {
    return [flags](const Element& e) {
      std::string payload = e.payload;
      if (e.id == kSimpleBlockId) payload[kFlagsAt] = static_cast<char>(payload[kFlagsAt] | flags);
      return Write(e.id, payload);
    };
  };
  const Rewrite other_track = [](const Element& e) {
    std::string payload = e.payload;
    static int n = 0;
    if (e.id == kSimpleBlockId && ++n % 3 == 0) payload[0] = '\x89';  // track 9
    return Write(e.id, payload);
  };
  // The Segment and its first cluster of unknown size (all ones).
  const std::string plain = Rewritten(made, [](const Element& e) { return Write(e.id, e.payload); });
  std::string open = plain;
  open.replace(open.find(kClusterBytes), 12, kClusterBytes + "\xff");
  open.replace(open.find(kSegmentBytes) + 4, 8, "\x01\xff\xff\xff\xff\xff\xff\xff");
  struct Case {
    const char* name;
    std::string bytes;
    bool from_blocks;
  };
  const Case cases[] = {
      {"blockgroups.webm", Rewritten(made, as_block_groups), true},
      {"open.webm", open, true},
      {"othertrack.webm", Rewritten(made, other_track), true},
      {"laced.webm", Rewritten(made, with_flags(0x02)), false},
      {"invisible.webm", Rewritten(made, with_flags(0x08)), false},
      {"untimed.webm", Rewritten(made, [](const Element& e) { return e.id == kTimestampId ? "" : Write(e.id, e.payload); }),
       false},
      {"cut.webm", made.substr(0, made.size() * 2 / 3), false},
      {"cluster past its segment", Overrun(plain, plain.rfind(kClusterBytes)), false},
      {"segment past the file", Overrun(plain, plain.find(kSegmentBytes)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File(c.name), c.bytes);
    ExpectReadOrLeftToThePass(dir.File(c.name), c.from_blocks);
  }
  // A cluster 2^56 ms from the start.
  WriteFile(dir.File("late.webm"), Rewritten(made, [](const Element& e) {
              return Write(e.id, e.id == kTimestampId ? std::string("\x01\0\0\0\0\0\0\0", 8) : e.payload);
            }));
  FrameIndex refused;
  ASSERT_TRUE(IndexFromMkv(dir.File("late.webm"), &refused));
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(refused.error, "its timestamps lie beyond 146 years");
}

// Ctrl-C stops the reading with the pass's own words.
TEST(MkvIndex, StopsReadingWhenInterrupted) {
  TempDir dir;
  MakeInDir(dir, "frames | enc " + std::string(kX264) + " -f matroska - > pipe.mkv");
  TestInterrupt interrupt;
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted" : "not interrupted");
    interrupt.Raise(interrupted);
    FrameIndex index;
    ASSERT_TRUE(IndexFromMkv(dir.File("pipe.mkv"), &index));
    EXPECT_EQ(index.size(), interrupted ? 0u : 40u);
    EXPECT_EQ(index.error, interrupted ? "opening was interrupted (Ctrl-C)" : "");
  }
}

}  // namespace
