// Fixtures of the media layer tests: test videos made at test time in a
// temporary folder (scripts/make-test-video), graph walking helpers,
// independent checks with ffprobe/ffmpeg, and a test base that opens COM
// and checks afterwards that no layer object is left alive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ComRef.h"
#include "platform/MediaGraph.h"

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

std::wstring Wide(const std::string& text);
std::string Narrow(const wchar_t* text);

// Runs a command, returns its standard output; `status` gets the exit status.
std::string RunCommand(const std::string& command, int* status);
std::string Quoted(const std::string& text);

// The frame ids of every video frame of `path`, decoded by ffmpeg.
std::vector<int> FfmpegFrameIds(const std::string& path, int width, int height);

// ffprobe's key=value lines for the first video stream (codec_name,
// pix_fmt, width, height, nb_read_frames).
std::string FfprobeVideo(const std::string& path);

// Names of a graph's filters in enumeration order.
std::vector<std::string> FilterNames(IFilterGraph* graph);
// The filter of that name (a reference), or null.
IBaseFilter* FindFilter(IFilterGraph* graph, const std::string& name);
// The index-th pin of a direction (a reference), or null.
IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int index = 0);

// COM opened for each test; every layer object released at its end.
class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
