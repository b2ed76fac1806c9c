// One conversion through the record on the real engine: construct in
// conversion mode, run to completion, tear down; the AVI is checked with
// ffprobe and its frames by their numbers, and no engine object outlives
// the teardown. (The Octave tests cover the formats and the failures.)
#include <gtest/gtest.h>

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
  EXPECT_TRUE(record->RunToCompletion());
  record->Teardown();
  delete record;

  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(ComInitCount(), com_before);
  EXPECT_EQ(FfprobeVideo(output), "codec_name=rawvideo\nwidth=160\nheight=120\npix_fmt=bgr24\nnb_read_frames=20\n");
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[static_cast<size_t>(i)] = i;
  EXPECT_EQ(FfmpegFrameIds(output, kTestWidth, kTestHeight), expected);
}

}  // namespace
