// The process's band workers (framegrabber/WorkerPool.h over
// platform/HelperThreads.h): every band's result, on any number of
// workers, over many runs in a row (a lost wake-up or report would hang
// or drop a band), and from two threads calling at once, each of which
// must get all of its own bands done whether it holds the helpers or not.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "framegrabber/WorkerPool.h"

namespace {

// One run's arguments: band b writes the band's value into its slots and
// counts itself.
struct Job {
  size_t slots_per_band;
  uint64_t seed;
  uint64_t* out;
  std::atomic<int>* runs;
};

uint64_t ValueOf(uint64_t seed, size_t slot) { return seed * 1000003u + slot; }

void FillBand(const void* context, size_t band) {
  const Job& job = *static_cast<const Job*>(context);
  for (size_t i = band * job.slots_per_band; i < (band + 1) * job.slots_per_band; ++i) job.out[i] = ValueOf(job.seed, i);
  job.runs[band].fetch_add(1, std::memory_order_relaxed);
}

// Runs `rounds` jobs of `bands` bands; the first wrong slot or count, or "".
std::string RunJobs(size_t rounds, size_t bands, uint64_t seed) {
  constexpr size_t kSlots = 37;
  std::vector<uint64_t> out(bands * kSlots);
  std::vector<std::atomic<int>> runs(bands);
  for (size_t r = 0; r < rounds; ++r) {
    for (auto& count : runs) count.store(0);
    const Job job{kSlots, seed + r, out.data(), runs.data()};
    RunBands(bands, FillBand, &job);
    for (size_t b = 0; b < bands; ++b)
      if (runs[b].load() != 1)
        return "round " + std::to_string(r) + ": band " + std::to_string(b) + " ran " + std::to_string(runs[b].load());
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i] != ValueOf(seed + r, i)) return "round " + std::to_string(r) + ": slot " + std::to_string(i);
  }
  return "";
}

TEST(WorkerPool, EveryBandsResultOverManyRunsOnAnyNumberOfWorkers) {
  for (size_t workers : {size_t{2}, size_t{3}, size_t{0}}) {
    LimitBandWorkers(workers);
    for (size_t bands : {size_t{2}, size_t{5}, size_t{32}, size_t{301}}) {
      EXPECT_EQ(RunJobs(2000, bands, bands), "") << bands << " bands, workers " << workers;
    }
  }
  LimitBandWorkers(0);
}

TEST(WorkerPool, TwoThreadsCallingAtOnceEachGetTheirOwnBandsDone) {
  std::string first, second;
  std::thread other([&] { second = RunJobs(3000, 32, 7000000); });
  first = RunJobs(3000, 29, 1);
  other.join();
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "");
}

}  // namespace
