// The graph helpers on the real media layer, over small files made at test
// time: the whole chain from source to file writer, the failures a user
// meets (a missing file, a file without video, a filter without outputs),
// and every layer object gone once the references are given back.
#include "framegrabber/Filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "platform/WinUi.h"

namespace {

std::vector<std::string>& ShownTexts() {
  static std::vector<std::string> texts;
  return texts;
}
void RecordBox(const char* text, const char* caption, UINT type) {
  EXPECT_STREQ(caption, "Error");
  EXPECT_EQ(type, MB_ICONINFORMATION);
  ShownTexts().push_back(text);
}

struct Graph {
  IGraphBuilder* builder = nullptr;
  IMediaControl* control = nullptr;
  IMediaEvent* event = nullptr;
  IMediaSeeking* seeking = nullptr;
  IMediaFilter* filter = nullptr;
  ~Graph() {
    for (IUnknown* i : std::initializer_list<IUnknown*>{control, event, seeking, filter, builder}) {
      if (i != nullptr) i->Release();
    }
  }
};

// Every layer object is checked to be gone at the end (MediaTest).
class FiltersEngineTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    ShownTexts().clear();
    SetMessageBoxObserver(&RecordBox);
  }
  void TearDown() override {
    SetMessageBoxObserver(nullptr);
    MediaTest::TearDown();
  }
  TempDir dir_;
};

TEST_F(FiltersEngineTest, BuildsTheChainFromSourceToFileWriter) {
  const std::string video = MakeTestVideo(dir_, "webm-vp8-vorbis", "webm", 10);
  const std::string output = dir_.File("chain.avi");
  {
    Graph g;
    ASSERT_TRUE(CreateFilterGraph(&g.builder, &g.control, &g.event, &g.seeking, &g.filter));
    EXPECT_NE(g.control, nullptr);
    EXPECT_NE(g.event, nullptr);
    EXPECT_NE(g.seeking, nullptr);
    EXPECT_NE(g.filter, nullptr);

    IPin* pin = nullptr;
    ASSERT_TRUE(AddSourceFilterPin(Wide(video).c_str(), g.builder, &pin));
    ASSERT_NE(pin, nullptr);
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    EXPECT_EQ(direction, PINDIR_OUTPUT);

    EXPECT_TRUE(InsertFilter(CLSID_Colour, L"ColorSpaceConverter", g.builder, &pin, 1));
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(InsertFilter(CLSID_AviDest, L"AVImux", g.builder, &pin, 1));
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(AddFileWriter(Wide(output).c_str(), g.builder, &pin));
    EXPECT_EQ(pin, nullptr);
  }
  EXPECT_TRUE(ShownTexts().empty());
}

TEST_F(FiltersEngineTest, ReportsWhatAUserCanMeet) {
  const std::string audio = MakeTestVideo(dir_, "audio-only", "ogg", 10);
  const std::string missing = dir_.File("no-such-file.webm");
  Graph g;
  ASSERT_TRUE(CreateFilterGraph(&g.builder, &g.control, &g.event, &g.seeking, &g.filter));

  IPin* pin = nullptr;
  EXPECT_FALSE(AddSourceFilterPin(Wide(missing).c_str(), g.builder, &pin));
  EXPECT_EQ(pin, nullptr);

  // No video in the file: nothing can feed the colour converter. The source
  // pin stays with the caller.
  ASSERT_TRUE(AddSourceFilterPin(Wide(audio).c_str(), g.builder, &pin));
  EXPECT_FALSE(InsertFilter(CLSID_Colour, L"ColorSpaceConverter", g.builder, &pin, 1));
  ASSERT_NE(pin, nullptr);
  pin->Release();
  pin = nullptr;

  const std::vector<std::string> expected = {
      "Unable to connect to " + missing + " source",
      "Unable to connect ColorSpaceConverter filter",
  };
  EXPECT_EQ(ShownTexts(), expected);
}

TEST_F(FiltersEngineTest, AFilterWithoutOutputsReportsTheMissingPin) {
  const std::string video = MakeTestVideo(dir_, "avi-mjpeg", "avi", 10);
  {
    Graph g;
    ASSERT_TRUE(CreateFilterGraph(&g.builder, &g.control, &g.event, &g.seeking, &g.filter));
    IPin* pin = nullptr;
    ASSERT_TRUE(AddSourceFilterPin(Wide(video).c_str(), g.builder, &pin));
    ASSERT_TRUE(InsertFilter(CLSID_Colour, L"ColorSpaceConverter", g.builder, &pin, 1));
    ASSERT_TRUE(InsertFilter(CLSID_AviDest, L"AVImux", g.builder, &pin, 1));
    // A file writer joins and connects, but has no output pin to hand on.
    EXPECT_FALSE(InsertFilter(CLSID_FileWriter, L"Writer", g.builder, &pin, 1));
    EXPECT_EQ(pin, nullptr);
  }
  EXPECT_EQ(ShownTexts(), std::vector<std::string>{"Unable to obtain Writer output pin (0)"});
}

}  // namespace
