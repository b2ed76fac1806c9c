// The frame index of a video stream: its lookups on a made-up index, and
// the index that the demuxing pass builds from real files (as many frames
// as ffprobe counts, ascending, a key frame first), including containers
// whose frames carry only decoding times and files whose timestamps do not
// start at zero.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "MediaTestSupport.h"
#include "platform/media/FrameIndex.h"
#include "platform/media/Mp4Index.h"

namespace {

// Frames at 0, 40, 80, 120, 200 ms (a gap before the last), key frames 0 and 3.
FrameIndex MadeUpIndex() {
  FrameIndex index;
  const int64_t ms = 1000000;
  index.timestamps = {0, 40 * ms, 80 * ms, 120 * ms, 200 * ms};
  index.key = {true, false, false, true, false};
  index.segment_start = 0;
  index.segment_time = 0;
  return index;
}

TEST(FrameIndex, LooksUpFramesAndKeyFrames) {
  const FrameIndex index = MadeUpIndex();
  const int64_t ms = 1000000;
  struct Case {
    int64_t timestamp, nearest;
    bool matches;  // is that frame's own timestamp, within a quarter gap
  };
  const Case cases[] = {
      {-15 * ms, 0, false}, {0, 0, true},           {9 * ms, 0, true},    {11 * ms, 0, false},
      {59 * ms, 1, false}, {121 * ms, 3, true},    {160 * ms, 3, false}, {161 * ms, 4, false},
      {190 * ms, 4, true}, {5000 * ms, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index.Nearest(c.timestamp), c.nearest) << c.timestamp;
    EXPECT_EQ(index.Matches(c.nearest, c.timestamp), c.matches) << c.timestamp;
  }
  EXPECT_EQ(index.KeyFrameAtOrBefore(0), 0);
  EXPECT_EQ(index.KeyFrameAtOrBefore(2), 0);
  EXPECT_EQ(index.KeyFrameAtOrBefore(3), 3);
  EXPECT_EQ(index.KeyFrameAtOrBefore(4), 3);
  EXPECT_EQ(index.KeyFrameAfter(0, 2), -1);
  EXPECT_EQ(index.KeyFrameAfter(0, 3), 3);
  EXPECT_EQ(index.KeyFrameAfter(3, 4), -1);

  FrameIndex shifted = MadeUpIndex();
  shifted.segment_start = 40 * ms;  // an edit list: the first frame shows at 0
  EXPECT_EQ(shifted.PositionOf(1), 0);
  EXPECT_EQ(shifted.PositionOf(4), 160 * ms);
  EXPECT_EQ(shifted.PositionOf(0), 0);  // never before the start
}

// ffmpeg writes each file from the frame generator's output.
std::string MakeWithFfmpeg(const TempDir& dir, const std::string& name, const std::string& options, int frames) {
  const std::string path = dir.File(name);
  const char* tool = std::getenv("MOVEX_MAKE_FRAMES");
  const std::string command = Quoted(tool != nullptr ? tool : MOVEX_MAKE_FRAMES) + " " + std::to_string(frames) +
                              " 96 64 | ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt rgb24 -s 96x64 -r 25 -i - " +
                              options + " " + Quoted(path) + " 2>&1";
  int status = 0;
  const std::string output = RunCommand(command, &status);
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return path;
}

TEST(FrameIndex, CountsWhatFfprobeCountsOnRealFiles) {
  struct Case {
    const char* name;
    const char* options;
    bool ordered;  // the timestamps are the presentation order (else the grabber finds out)
  };
  const Case cases[] = {
      {"bframes.avi", "-c:v mpeg4 -bf 2 -g 12 -q:v 2", true},
      {"late.mkv", "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -output_ts_offset 3", true},
      {"fragmented.mp4", "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -movflags frag_keyframe+empty_moov",
       true},
      // Presentation times on some frames, decoding times on the others.
      {"program.mpg", "-c:v mpeg2video -q:v 2 -g 12 -bf 2 -f vob", false},
      {"transport.ts", "-c:v mpeg2video -q:v 2 -g 12 -bf 2", true},
      {"bare.m2v", "-c:v mpeg2video -q:v 2 -g 12 -bf 2 -f mpeg2video", true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeWithFfmpeg(dir, c.name, c.options, 30);
    const FrameIndex index = BuildFrameIndex(path, "");
    ASSERT_TRUE(index.error.empty()) << index.error;
    EXPECT_NE(FfprobeVideo(path).find("nb_read_frames=" + std::to_string(index.size())), std::string::npos)
        << FfprobeVideo(path);
    ASSERT_EQ(index.key.size(), index.size());
    if (c.ordered) {
      EXPECT_TRUE(index.key.front());
      EXPECT_FALSE(index.counted);
      for (size_t k = 1; k < index.size(); ++k) EXPECT_LT(index.timestamps[k - 1], index.timestamps[k]) << k;
    }
  }
  // A file the demuxer cannot read says so instead of counting nothing.
  WriteFile(dir.File("text.mkv"), "not a video at all\n");
  const FrameIndex none = BuildFrameIndex(dir.File("text.mkv"), "");
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.error.empty());
}

// The sample tables of an MP4 or QuickTime file give the index that the
// demuxing pass finds, without reading the media; what they cannot answer
// alone (fragments, an edit list with an empty edit first) is left to the
// pass.
TEST(FrameIndex, ReadsMp4SampleTablesAsTheDemuxerStampsTheFrames) {
  struct Case {
    const char* name;
    const char* options;
    bool from_tables;
  };
  const Case cases[] = {
      {"ntsc.mp4", "-r 30000/1001 -c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p", true},
      {"bframes.mp4", "-c:v mpeg4 -bf 2 -g 12 -q:v 2", true},
      {"mjpeg.mov", "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p -video_track_timescale 25", true},
      {"offset.mp4", "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -output_ts_offset 0.1", false},
      {"fragmented.mp4", "-c:v libx264 -preset ultrafast -g 12 -movflags frag_keyframe+empty_moov", false},
      {"late.mkv", "-c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeWithFfmpeg(dir, c.name, c.options, 30);
    FrameIndex tables;
    ASSERT_EQ(IndexFromMp4(path, &tables), c.from_tables);
    if (!c.from_tables) continue;
    const FrameIndex demuxed = BuildFrameIndex(path, "");
    EXPECT_EQ(tables.timestamps, demuxed.timestamps);
    EXPECT_EQ(tables.key, demuxed.key);
    EXPECT_EQ(tables.segment_start, demuxed.segment_start);
    EXPECT_EQ(tables.segment_time, demuxed.segment_time);
  }
  WriteFile(dir.File("short.mp4"), std::string("\0\0\0\x20moov", 8));  // a box longer than the file
  FrameIndex none;
  EXPECT_FALSE(IndexFromMp4(dir.File("short.mp4"), &none));

  // A sample table of more frames than the file has bytes (fifty million in
  // a few kilobytes) is refused, not expanded into gigabytes of index.
  std::ifstream made(MakeWithFfmpeg(dir, "inflated.mp4", "-c:v mpeg4 -g 12 -use_editlist 0", 30), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());
  const size_t stts = bytes.find("stts");
  ASSERT_NE(stts, std::string::npos);
  // stts: tag, version and flags, entry count, then the first entry's sample count.
  bytes.replace(stts + 12, 4, std::string("\x02\xfa\xf0\x80", 4));
  WriteFile(dir.File("inflated.mp4"), bytes);
  EXPECT_FALSE(IndexFromMp4(dir.File("inflated.mp4"), &none));
}

}  // namespace
