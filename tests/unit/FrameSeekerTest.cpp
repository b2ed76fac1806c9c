// The frame seeker on made-up indexes, with a stand-in decoder that plays
// the tap's part (flush, then each decoded picture named in turn, the
// frame after a delivery read ahead when the seeker asks): which way each
// request of a sequence takes (in order, a few on, across key frames,
// backwards, random, past the end, counting from the start), which
// requests are handed a frame read ahead, that every request names exactly
// its frame, and the fall-back to counting when decoded timestamps do not
// follow the index.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/media/FrameSeeker.h"

namespace {

using Way = FrameSeeker::Way;
using Naming = FrameSeeker::Naming;

constexpr int64_t kFrameNs = 33'333'333;  // 30 frames per second

// `frames` frames, a key frame every `gop`; counted: named by their count.
FrameIndex MadeUpIndex(int frames, int gop, bool counted = false) {
  FrameIndex index;
  for (int k = 0; k < frames; ++k) {
    index.timestamps.push_back(k * kFrameNs);
    index.key.push_back(k % gop == 0);
  }
  index.counted = counted;
  return index;
}

// Decodes as an engine would: from the key frame a seek lands on, or on
// from the picture it holds, each picture carrying its index timestamp
// plus `skew` (a stream whose decoded timestamps break the index).
struct StandInDecoder {
  FrameSeeker& seeker;
  const FrameIndex index;  // the stream's real timestamps
  int64_t skew = 0;
  int64_t position = 0;  // the picture the decoder hands on next
  int64_t prepared = -1;  // the picture read ahead and held, converted
  int flushes = 0;
  int read_ahead = 0;     // pictures read ahead

  // After a handover, as the tap: the next picture read ahead if the
  // seeker names it so.
  int64_t HandOn(int64_t frame) {
    seeker.HandedOn();
    position = frame + 1;
    if (position < static_cast<int64_t>(index.size())) {
      prepared = seeker.ReadAhead(true, index.timestamps[position] + skew);
      if (prepared >= 0) {
        EXPECT_EQ(prepared, position);
        ++position;
        ++read_ahead;
      }
    }
    return frame;
  }

  // Carries out a step like the pipeline and the tap: what was delivered
  // (-1: nothing), and how the last picture was named.
  int64_t Carry(const FrameSeeker::Step& step, Naming* last) {
    const int64_t held = prepared;
    prepared = -1;  // handed over or discarded
    if (step.prepared) {
      EXPECT_EQ(step.way, Way::kForward);
      EXPECT_EQ(held, step.frame) << "a frame read ahead handed over for another";
      return held == step.frame ? HandOn(held) : -1;
    }
    switch (step.way) {
      case Way::kPastEnd:
        return -1;
      case Way::kSeek:
        ++flushes;
        seeker.Flushed();
        position = index.KeyFrameAtOrBefore(step.frame);
        EXPECT_GE(step.seek_ns, index.timestamps[position]) << "frame " << step.frame;
        EXPECT_LT(step.seek_ns, index.timestamps[position] + kFrameNs) << "frame " << step.frame;
        break;
      case Way::kCount:
        seeker.PipelineGone();
        seeker.CountFromStart();
        position = 0;
        break;
      case Way::kForward:
        break;
    }
    for (; position < static_cast<int64_t>(index.size()); ++position) {
      *last = seeker.Name(true, index.timestamps[position] + skew);
      if (*last == Naming::kBefore) continue;
      if (*last != Naming::kTarget) return -1;  // held: it may be the next target
      return HandOn(position);
    }
    seeker.Ended();
    return -1;
  }
};

struct Request {
  int64_t frame;
  Way way;
  bool prepared = false;  // handed the frame read ahead
};

void ExpectWays(FrameSeeker& seeker, StandInDecoder& decoder, const std::vector<Request>& requests) {
  for (const Request& r : requests) {
    const FrameSeeker::Step step = seeker.Plan(r.frame);
    EXPECT_EQ(step.way, r.way) << "frame " << r.frame;
    EXPECT_EQ(step.prepared, r.prepared) << "frame " << r.frame;
    Naming last = Naming::kBefore;
    const int64_t delivered = decoder.Carry(step, &last);
    EXPECT_EQ(delivered, r.way == Way::kPastEnd ? -1 : step.frame) << "frame " << r.frame;
  }
}

// Reading on costs decoding, not a seek per frame: on from the held
// picture while fewer than kForwardFrames lie between or no key frame
// does; a flushing seek behind the decoder or far on across key frames.
TEST(FrameSeeker, ReadingOnDecodesForwardAndSeeksOnlyBehindOrFarOn) {
  FrameSeeker seeker(MadeUpIndex(45, 10));
  StandInDecoder decoder{seeker, seeker.index()};
  ExpectWays(seeker, decoder,
             {{0, Way::kSeek},    {1, Way::kForward},  {2, Way::kForward, true},  {3, Way::kForward, true},
              {9, Way::kForward}, {10, Way::kForward}, {11, Way::kForward, true},  // on, across a key frame
              {21, Way::kForward},                                          // 10 on: still decoded to
              {40, Way::kSeek},                                             // far on, key frames between
              {41, Way::kForward}, {5, Way::kSeek},                         // behind: sought
              {5, Way::kSeek},                                              // the same frame again
              {44, Way::kSeek},    {45, Way::kPastEnd}, {46, Way::kPastEnd},
              {44, Way::kSeek},  // nothing held after the end
              {-3, Way::kSeek}});
  EXPECT_EQ(decoder.flushes, 7);
}

TEST(FrameSeeker, EveryRequestOfARandomSequenceNamesItsFrame) {
  for (int gop : {1, 7, 250}) {
    SCOPED_TRACE(gop);
    FrameSeeker seeker(MadeUpIndex(300, gop));
    StandInDecoder decoder{seeker, seeker.index()};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int64_t> any(0, 299);
    int in_order = 0;
    for (int i = 0; i < 200; ++i) {
      const int64_t frame = any(random);
      const FrameSeeker::Step step = seeker.Plan(frame);
      EXPECT_NE(step.way, Way::kCount);
      in_order += step.in_order;
      Naming last = Naming::kBefore;
      EXPECT_EQ(decoder.Carry(step, &last), frame);
    }
    EXPECT_EQ(decoder.read_ahead, in_order) << "reading at random prepares nothing";
  }
}

// Reading in order, the frame after each delivery is read ahead and the
// request for it handed it as it is; any other request passes it over
// (on by decoding, behind or far on by a seek, at the end nothing is
// read ahead), and the first request after a jump reads nothing ahead.
TEST(FrameSeeker, ReadsAheadOnlyInOrderAndHandsOverOnlyTheFrameReadAhead) {
  for (bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "counted" : "by timestamp");
    FrameSeeker seeker(MadeUpIndex(45, 10, counted));
    StandInDecoder decoder{seeker, seeker.index()};
    const Way far = counted ? Way::kForward : Way::kSeek;
    const Way behind = counted ? Way::kCount : Way::kSeek;
    ExpectWays(seeker, decoder,
               {{0, behind},
                {1, Way::kForward},                           // in order: reads 2 ahead
                {2, Way::kForward, true},  {3, Way::kForward, true},
                {5, Way::kForward},                           // 4 read ahead, passed over
                {6, Way::kForward},        {7, Way::kForward, true},
                {30, far},                 {31, Way::kForward},  // after a jump: nothing ahead yet
                {32, Way::kForward, true},
                {31, behind},              {30, behind},     // backwards
                {31, Way::kForward},       {32, Way::kForward, true},
                {32, behind},                                // the same frame again
                {43, Way::kForward},       {44, Way::kForward},  // the last: nothing past it
                {45, Way::kPastEnd},       {44, behind}});
    EXPECT_EQ(decoder.read_ahead, 9);
  }
}

// A picture that is not the frame after the delivered one is not read
// ahead: the request names it, and its fault is reported there.
TEST(FrameSeeker, ReadsNothingAheadFromAPictureOutOfOrder) {
  FrameSeeker seeker(MadeUpIndex(20, 10));
  seeker.Plan(0);
  seeker.Flushed();
  ASSERT_EQ(seeker.Name(true, 0), Naming::kTarget);
  seeker.HandedOn();
  ASSERT_EQ(seeker.Plan(1).way, Way::kForward);
  ASSERT_EQ(seeker.Name(true, kFrameNs), Naming::kTarget);
  seeker.HandedOn();
  EXPECT_EQ(seeker.ReadAhead(true, 3 * kFrameNs), -1) << "frame 3 after frame 1";
  EXPECT_EQ(seeker.ReadAhead(true, 2 * kFrameNs), -1) << "asked once per handover";
  const FrameSeeker::Step step = seeker.Plan(2);
  EXPECT_EQ(step.way, Way::kForward);
  EXPECT_FALSE(step.prepared);
  EXPECT_EQ(seeker.Name(true, 3 * kFrameNs), Naming::kUnreliable);
}

// Whether a request follows the previous one: what reading ahead needs.
TEST(FrameSeeker, TellsARequestInOrder) {
  FrameSeeker seeker(MadeUpIndex(20, 5));
  const struct {
    int64_t frame;
    bool in_order;
  } cases[] = {{0, false}, {1, true}, {2, true}, {4, false}, {5, true}, {3, false}, {4, true}};
  for (const auto& c : cases) EXPECT_EQ(seeker.Plan(c.frame).in_order, c.in_order) << "frame " << c.frame;
}

// Timestamps that do not follow the index (a stream whose decoder shifts
// them) end the run as unreliable; from then on frames are counted from
// the start of the file: on by decoding, behind by starting again.
TEST(FrameSeeker, FallsBackToCountingWhenTimestampsDoNotFollowTheIndex) {
  FrameSeeker seeker(MadeUpIndex(30, 10));
  StandInDecoder decoder{seeker, seeker.index(), kFrameNs / 2};
  const FrameSeeker::Step first = seeker.Plan(12);
  ASSERT_EQ(first.way, Way::kSeek);
  Naming last = Naming::kBefore;
  EXPECT_EQ(decoder.Carry(first, &last), -1);
  EXPECT_EQ(last, Naming::kUnreliable);

  const FrameSeeker::Step recount = seeker.CountFromNowOn();
  EXPECT_EQ(recount.way, Way::kCount);
  EXPECT_EQ(recount.frame, 12);
  EXPECT_EQ(decoder.Carry(recount, &last), 12);
  ExpectWays(seeker, decoder, {{13, Way::kForward}, {29, Way::kForward}, {2, Way::kCount}, {30, Way::kPastEnd}});
}

TEST(FrameSeeker, CountsAnIndexWhoseTimestampsDoNotTellFramesApart) {
  FrameIndex index = MadeUpIndex(20, 20, true);
  index.timestamps.assign(20, 0);  // every frame at one time: only counting tells them apart
  FrameSeeker seeker(std::move(index));
  StandInDecoder decoder{seeker, seeker.index()};
  ExpectWays(seeker, decoder, {{3, Way::kCount}, {4, Way::kForward}, {19, Way::kForward}, {0, Way::kCount}});
}

// A picture right after a seek must be a key frame at its own time; a
// seek that lands past the target (a demuxer that seeks by bytes) is as
// good as unreliable; later, a picture that is not the next is.
TEST(FrameSeeker, NamesPicturesAfterASeekOnlyByTheirKeyFrame) {
  const struct {
    const char* what;
    int64_t target;
    std::vector<int64_t> pictures;  // frames whose timestamps arrive
    std::vector<Naming> namings;
  } cases[] = {
      {"key frame, then on", 3, {0, 1, 2, 3}, {Naming::kBefore, Naming::kBefore, Naming::kBefore, Naming::kTarget}},
      {"not a key frame first", 3, {1}, {Naming::kUnreliable}},
      {"landed past the target", 3, {5}, {Naming::kUnreliable}},
      {"a frame skipped", 3, {0, 2}, {Naming::kBefore, Naming::kUnreliable}},
      // A picture that overlaps the start of an edit, clipped to it: no frame.
      {"a picture before frame 0", 1, {-1, 0, 1}, {Naming::kBefore, Naming::kBefore, Naming::kTarget}},
  };
  FrameIndex index = MadeUpIndex(10, 5);
  index.key[5] = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameSeeker seeker{FrameIndex(index)};
    ASSERT_EQ(seeker.Plan(c.target).way, Way::kSeek);
    seeker.Flushed();
    for (size_t i = 0; i < c.pictures.size(); ++i)
      EXPECT_EQ(seeker.Name(true, c.pictures[i] * kFrameNs), c.namings[i]) << "picture " << i;
  }
  FrameSeeker seeker{FrameIndex(index)};
  seeker.Plan(0);
  EXPECT_EQ(seeker.Name(false, 0), Naming::kUnreliable) << "a picture without a timestamp";
}

// In a run-up only pictures before the target that are no key frame may
// go undecoded; naming then passes over them, and a flush forgets them.
TEST(FrameSeeker, PassesOverPicturesSkippedBeforeTheTarget) {
  FrameSeeker seeker(MadeUpIndex(30, 10));
  ASSERT_EQ(seeker.Plan(16).way, Way::kSeek);
  seeker.Flushed();
  const struct {
    const char* what;
    bool has_pts;
    int64_t pts;
    bool skips;
  } packets[] = {
      {"the key frame", true, 10 * kFrameNs, false},      {"before the target", true, 12 * kFrameNs, true},
      {"another", true, 14 * kFrameNs, true},             {"the target", true, 16 * kFrameNs, false},
      {"after the target", true, 17 * kFrameNs, false},   {"no timestamp", false, 0, false},
      {"between two frames", true, 13 * kFrameNs + kFrameNs / 2, false},
  };
  for (const auto& p : packets) EXPECT_EQ(seeker.SkipsBeforeTarget(p.has_pts, p.pts), p.skips) << p.what;
  const std::vector<std::pair<int64_t, Naming>> shown = {{10, Naming::kBefore}, {11, Naming::kBefore},
                                                         {13, Naming::kBefore}, {15, Naming::kBefore},
                                                         {16, Naming::kTarget}};
  for (const auto& [frame, naming] : shown) EXPECT_EQ(seeker.Name(true, frame * kFrameNs), naming) << frame;
  seeker.HandedOn();

  ASSERT_EQ(seeker.Plan(5).way, Way::kSeek);
  seeker.Flushed();
  EXPECT_TRUE(seeker.SkipsBeforeTarget(true, 3 * kFrameNs));
  seeker.Flushed();  // a second seek before any picture came
  for (int64_t frame : {0, 1, 2}) EXPECT_EQ(seeker.Name(true, frame * kFrameNs), Naming::kBefore) << frame;
  EXPECT_EQ(seeker.Name(true, 4 * kFrameNs), Naming::kUnreliable) << "frame 3 is not skipped after the flush";

  FrameSeeker counting(MadeUpIndex(30, 10, true));
  counting.Plan(16);
  EXPECT_FALSE(counting.SkipsBeforeTarget(true, 12 * kFrameNs)) << "counted frames";
}

TEST(FrameSeeker, NamesTheFrameOfAMediaTime) {
  FrameSeeker seeker(MadeUpIndex(30, 10));
  const struct {
    int64_t time_100ns, frame;
  } cases[] = {{-5, 0}, {0, 0}, {333333, 1}, {166666, 0}, {166667, 1}, {9666667, 29}, {9833333, 29}, {9833334, 30},
               {20000000, 30}};
  for (const auto& c : cases) EXPECT_EQ(seeker.FrameAtMediaTime(c.time_100ns), c.frame) << c.time_100ns;
}

}  // namespace
