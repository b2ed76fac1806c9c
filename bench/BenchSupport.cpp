/*
 * Makes repeatable noisy test frames and condenses paired timings into one printed row. The frame
 * number both seeds the noise and shifts the pattern, so equal n gives equal bytes within one
 * build. PrintRow pairs the timings by repeat before SpreadOf sorts its own copies.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

struct Spread {
  double median, p10, p90;
};

// Picks nearest ranks from a sorted copy: 41 samples give indices 20, 4 and 36. Needs at least one
// sample, since size() - 1 is unsigned.
Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&v](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)]; };
  return {at(0.5), at(0.1), at(0.9)};
}

}  // namespace

std::vector<uint8_t> BenchRgbFrame(int n) {
  std::mt19937 noise(static_cast<unsigned>(1000 + n));
  std::uniform_int_distribution<int> jitter(-3, 3);
  std::vector<uint8_t> frame(static_cast<size_t>(kBenchWidth) * kBenchHeight * 3);
  for (int y = 0; y < kBenchHeight; ++y)
    for (int x = 0; x < kBenchWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        // Stays in 16..235, so jitter of 3 either way still fits a byte.
        const int smooth = (x * (c + 1) / 13 + y / 7 + n * 5) % 220 + 16;
        frame[3 * (static_cast<size_t>(y) * kBenchWidth + x) + c] = static_cast<uint8_t>(smooth + jitter(noise));
      }
  return frame;
}

std::vector<uint8_t> BenchBayerFrame(int n) {
  std::mt19937 noise(static_cast<unsigned>(2000 + n));
  std::uniform_int_distribution<int> jitter(-6, 6);
  std::vector<uint8_t> bytes(static_cast<size_t>(kBenchWidth) * kBenchHeight * 2);
  for (int y = 0; y < kBenchHeight; ++y)
    for (int x = 0; x < kBenchWidth; ++x) {
      // Ranges over 54..965, within 10 bits; 965 (0x3c5) is stored as c5, 03.
      const int s = (x / 3 + y / 5 + n * 11) % 900 + 60 + jitter(noise);
      const size_t i = 2 * (static_cast<size_t>(y) * kBenchWidth + x);
      bytes[i] = static_cast<uint8_t>(s & 0xff);
      bytes[i + 1] = static_cast<uint8_t>(s >> 8);
    }
  return bytes;
}

void PrintRow(const std::string& name, const Timings& t, double target, const std::string& peer) {
  std::vector<double> ratios;
  for (size_t i = 0; i < t.ours.size(); ++i) ratios.push_back(t.ours[i] / t.peer[i]);
  const Spread ours = SpreadOf(t.ours), theirs = SpreadOf(t.peer), ratio = SpreadOf(ratios);
  // The ratio column divides the two medians; its p10 and p90 come from the per-repeat ratios.
  printf("ROW|%s|ms|%.2f|%.2f|%.2f|%.2f|%.2f|%.2f|%.3f|%.3f|%.3f|%.2f|%s\n", name.c_str(), ours.median, ours.p10,
         ours.p90, theirs.median, theirs.p10, theirs.p90, ours.median / theirs.median, ratio.p10, ratio.p90, target,
         peer.c_str());
  fflush(stdout);
}
