// The helper threads of the band workers (Linux): a fixed set per process,
// started by the first run that needs them. They live in
// libmovex_process.so, which is never unloaded, and are never joined: the
// process's end takes them with it, and a module's thread that still hands
// out bands while the process ends finds the pool intact.
#include "platform/HelperThreads.h"

#if !defined(_WIN32)

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "platform/Crt.h"

namespace {

constexpr char kThreadName[] = "movex-bands";

// One run at a time: the caller publishes the task under the lock and bumps
// the generation; the helpers asked to take part wake and, while the run
// still takes helpers, join it, claim bands from the shared counter and
// leave. The caller claims bands too; when none is left it closes the run
// to helpers and sleeps until those that joined have left, so nothing
// touches the task's context after the run returns. It never waits for a
// helper that has not woken yet (on a busy machine that can take
// milliseconds). Between runs every helper sleeps on the condition
// variable: an idle process costs no CPU.
class Pool {
 public:
  explicit Pool(size_t helpers) {
    try {
      for (; helpers_ < helpers; ++helpers_) std::thread([this, i = helpers_] { Work(i); }).detach();
    } catch (...) {
      // Fewer threads than asked for (the system refused one): run with
      // those that started.
    }
    // Returns only once every helper is past its start: a process that
    // ends straight after its first run then never ends one half-started
    // (the sanitizers report the start's own allocations as leaked).
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return started_ == helpers_; });
  }

  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  size_t Helpers() const { return helpers_; }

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
      open_ = true;
      ++generation_;
    }
    wake_.notify_all();
    Claim();
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    done_.wait(lock, [this] { return joined_ == 0; });
    return true;
  }

 private:
  void Claim() {
    for (size_t b = next_.fetch_add(1, std::memory_order_relaxed); b < bands_;
         b = next_.fetch_add(1, std::memory_order_relaxed)) {
      task_(context_, b);
    }
  }

  // A helper reads the run's fields only after it joined the run under the
  // lock; the caller writes the next run's only after every helper that
  // joined has left under it.
  void Work(size_t index) {
    // Named, so that a look at the process's threads tells them apart.
    pthread_setname_np(pthread_self(), kThreadName);
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    done_.notify_all();
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (!open_ || index >= taking_part_) continue;
      ++joined_;
      lock.unlock();
      Claim();
      lock.lock();
      if (--joined_ == 0 && !open_) done_.notify_one();
    }
  }

  std::mutex run_mutex_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  // Written by the constructor before it waits for the helpers.
  size_t helpers_ = 0;
  // Changed under mutex_.
  size_t started_ = 0;  // helpers past their start
  BandTask task_ = nullptr;
  const void* context_ = nullptr;
  size_t bands_ = 0;
  size_t taking_part_ = 0;
  bool open_ = false;    // the run takes helpers
  size_t joined_ = 0;    // helpers in the run
  uint64_t generation_ = 0;
  std::atomic<size_t> next_{0};
};

}  // namespace

size_t ThreadsForBands() { return AvailableProcessors(); }

bool RunBandsOnHelpers(size_t bands, BandTask task, const void* context, size_t helpers, size_t pool_size) {
  // Started on first use, never destroyed (see the file's comment).
  static Pool* const pool = new (std::nothrow) Pool(pool_size);
  if (pool == nullptr) return false;
  helpers = std::min(helpers, pool->Helpers());
  return helpers > 0 && pool->Run(bands, task, context, helpers);
}

#else

size_t ThreadsForBands() { return 1; }

bool RunBandsOnHelpers(size_t, BandTask, const void*, size_t, size_t) { return false; }

#endif
