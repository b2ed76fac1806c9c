#include "platform/media/LivePipelines.h"

#include <algorithm>
#include <mutex>

#include "platform/FreeMemory.h"

ParkingPolicy::ParkingPolicy(size_t most_live, Clock::duration longest_idle)
    : most_live_(most_live), longest_idle_(longest_idle) {}

void ParkingPolicy::Used(const void* owner, Clock::time_point now) {
  Gone(owner);
  live_.push_back(Entry{owner, now});
}

void ParkingPolicy::Gone(const void* owner) {
  live_.erase(std::remove_if(live_.begin(), live_.end(), [owner](const Entry& e) { return e.owner == owner; }),
              live_.end());
}

// `chosen(entry, others)` says whether an entry other than keep goes,
// `others` being how many besides keep are still listed.
template <typename Chosen>
std::vector<const void*> ParkingPolicy::Take(const void* keep, Chosen chosen) {
  const bool keep_listed = std::any_of(live_.begin(), live_.end(), [keep](const Entry& e) { return e.owner == keep; });
  size_t others = live_.size() - (keep_listed ? 1 : 0);
  std::vector<const void*> taken;
  std::vector<Entry> staying;
  for (const Entry& e : live_) {
    if (e.owner != keep && chosen(e, others)) {
      taken.push_back(e.owner);
      --others;
    } else {
      staying.push_back(e);
    }
  }
  live_.swap(staying);
  return taken;
}

std::vector<const void*> ParkingPolicy::TakeToPark(Clock::time_point now, const void* keep) {
  const size_t others_allowed = most_live_ > 0 ? most_live_ - 1 : 0;  // beside keep
  return Take(keep, [&](const Entry& e, size_t others) {
    return others > others_allowed || now - e.used > longest_idle_;
  });
}

std::vector<const void*> ParkingPolicy::TakeAllBut(const void* keep) {
  return Take(keep, [](const Entry&, size_t) { return true; });
}

namespace live_pipelines {
namespace {

// Giving the allocator's free pages back walks every arena: about 6 ms
// once a hundred pipelines' threads made theirs. While pipelines come and
// go it is done at most this often; when the last live one went, at once.
constexpr std::chrono::seconds kTrimInterval{1};

std::mutex list_mutex;
ParkingPolicy::Clock::time_point last_trim;  // under list_mutex

// With list_mutex held.
void ReturnFreedMemory(ParkingPolicy::Clock::time_point now, bool now_or_never) {
  if (!now_or_never && now - last_trim < kTrimInterval) return;
  last_trim = now;
  ReturnFreeMemoryToSystem();
}

ParkingPolicy& List() {
  static ParkingPolicy* list = new ParkingPolicy(kMostLive, kLongestIdle);  // never destroyed: used at unload
  return *list;
}

}  // namespace

void Used(ParkablePipeline* graph) {
  std::lock_guard<std::mutex> lock(list_mutex);
  List().Used(graph, ParkingPolicy::Clock::now());
}

void Gone(ParkablePipeline* graph) {
  std::lock_guard<std::mutex> lock(list_mutex);
  List().Gone(graph);
}

namespace {

// The list stays locked while the chosen graphs are parked: a graph that
// goes meanwhile waits in Gone, so none is parked after it was destroyed.
// One that is busy is in use: it stays, as just used.
// At the limit the memory goes back at once: it may be what is short.
bool Park(ParkablePipeline* keep, bool all) {
  std::lock_guard<std::mutex> lock(list_mutex);
  const ParkingPolicy::Clock::time_point now = ParkingPolicy::Clock::now();
  bool parked = false;
  for (const void* owner : all ? List().TakeAllBut(keep) : List().TakeToPark(now, keep)) {
    auto* graph = static_cast<ParkablePipeline*>(const_cast<void*>(owner));
    if (graph->TryPark()) {
      parked = true;
    } else {
      List().Used(owner, now);
    }
  }
  if (parked) ReturnFreedMemory(now, all);
  return parked;
}

}  // namespace

void ParkBefore(ParkablePipeline* keep) { Park(keep, false); }

bool ParkAllBut(ParkablePipeline* keep) { return Park(keep, true); }

void Released() {
  std::lock_guard<std::mutex> lock(list_mutex);
  ReturnFreedMemory(ParkingPolicy::Clock::now(), List().live() == 0);
}

}  // namespace live_pipelines
