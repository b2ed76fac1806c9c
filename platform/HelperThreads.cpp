// The helper threads of the band workers (Linux): a fixed set, started by
// the first run that needs them and joined by the pool's destructor, which
// runs when the module is unloaded (Octave's `clear mex`) or the process
// ends.
#include "platform/HelperThreads.h"

#if !defined(_WIN32)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Crt.h"

namespace {

// How long a helper that finished a run, and a caller waiting for its
// helpers, poll before sleeping. A frame fetch hands the pool a few runs in
// quick succession (demosaic, planar rearrangement, byte -> double copy);
// waking a sleeping thread costs tens of microseconds, polling a little
// longer than the gap between two runs keeps the helpers awake for the next.
constexpr std::chrono::microseconds kPollBeforeSleep{200};

inline void PollPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Polls `ready` until it holds or kPollBeforeSleep has passed.
template <typename Ready>
bool PollFor(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kPollBeforeSleep;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      PollPause();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

// One run at a time: the caller publishes the task under the lock and bumps
// the generation; every helper wakes, those asked to take part claim bands
// from the shared counter, and each reports back. The caller claims bands
// too, then waits until every helper has reported, so nothing touches the
// task's context after RunBands returns. Helpers and caller poll briefly
// before they sleep (see kPollBeforeSleep); the generation and the count of
// unfinished helpers are atomics for that, still changed under the lock so
// that a sleeper cannot miss its wake-up.
class Pool {
 public:
  explicit Pool(size_t helpers) {
    threads_.reserve(helpers);
    try {
      for (size_t i = 0; i < helpers; ++i) threads_.emplace_back([this, i] { Work(i); });
    } catch (...) {
      // Fewer threads than asked for (the system refused one): run with
      // those that started.
    }
  }

  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      stopping_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  size_t Helpers() const { return threads_.size(); }

  // False when another run is in progress: the caller then runs alone.
  bool Run(size_t bands, BandTask task, const void* context, size_t helpers) {
    std::unique_lock<std::mutex> run(run_mutex_, std::try_to_lock);
    if (!run.owns_lock()) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task_ = task;
      context_ = context;
      bands_ = bands;
      next_.store(0, std::memory_order_relaxed);
      taking_part_ = helpers;
      unfinished_.store(threads_.size(), std::memory_order_relaxed);
      generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    Claim();
    const auto all_done = [this] { return unfinished_.load(std::memory_order_acquire) == 0; };
    if (PollFor(all_done)) {
      // The last helper decrements under the lock: taking it once more means
      // that helper has let go of it (and of everything of this run).
      std::lock_guard<std::mutex> lock(mutex_);
      return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, all_done);
    return true;
  }

 private:
  void Claim() {
    for (size_t b = next_.fetch_add(1, std::memory_order_relaxed); b < bands_;
         b = next_.fetch_add(1, std::memory_order_relaxed)) {
      task_(context_, b);
    }
  }

  void Work(size_t index) {
    uint64_t seen = 0;
    for (;;) {
      PollFor([&] {
        return stopping_.load(std::memory_order_acquire) || generation_.load(std::memory_order_acquire) != seen;
      });
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_.load(std::memory_order_relaxed) != seen; });
      if (stop_) return;
      seen = generation_.load(std::memory_order_relaxed);
      const bool take_part = index < taking_part_;
      lock.unlock();
      if (take_part) Claim();
      lock.lock();
      if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) done_.notify_one();
    }
  }

  std::mutex run_mutex_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  // Written under mutex_ before the generation changes; read by the
  // helpers only after they saw the new generation under mutex_.
  BandTask task_ = nullptr;
  const void* context_ = nullptr;
  size_t bands_ = 0;
  size_t taking_part_ = 0;
  // Each polled or contended atomic on its own cache line: helpers polling
  // the generation must not slow down those still claiming bands.
  alignas(64) std::atomic<size_t> next_{0};
  alignas(64) std::atomic<size_t> unfinished_{0};
  alignas(64) std::atomic<uint64_t> generation_{0};
  std::atomic<bool> stopping_{false};
  bool stop_ = false;
};

}  // namespace

size_t ThreadsForBands() { return AvailableProcessors(); }

bool RunBandsOnHelpers(size_t bands, BandTask task, const void* context, size_t helpers, size_t pool_size) {
  // Started on first use; destroyed, and its threads joined, with the
  // module's other static objects.
  static Pool pool(pool_size);
  helpers = std::min(helpers, pool.Helpers());
  return helpers > 0 && pool.Run(bands, task, context, helpers);
}

#else

size_t ThreadsForBands() { return 1; }

bool RunBandsOnHelpers(size_t, BandTask, const void*, size_t, size_t) { return false; }

#endif
