// The band workers: the calling thread and the process's helper threads
// (platform/HelperThreads.h), which share out one operation's bands.
#include "framegrabber/WorkerPool.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr size_t kMaxBandWorkers = 8;

// Relaxed order is enough because no other data is published through this value.
std::atomic<size_t> g_worker_limit{0};

size_t MaxWorkers() {
  // Worked out once, on first use.
  static const size_t workers = std::min(ThreadsForBands(), kMaxBandWorkers);
  return workers;
}

void RunOnCaller(size_t bands, BandTask task, const void* context) {
  for (size_t b = 0; b < bands; ++b) task(context, b);
}

}  // namespace

size_t BandWorkers() {
  const size_t limit = g_worker_limit.load(std::memory_order_relaxed);
  const size_t workers = MaxWorkers();
  return limit == 0 ? workers : std::min(limit, workers);
}

void LimitBandWorkers(size_t workers) { g_worker_limit.store(workers, std::memory_order_relaxed); }

void RunBands(size_t bands, BandTask task, const void* context) {
  const size_t workers = BandWorkers();
  if (workers <= 1 || bands <= 1) {
    RunOnCaller(bands, task, context);
    return;
  }
  // The caller counts as one worker, so 8 workers and 3 bands ask for 2 helpers.
  const size_t helpers = std::min(workers - 1, bands - 1);
  if (RunBandsOnHelpers(bands, task, context, helpers, MaxWorkers() - 1)) return;
  // This starts again from band 0, so a false return above must mean that no band has run.
  RunOnCaller(bands, task, context);
}
