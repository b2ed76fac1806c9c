// The bounded reader's rules (every read, skip, window and box checked
// against what remains; a failure sticks; counts checked before they are
// multiplied), and the index readers on hostile files that
// tools/movex_make_hostile makes from small real files: each refused or
// read within bounds, in well under a second, the ones no demuxer may read
// refused with their reason, and the demuxing pass bounded on its own; the
// seek arithmetic on timestamps near the ends of the 64-bit range.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "MediaTestSupport.h"
#include "platform/media/AviIndex.h"
#include "platform/media/BoundedReader.h"
#include "platform/media/FrameIndex.h"
#include "platform/media/Mp4Index.h"

namespace {

std::string Be32Bytes(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// Far above what a bounded read takes (milliseconds; about a second under
// the sanitizers' debug build on a loaded machine), far below the minutes
// the unbounded reads took.
constexpr std::chrono::seconds kUnbounded{10};

TEST(BoundedReader, ChecksEveryReadAgainstWhatRemains) {
  TempDir dir;
  WriteFile(dir.File("bytes"), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10));
  BoundedReader file = BoundedReader::Open(dir.File("bytes"));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.file_size(), 10u);
  EXPECT_EQ(file.Be32(), 0x01020304u);
  EXPECT_EQ(file.Le16(), 0x0605u);
  BoundedReader part = file.Take(3);  // 07 08 09
  EXPECT_EQ(file.remaining(), 1u);
  EXPECT_EQ(part.U8(), 7);
  EXPECT_FALSE(part.Fits(1, 4));
  EXPECT_TRUE(part.Fits(2, 1));
  EXPECT_FALSE(part.Fits(uint64_t{1} << 62, 8));  // no overflow into a small product
  EXPECT_EQ(part.Le32(), 0u);                     // past the window: fails...
  EXPECT_FALSE(part.ok());
  EXPECT_EQ(part.U8(), 0u);  // ...for good
  EXPECT_FALSE(file.Take(2).ok());
  EXPECT_FALSE(file.ok());
  const BoundedReader whole = BoundedReader::Open(dir.File("bytes"));
  EXPECT_FALSE(whole.Window(8, 3).ok());
  EXPECT_FALSE(whole.Window(~uint64_t{0}, 2).ok());
  EXPECT_EQ(whole.Window(8, 2).remaining(), 2u);
  EXPECT_FALSE(BoundedReader::Open(dir.File("missing")).ok());
  // A named pipe is no file to read an index from, and does not block the open.
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(BoundedReader::Open(dir.File("pipe")).ok());
  FrameIndex none;
  EXPECT_FALSE(IndexFromMp4(dir.File("pipe"), &none));
  EXPECT_FALSE(IndexFromAvi(dir.File("pipe"), &none));
}

TEST(BoundedReader, HandsOutBoxesThatFitTheirParent) {
  struct Case {
    const char* name;
    std::string bytes;
    BoxFormat format;
    int boxes;       // read before the end or a failure
    bool parent_ok;  // after the last
  };
  const Case cases[] = {
      {"two boxes", Be32Bytes(8) + "free" + Be32Bytes(9) + "skip" + "x", BoxFormat::kMp4, 2, true},
      {"size 0: to the end", Be32Bytes(0) + "mdat" + "abc", BoxFormat::kMp4, 1, true},
      {"64-bit size 2^64 - 8", Be32Bytes(1) + "free" + Be32Bytes(0xffffffff) + Be32Bytes(0xfffffff8) + "pad",
       BoxFormat::kMp4, 0, false},
      {"size below its header", Be32Bytes(7) + "free", BoxFormat::kMp4, 0, false},
      {"longer than its parent", Be32Bytes(8) + "free" + Be32Bytes(64) + "free", BoxFormat::kMp4, 1, false},
      {"odd chunk, padded", std::string("JUNK\x01\0\0\0x\0LIST\x04\0\0\0movi", 22), BoxFormat::kRiff, 2, true},
      {"last pad byte missing", std::string("JUNK\x01\0\0\0x", 9), BoxFormat::kRiff, 1, true},
      {"chunk past its parent", std::string("JUNK\xf0\xff\xff\xff", 8), BoxFormat::kRiff, 0, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("boxes"), c.bytes);
    BoundedReader parent = BoundedReader::Open(dir.File("boxes"));
    Box box;
    int boxes = 0;
    while (NextBox(&parent, c.format, &box)) {
      ++boxes;
      EXPECT_LE(box.payload.end(), parent.end());
    }
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(parent.ok(), c.parent_ok);
  }
}

// ffmpeg writes the seeds; the generator makes the hostile files from them.
std::string MakeSeed(const TempDir& dir, const std::string& name, const std::string& options) {
  const std::string path = dir.File(name);
  int status = 0;
  const std::string command = Quoted(MOVEX_MAKE_FRAMES) + " 30 96 64 | ffmpeg -v error -nostdin -y -f rawvideo " +
                              "-pix_fmt rgb24 -s 96x64 -r 25 -i - " + options + " " + Quoted(path) + " 2>&1";
  const std::string output = RunCommand(command, &status);
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return path;
}

std::string MakeHostile(const TempDir& dir, const std::string& kind, const std::string& seed) {
  const std::string path = dir.File(kind);
  int status = 0;
  const std::string command = Quoted(MOVEX_MAKE_HOSTILE) + " " + kind + " " + Quoted(path) + " " +
                              (seed.empty() ? "" : Quoted(seed)) + " 2>&1";
  const std::string output = RunCommand(command, &status);
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return path;
}

TEST(HostileIndex, IsRefusedOrReadWithinBounds) {
  TempDir dir;
  const std::string mp4 = MakeSeed(dir, "seed.mp4", "-c:v mpeg4 -g 12 -q:v 2");
  const std::string avi = MakeSeed(dir, "seed.avi", "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p");
  const std::string raw = MakeSeed(dir, "raw.avi", "-c:v rawvideo -pix_fmt bgr24");
  struct Case {
    const char* kind;
    const std::string& seed;
    bool mp4;
    const char* error;    // the reader's refusal; empty: left to the demuxing pass
    const char* refusal;  // the screen's, before any demuxer reads the file
  };
  const std::string none;
  const char* const kDuplicateIndex = "its OpenDML index names the same standard index more than once";
  const Case cases[] = {
      // 40 tracks whose stts claims 64 M samples each before the real one:
      // the first video track's tables disagree, so the pass reads it.
      {"mp4-tracks", mp4, true, "", ""},
      {"mp4-stts", mp4, true, "", ""},
      {"mp4-timescale", mp4, true, kTooLateText, kTooLateText},
      {"mp4-repeat", mp4, true, "", kRepeatedDataText},
      {"mp4-bigbox", none, true, "", ""},
      {"avi-super", avi, false, kDuplicateIndex, kDuplicateIndex},
      {"avi-repeat", avi, false, "", kRepeatedDataText},
      {"avi-empty", raw, false, "", ""},
      {"avi-past", raw, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string path = MakeHostile(dir, c.kind, c.seed);
    FrameIndex index;
    index.timestamps = {-7};
    const auto start = std::chrono::steady_clock::now();
    const bool returned = c.mp4 ? IndexFromMp4(path, &index) : IndexFromAvi(path, &index);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kUnbounded);
    EXPECT_EQ(returned, *c.error != '\0');
    if (returned) {
      EXPECT_TRUE(index.empty());
      EXPECT_EQ(index.error, c.error);
    } else {
      EXPECT_EQ(index.timestamps, std::vector<int64_t>{-7});
    }
    EXPECT_EQ(c.mp4 ? Mp4IndexRefusal(path) : AviIndexRefusal(path), c.refusal);
    EXPECT_EQ(c.mp4 ? AviIndexRefusal(path) : Mp4IndexRefusal(path), "");
  }
  // The seeds themselves are read, and the AVI one is no refusal.
  FrameIndex read;
  EXPECT_TRUE(IndexFromMp4(mp4, &read));
  EXPECT_EQ(read.size(), 30u);
  EXPECT_TRUE(IndexFromAvi(avi, &read));
  EXPECT_EQ(read.size(), 30u);
  EXPECT_EQ(AviIndexRefusal(avi), "");
  EXPECT_EQ(Mp4IndexRefusal(mp4), "");
  // What the demuxing pass makes of them where no screen came first: the
  // same data again and again ends it at once; chunks that are all empty
  // or all outside the file give no frames, and it says so.
  struct Pass {
    const char* kind;
    const char* error;
  };
  const Pass passes[] = {
      {"mp4-repeat", kRepeatedDataText},
      {"avi-repeat", kRepeatedDataText},
      {"avi-empty", "its video stream ended before its first frame"},
      {"avi-past", "its video stream ended before its first frame"},
  };
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.kind);
    const auto start = std::chrono::steady_clock::now();
    const FrameIndex pass = BuildFrameIndex(dir.File(p.kind), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, kUnbounded);
    EXPECT_TRUE(pass.empty());
    EXPECT_EQ(pass.error, p.error);
  }
}

// The sample tables are read in loops that ask for Ctrl-C as they go.
TEST(HostileIndex, StopsReadingMp4TablesWhenInterrupted) {
  TempDir dir;
  const std::string mp4 = MakeSeed(dir, "seed.mp4", "-c:v mpeg4 -g 12 -q:v 2");
  TestInterrupt interrupt;
  interrupt.Raise(true);
  FrameIndex index;
  ASSERT_TRUE(IndexFromMp4(mp4, &index));
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.error, "opening was interrupted (Ctrl-C)");
}

// Positions and matches near the ends of the range saturate instead of
// overflowing (an mdhd timescale of 1 and a large edit reach them).
TEST(HostileIndex, SeekArithmeticSaturates) {
  FrameIndex index;
  index.timestamps = {INT64_MIN, -1, 0, INT64_MAX - 1, INT64_MAX};
  index.key = {true, true, true, true, true};
  index.segment_start = -(int64_t{1} << 62);
  index.segment_time = int64_t{1} << 62;
  EXPECT_EQ(index.PositionOf(4), INT64_MAX);
  EXPECT_EQ(index.PositionOf(3), INT64_MAX);
  EXPECT_EQ(index.PositionOf(0), 0);
  index.segment_start = int64_t{1} << 62;
  index.segment_time = 0;
  EXPECT_EQ(index.PositionOf(0), 0);  // before the start
  EXPECT_EQ(index.Nearest(INT64_MIN), 0);
  EXPECT_EQ(index.Nearest(INT64_MAX), 4);
  EXPECT_EQ(index.Nearest(-(int64_t{1} << 62)), 1);
  EXPECT_TRUE(index.Matches(0, INT64_MIN));
  EXPECT_FALSE(index.Matches(0, 0));
  EXPECT_TRUE(index.Matches(4, INT64_MAX));
  EXPECT_FALSE(index.Matches(3, INT64_MAX));  // a gap of 1: only its own time matches
}

}  // namespace
