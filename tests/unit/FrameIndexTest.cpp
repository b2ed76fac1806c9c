// The frame index of a video stream: its lookups on a made-up index, and
// the index that the demuxing pass builds from real files (as many frames
// as ffprobe counts, ascending, a key frame first), including containers
// whose frames carry only decoding times and files whose timestamps do not
// start at zero; and the indexes read from MP4 and AVI files' own tables,
// which must be the demuxing pass's exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "platform/media/AviIndex.h"
#include "platform/media/FrameIndex.h"
#include "platform/media/Mp4Index.h"

namespace {

// Frames at 0, 40, 80, 120, 200 ms (a gap before the last), key frames 0 and 3.
FrameIndex MadeUpIndex() {
  FrameIndex index;
  const int64_t ms = 1000000;
  index.timestamps = {0, 40 * ms, 80 * ms, 120 * ms, 200 * ms};
  index.key = {true, false, false, true, false};
  index.segment_start = 0;
  index.segment_time = 0;
  return index;
}

TEST(FrameIndex, LooksUpFramesAndKeyFrames) {
  const FrameIndex index = MadeUpIndex();
  const int64_t ms = 1000000;
  struct Case {
    int64_t timestamp, nearest;
    bool matches;  // is that frame's own timestamp, within a quarter gap
  };
  const Case cases[] = {
      {-15 * ms, 0, false}, {0, 0, true},           {9 * ms, 0, true},    {11 * ms, 0, false},
      {59 * ms, 1, false}, {121 * ms, 3, true},    {160 * ms, 3, false}, {161 * ms, 4, false},
      {190 * ms, 4, true}, {5000 * ms, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index.Nearest(c.timestamp), c.nearest) << c.timestamp;
    EXPECT_EQ(index.Matches(c.nearest, c.timestamp), c.matches) << c.timestamp;
  }
  EXPECT_EQ(index.KeyFrameAtOrBefore(0), 0);
  EXPECT_EQ(index.KeyFrameAtOrBefore(2), 0);
  EXPECT_EQ(index.KeyFrameAtOrBefore(3), 3);
  EXPECT_EQ(index.KeyFrameAtOrBefore(4), 3);
  EXPECT_EQ(index.KeyFrameAfter(0, 2), -1);
  EXPECT_EQ(index.KeyFrameAfter(0, 3), 3);
  EXPECT_EQ(index.KeyFrameAfter(3, 4), -1);

  FrameIndex shifted = MadeUpIndex();
  shifted.segment_start = 40 * ms;  // an edit list: the first frame shows at 0
  EXPECT_EQ(shifted.PositionOf(1), 0);
  EXPECT_EQ(shifted.PositionOf(4), 160 * ms);
  EXPECT_EQ(shifted.PositionOf(0), 0);  // never before the start
}

// ffmpeg writes each file from the frame generator's output.
std::string MakeWithFfmpeg(const TempDir& dir, const std::string& name, const std::string& options, int frames) {
  const std::string path = dir.File(name);
  const char* tool = std::getenv("MOVEX_MAKE_FRAMES");
  const std::string command = Quoted(tool != nullptr ? tool : MOVEX_MAKE_FRAMES) + " " + std::to_string(frames) +
                              " 96 64 | ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt rgb24 -s 96x64 -r 25 -i - " +
                              options + " " + Quoted(path) + " 2>&1";
  int status = 0;
  const std::string output = RunCommand(command, &status);
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return path;
}

TEST(FrameIndex, CountsWhatFfprobeCountsOnRealFiles) {
  struct Case {
    const char* name;
    const char* options;
    bool ordered;  // the timestamps are the presentation order (else the grabber finds out)
  };
  const Case cases[] = {
      {"bframes.avi", "-c:v mpeg4 -bf 2 -g 12 -q:v 2", true},
      {"late.mkv", "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -output_ts_offset 3", true},
      {"fragmented.mp4", "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -movflags frag_keyframe+empty_moov",
       true},
      // Presentation times on some frames, decoding times on the others.
      {"program.mpg", "-c:v mpeg2video -q:v 2 -g 12 -bf 2 -f vob", false},
      {"transport.ts", "-c:v mpeg2video -q:v 2 -g 12 -bf 2", true},
      {"bare.m2v", "-c:v mpeg2video -q:v 2 -g 12 -bf 2 -f mpeg2video", true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeWithFfmpeg(dir, c.name, c.options, 30);
    const FrameIndex index = BuildFrameIndex(path, "");
    ASSERT_TRUE(index.error.empty()) << index.error;
    EXPECT_NE(FfprobeVideo(path).find("nb_read_frames=" + std::to_string(index.size())), std::string::npos)
        << FfprobeVideo(path);
    ASSERT_EQ(index.key.size(), index.size());
    if (c.ordered) {
      EXPECT_TRUE(index.key.front());
      EXPECT_FALSE(index.counted);
      for (size_t k = 1; k < index.size(); ++k) EXPECT_LT(index.timestamps[k - 1], index.timestamps[k]) << k;
    }
  }
  // A file the demuxer cannot read says so instead of counting nothing.
  WriteFile(dir.File("text.mkv"), "not a video at all\n");
  const FrameIndex none = BuildFrameIndex(dir.File("text.mkv"), "");
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.error.empty());
}

// The sample tables of an MP4 or QuickTime file give the index that the
// demuxing pass finds, without reading the media; what they cannot answer
// alone (fragments, an edit list with an empty edit first) is left to the
// pass.
TEST(FrameIndex, ReadsMp4SampleTablesAsTheDemuxerStampsTheFrames) {
  struct Case {
    const char* name;
    const char* options;
    bool from_tables;
  };
  const Case cases[] = {
      {"ntsc.mp4", "-r 30000/1001 -c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p", true},
      {"bframes.mp4", "-c:v mpeg4 -bf 2 -g 12 -q:v 2", true},
      // B-frames shown after the track's stated duration.
      {"noedit.mp4", "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -use_editlist 0", true},
      {"mjpeg.mov", "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p -video_track_timescale 25", true},
      {"offset.mp4", "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -output_ts_offset 0.1", false},
      {"fragmented.mp4", "-c:v libx264 -preset ultrafast -g 12 -movflags frag_keyframe+empty_moov", false},
      {"late.mkv", "-c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeWithFfmpeg(dir, c.name, c.options, 30);
    FrameIndex tables;
    ASSERT_EQ(IndexFromMp4(path, &tables), c.from_tables);
    if (!c.from_tables) continue;
    const FrameIndex demuxed = BuildFrameIndex(path, "");
    EXPECT_EQ(tables.timestamps, demuxed.timestamps);
    EXPECT_EQ(tables.key, demuxed.key);
    EXPECT_EQ(tables.segment_start, demuxed.segment_start);
    EXPECT_EQ(tables.segment_time, demuxed.segment_time);
  }
  WriteFile(dir.File("short.mp4"), std::string("\0\0\0\x20moov", 8));  // a box longer than the file
  FrameIndex none;
  EXPECT_FALSE(IndexFromMp4(dir.File("short.mp4"), &none));

  // A sample table of more frames than the file has bytes (fifty million in
  // a few kilobytes) is refused, not expanded into gigabytes of index.
  std::ifstream made(MakeWithFfmpeg(dir, "inflated.mp4", "-c:v mpeg4 -g 12 -use_editlist 0", 30), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());
  const size_t stts = bytes.find("stts");
  ASSERT_NE(stts, std::string::npos);
  // stts: tag, version and flags, entry count, then the first entry's sample count.
  bytes.replace(stts + 12, 4, std::string("\x02\xfa\xf0\x80", 4));
  WriteFile(dir.File("inflated.mp4"), bytes);
  EXPECT_FALSE(IndexFromMp4(dir.File("inflated.mp4"), &none));
}

// What never becomes a picture is no frame: the samples before a cut that an
// edit list hides (`-ss` with `-c copy`; where the demuxer ends such a
// stream only it can tell, and the tables leave it to the pass), and the
// pictures of a transport stream cut in the middle of a group of pictures
// before its first key frame. Each count is ffprobe's, frame 0 a key frame.
TEST(FrameIndex, LeavesOutWhatNeverBecomesAPicture) {
  TempDir dir;
  const std::string x264 = "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -x264-params repeat-headers=1";
  MakeWithFfmpeg(dir, "whole.mp4", x264, 120);
  MakeWithFfmpeg(dir, "whole-h264.ts", x264, 60);
  MakeWithFfmpeg(dir, "whole-mpeg2.ts", "-c:v mpeg2video -q:v 2 -g 12 -bf 2", 60);
  const std::string commands[] = {
      "ffmpeg -v error -nostdin -y -ss 1.7 -i whole.mp4 -c copy cut.mp4",
      // Half the packets: the cut lies inside a group of pictures.
      "tail -c $(( $(stat -c %s whole-h264.ts) / 376 * 188 )) whole-h264.ts > cut-h264.ts",
      "tail -c $(( $(stat -c %s whole-mpeg2.ts) / 376 * 188 )) whole-mpeg2.ts > cut-mpeg2.ts",
  };
  for (const std::string& command : commands) {
    int status = 0;
    const std::string output = RunCommand("cd " + Quoted(dir.File("")) + " && " + command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command << "\n" << output;
  }
  for (const char* name : {"cut.mp4", "cut-h264.ts", "cut-mpeg2.ts"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    const FrameIndex demuxed = BuildFrameIndex(path, "");
    ASSERT_TRUE(demuxed.error.empty()) << demuxed.error;
    ASSERT_GT(demuxed.size(), 10u);
    EXPECT_LT(demuxed.size(), 90u);
    EXPECT_NE(FfprobeVideo(path).find("nb_read_frames=" + std::to_string(demuxed.size())), std::string::npos)
        << demuxed.size() << " frames; " << FfprobeVideo(path);
    EXPECT_TRUE(demuxed.key.front());
    FrameIndex tables;
    EXPECT_FALSE(IndexFromMp4(path, &tables));
  }
}

// The colour description of an MP4's video (nclx), whose full range the
// engine's demuxer drops: its matrix code and range as ffmpeg wrote them;
// a file that states none has none.
TEST(FrameIndex, ReadsTheColourDescriptionOfMp4Video) {
  struct Case {
    const char* name;
    const char* options;
    bool described;
    uint16_t matrix;
    bool full_range;
  };
  const std::string x264 = "-c:v libx264 -preset ultrafast -pix_fmt ";
  const Case cases[] = {
      {"full-601.mp4", "yuvj420p -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m", true, 6, true},
      {"full-709.mp4", "yuv420p -color_range pc -colorspace bt709 -color_primaries bt709 -color_trc bt709", true, 1, true},
      {"limited-709.mp4", "yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709", true, 1, false},
      {"untagged.mp4", "yuv420p", false, 2, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mp4Colour colour;
    EXPECT_EQ(Mp4VideoColour(MakeWithFfmpeg(dir, c.name, x264 + c.options, 2), &colour), c.described);
    EXPECT_EQ(colour.matrix, c.matrix);
    EXPECT_EQ(colour.full_range, c.full_range);
  }
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

uint32_t Le32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

void PutLe32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::string Le32Bytes(uint32_t value) {
  std::string bytes(4, '\0');
  PutLe32(&bytes, 0, value);
  return bytes;
}

// An OpenDML index for a one-stream AVI file that ffmpeg wrote with an
// idx1 (small files get none of their own): the super index goes where
// ffmpeg reserves its room in the stream header, a standard index chunk
// at the end of the movi list. The idx1 is left in place but marks every
// frame a key frame, so an index read from it differs from the demuxer's.
std::string WithOpenDmlIndex(std::string bytes) {
  const size_t movi = bytes.find("movi") - 8;
  const size_t movi_end = movi + 8 + Le32At(bytes, movi + 4);
  const size_t idx1 = bytes.find("idx1", movi_end);
  const size_t entries = Le32At(bytes, idx1 + 4) / 16;
  std::string ix = "ix00" + Le32Bytes(static_cast<uint32_t>(24 + 8 * entries)) + std::string("\x02\0\0\x01", 4) +
                   Le32Bytes(static_cast<uint32_t>(entries)) + "00dc" + Le32Bytes(static_cast<uint32_t>(movi)) +
                   std::string(8, '\0');
  for (size_t e = 0; e < entries; ++e) {
    const size_t entry = idx1 + 8 + 16 * e;
    const uint32_t data = static_cast<uint32_t>(movi + 8 + Le32At(bytes, entry + 8) + 8);  // offsets from "movi"
    const bool key = (Le32At(bytes, entry + 4) & 0x10) != 0;
    ix += Le32Bytes(data - static_cast<uint32_t>(movi)) + Le32Bytes(Le32At(bytes, entry + 12) | (key ? 0 : 0x80000000u));
    PutLe32(&bytes, entry + 4, 0x10);
  }
  const size_t junk = bytes.find("JUNK", bytes.find("strf"));
  std::string indx = std::string("\x04\0\0\0", 4) + Le32Bytes(1) + "00dc" + std::string(12, '\0') +
                     Le32Bytes(static_cast<uint32_t>(movi_end)) + std::string(4, '\0') + Le32Bytes(static_cast<uint32_t>(ix.size())) +
                     Le32Bytes(static_cast<uint32_t>(entries));
  bytes.replace(junk, 4, "indx");
  bytes.replace(junk + 8, indx.size(), indx);
  bytes.insert(movi_end, ix);
  PutLe32(&bytes, movi + 4, static_cast<uint32_t>(movi_end + ix.size() - movi - 8));
  PutLe32(&bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
  return bytes;
}

void ExpectIndexOfTheDemuxer(const std::string& path, size_t frames) {
  FrameIndex read;
  ASSERT_TRUE(IndexFromAvi(path, &read));
  const FrameIndex demuxed = BuildFrameIndex(path, "");
  ASSERT_TRUE(demuxed.error.empty()) << demuxed.error;
  if (frames != 0) {
    EXPECT_EQ(read.size(), frames);
  }
  EXPECT_EQ(read.timestamps, demuxed.timestamps);
  EXPECT_EQ(read.key, demuxed.key);
  EXPECT_EQ(read.segment_start, demuxed.segment_start);
  EXPECT_EQ(read.segment_time, demuxed.segment_time);
  EXPECT_EQ(read.counted, demuxed.counted);
  EXPECT_TRUE(read.error.empty()) << read.error;
}

// The index of an AVI file gives the index that the demuxing pass finds
// (the same timestamps to the nanosecond, the same key frames), for the
// codecs and writers users meet; empty chunks (dropped frames) keep their
// time but are no frames. What the demuxer decides for itself is left to
// the pass.
TEST(FrameIndex, ReadsAviIndexesAsTheDemuxerStampsTheFrames) {
  struct Case {
    const char* name;
    const char* options;
    bool from_index;
    size_t frames;  // 0: not checked
  };
  const Case cases[] = {
      {"mpeg4.avi", "-c:v mpeg4 -g 12 -q:v 2", true, 30},
      {"bframes.avi", "-c:v mpeg4 -bf 2 -g 12 -q:v 2", true, 30},
      {"xvid.avi", "-c:v mpeg4 -vtag XVID -bf 2 -g 12 -q:v 2", true, 30},
      {"mjpeg.avi", "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p", true, 30},
      {"raw.avi", "-c:v rawvideo -pix_fmt bgr24", true, 30},
      {"ntsc.avi", "-r 30000/1001 -c:v mpeg4 -g 12 -q:v 2", true, 0},
      {"dropped.avi", "-vf 'select=not(between(n\\,5\\,7))' -fps_mode passthrough -c:v mpeg4 -g 12 -q:v 2", true, 27},
      {"audio.avi", "-f lavfi -i sine=duration=1.2 -c:v mpeg4 -g 12 -q:v 2 -c:a pcm_s16le -shortest", true, 0},
      {"audiofirst.avi", "-f lavfi -i sine=duration=1.2 -map 1:a -map 0:v -c:v mjpeg -c:a mp3", true, 0},
      {"twovideos.avi", "-map 0:v -map 0:v -c:v mpeg4", false, 0},
      // H.264: its parser decides the key frames by the pictures' slices.
      {"h264.avi", "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p", false, 0},
      // A packed bitstream (a B-frame inside the chunk before it): the
      // parser splits those chunks into frames of one timestamp.
      {"packed.avi", "-c:v libxvid -bf 2 -g 12", false, 0},
      // Unpacked again, with key flags on B-frames.
      {"unpacked.avi", "-c:v libxvid -bf 2 -g 12 -bsf:v mpeg4_unpack_bframes", false, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeWithFfmpeg(dir, c.name, c.options, 30);
    if (c.from_index) {
      ExpectIndexOfTheDemuxer(path, c.frames);
    } else {
      FrameIndex none;
      EXPECT_FALSE(IndexFromAvi(path, &none));
    }
  }
  {
    SCOPED_TRACE("OpenDML index");
    WriteFile(dir.File("opendml.avi"), WithOpenDmlIndex(ReadBytes(dir.File("bframes.avi"))));
    ExpectIndexOfTheDemuxer(dir.File("opendml.avi"), 30);
  }
  {
    // No compression in the format: the stream header's handler names it.
    SCOPED_TRACE("coding in the handler");
    std::string bytes = ReadBytes(dir.File("bframes.avi"));
    bytes.replace(bytes.find("strf") + 8 + 16, 4, std::string(4, '\0'));
    WriteFile(dir.File("handler.avi"), bytes);
    ExpectIndexOfTheDemuxer(dir.File("handler.avi"), 30);
  }
  {
    // As the conversion writes it (offsets from the file's start).
    SCOPED_TRACE("converted");
    int status = 0;
    const std::string command = "gst-launch-1.0 -q filesrc location=" + Quoted(dir.File("mpeg4.avi")) +
                                " ! decodebin ! videoconvert ! avimux ! filesink location=" +
                                Quoted(dir.File("converted.avi")) + " 2>&1";
    const std::string output = RunCommand(command, &status);
    ASSERT_EQ(status, 0) << command << "\n" << output;
    ExpectIndexOfTheDemuxer(dir.File("converted.avi"), 30);
  }
}

// An index that does not fit the file, or a header the demuxer reads in a
// way of its own, leaves the file to the demuxing pass.
TEST(FrameIndex, LeavesDamagedOrUnusualAviIndexesToTheDemuxer) {
  TempDir dir;
  const std::string made = ReadBytes(MakeWithFfmpeg(dir, "made.avi", "-c:v mpeg4 -bf 2 -g 12 -q:v 2", 30));
  const size_t idx1 = made.find("idx1");
  const size_t strh = made.find("strh");
  const size_t entry = idx1 + 8 + 16 * 5;  // the sixth frame's: id, flags, offset, size
  struct Case {
    const char* name;
    std::function<void(std::string*)> damage;
  };
  const Case cases[] = {
      {"cut in the index", [&](std::string* b) { b->resize(idx1 + 8 + 16 * 12 + 5); }},
      {"entry past the end", [&](std::string* b) { PutLe32(b, entry + 8, 0x7ffffff0); }},
      {"entry size not its chunk's", [&](std::string* b) { PutLe32(b, entry + 12, Le32At(*b, entry + 12) + 1); }},
      {"entry offset not its chunk's", [&](std::string* b) { PutLe32(b, entry + 8, Le32At(*b, entry + 8) + 2); }},
      {"entries out of order", [&](std::string* b) { b->replace(entry, 16, made.substr(entry + 16, 16) + made.substr(entry, 16)); }},
      {"stream start offset", [&](std::string* b) { PutLe32(b, strh + 8 + 28, 5); }},
      {"rate the demuxer replaces", [&](std::string* b) { PutLe32(b, strh + 8 + 24, 2 * Le32At(*b, strh + 8 + 20)); }},
      {"index flag off", [&](std::string* b) { PutLe32(b, made.find("avih") + 8 + 12, 0); }},
      // The parser, not the index, says which pictures are key frames.
      {"key flag on a delta frame", [&](std::string* b) { PutLe32(b, entry + 4, 0x10); }},
      {"key frame without its flag", [&](std::string* b) { PutLe32(b, idx1 + 8 + 4, 0); }},
      // The parser drops the pictures before the first key frame with its
      // stream headers: here the first chunk made empty (offsets from "movi").
      {"delta frame first", [&](std::string* b) {
         PutLe32(b, idx1 + 8 + 12, 0);
         PutLe32(b, made.find("movi") + Le32At(made, idx1 + 8 + 8) + 4, 0);
       }},
  };
  FrameIndex first;
  ASSERT_TRUE(IndexFromAvi(dir.File("made.avi"), &first));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = made;
    c.damage(&bytes);
    WriteFile(dir.File("damaged.avi"), bytes);
    FrameIndex none;
    none.timestamps = {-7};
    EXPECT_FALSE(IndexFromAvi(dir.File("damaged.avi"), &none));
    EXPECT_EQ(none.timestamps, std::vector<int64_t>{-7});
  }
  WriteFile(dir.File("short.avi"), std::string("RIFF\x20\0\0\0AVI ", 12));  // a RIFF longer than the file
  FrameIndex none;
  EXPECT_FALSE(IndexFromAvi(dir.File("short.avi"), &none));
  EXPECT_FALSE(IndexFromAvi(dir.File("made.avi") + ".missing", &none));
}

// A long index (here 70000 frames) is read in parts, between which Ctrl-C
// stops the opening with the pass's own words instead of leaving the file
// to a pass that would not stop.
TEST(FrameIndex, StopsReadingALongAviIndexWhenInterrupted) {
  TempDir dir;
  const std::string path = dir.File("long.avi");
  int status = 0;
  const std::string command = "ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt gray -s 2x2 -r 1000 -i /dev/zero "
                              "-frames:v 70000 -c:v copy " + Quoted(path) + " 2>&1";
  const std::string output = RunCommand(command, &status);
  ASSERT_EQ(status, 0) << command << "\n" << output;
  TestInterrupt interrupt;
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted" : "not interrupted");
    interrupt.Raise(interrupted);
    FrameIndex index;
    ASSERT_TRUE(IndexFromAvi(path, &index));
    EXPECT_EQ(index.size(), interrupted ? 0u : 70000u);
    EXPECT_EQ(index.error, interrupted ? "opening was interrupted (Ctrl-C)" : "");
  }
}

}  // namespace
