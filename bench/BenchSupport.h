// What the benchmarks share: the test frames (a smooth picture with mild
// noise, as a camera gives), paired timing of ours against a peer, and the
// one line per row that bench/run turns into its table.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kBenchWidth = 1600;
constexpr int32_t kBenchHeight = 1200;

// Frame n of an 8-bit RGB sequence, interleaved, rows top to bottom.
std::vector<uint8_t> BenchRgbFrame(int n);
// Frame n of a 10-bit Bayer sequence: 16-bit little-endian samples.
std::vector<uint8_t> BenchBayerFrame(int n);

// Milliseconds of each repeat.
struct Timings {
  std::vector<double> ours, peer;
};

template <typename F>
double MillisecondsOf(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs ours and the peer alternately, `repeats` times each after one
// untimed warm-up of both, so both see the same machine load.
template <typename Ours, typename Peer>
Timings MeasurePair(int repeats, Ours&& ours, Peer&& peer) {
  ours(0);
  peer(0);
  Timings t;
  for (int r = 0; r < repeats; ++r) {
    t.ours.push_back(MillisecondsOf([&] { ours(r); }));
    t.peer.push_back(MillisecondsOf([&] { peer(r); }));
  }
  return t;
}

// Prints the row for bench/run:
// ROW|name|unit|ours median|p10|p90|peer median|p10|p90|ratio|p10|p90|target|peer
void PrintRow(const std::string& name, const Timings& t, double target, const std::string& peer);
