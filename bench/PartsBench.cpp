// Each fast path against its reference on one 1600 x 1200 frame: where the
// fetch's time goes. Informational lines for bench/run (no targets).
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "framegrabber/ByteToDouble.h"
#include "framegrabber/DemosaicBayer.h"
#include "framegrabber/DemosaicBayerReference.h"
#include "framegrabber/FrameInflate.h"
#include "framegrabber/Rearrange.h"
#include "tests/support/TestStore.h"

namespace {

// An odd count makes the median a real sample, at index 10 of the sorted 21.
constexpr int kRepeats = 21;

// These rows carry no goal, so the target column prints 0.00.
void Part(const char* name, const Timings& t) {
  PrintRow(name, t, 0.0, "reference");
}

}  // namespace

int main() {
  const size_t n = static_cast<size_t>(kBenchWidth) * kBenchHeight * 3;
  const Bytes rgb = BenchRgbFrame(0);
  const Bytes bayer = BenchBayerFrame(0);
  // Both inflaters get the same level 6 stream, so compression differences cannot enter the ratio.
  const Bytes rgb_stream = Deflate(rgb, 6), bayer_stream = Deflate(bayer, 6);
  // Sized for RGB, 5,760,000 bytes; an inflated Bayer frame needs 3,840,000 of them, so one buffer
  // serves each step.
  Bytes out(n), out2(n);
  std::vector<double> pixmap(n);

  for (const auto& c : {std::make_pair("inflate RGB (libdeflate vs zlib)", &rgb_stream),
                        std::make_pair("inflate Bayer (libdeflate vs zlib)", &bayer_stream)}) {
    const Bytes& stream = *c.second;
    Part(c.first, MeasurePair(
                      kRepeats,
                      [&](int) {
                        // The length is passed by address, so it is set afresh in each run: every
                        // call starts from the full capacity, whatever the one before left there.
                        uint32_t len = static_cast<uint32_t>(n);
                        InflateFrameLibdeflate(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), &len);
                      },
                      [&](int) {
                        uint32_t len = static_cast<uint32_t>(n);
                        InflateFrameZlib(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), &len);
                      }));
  }
  // Both sides write to the same buffer and nothing compares the results; this program measures
  // time alone.
  Part("demosaic", MeasurePair(
                       kRepeats, [&](int) { DemosaicBayer(bayer.data(), out.data(), kBenchWidth, kBenchHeight); },
                       [&](int) { DemosaicBayerReference(bayer.data(), out.data(), kBenchWidth, kBenchHeight); }));
  Part("planar rearrangement", MeasurePair(
                                   kRepeats, [&](int) { RearrangePlanar(rgb.data(), out.data(), kBenchWidth, kBenchHeight); },
                                   [&](int) { RearrangePlanarReference(rgb.data(), out.data(), kBenchWidth, kBenchHeight); }));
  // Reuses one array that is already filled with zeros, so allocating it stays outside the timing.
  Part("byte->double copy", MeasurePair(
                                kRepeats, [&](int) { BytesToDoubles(rgb.data(), pixmap.data(), n); },
                                [&](int) { BytesToDoublesReference(rgb.data(), pixmap.data(), n); }));
  return 0;
}
