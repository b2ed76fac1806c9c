// One conversion through the record on the real engine: construct in
// conversion mode, run to completion, tear down; the AVI is checked with
// ffprobe and its frames by their numbers, and no engine object outlives
// the teardown. (The Octave tests cover the formats and the failures.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CapturedConsole.h"
#include "MediaTestSupport.h"
#include "framegrabber/AviHeader.h"
#include "platform/ComRuntime.h"

namespace {

class ConversionEngineTest : public MediaTest {};

TEST_F(ConversionEngineTest, ConvertsAWebmIntoUncompressedAvi) {
  TempDir dir;
  const std::string input = MakeTestVideo(dir, "webm-vp8-vorbis", ".webm", 20);
  const std::string output = dir.File("out.avi");
  const int com_before = ComInitCount();

  AviHeader* record = new AviHeader{};
  record->OpenForConversion(input.c_str(), output.c_str());
  ASSERT_TRUE(record->graph_ready);
  EXPECT_EQ(record->RunToCompletion(), ConversionRun::kCompleted);
  EXPECT_TRUE(record->FinishConversion(true));
  delete record;

  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(ComInitCount(), com_before);
  EXPECT_EQ(FfprobeVideo(output), "codec_name=rawvideo\nwidth=160\nheight=120\npix_fmt=bgr24\nnb_read_frames=20\n");
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"out.avi", "webm-vp8-vorbis-20.webm"})) << "the temporary file became the output";
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[static_cast<size_t>(i)] = i;
  EXPECT_EQ(FfmpegFrameIds(output, kTestWidth, kTestHeight), expected);
}

}  // namespace
