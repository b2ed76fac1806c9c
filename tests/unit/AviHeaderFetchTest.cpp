// Frame fetch of the record: the stored back-end's buffer and its Bayer
// frames in each pixel layout (FrameDeliveryTest holds the layouts of both
// back-ends), and the graph back-end's seek, run and wait (mocked graph).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MediaMocks.h"
#include "TestSupport.h"
#include "framegrabber/AviHeader.h"
#include "framegrabber/CSampleGrabberCB.h"
#include "framegrabber/DemosaicBayerReference.h"
#include "framegrabber/GraphWait.h"
#include "framegrabber/Rearrange.h"
#include "platform/GraphExtensions.h"
#include "platform/Interrupt.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::Pointee;
using ::testing::Return;
using ::testing::SaveArgPointee;

// A stored-mode record around a TestStore whose frames are given raw.
struct StoredRecord {
  TestStore store;
  AviHeader record{};
  StoredRecord(int32_t width, int32_t height, const std::vector<Bytes>& frames, int32_t layout)
      : store(width, height, false, Packed(frames)) {
    record.vid_header = &store.reader();
    record.width = width;
    record.height = height;
    record.pixel_layout = layout;
    record.message_buffer = new char[kMessageBufferSize];
  }
  ~StoredRecord() {
    delete[] record.frame_buffer;
    delete[] record.message_buffer;
  }
  Bytes Delivered() const {
    return Bytes(record.frame_buffer, record.frame_buffer + 3 * record.width * record.height);
  }
  static std::vector<Bytes> Packed(const std::vector<Bytes>& frames) {
    std::vector<Bytes> packed;
    for (const Bytes& f : frames) packed.push_back(Deflate(f));
    return packed;
  }
};

Bytes Sequence(size_t n, uint8_t first = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

TEST(GetFrameStored, AllocatesTheFrameBufferOnceAndReusesIt) {
  StoredRecord r(2, 2, {Sequence(12, 0), Sequence(12, 100)}, Rgb);
  ASSERT_EQ(r.record.GetFrame(0), FrameFetch::kDelivered);
  uint8_t* const block = r.record.frame_buffer;
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(r.record.GetFrame(1), FrameFetch::kDelivered);
  EXPECT_EQ(r.record.frame_buffer, block);
  EXPECT_EQ(r.Delivered(), Sequence(12, 100));
}

TEST(GetFrameStored, UnknownLayoutWritesNothing) {
  StoredRecord r(2, 2, {Sequence(12)}, 5);
  r.record.frame_buffer = new uint8_t[12];
  std::fill(r.record.frame_buffer, r.record.frame_buffer + 12, 0xCD);
  ASSERT_EQ(r.record.GetFrame(0), FrameFetch::kDelivered);
  EXPECT_EQ(r.Delivered(), Bytes(12, 0xCD));
}

// The reader writes the planar layout itself while it demosaics. Every
// layout still equals the interleaved frame rearranged, output_buffer keeps
// that frame, and an empty frame is black in both; on one thread and on
// the band workers (600 x 500).
TEST(GetFrameStored, BayerFramesInEachLayoutMatchTheInterleavedFrame) {
  std::mt19937 rng(13);
  for (const auto& size : {std::pair<int32_t, int32_t>{37, 45}, std::pair<int32_t, int32_t>{600, 500}}) {
    const auto [width, height] = size;
    const size_t n = 3 * static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint16_t> samples(n / 3);
    for (uint16_t& v : samples) v = static_cast<uint16_t>(rng() % 1100);
    const Bytes raw = SampleBytes(samples);
    Bytes rgb(n), planar(n), bgr(n);
    DemosaicBayerReference(raw.data(), rgb.data(), width, height);
    RearrangePlanarReference(rgb.data(), planar.data(), width, height);
    for (size_t i = 0; i < n; i += 3) {
      bgr[i] = rgb[i + 2];
      bgr[i + 1] = rgb[i + 1];
      bgr[i + 2] = rgb[i];
    }
    const std::pair<int32_t, const Bytes*> layouts[] = {{Planar, &planar}, {Rgb, &rgb}, {Bgr, &bgr}};
    for (const auto& [layout, expected] : layouts) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", layout " + std::to_string(layout));
      TestStore store(width, height, true, {Deflate(raw), Bytes{}});
      AviHeader record{};
      std::vector<char> message(kMessageBufferSize);
      record.vid_header = &store.reader();
      record.width = width;
      record.height = height;
      record.pixel_layout = layout;
      record.message_buffer = message.data();
      const VidHeader& reader = store.reader();
      ASSERT_EQ(record.GetFrame(0), FrameFetch::kDelivered);
      EXPECT_EQ(Bytes(record.frame_buffer, record.frame_buffer + n), *expected);
      EXPECT_EQ(Bytes(reader.output_buffer, reader.output_buffer + n), rgb);
      ASSERT_EQ(record.GetFrame(1), FrameFetch::kDelivered);
      EXPECT_EQ(Bytes(record.frame_buffer, record.frame_buffer + n), Bytes(n, 0));
      EXPECT_EQ(Bytes(reader.output_buffer, reader.output_buffer + n), Bytes(n, 0));
      delete[] record.frame_buffer;
    }
  }
}

TEST(GetFrameStored, RejectedOrFailedFrameLeavesTheBufferAlone) {
  StoredRecord r(2, 2, {Sequence(12, 0), Sequence(12, 50)}, Rgb);
  testing::internal::CaptureStderr();
  // Before any frame was read nothing is allocated or rearranged.
  EXPECT_EQ(r.record.GetFrame(2), FrameFetch::kRejected);
  EXPECT_EQ(r.record.frame_buffer, nullptr);
  ASSERT_EQ(r.record.GetFrame(1), FrameFetch::kDelivered);
  EXPECT_EQ(r.record.GetFrame(-1), FrameFetch::kRejected);
  EXPECT_EQ(r.Delivered(), Sequence(12, 50));
  r.store.offsets()[0] = -1;  // cannot be sought
  EXPECT_EQ(r.record.GetFrame(0), FrameFetch::kFailed);
  EXPECT_EQ(r.Delivered(), Sequence(12, 50));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, testing::HasSubstr("VidHeader:128 asked frameNumber 2 > num_frames 2\n"));
  EXPECT_THAT(err, testing::HasSubstr("VidHeader:128 asked frameNumber -1 > num_frames 2\n"));
  EXPECT_THAT(err, testing::HasSubstr("VidHeader:136 cannot seek to offset -1 for frame_number 0"));
}

struct GraphRecord {
  MockSeeking seeking;
  MockControl control;
  MockEvent event;
  AviHeader record{};
  char message[kMessageBufferSize];
  GraphRecord(double fps, const GUID& format, int64_t num_frames) {
    record.media_seeking = &seeking;
    record.media_control = &control;
    record.media_event = &event;
    record.frame_rate = fps;
    record.time_format = format;
    record.num_frames = num_frames;
    record.message_buffer = message;
  }
};

TEST(GetFrameGraph, SeeksRunsAndWaitsForEachFrame) {
  struct Case {
    double fps;
    bool media_time;
    int64_t frame;
    LONGLONG position;
    HRESULT seek_result;
    const char* message;  // on stderr, or ""
  };
  const Case cases[] = {
      {30.0, true, 0, 0, S_OK, ""},
      {30.0, true, 1, 333333, S_OK, ""},
      {30.0, true, 2, 666667, S_OK, ""},
      {30.0, true, 3, 1000000, S_OK, ""},
      {25.0, true, 1, 400000, S_OK, ""},
      {30.0, true, 10, 3333333, S_OK, ""},  // == num_frames: passes, just past the last frame
      {30.0, true, -1, -333332, S_OK, "AviHeader:257 frame_number -1 > num_frames 10 || frame_number < 0\n"},
      {30.0, true, 11, 3666667, S_OK, "AviHeader:257 frame_number 11 > num_frames 10 || frame_number < 0\n"},
      {30.0, false, 7, 7, S_OK, ""},
      {30.0, true, 1, 333333, S_FALSE, "AviHeader:272 error 1 \n"},
      {30.0, true, 1, 333333, E_FAIL, "AviHeader:272 error -2147467259 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fps " << c.fps << ", frame " << c.frame);
    GraphRecord g(c.fps, c.media_time ? TIME_FORMAT_MEDIA_TIME : TIME_FORMAT_FRAME, 10);
    {
      InSequence order;
      EXPECT_CALL(g.seeking, SetPositions(Pointee(c.position), AM_SEEKING_AbsolutePositioning, nullptr,
                                          AM_SEEKING_NoPositioning))
          .WillOnce(Return(c.seek_result));
      EXPECT_CALL(g.control, Run()).WillOnce(Return(S_OK));
      EXPECT_CALL(g.event, WaitForCompletion(kInterruptSliceMs, _)).WillOnce(Return(S_OK));
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.record.GetFrame(c.frame), FrameFetch::kDelivered);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

// The media layer's completion says whether the run delivered: a run that
// ended without the frame is a failure (or nothing, past the last frame),
// with the layer's reason where it gives one; any other answer is taken as
// a delivery, as from an engine that does not say.
TEST(GetFrameGraph, ReportsARunThatDeliveredNothing) {
  struct Case {
    int64_t frame;
    HRESULT waited;
    LONG event_code;
    FrameFetch expected;
  };
  const Case cases[] = {
      {4, S_OK, EC_COMPLETE, FrameFetch::kDelivered},
      {4, S_OK, EC_COMPLETE_WITHOUT_SAMPLE, FrameFetch::kFailed},  // the stream broke off before frame 4
      {4, S_OK, EC_ERRORABORT, FrameFetch::kFailed},
      {4, VFW_E_WRONG_STATE, 0, FrameFetch::kDelivered},  // no word from the wait
      {10, S_OK, EC_COMPLETE, FrameFetch::kDelivered},                 // a frame did come at num_frames
      {10, S_OK, EC_COMPLETE_WITHOUT_SAMPLE, FrameFetch::kRejected},   // nothing lies past the last frame
  };
  for (const Case& c : cases) {
    GraphRecord g(30.0, TIME_FORMAT_FRAME, 10);
    EXPECT_CALL(g.seeking, SetPositions(_, _, _, _)).WillOnce(Return(S_OK));
    EXPECT_CALL(g.control, Run()).WillOnce(Return(S_OK));
    EXPECT_CALL(g.event, WaitForCompletion(kInterruptSliceMs, _)).WillOnce([&](LONG, LONG* code) {
      *code = c.event_code;
      return c.waited;
    });
    EXPECT_CALL(g.event, QueryInterface(_, _)).WillRepeatedly(Return(E_NOINTERFACE));
    EXPECT_EQ(g.record.GetFrame(c.frame), c.expected) << "frame " << c.frame << ", code " << c.event_code;
  }
}

// The wait for the graph goes on in short slices for as long as the graph
// runs, and ends when the user interrupts it: the graph is stopped, so
// that nothing is delivered behind the caller's back, and the fetch says so.
bool interrupt_raised = false;
bool RaisedInterrupt() { return interrupt_raised; }

TEST(GetFrameGraph, WaitsInSlicesAndStopsWhenInterrupted) {
  SetInterruptCheck(&RaisedInterrupt);
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted" : "not interrupted");
    GraphRecord g(30.0, TIME_FORMAT_MEDIA_TIME, 10);
    interrupt_raised = false;
    int slices = 0;
    EXPECT_CALL(g.seeking, SetPositions(_, _, _, _)).WillOnce(Return(S_OK));
    EXPECT_CALL(g.control, Run()).WillOnce(Return(S_OK));
    EXPECT_CALL(g.control, Stop()).Times(interrupted ? 1 : 0).WillRepeatedly(Return(S_OK));
    // 50 slices pass; then the user interrupts, or the frame comes.
    EXPECT_CALL(g.event, WaitForCompletion(kInterruptSliceMs, _)).Times(interrupted ? 50 : 51).WillRepeatedly(
        [&](LONG, LONG*) {
          if (++slices == 51) return S_OK;
          interrupt_raised = interrupted && slices == 50;
          return E_ABORT;
        });
    EXPECT_EQ(g.record.GetFrame(3), interrupted ? FrameFetch::kInterrupted : FrameFetch::kDelivered);
  }
  SetInterruptCheck(nullptr);
}

// A callback of the contract's own layout (five fields after the virtual
// table, nothing more), as another opener would build it: the fetch reads
// nothing of it, and its frame is delivered.
class ContractCallback : public ISampleGrabberCB {
 public:
  int32_t width = 2;
  int32_t height = 2;
  uint8_t* buffer = nullptr;
  int32_t pixel_layout = Rgb;
  IMediaControl* media_control = nullptr;
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override {
    buffer[0] = 42;
    return S_OK;
  }
};
static_assert(sizeof(CSampleGrabberCB) == sizeof(ContractCallback), "the callback keeps the contract's five fields");

TEST(GetFrameGraph, DeliversThroughACallbackOfTheContractsLayout) {
  GraphRecord g(30.0, TIME_FORMAT_FRAME, 10);
  uint8_t frame[12] = {};
  ContractCallback callback;
  callback.buffer = frame;
  g.record.grabber_cb = reinterpret_cast<CSampleGrabberCB*>(&callback);
  g.record.frame_buffer = frame;
  EXPECT_CALL(g.seeking, SetPositions(_, _, _, _)).WillOnce(Return(S_OK));
  EXPECT_CALL(g.control, Run()).WillOnce(Return(S_OK));
  EXPECT_CALL(g.event, WaitForCompletion(kInterruptSliceMs, _)).WillOnce([&](LONG, LONG* code) {
    callback.BufferCB(0.0, nullptr, 0);
    *code = EC_COMPLETE;
    return S_OK;
  });
  EXPECT_EQ(g.record.GetFrame(3), FrameFetch::kDelivered);
  EXPECT_EQ(frame[0], 42);
  g.record.grabber_cb = nullptr;
}

}  // namespace
