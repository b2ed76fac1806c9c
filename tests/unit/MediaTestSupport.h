// Fixtures of the media layer tests: test videos made at test time in a
// temporary folder (scripts/make-test-video), independent checks with
// ffprobe/ffmpeg, and a test base that opens COM and checks afterwards that
// no layer object is left alive. The graph walking and command helpers are
// shared with the benchmarks (tests/support/MediaHelpers.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ComRef.h"
#include "platform/MediaGraph.h"
#include "tests/support/MediaHelpers.h"

struct VideoKind {
  const char* name;  // make-test-video's KIND
  const char* extension;
};

// Every kind with a video stream that the layer must decode.
extern const std::vector<VideoKind> kVideoKinds;

// Test name of a parameterised case: the kind with "-" made "_".
std::string KindTestName(const ::testing::TestParamInfo<VideoKind>& info);

constexpr int kTestWidth = 160;
constexpr int kTestHeight = 120;
constexpr int kTestFps = 30;

// A temporary folder removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes a test video; fails the test loudly when the generator fails.
std::string MakeTestVideo(const TempDir& dir, const std::string& kind, const std::string& extension, int frames,
                          int width = kTestWidth, int height = kTestHeight, int fps = kTestFps);

// Writes `bytes` to a new file.
void WriteFile(const std::string& path, const std::string& bytes);

// The frame ids of every video frame of `path`, decoded by ffmpeg.
std::vector<int> FfmpegFrameIds(const std::string& path, int width, int height);

// ffprobe's key=value lines for the first video stream (codec_name,
// pix_fmt, width, height, nb_read_frames).
std::string FfprobeVideo(const std::string& path);

// COM opened for each test; every layer object released at its end.
class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The host's interrupt flag as the test sets it, installed for as long as
// this lives (one at a time).
class TestInterrupt {
 public:
  TestInterrupt();
  ~TestInterrupt();
  TestInterrupt(const TestInterrupt&) = delete;
  TestInterrupt& operator=(const TestInterrupt&) = delete;
  void Raise(bool raised);
};
