/*
 * Makes test videos and files in throwaway folders, decodes them with the ffmpeg tools for
 * comparison, and brackets each media test with COM start-up and a leak check. A TempDir must
 * outlive the use of the paths made in it, since its destructor deletes the whole folder. Helpers
 * that return a value record a failure and carry on, so a caller may receive a path whose file was
 * not made. TestInterrupt works on one flag for the whole process, so two instances at once would
 * disturb each other.
 */
#include "MediaTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/Interrupt.h"
#include "tests/support/FrameId.h"

const std::vector<VideoKind> kVideoKinds = {
    {"webm-vp8-vorbis", ".webm"}, {"ogg-theora-vorbis", ".ogg"}, {"mp4-vp9", ".mp4"},
    {"avi-mjpeg", ".avi"},        {"mp4-h264-aac", ".mp4"},      {"avi-raw", ".avi"},
};

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "movex-media-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form reports failure without a filesystem exception, which must not leave a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string MakeTestVideo(const TempDir& dir, const std::string& kind, const std::string& extension, int frames,
                          int width, int height, int fps) {
  const std::string path = dir.File(kind + "-" + std::to_string(frames) + extension);
  const std::string command = Quoted(MOVEX_SOURCE_DIR "/scripts/make-test-video") + " --tool=" +
                              Quoted(MOVEX_MAKE_FRAMES) + " " + Quoted(path) + " " + kind + " " +
                              std::to_string(frames) + " " + std::to_string(width) + " " + std::to_string(height) +
                              " " + std::to_string(fps) + " 2>&1";
  int status = 0;
  const std::string output = RunCommand(command, &status);
  EXPECT_EQ(status, 0) << "make-test-video failed for " << kind << ":\n" << output;
  return path;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) {
    // The bytes are written as one item, so success is 1 whatever the length. Empty input is
    // skipped because fwrite returns 0 for a size of zero.
    ASSERT_EQ(fwrite(bytes.data(), bytes.size(), 1, f), 1u);
  }
  fclose(f);
}

std::vector<int> FfmpegFrameIds(const std::string& path, int width, int height) {
  int status = 0;
  // Error output is not merged in here, since it would mix text into the raw pixels.
  const std::string raw =
      RunCommand("ffmpeg -v error -nostdin -i " + Quoted(path) + " -f rawvideo -pix_fmt rgb24 -", &status);
  EXPECT_EQ(status, 0) << "ffmpeg could not decode " << path;
  const size_t frame_size = static_cast<size_t>(width) * height * 3;
  std::vector<int> ids;
  // An incomplete frame at the end is ignored.
  for (size_t at = 0; at + frame_size <= raw.size(); at += frame_size) {
    ids.push_back(frame_id::DecodeInterleaved(reinterpret_cast<const uint8_t*>(raw.data()) + at, width, height));
  }
  return ids;
}

std::string FfprobeVideo(const std::string& path) {
  int status = 0;
  const std::string out = RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                     "stream=codec_name,pix_fmt,width,height,nb_read_frames -of default=nw=1 " +
                                         Quoted(path),
                                     &status);
  EXPECT_EQ(status, 0) << "ffprobe could not read " << path;
  return out;
}

void MediaTest::SetUp() { ASSERT_GE(CoInitialize(nullptr), 0); }

void MediaTest::TearDown() {
  CoUninitialize();
  // The test body's locals are gone by now, so anything still counted is a leaked reference.
  EXPECT_EQ(MediaLayerLiveObjects(), 0) << "layer objects left alive";
}

std::string KindTestName(const ::testing::TestParamInfo<VideoKind>& info) {
  std::string name = info.param.name;
  // GoogleTest allows no dashes in parameter names: mp4-h264-aac becomes mp4_h264_aac.
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

namespace {
bool interrupt_raised = false;
bool InterruptRaised() { return interrupt_raised; }
}  // namespace

TestInterrupt::TestInterrupt() {
  // Cleared before the check is installed, so an earlier test's raise cannot interrupt this one.
  interrupt_raised = false;
  SetInterruptCheck(&InterruptRaised);
}

TestInterrupt::~TestInterrupt() { SetInterruptCheck(nullptr); }

void TestInterrupt::Raise(bool raised) { interrupt_raised = raised; }
