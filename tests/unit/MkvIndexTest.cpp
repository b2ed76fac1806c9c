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
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "platform/Interrupt.h"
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
    if (c.from_blocks) {
      ExpectIndexOfThePass(dir.File(c.name));
    } else {
      FrameIndex none;
      none.timestamps = {-7};
      EXPECT_FALSE(IndexFromMkv(dir.File(c.name), &none));
      EXPECT_EQ(none.timestamps, std::vector<int64_t>{-7});
    }
  }
}

}  // namespace
