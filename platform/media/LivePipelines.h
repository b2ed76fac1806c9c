// The process's live seeking pipelines, least recently used first, and
// the rule that picks which of them give their pipeline back to the
// engine. An idle pipeline of a grab graph holds its decoder's threads, a
// few descriptors and its buffers (for a small H.264 video 7 threads, 7
// descriptors and about 8 MB), so a session with hundreds of open handles
// keeps only the pipelines it reads. A parked graph builds its pipeline
// again at its next grab, as after a stop: its frame seeker keeps the
// index and meets the request with a seek or a count.
//
// Limit: idleness is judged when some graph of the process runs (each
// grab) or a video is opened, not by a timer: the layer has no thread or main loop of its own,
// and a timer would wake a process that reads nothing. What an idle
// process keeps is bounded anyway by the number of live pipelines.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

// The rule alone: no engine, no locks.
class ParkingPolicy {
 public:
  using Clock = std::chrono::steady_clock;

  ParkingPolicy(size_t most_live, Clock::duration longest_idle);

  // `owner`'s pipeline runs and was used at `now`: the most recent.
  void Used(const void* owner, Clock::time_point now);
  // `owner` has no pipeline any more (or goes).
  void Gone(const void* owner);
  // Takes out of the list and returns, least recently used first, the
  // owners whose pipelines should go before `keep` runs at `now` (keep,
  // listed or not, is never chosen): each idle longer than longest_idle,
  // and the least recently used beyond most_live, keep counted.
  std::vector<const void*> TakeToPark(Clock::time_point now, const void* keep);
  // Every one but `keep`, least recently used first (the process is out
  // of threads or descriptors).
  std::vector<const void*> TakeAllBut(const void* keep);
  size_t live() const { return live_.size(); }

 private:
  struct Entry {
    const void* owner;
    Clock::time_point used;
  };
  size_t most_live_;
  Clock::duration longest_idle_;
  std::vector<Entry> live_;  // least recently used first

  template <typename Chosen>
  std::vector<const void*> Take(const void* keep, Chosen chosen);
};

// A graph whose pipeline the process-wide list may park.
class ParkablePipeline {
 public:
  // Gives the pipeline back unless a grab is under way on it (or its
  // graph's thread holds it right now); false when it is busy.
  virtual bool TryPark() = 0;

 protected:
  ~ParkablePipeline() = default;
};

// The process-wide list, under its own mutex; it only tries the graphs it
// parks (never waits for one), so a graph's thread may call it while it
// holds its own graph.
namespace live_pipelines {

// Most pipelines kept alive in the process, and the longest a pipeline
// stays alive unread.
constexpr size_t kMostLive = 8;
constexpr std::chrono::seconds kLongestIdle{10};

void Used(ParkablePipeline* graph);
void Gone(ParkablePipeline* graph);
// Parks what the policy picks before `keep` runs (null: before a pipeline
// of no listed graph, an open's probe).
void ParkBefore(ParkablePipeline* keep);
// Parks every other graph's pipeline (the process ran out of threads or
// descriptors); false when none could go.
bool ParkAllBut(ParkablePipeline* keep);
// A graph's pipeline went for good (its handle was released, or it
// stopped).
void Released();

}  // namespace live_pipelines
