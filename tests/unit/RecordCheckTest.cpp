// The record test of a handle no registry vouches for (the Windows build):
// each field contradiction refuses the bytes, a consistent store or graph
// record passes. The pointers are never followed, so addresses suffice.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "framegrabber/RecordCheck.h"

namespace {

// Gives a field a made-up non-null value: these tests only need pointers that differ from null.
template <class T>
T* Address(uintptr_t value) {
  return reinterpret_cast<T*>(value);
}

// Null pointers and zero sizes throughout, padding included; both builders below start from it, so
// a field they don't set is null or zero.
AviHeader Zeroed() {
  AviHeader record;
  memset(static_cast<void*>(&record), 0, sizeof record);
  return record;
}

// The smallest set of fields a store record passes with: message buffer, reader and size, while
// the graph's pointers stay null.
AviHeader StoreRecord() {
  AviHeader record = Zeroed();
  record.message_buffer = Address<char>(0x1000);
  record.vid_header = Address<VidHeader>(0x2000);
  record.width = 640;
  record.height = 480;
  return record;
}

// A graph record needs its four interfaces, frame buffer and message buffer together, with
// vid_header null; the cases below clear these pointers one at a time.
AviHeader GraphRecord() {
  AviHeader record = Zeroed();
  record.message_buffer = Address<char>(0x1000);
  record.graph_builder = Address<IGraphBuilder>(0x3000);
  record.media_control = Address<IMediaControl>(0x3100);
  record.media_event = Address<IMediaEvent>(0x3200);
  record.media_seeking = Address<IMediaSeeking>(0x3300);
  record.frame_buffer = Address<uint8_t>(0x4000);
  record.width = 640;
  record.height = 480;
  return record;
}

// A 64-bit build addresses at most PTRDIFF_MAX / 8 = 3 * kLimitWidth *
// kLimitHeight doubles: the frame of exactly that size is the largest.
constexpr int32_t kLimitWidth = 198074703;
constexpr int32_t kLimitHeight = 1940213275;
// With a 4-byte ptrdiff_t the address space ends long before this size, so the largest-frame case
// then expects a refusal.
constexpr bool kAddressesLimitFrame = sizeof(ptrdiff_t) == 8;

// One row of the table: `edit` changes the record that `base` builds, and `usable` is the verdict
// expected afterwards.
struct Case {
  const char* name;
  AviHeader (*base)();
  std::function<void(AviHeader&)> edit;
  bool usable;
};

TEST(RecordCheck, RefusesEveryContradiction) {
  const Case cases[] = {
      {"consistent store record", StoreRecord, [](AviHeader&) {}, true},
      {"consistent graph record", GraphRecord, [](AviHeader&) {}, true},
      {"zero-filled bytes", Zeroed, [](AviHeader&) {}, false},
      {"store without message buffer", StoreRecord, [](AviHeader& r) { r.message_buffer = nullptr; }, false},
      {"graph without message buffer", GraphRecord, [](AviHeader& r) { r.message_buffer = nullptr; }, false},
      {"store and graph at once", StoreRecord,
       [](AviHeader& r) { r.graph_builder = Address<IGraphBuilder>(0x3000); }, false},
      {"graph and store at once", GraphRecord, [](AviHeader& r) { r.vid_header = Address<VidHeader>(0x2000); },
       false},
      {"graph without control", GraphRecord, [](AviHeader& r) { r.media_control = nullptr; }, false},
      {"graph without event", GraphRecord, [](AviHeader& r) { r.media_event = nullptr; }, false},
      {"graph without seeking", GraphRecord, [](AviHeader& r) { r.media_seeking = nullptr; }, false},
      {"graph without frame buffer", GraphRecord, [](AviHeader& r) { r.frame_buffer = nullptr; }, false},
      {"interfaces but no graph", GraphRecord, [](AviHeader& r) { r.graph_builder = nullptr; }, false},
      {"zero width", StoreRecord, [](AviHeader& r) { r.width = 0; }, false},
      {"negative height", GraphRecord, [](AviHeader& r) { r.height = -480; }, false},
      {"smallest frame", StoreRecord, [](AviHeader& r) { r.width = r.height = 1; }, true},
      {"largest frame that can be addressed", StoreRecord,
       [](AviHeader& r) {
         // 3 * width * height is 2^60 - 1 doubles here, or 2^63 - 8 bytes, just within
         // PTRDIFF_MAX.
         r.width = kLimitWidth;
         r.height = kLimitHeight;
       },
       kAddressesLimitFrame},
      {"one row more", StoreRecord,
       [](AviHeader& r) {
         // One more row adds 3 * 198074703 = 594224109 doubles, which passes the limit although
         // both sides still fit int32_t.
         r.width = kLimitWidth;
         r.height = kLimitHeight + 1;
       },
       false},
      {"largest width and height", StoreRecord, [](AviHeader& r) { r.width = r.height = INT32_MAX; }, false},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so one edit can't carry over into the next.
    AviHeader record = c.base();
    c.edit(record);
    EXPECT_EQ(IsUsableRecord(record), c.usable) << c.name;
  }
}

}  // namespace
