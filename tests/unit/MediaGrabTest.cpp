// The sample grabber graph that the opener builds, on real test videos of
// every kind: source, sample grabber with RGB24, null renderer, one-shot,
// the system's own callback. Each grab seeks to a frame's start in media
// time as the frame fetch does, runs and waits; the frame that arrives
// must be exactly the one asked for, also after a seek past the end.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "tests/support/FrameId.h"
#include "MediaTestSupport.h"
#include "framegrabber/CSampleGrabberCB.h"
#include "framegrabber/PixelLayout.h"
#include "platform/GraphExtensions.h"

namespace {

constexpr int kFrames = 45;
constexpr LONG kWaitMs = 20000;  // a hang becomes a failure, not a stuck test

// The opener's graph around one file.
struct GrabGraph {
  ComRef<IGraphBuilder> graph;
  ComRef<IMediaControl> control;
  ComRef<IMediaEvent> event;
  ComRef<IMediaSeeking> seeking;
  ComRef<ISampleGrabber> grabber;
  std::unique_ptr<CSampleGrabberCB> callback;
  int width = 0, height = 0;
  double fps = 0;

  ~GrabGraph() {
    // The graph lets go of the callback before it is deleted, as in the
    // record's teardown.
    grabber.Reset();
    seeking.Reset();
    event.Reset();
    control.Reset();
    graph.Reset();
  }

  void Build(const std::string& path) {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReceiveVoid()),
              S_OK);
    graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
    graph->QueryInterface(IID_IMediaEvent, event.ReceiveVoid());
    graph->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid());
    ComRef<IBaseFilter> source, grab, null;
    ASSERT_EQ(graph->AddSourceFilter(Wide(path).c_str(), nullptr, source.Receive()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               grab.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               null.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(grab->QueryInterface(IID_ISampleGrabber, grabber.ReceiveVoid()), S_OK);
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    ASSERT_EQ(grabber->SetMediaType(&type), S_OK);
    ASSERT_GE(graph->AddFilter(grab.get(), L"Sample Grabber"), 0);
    ASSERT_GE(graph->AddFilter(null.get(), L"Null Renderer"), 0);
    ComRef<IPin> source_out(PinOf(source.get(), PINDIR_OUTPUT));
    ComRef<IPin> grab_in(PinOf(grab.get(), PINDIR_INPUT));
    ComRef<IPin> grab_out(PinOf(grab.get(), PINDIR_OUTPUT));
    ComRef<IPin> null_in(PinOf(null.get(), PINDIR_INPUT));
    ASSERT_EQ(graph->Connect(source_out.get(), grab_in.get()), S_OK);
    ASSERT_EQ(graph->Connect(grab_out.get(), null_in.get()), S_OK);

    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
    ASSERT_EQ(connected.formattype, FORMAT_VideoInfo);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
    width = info->bmiHeader.biWidth;
    height = info->bmiHeader.biHeight;
    fps = 1e7 / static_cast<double>(info->AvgTimePerFrame);
    FreeMediaType(connected);

    ASSERT_EQ(grabber->SetOneShot(TRUE), S_OK);
    ASSERT_EQ(grabber->SetBufferSamples(FALSE), S_OK);
    callback = std::make_unique<CSampleGrabberCB>(width, height, new uint8_t[3 * width * height](), Rgb,
                                                  control.get());
    ASSERT_EQ(grabber->SetCallback(callback.get(), 1), S_OK);
    ASSERT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
  }

  // The frame fetch's sequence in media time: seek to the frame's start,
  // run, wait. Past the last frame the graph completes without a frame.
  int Grab(int64_t frame, LONG expected_code = EC_COMPLETE) {
    return SeekRunWait(static_cast<LONGLONG>(static_cast<double>(frame) * 10000000.0 / fps + 0.5), frame,
                       expected_code);
  }

  // The opener's sequence: the same by frame number.
  int GrabFrame(int64_t frame) { return SeekRunWait(frame, frame, EC_COMPLETE); }

  int SeekRunWait(LONGLONG position, int64_t frame, LONG expected_code) {
    EXPECT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    control->Run();
    LONG code = 0;
    EXPECT_EQ(event->WaitForCompletion(kWaitMs, &code), S_OK) << "frame " << frame;
    EXPECT_EQ(code, expected_code) << "frame " << frame;
    return frame_id::DecodeInterleaved(callback->buffer, width, height);
  }
};

class MediaGrab : public MediaTest, public ::testing::WithParamInterface<VideoKind> {};

TEST_P(MediaGrab, DeliversExactlyTheFrameAskedFor) {
  TempDir dir;
  const std::string path = MakeTestVideo(dir, GetParam().name, GetParam().extension, kFrames);
  {
    GrabGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(path));
    EXPECT_EQ(g.width, kTestWidth);
    EXPECT_EQ(g.height, kTestHeight);
    EXPECT_NEAR(g.fps, kTestFps, 1e-3);

    LONGLONG frames = 0;
    ASSERT_EQ(g.seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
    ASSERT_EQ(g.seeking->GetDuration(&frames), S_OK);
    EXPECT_EQ(frames, kFrames);
    ASSERT_EQ(g.seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
    LONGLONG duration = 0;
    ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
    EXPECT_NEAR(static_cast<double>(duration), kFrames * 1e7 / kTestFps, 1e7 / kTestFps);

    std::vector<int64_t> wanted = {0, 1, kFrames / 2, kFrames - 1, 0, kFrames - 1};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> any(0, kFrames - 1);
    for (int i = 0; i < 30; ++i) wanted.push_back(any(random));
    for (int64_t k : wanted) EXPECT_EQ(g.Grab(k), k) << GetParam().name;

    // Past the end: the graph completes, nothing new is delivered.
    const int before = g.Grab(3);
    EXPECT_EQ(before, 3);
    g.Grab(kFrames, EC_COMPLETE_WITHOUT_SAMPLE);
    EXPECT_EQ(frame_id::DecodeInterleaved(g.callback->buffer, g.width, g.height), 3);
    EXPECT_EQ(g.Grab(kFrames - 2), kFrames - 2);
  }
}

// Reading on by frame number: the next frame, or one a few frames on, is
// decoded to without a seek; a frame behind the decoder, or far ahead
// across key frames, is sought (which way each takes is the frame seeker's
// table test). The test videos place a key frame every 10 frames.
using MediaReadOn = MediaTest;

TEST_F(MediaReadOn, EachWayToAFrameDeliversIt) {
  TempDir dir;
  for (const char* kind : {"mp4-h264-aac", "webm-vp8-vorbis"}) {
    SCOPED_TRACE(kind);
    const std::string path = MakeTestVideo(dir, kind, std::string(".") + kind, kFrames);
    GrabGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(path));
    ASSERT_EQ(g.seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
    for (int64_t frame : {0, 1, 2, 3, 9, 10, 11, 21, 40, 41, 5}) EXPECT_EQ(g.GrabFrame(frame), frame);
  }
}

// Rows of 3*W bytes that are no multiple of four reach the callback packed.
using MediaGrabSizes = MediaTest;

TEST_F(MediaGrabSizes, OddFrameSizesArriveAsPackedRows) {
  constexpr int kWidth = 161, kHeight = 121;
  TempDir dir;
  for (const char* kind : {"avi-raw", "webm-vp8-vorbis", "avi-mjpeg"}) {
    SCOPED_TRACE(kind);
    const std::string path = MakeTestVideo(dir, kind, std::string(".") + kind, 12, kWidth, kHeight);
    GrabGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(path));
    ASSERT_EQ(g.width, kWidth);
    ASSERT_EQ(g.height, kHeight);
    for (int64_t k : {5, 0, 11, 7}) EXPECT_EQ(g.Grab(k), k);
    // The bottom-right pixel holds the gradient's full red and green: a
    // row read with the wrong length would shift it.
    const uint8_t* bottom_right = g.callback->buffer + 3 * (kWidth * (kHeight - 1) + kWidth - 1);
    EXPECT_GT(bottom_right[0], 200);
    EXPECT_GT(bottom_right[1], 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MediaGrab, ::testing::ValuesIn(kVideoKinds), KindTestName);

}  // namespace
