// Frame store reader: frames as stored, range rejections, empty frames,
// the last frame, and every failure logged, reported and survived.
#include <gtest/gtest.h>

#include <unistd.h>

#include <zlib.h>

#include <cstdio>
#include <numeric>

#include "TestSupport.h"
#include "framegrabber/DemosaicBayer.h"
#include "framegrabber/FrameInflate.h"

namespace {

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
  return bytes;
}

Bytes Output(VidHeader& r) { return Bytes(r.output_buffer, r.output_buffer + r.output_size); }

constexpr int32_t kW = 5;  // odd width: rows are not word multiples
constexpr int32_t kH = 3;
constexpr size_t kRgbSize = kW * kH * 3;

TEST(ReadFrame, DeliversEachStoredFrameInAnyOrder) {
  const std::vector<Bytes> raw = {Pattern(kRgbSize, 1), Pattern(kRgbSize, 2), Pattern(kRgbSize, 3)};
  TestStore store(kW, kH, false, {Deflate(raw[0]), Deflate(raw[1], 9), Deflate(raw[2], 1)});
  for (int frame : {2, 0, 1, 2, 1}) {
    ASSERT_EQ(store.reader().ReadFrame(frame), FrameRead::kDelivered) << frame;
    EXPECT_EQ(Output(store.reader()), raw[frame]) << frame;
  }
}

TEST(ReadFrame, BayerFramesAreDemosaiced) {
  std::vector<uint16_t> samples(kW * kH);
  std::iota(samples.begin(), samples.end(), 100);
  const Bytes raw = SampleBytes(samples);
  TestStore store(kW, kH, true, {Deflate(raw)});
  ASSERT_EQ(store.reader().ReadFrame(0), FrameRead::kDelivered);
  Bytes expected(kRgbSize);
  DemosaicBayer(raw.data(), expected.data(), kW, kH);
  EXPECT_EQ(Output(store.reader()), expected);
}

TEST(ReadFrame, RejectsOutOfRangeFrameWithoutTouchingAnything) {
  TestStore store(kW, kH, false, {Deflate(Pattern(kRgbSize, 1)), Deflate(Pattern(kRgbSize, 2))});
  VidHeader& r = store.reader();
  FILE* log = tmpfile();
  r.log_file = log;
  ASSERT_EQ(r.ReadFrame(1), FrameRead::kDelivered);
  const Bytes before = Output(r);
  const int64_t position = store.position();

  struct Case {
    int32_t frame;
    const char* entry;
  };
  const Case cases[] = {
      {-1, "\n\n Vid_Reader error\nVidHeader:128 asked frameNumber -1 > num_frames 2\n\n"},
      {2, "\n\n Vid_Reader error\nVidHeader:128 asked frameNumber 2 > num_frames 2\n\n"},
  };
  std::string expected_log;
  for (const Case& c : cases) {
    EXPECT_EQ(r.ReadFrame(c.frame), FrameRead::kRejected) << c.frame;
    expected_log += c.entry;
    EXPECT_EQ(ReadAll(log), expected_log);
    EXPECT_EQ(Output(r), before);
    EXPECT_EQ(store.position(), position);
  }
  r.log_file = nullptr;
  fclose(log);
}

TEST(ReadFrame, EmptyFrameIsBlackAndSkipsTheDemosaic) {
  std::vector<uint16_t> bright(kW * kH, 900);
  TestStore store(kW, kH, true, {Deflate(SampleBytes(bright)), Bytes{}, Deflate(SampleBytes(bright))});
  VidHeader& r = store.reader();
  ASSERT_EQ(r.ReadFrame(0), FrameRead::kDelivered);
  ASSERT_NE(Output(r), Bytes(kRgbSize, 0));
  // raw_buffer still holds frame 0: a demosaic run here would not be black.
  EXPECT_EQ(r.ReadFrame(1), FrameRead::kDelivered);
  EXPECT_EQ(Output(r), Bytes(kRgbSize, 0));
}

TEST(ReadFrame, LastFrameRunsToTheEndOfTheFile) {
  const Bytes last = Pattern(kRgbSize, 9);
  TestStore store(kW, kH, false, {Deflate(Pattern(kRgbSize, 1)), Deflate(last)});
  VidHeader& r = store.reader();
  ASSERT_EQ(r.ReadFrame(1), FrameRead::kDelivered);
  EXPECT_EQ(Output(r), last);
  // Positioned back at the frame before the read: the read ends at the end.
  fseek(r.video_file, 0, SEEK_END);
  const int64_t end = store.position();
  ASSERT_EQ(r.ReadFrame(1), FrameRead::kDelivered);
  EXPECT_EQ(store.position(), end);
}

// A valid zlib stream of many blocks: a full flush after every `chunk`
// bytes, as a writer that flushes often makes. Longer than compressBound.
Bytes DeflateInBlocks(const Bytes& raw, size_t chunk) {
  z_stream stream{};
  if (deflateInit(&stream, 6) != Z_OK) return {};
  Bytes packed(raw.size() * 16 + 64);
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  for (size_t at = 0; at < raw.size(); at += chunk) {
    stream.next_in = const_cast<Bytes::value_type*>(raw.data() + at);
    stream.avail_in = static_cast<uInt>(std::min(chunk, raw.size() - at));
    const bool last = at + chunk >= raw.size();
    if (deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH) == Z_STREAM_ERROR) return {};
  }
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

// Every frame that fits the buffer the opener sized is read, however long
// its stream; a frame that no longer fits (the file grew after the store
// was opened) is refused, not read past the buffer.
TEST(ReadFrame, ReadsEveryFrameThatFitsTheBuffer) {
  const Bytes raw = Pattern(kRgbSize, 3);
  const Bytes long_stream = DeflateInBlocks(raw, 2);
  ASSERT_GT(long_stream.size(), compressBound(kRgbSize));
  for (const std::vector<Bytes>& frames : std::vector<std::vector<Bytes>>{
           {long_stream}, {Deflate(raw), long_stream, Deflate(raw)}, {Deflate(raw), Deflate(raw), long_stream}}) {
    TestStore store(kW, kH, false, frames);
    for (int32_t frame = 0; frame < static_cast<int32_t>(frames.size()); ++frame) {
      ASSERT_EQ(store.reader().ReadFrame(frame), FrameRead::kDelivered) << frame << " of " << frames.size();
      EXPECT_EQ(Output(store.reader()), raw);
    }
  }

  TestStore store(kW, kH, false, {long_stream, Deflate(raw)});
  VidHeader& r = store.reader();
  FILE* grow = fopen(store.path().c_str(), "ab");
  ASSERT_NE(grow, nullptr);
  const Bytes appended(4096, 0x78);
  fwrite(appended.data(), 1, appended.size(), grow);
  fclose(grow);
  FILE* log = tmpfile();
  r.log_file = log;
  EXPECT_EQ(r.ReadFrame(1), FrameRead::kFailed);
  EXPECT_EQ(ReadAll(log), "\n\n Vid_Reader error\nVidHeader:157 cannot read frame_number 1 in video_file \n " +
                              store.path() + "\n\n");
  EXPECT_EQ(r.ReadFrame(0), FrameRead::kDelivered) << "frames the table bounds still read";
  EXPECT_EQ(Output(r), raw);
  r.log_file = nullptr;
  fclose(log);
}

// Each fault is logged with its exact text, reported as a failure, leaves
// no partial frame behind, and the next good frame reads normally.
TEST(ReadFrame, FailuresAreLoggedReportedAndSurvived) {
  const Bytes good = Pattern(kRgbSize, 4);
  const Bytes stream = Deflate(Pattern(kRgbSize, 5));
  Bytes damaged = stream;
  for (size_t i = 4; i < damaged.size() - 4; ++i) damaged[i] ^= 0x5a;
  const Bytes short_stream = Deflate(Pattern(kRgbSize - 6, 6));
  const Bytes long_stream = Deflate(Bytes(kRgbSize + 40, 7));
  const Bytes cut_stream(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));

  struct Case {
    const char* name;
    Bytes frame1;            // stored bytes of frame 1 (of 0, 1, 2), the one read
    int offset_index;        // offset to move after frame 0 was read
    int64_t offset_shift;    // how far
    bool cut_inside_frame1;  // the file ends 3 bytes into frame 1
    std::string message;     // %s is the store's file name
  };
  const std::string over = "VidHeader:157 cannot read frame_number 1 in video_file \n %s\n";
  const Case cases[] = {
      {"damaged stream", damaged, 0, 0, false,
       "VidHeader:167 error uncompressing frame_number 1 in video: %d != 45 \n"},
      {"short stream", short_stream, 0, 0, false, "VidHeader:167 error uncompressing frame_number 1 in video: 39 != 45 \n"},
      {"stream longer than a frame", long_stream, 0, 0, false,
       "VidHeader:167 error uncompressing frame_number 1 in video: 45 != 45 \n"},
      {"cut stream", cut_stream, 0, 0, false, "VidHeader:167 error uncompressing frame_number 1 in video: %d != 45 \n"},
      {"file ends inside a frame", stream, 0, 0, true, over},
      {"offsets decrease", stream, 2, -1000, false, over},
      {"offset cannot be sought", stream, 1, -1000000, false,
       "VidHeader:136 cannot seek to offset %ld for frame_number 1 in video_file \n %s\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStore store(kW, kH, false, {Deflate(good), c.frame1, stream});
    VidHeader& r = store.reader();
    if (c.cut_inside_frame1) {
      ASSERT_EQ(truncate(store.path().c_str(), store.offsets()[1] + 3), 0);
    }
    FILE* log = tmpfile();
    r.log_file = log;
    ASSERT_EQ(r.ReadFrame(0), FrameRead::kDelivered);
    store.offsets()[c.offset_index] += c.offset_shift;
    EXPECT_EQ(r.ReadFrame(1), FrameRead::kFailed);
    // Cleared, or untouched when the seek failed first; never a partial frame.
    EXPECT_TRUE(Output(r) == Bytes(kRgbSize, 0) || Output(r) == good);

    const std::string entry = ReadAll(log);
    const std::string banner = "\n\n Vid_Reader error\n";
    ASSERT_EQ(entry.rfind(banner, 0), 0u) << entry;
    std::string expected = c.message;
    const size_t name_at = expected.find("%s");
    if (name_at != std::string::npos) expected.replace(name_at, 2, store.path());
    const size_t offset_at = expected.find("%ld");
    if (offset_at != std::string::npos) expected.replace(offset_at, 3, std::to_string(store.offsets()[1]));
    const size_t produced_at = expected.find("%d");
    const std::string text = entry.substr(banner.size());
    if (produced_at != std::string::npos) {
      // A damaged stream shows how far zlib got before the fault, with
      // either inflater; a cut one got somewhere.
      Bytes scratch(kRgbSize);
      uint32_t zlib_count = kRgbSize;
      EXPECT_FALSE(InflateFrameZlib(c.frame1.data(), static_cast<uint32_t>(c.frame1.size()), scratch.data(),
                                    &zlib_count));
      if (std::string(c.name) == "cut stream") {
        EXPECT_GT(zlib_count, 0u);
      }
      expected.replace(produced_at, 2, std::to_string(zlib_count));
    }
    EXPECT_EQ(text, expected + "\n");

    store.offsets()[c.offset_index] -= c.offset_shift;
    ASSERT_EQ(r.ReadFrame(0), FrameRead::kDelivered) << "the reader stays usable";
    EXPECT_EQ(Output(r), good);
    r.log_file = nullptr;
    fclose(log);
  }
}

TEST(ReportReaderError, WritesToTheLogOrToStandardError) {
  FILE* log = tmpfile();
  ReportReaderError("VidHeader:1 text\n", log);
  EXPECT_EQ(ReadAll(log), "\n\n Vid_Reader error\nVidHeader:1 text\n\n");
  fclose(log);

  // The entry is in the file when the call returns, though the log keeps a
  // large buffer: read back through a stream of its own.
  char name[] = "/tmp/movex-log-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  FILE* buffered = fdopen(fd, "w");
  ASSERT_EQ(setvbuf(buffered, nullptr, _IOFBF, 1 << 16), 0);
  ReportReaderError("VidHeader:157 cannot read frame_number 3 in video_file \n x.store\n", buffered);
  FILE* reader = fopen(name, "rb");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ReadAll(reader),
            "\n\n Vid_Reader error\nVidHeader:157 cannot read frame_number 3 in video_file \n x.store\n\n");
  fclose(reader);
  fclose(buffered);
  remove(name);

  testing::internal::CaptureStderr();
  ReportReaderError("VidHeader:1 text\n", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "VidHeader:1 text\n\n");
}

// Under ASan (or valgrind) a block freed twice or never fails the test.
TEST(VidHeaderTeardown, FreesEachBlockOnce) {
  for (bool bayer : {false, true}) {
    TestStore store(kW, kH, bayer, {Deflate(Bytes(kW * kH * (bayer ? 2 : 3), 1))});
    ASSERT_EQ(store.reader().ReadFrame(0), FrameRead::kDelivered);
    delete store.release_reader();
  }
}

}  // namespace
