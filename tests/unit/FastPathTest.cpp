// Each fast path against its simple reference on random input of many
// sizes: the two inflaters, the demosaic, the planar rearrangement and the
// byte -> double copy, the large frames on one to all band workers. A
// mismatch names its case and first position.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "framegrabber/ByteToDouble.h"
#include "framegrabber/DemosaicBayer.h"
#include "framegrabber/DemosaicBayerReference.h"
#include "framegrabber/FrameInflate.h"
#include "framegrabber/Rearrange.h"
#include "framegrabber/WorkerPool.h"

namespace {

struct Size {
  int32_t width, height;
};

// 1 x 1 up, odd widths, the green-first width 1600, heights 1 to 3, and
// sizes on either side of the fast paths' border and tile widths.
const Size kSizes[] = {{10, 5}, {11, 6}, {12, 7}, {13, 8}, {18, 6}, {19, 7}, {1, 1},   {1, 2},    {2, 1},   {2, 2},    {3, 3},   {1, 7},    {7, 1},  {4, 4},
                       {5, 5},   {6, 5},    {5, 6},   {7, 9},    {16, 3},  {17, 16},  {33, 17}, {2, 40},
                       {3, 41},  {1600, 1}, {1600, 2}, {1600, 3}, {1600, 16}, {1599, 9}, {1601, 7}, {1, 1600}};

std::string Name(const Size& s) { return std::to_string(s.width) + " x " + std::to_string(s.height); }

Bytes RandomBytes(size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// Index of the first difference, or -1.
template <typename T>
long FirstDifference(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return static_cast<long>(i);
  return -1;
}

// ---- inflaters

struct Inflated {
  bool intact;
  uint32_t produced;
  Bytes bytes;
};

using Inflater = bool (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t*);

Inflated RunInflater(Inflater inflate, const Bytes& stream, uint32_t capacity) {
  Inflated r{false, capacity, Bytes(capacity + 16, 0xCD)};
  r.intact = inflate(stream.data(), static_cast<uint32_t>(stream.size()), r.bytes.data(), &r.produced);
  return r;
}

// Smooth with mild noise, like a camera frame: compresses like one.
Bytes Picture(size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i / 7) % 200 + rng() % 5);
  return b;
}

TEST(InflateFrame, BothInflatersAgreeOnIntactStreams) {
  std::mt19937 rng(7);
  for (size_t size : {size_t{1}, size_t{2}, size_t{45}, size_t{4096}, size_t{65537}, size_t{1600 * 1200 * 3}}) {
    for (int level : {0, 1, 6, 9}) {
      SCOPED_TRACE("size " + std::to_string(size) + ", level " + std::to_string(level));
      const Bytes raw = size > 100000 ? Picture(size, rng) : RandomBytes(size, rng);
      const Bytes stream = Deflate(raw, level);
      const uint32_t n = static_cast<uint32_t>(size);
      for (Inflater inflate : {InflateFrameZlib, InflateFrameLibdeflate, InflateFrame}) {
        const Inflated r = RunInflater(inflate, stream, n);
        ASSERT_TRUE(r.intact);
        ASSERT_EQ(r.produced, n);
        ASSERT_EQ(0, std::memcmp(r.bytes.data(), raw.data(), n));
        ASSERT_EQ(r.bytes[n], 0xCD) << "wrote past the buffer";
      }
    }
  }
}

// What ReadFrame turns into its messages: the verdict, and the count for
// every stream whose count is defined (all but the damaged ones).
TEST(InflateFrame, BothInflatersAgreeOnFaultyStreams) {
  std::mt19937 rng(11);
  const uint32_t capacity = 4000;
  const Bytes raw = RandomBytes(capacity, rng);
  const Bytes stream = Deflate(raw);
  Bytes flipped = stream;
  for (size_t i = 4; i < flipped.size() - 4; i += 97) flipped[i] ^= 0x5a;
  Bytes bad_checksum = stream;
  bad_checksum.back() ^= 1;

  struct Case {
    const char* name;
    Bytes stream;
    uint32_t capacity;
    bool intact;
    bool count_defined;
    uint32_t produced;
  };
  const Case cases[] = {
      {"short stream", Deflate(Bytes(raw.begin(), raw.begin() + 3990)), capacity, true, true, 3990},
      {"stream longer than the buffer", stream, capacity - 1, false, true, capacity - 1},
      {"stream into a far larger buffer", stream, 3 * capacity, true, true, capacity},
      {"damaged stream", flipped, capacity, false, false, 0},
      {"bad checksum", bad_checksum, capacity, false, false, 0},
      {"cut stream", Bytes(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2)), capacity, false,
       false, 0},
      {"header only", Bytes(stream.begin(), stream.begin() + 2), capacity, false, false, 0},
      {"not zlib", RandomBytes(300, rng), capacity, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Inflater inflate : {InflateFrameZlib, InflateFrameLibdeflate}) {
      const Inflated r = RunInflater(inflate, c.stream, c.capacity);
      EXPECT_EQ(r.intact, c.intact);
      if (c.count_defined) {
        EXPECT_EQ(r.produced, c.produced);
      }
      EXPECT_LE(r.produced, c.capacity);
      EXPECT_EQ(r.bytes[c.capacity], 0xCD) << "wrote past the buffer";
      if (c.intact) {
        EXPECT_EQ(0, std::memcmp(r.bytes.data(), raw.data(), r.produced));
      }
    }
  }
}

// ---- demosaic

Bytes SamplesOf(const std::vector<uint16_t>& s) { return SampleBytes(s); }

// On the AVX2 kernel (where the processor has it) and on SSE2 alone, and
// also with the planar copy written as the rows are demosaiced: both
// outputs as the references make them, nothing written past either.
void ExpectDemosaicMatches(const Size& size, const Bytes& raw, const std::string& what) {
  const size_t n = 3 * static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
  Bytes reference(n + 3, 0xCD), planar_reference(n + 3, 0xCD);
  DemosaicBayerReference(raw.data(), reference.data(), size.width, size.height);
  RearrangePlanarReference(reference.data(), planar_reference.data(), size.width, size.height);
  for (const bool avx2 : {true, false}) {
    for (const bool with_planar : {false, true}) {
      const std::string variant =
          std::string(avx2 ? "" : " (SSE2 only)") + (with_planar ? " (with planar)" : "");
      Bytes fast(n + 3, 0xCD), planar(n + 3, 0xCD);
      AllowDemosaicAvx2(avx2);
      DemosaicBayer(raw.data(), fast.data(), size.width, size.height, with_planar ? planar.data() : nullptr);
      AllowDemosaicAvx2(true);
      const long at = FirstDifference(fast, reference);
      if (at >= 0) {
        const long pixel = at / 3;
        ADD_FAILURE() << what << ", " << Name(size) << variant << ": first mismatch at y " << pixel / size.width
                      << ", x " << pixel % size.width << ", channel " << at % 3 << ": " << int{fast[at]}
                      << " != " << int{reference[at]};
      }
      if (with_planar) {
        EXPECT_EQ(FirstDifference(planar, planar_reference), -1) << what << ", " << Name(size) << variant;
      }
    }
  }
}

TEST(DemosaicBayerFast, MatchesTheReference) {
  std::mt19937 rng(3);
  struct Values {
    const char* name;
    uint32_t low, high;
  };
  const Values ranges[] = {
      {"full 16-bit range", 0, 65535},
      {"10-bit", 0, 1023},
      {"around the saturation points", 300, 1100},
      {"small values (edge-ratio ties)", 0, 24},
      {"two levels", 400, 401},
  };
  for (const Values& v : ranges) {
    std::uniform_int_distribution<uint32_t> value(v.low, v.high);
    for (const Size& size : kSizes) {
      std::vector<uint16_t> samples(static_cast<size_t>(size.width) * static_cast<size_t>(size.height));
      for (uint16_t& s : samples) s = static_cast<uint16_t>(value(rng));
      ExpectDemosaicMatches(size, SamplesOf(samples), v.name);
    }
  }
  // A full frame of the green-first width, and one of another width.
  for (const Size size : {Size{1600, 1200}, Size{1280, 1024}}) {
    std::vector<uint16_t> samples(static_cast<size_t>(size.width) * static_cast<size_t>(size.height));
    std::uniform_int_distribution<uint32_t> value(0, 1100);
    for (uint16_t& s : samples) s = static_cast<uint16_t>(value(rng));
    ExpectDemosaicMatches(size, SamplesOf(samples), "full frame");
  }
}

// Flat frames give every colour the frame's value at every site: a sweep
// over every 16-bit value checks the whole value -> byte step, in the
// vector blocks (interior 24 wide: one AVX2 block and one SSE2 block, or
// three SSE2 blocks) and the scalar rest (interior 1 wide).
TEST(DemosaicBayerFast, EveryValueConvertsAsInTheReference) {
  for (const bool avx2 : {true, false}) {
    AllowDemosaicAvx2(avx2);
    for (const Size size : {Size{28, 5}, Size{5, 5}}) {
      const size_t n = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
      for (uint32_t v = 0; v <= 65535; ++v) {
        const Bytes raw = SamplesOf(std::vector<uint16_t>(n, static_cast<uint16_t>(v)));
        Bytes fast(3 * n), reference(3 * n);
        DemosaicBayer(raw.data(), fast.data(), size.width, size.height);
        DemosaicBayerReference(raw.data(), reference.data(), size.width, size.height);
        ASSERT_EQ(fast, reference) << Name(size) << ", value " << v << (avx2 ? "" : ", SSE2 only");
      }
    }
  }
  AllowDemosaicAvx2(true);
}

// ---- planar rearrangement

TEST(RearrangePlanar, MatchesTheReference) {
  std::mt19937 rng(5);
  std::vector<Size> sizes(std::begin(kSizes), std::end(kSizes));
  sizes.push_back({1600, 1200});
  sizes.push_back({15, 1200});
  for (const Size& size : sizes) {
    const size_t n = 3 * static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    const Bytes src = RandomBytes(n, rng);
    Bytes fast(n + 1, 0xCD), reference(n + 1, 0xCD);
    RearrangePlanar(src.data(), fast.data(), size.width, size.height);
    RearrangePlanarReference(src.data(), reference.data(), size.width, size.height);
    EXPECT_EQ(FirstDifference(fast, reference), -1) << Name(size);
  }
}

// ---- byte -> double copy

TEST(BytesToDoubles, MatchesTheReference) {
  std::mt19937 rng(9);
  const size_t threshold = size_t{1} << 18;  // where streaming stores start
  for (size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{1000}, threshold - 1, threshold,
                   threshold + 1, threshold + 31, size_t{1600 * 1200 * 3}}) {
    for (size_t misalign : {size_t{0}, size_t{1}}) {  // destination 16- or only 8-byte aligned
      SCOPED_TRACE("n " + std::to_string(n) + ", offset " + std::to_string(misalign));
      Bytes src = RandomBytes(n, rng);
      if (n >= 256)
        for (size_t i = 0; i < 256; ++i) src[i] = static_cast<uint8_t>(i);
      std::vector<double> fast(n + 2, -1.0), reference(n + 2, -1.0);
      BytesToDoubles(src.data(), fast.data() + misalign, n);
      BytesToDoublesReference(src.data(), reference.data() + misalign, n);
      EXPECT_EQ(FirstDifference(fast, reference), -1);
      EXPECT_EQ(fast[n + misalign], -1.0) << "wrote past the end";
    }
  }
}

// ---- band workers

// Frames large enough to be shared out among the band workers, of odd
// sizes (bands that do not divide evenly, narrow and wide frames), on one
// thread, two, three and all the workers: every result equals the
// reference's.
TEST(BandWorkers, LargeFramesMatchTheReferenceOnAnyNumberOfWorkers) {
  const Size sizes[] = {{1600, 1200}, {513, 517}, {1601, 171}, {17, 15421}, {2001, 133}};
  std::mt19937 rng(11);
  for (const Size& size : sizes) {
    const size_t pixels = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    ASSERT_GE(pixels, kBandWorkMinPixels) << Name(size);
    std::vector<uint16_t> samples(pixels);
    std::uniform_int_distribution<uint32_t> value(0, 1100);
    for (uint16_t& v : samples) v = static_cast<uint16_t>(value(rng));
    const Bytes raw = SamplesOf(samples);
    const Bytes rgb = RandomBytes(3 * pixels, rng);
    Bytes demosaic_reference(3 * pixels), planar_reference(3 * pixels), demosaic_planar_reference(3 * pixels);
    DemosaicBayerReference(raw.data(), demosaic_reference.data(), size.width, size.height);
    RearrangePlanarReference(demosaic_reference.data(), demosaic_planar_reference.data(), size.width, size.height);
    RearrangePlanarReference(rgb.data(), planar_reference.data(), size.width, size.height);
    std::vector<double> doubles_reference(3 * pixels);
    BytesToDoublesReference(rgb.data(), doubles_reference.data(), 3 * pixels);

    for (size_t workers : {size_t{1}, size_t{2}, size_t{3}, size_t{0}}) {
      SCOPED_TRACE(Name(size) + ", workers " + (workers == 0 ? std::string("all") : std::to_string(workers)));
      LimitBandWorkers(workers);
      Bytes demosaic(3 * pixels, 0xCD), planar(3 * pixels, 0xCD);
      Bytes demosaic_too(3 * pixels, 0xCD), demosaic_planar(3 * pixels, 0xCD);
      std::vector<double> doubles(3 * pixels, -1.0);
      DemosaicBayer(raw.data(), demosaic.data(), size.width, size.height);
      DemosaicBayer(raw.data(), demosaic_too.data(), size.width, size.height, demosaic_planar.data());
      RearrangePlanar(rgb.data(), planar.data(), size.width, size.height);
      BytesToDoubles(rgb.data(), doubles.data(), 3 * pixels);
      LimitBandWorkers(0);
      EXPECT_EQ(FirstDifference(demosaic, demosaic_reference), -1) << "demosaic";
      EXPECT_EQ(FirstDifference(demosaic_too, demosaic_reference), -1) << "demosaic with planar copy";
      EXPECT_EQ(FirstDifference(demosaic_planar, demosaic_planar_reference), -1) << "demosaic's planar copy";
      EXPECT_EQ(FirstDifference(planar, planar_reference), -1) << "planar";
      EXPECT_EQ(FirstDifference(doubles, doubles_reference), -1) << "bytes to doubles";
    }
  }
}

// Every band runs exactly once, however many bands and workers.
TEST(BandWorkers, RunEveryBandOnce) {
  for (size_t workers : {size_t{1}, size_t{2}, size_t{0}}) {
    LimitBandWorkers(workers);
    for (size_t bands : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{64}, size_t{1000}}) {
      std::vector<std::atomic<int>> runs(bands);
      struct Counts {
        std::atomic<int>* runs;
      } const counts{runs.data()};
      RunBands(
          bands, [](const void* context, size_t band) { static_cast<const Counts*>(context)->runs[band]++; },
          &counts);
      for (size_t b = 0; b < bands; ++b)
        ASSERT_EQ(runs[b].load(), 1) << "band " << b << " of " << bands << ", workers " << workers;
    }
  }
  LimitBandWorkers(0);
}

}  // namespace
