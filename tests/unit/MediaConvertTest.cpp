// The conversion graph built by hand through the interfaces, as the
// conversion setup builds it: source, Render, find "Video Renderer" and the
// filter enumerated after it, remove the renderer, then colour converter,
// AVI multiplexer and file writer, run and wait in 15 s slices. ffprobe and
// ffmpeg then judge the AVI on their own: uncompressed 24-bit video with
// the source's frame count and size, every frame the source's frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "MediaTestSupport.h"

namespace {

constexpr int kFrames = 40;

IBaseFilter* NewFilter(REFCLSID clsid) {
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
            S_OK);
  return filter;
}

// The first unconnected pin of a direction (a reference), or null.
IPin* FreePin(IBaseFilter* filter, PIN_DIRECTION direction) {
  for (int i = 0;; ++i) {
    IPin* pin = PinOf(filter, direction, i);
    if (pin == nullptr) return nullptr;
    ComRef<IPin> peer;
    pin->ConnectedTo(peer.Receive());
    if (peer.get() == nullptr) return pin;
    pin->Release();
  }
}

// Inserts a new filter behind `*pin` and leaves its output pin there.
void Insert(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name, ComRef<IPin>* pin) {
  ComRef<IBaseFilter> filter(NewFilter(clsid));
  ASSERT_NE(filter.get(), nullptr);
  ComRef<IPin> in(FreePin(filter.get(), PINDIR_INPUT));
  ASSERT_NE(in.get(), nullptr);
  ASSERT_GE(graph->AddFilter(filter.get(), name), 0);
  ASSERT_GE(graph->Connect(pin->get(), in.get()), 0);
  pin->Reset(PinOf(filter.get(), PINDIR_OUTPUT));
  ASSERT_NE(pin->get(), nullptr);
}

void Convert(const std::string& input, const std::string& output, LONG expected_code = EC_COMPLETE) {
  ComRef<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                             IID_IGraphBuilder, graph.ReceiveVoid()),
            S_OK);
  ComRef<IMediaControl> control;
  ComRef<IMediaEvent> event;
  graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
  graph->QueryInterface(IID_IMediaEvent, event.ReceiveVoid());

  ComRef<IBaseFilter> source;
  ASSERT_EQ(graph->AddSourceFilter(Wide(input).c_str(), nullptr, source.Receive()), S_OK);
  ComRef<IPin> pin(FreePin(source.get(), PINDIR_OUTPUT));
  ASSERT_EQ(graph->Render(pin.get()), S_OK);

  ComRef<IBaseFilter> renderer, upstream;
  {
    ComRef<IEnumFilters> filters;
    ASSERT_EQ(graph->EnumFilters(filters.Receive()), S_OK);
    IBaseFilter* filter = nullptr;
    ULONG fetched = 0;
    while (filters->Next(1, &filter, &fetched) == S_OK) {
      FILTER_INFO info;
      filter->QueryFilterInfo(&info);
      if (info.pGraph != nullptr) info.pGraph->Release();
      if (renderer.get() == nullptr && Narrow(info.achName) == "Video Renderer") {
        renderer.Reset(filter);
      } else if (renderer.get() != nullptr && upstream.get() == nullptr) {
        upstream.Reset(filter);
      } else {
        filter->Release();
      }
    }
  }
  ASSERT_NE(renderer.get(), nullptr);
  ASSERT_NE(upstream.get(), nullptr);
  ASSERT_EQ(graph->RemoveFilter(renderer.get()), S_OK);
  pin.Reset(FreePin(upstream.get(), PINDIR_OUTPUT));
  ASSERT_NE(pin.get(), nullptr) << "the pin that fed the renderer is free again";

  ASSERT_NO_FATAL_FAILURE(Insert(graph.get(), CLSID_Colour, L"ColorSpaceConverter", &pin));
  ASSERT_NO_FATAL_FAILURE(Insert(graph.get(), CLSID_AviDest, L"AVImux", &pin));

  ComRef<IBaseFilter> writer(NewFilter(CLSID_FileWriter));
  ComRef<IFileSinkFilter2> sink;
  ASSERT_EQ(writer->QueryInterface(IID_IFileSinkFilter2, sink.ReceiveVoid()), S_OK);
  sink->SetFileName(Wide(output).c_str(), nullptr);
  sink->SetMode(AM_FILE_OVERWRITE);
  ComRef<IPin> writer_in(FreePin(writer.get(), PINDIR_INPUT));
  ASSERT_GE(graph->AddFilter(writer.get(), Wide(output).c_str()), 0);
  ASSERT_GE(graph->Connect(pin.get(), writer_in.get()), 0);

  control->Run();
  LONG code = 0;
  HRESULT waited;
  int slices = 0;
  while ((waited = event->WaitForCompletion(15000, &code)) == E_ABORT && ++slices < 8) {
  }
  ASSERT_EQ(waited, S_OK);
  EXPECT_EQ(code, expected_code);
}

class MediaConvert : public MediaTest, public ::testing::WithParamInterface<VideoKind> {};

TEST_P(MediaConvert, WritesUncompressedAviWithTheSourceFrames) {
  TempDir dir;
  const std::string input = MakeTestVideo(dir, GetParam().name, GetParam().extension, kFrames);
  const std::vector<int> source_ids = FfmpegFrameIds(input, kTestWidth, kTestHeight);
  ASSERT_EQ(source_ids.size(), static_cast<size_t>(kFrames));
  const std::string output = dir.File("converted.avi");
  WriteFile(output, std::string(200, '\0'));  // as the write probe leaves it

  // Twice in one process, the second time over the first result.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(Convert(input, output));
    EXPECT_EQ(FfprobeVideo(output), "codec_name=rawvideo\nwidth=" + std::to_string(kTestWidth) +
                                        "\nheight=" + std::to_string(kTestHeight) + "\npix_fmt=bgr24\nnb_read_frames=" +
                                        std::to_string(kFrames) + "\n");
    EXPECT_EQ(FfmpegFrameIds(output, kTestWidth, kTestHeight), source_ids);
  }
}

// A stream error ends the wait like a completion, with its own event code.
using MediaConvertFailure = MediaTest;

TEST_F(MediaConvertFailure, AFailingWriterEndsTheWaitWithAnErrorCode) {
  TempDir dir;
  const std::string input = MakeTestVideo(dir, "avi-mjpeg", ".avi", 10);
  ASSERT_NO_FATAL_FAILURE(Convert(input, dir.File("no-such-folder/out.avi"), EC_ERRORABORT));
}

// Written over a longer file, the output is cut to its own length: the
// same bytes as a conversion into a new file, the old tail gone.
TEST_F(MediaConvertFailure, AnOlderLongerFileIsCutToTheConvertedLength) {
  TempDir dir;
  const std::string input = MakeTestVideo(dir, "avi-mjpeg", ".avi", 10);
  const std::string fresh = dir.File("fresh.avi");
  const std::string over = dir.File("over.avi");
  ASSERT_NO_FATAL_FAILURE(Convert(input, fresh));
  const auto length = std::filesystem::file_size(fresh);
  WriteFile(over, std::string(3 * length + 1000, '\xff'));
  ASSERT_NO_FATAL_FAILURE(Convert(input, over));
  std::ifstream a(fresh, std::ios::binary), b(over, std::ios::binary);
  const std::string fresh_bytes((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  const std::string over_bytes((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  EXPECT_EQ(over_bytes.size(), fresh_bytes.size());
  EXPECT_TRUE(over_bytes == fresh_bytes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MediaConvert, ::testing::ValuesIn(kVideoKinds), KindTestName);

}  // namespace
