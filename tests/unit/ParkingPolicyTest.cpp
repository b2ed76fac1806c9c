// Which live pipelines the parking rule gives back, on a made-up clock:
// none while few are live and all were read lately; the least recently
// used beyond the limit (the graph about to run counted, never chosen);
// every one idle too long, at any count; a use moves a graph to the end;
// a graph that went is never chosen; out of threads, all but the one
// about to run go.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/media/LivePipelines.h"

namespace {

using Clock = ParkingPolicy::Clock;
using std::chrono::seconds;

constexpr size_t kMostLive = 3;
constexpr seconds kIdle{10};

// Graphs 0..n-1 stand for owners; uses[i] is when graph i was used, in order of use.
struct Case {
  const char* name;
  std::vector<int> used_order;   // graphs in the order they were used
  std::vector<int> used_at;      // seconds, one per use
  int keep;                      // the graph about to run (may be unlisted)
  int now;                       // seconds
  std::vector<int> parked;       // least recently used first
};

TEST(ParkingPolicy, ChoosesLeastRecentlyUsedBeyondTheLimitAndTheIdle) {
  const Case cases[] = {
      {"few, all recent", {0, 1}, {0, 1}, 1, 5, {}},
      {"at the limit with keep listed", {0, 1, 2}, {0, 1, 2}, 2, 5, {}},
      {"a new graph makes room for itself", {0, 1, 2}, {0, 1, 2}, 7, 5, {0}},
      {"keep is never chosen, though oldest", {0, 1, 2, 3}, {0, 1, 2, 3}, 0, 5, {1}},
      {"many: the oldest beyond the limit", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, 5, 6, {0, 1, 2}},
      {"idle too long, whatever the count", {0, 1}, {0, 20}, 1, 25, {0}},
      {"idle exactly the limit stays", {0, 1}, {0, 10}, 1, 10, {}},
      {"a later use moves a graph to the end", {0, 1, 2, 0}, {0, 1, 2, 3}, 7, 5, {1}},
      {"idle and beyond the limit together", {0, 1, 2, 3}, {0, 1, 20, 21}, 3, 25, {0, 1}},
  };
  int owners[8];
  for (const Case& c : cases) {
    ParkingPolicy policy(kMostLive, kIdle);
    const Clock::time_point start{};
    for (size_t i = 0; i < c.used_order.size(); ++i) policy.Used(&owners[c.used_order[i]], start + seconds(c.used_at[i]));
    std::vector<const void*> expected;
    for (int g : c.parked) expected.push_back(&owners[g]);
    EXPECT_EQ(policy.TakeToPark(start + seconds(c.now), &owners[c.keep]), expected) << c.name;
    // What was taken is out of the list; asked again at once, nothing more goes.
    EXPECT_TRUE(policy.TakeToPark(start + seconds(c.now), &owners[c.keep]).empty()) << c.name;
  }
}

TEST(ParkingPolicy, AGraphThatWentIsNeverChosen) {
  int owners[4];
  ParkingPolicy policy(kMostLive, kIdle);
  const Clock::time_point start{};
  for (int g = 0; g < 4; ++g) policy.Used(&owners[g], start + seconds(g));
  policy.Gone(&owners[0]);
  policy.Gone(&owners[0]);  // twice: nothing happens
  EXPECT_EQ(policy.live(), 3u);
  EXPECT_TRUE(policy.TakeToPark(start + seconds(4), &owners[3]).empty());
  EXPECT_EQ(policy.TakeToPark(start + seconds(30), &owners[3]), (std::vector<const void*>{&owners[1], &owners[2]}));
  EXPECT_EQ(policy.live(), 1u);
}

TEST(ParkingPolicy, AllButTheOneAboutToRun) {
  int owners[4];
  ParkingPolicy policy(kMostLive, kIdle);
  const Clock::time_point start{};
  for (int g = 0; g < 3; ++g) policy.Used(&owners[g], start + seconds(g));
  EXPECT_EQ(policy.TakeAllBut(&owners[1]), (std::vector<const void*>{&owners[0], &owners[2]}));
  EXPECT_EQ(policy.live(), 1u);
  EXPECT_EQ(policy.TakeAllBut(&owners[3]), (std::vector<const void*>{&owners[1]}));
  EXPECT_EQ(policy.live(), 0u);
}

}  // namespace
