// Fuzz target: the frame index's timestamp arithmetic on arbitrary 64-bit
// timestamps and segment values (the ones a hostile file's tables or the
// demuxer's segment can bring), held against 128-bit references: the seek
// position is timestamp - segment_start + segment_time clamped to
// [0, INT64_MAX], the nearest frame is one at the least distance, a match
// lies within a quarter of the gap to the nearer neighbour. Under UBSan any
// signed overflow is a finding.
//
// Input: segment_start, segment_time, then timestamps (8 bytes each,
// sorted and made distinct by the target), the last 8 bytes the timestamp
// queried.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/media/FrameIndex.h"

namespace {

using Wide = __int128;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "frame_index: %s\n", what);
    std::abort();
  }
}

int64_t Take(const uint8_t** data) {
  int64_t value = 0;
  std::memcpy(&value, *data, sizeof(value));
  *data += sizeof(value);
  return value;
}

Wide Distance(int64_t a, int64_t b) { return a > b ? Wide{a} - b : Wide{b} - a; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 32) return 0;
  const size_t values = size / 8;
  FrameIndex index;
  index.segment_start = Take(&data);
  index.segment_time = Take(&data);
  for (size_t i = 2; i + 1 < values; ++i) index.timestamps.push_back(Take(&data));
  const int64_t query = Take(&data);
  std::sort(index.timestamps.begin(), index.timestamps.end());
  index.timestamps.erase(std::unique(index.timestamps.begin(), index.timestamps.end()), index.timestamps.end());
  index.key.assign(index.timestamps.size(), false);
  for (size_t k = 0; k < index.key.size(); ++k) index.key[k] = (index.timestamps[k] & 1) != 0;

  const int64_t frames = static_cast<int64_t>(index.size());
  for (int64_t k = 0; k < frames; ++k) {
    const Wide exact = Wide{index.timestamps[static_cast<size_t>(k)]} - index.segment_start + index.segment_time;
    const int64_t expected = exact < 0 ? 0 : exact > INT64_MAX ? INT64_MAX : static_cast<int64_t>(exact);
    Check(index.PositionOf(k) == expected, "PositionOf differs from its clamped 128-bit value");
  }
  const int64_t nearest = index.Nearest(query);
  Check(nearest >= 0 && nearest < frames, "Nearest outside the index");
  for (int64_t k = 0; k < frames; ++k) {
    Check(Distance(index.timestamps[static_cast<size_t>(nearest)], query) <=
              Distance(index.timestamps[static_cast<size_t>(k)], query),
          "Nearest is not a nearest frame");
  }
  Wide gap = -1;
  const size_t n = static_cast<size_t>(nearest);
  if (n > 0) gap = Distance(index.timestamps[n], index.timestamps[n - 1]);
  if (n + 1 < index.size()) {
    const Wide next = Distance(index.timestamps[n + 1], index.timestamps[n]);
    gap = gap < 0 ? next : std::min(gap, next);
  }
  const Wide off = Distance(query, index.timestamps[n]);
  Check(index.Matches(nearest, query) == (gap < 0 ? off == 0 : 4 * off < gap), "Matches differs from its reference");
  const int64_t before = index.KeyFrameAtOrBefore(nearest);
  Check(before >= 0 && before <= nearest, "KeyFrameAtOrBefore out of range");
  const int64_t after = index.KeyFrameAfter(nearest, frames);
  Check(after == -1 || (after > nearest && after < frames && index.key[static_cast<size_t>(after)]),
        "KeyFrameAfter out of range");
  return 0;
}
