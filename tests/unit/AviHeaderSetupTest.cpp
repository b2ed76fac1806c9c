// A record's set-up and teardown: the fields InitDefaults sets and those it
// leaves alone, and Teardown in each mode giving back every block and every
// reference exactly once (run under AddressSanitizer, a second free or a
// leak fails the run), graph interfaces in order, COM closed once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeMediaGraph.h"
#include "TestSupport.h"
#include "framegrabber/AviHeader.h"
#include "framegrabber/CSampleGrabberCB.h"
#include "platform/ComRef.h"
#include "platform/ComRuntime.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::NiceMock;

constexpr unsigned char kUnset = 0xA5;

// The record's storage as an allocator hands it out: bytes nobody set.
// Pointers made of these bytes must never be followed or freed.
struct RecordStorage {
  alignas(AviHeader) unsigned char bytes[sizeof(AviHeader)];
  RecordStorage() { std::memset(bytes, kUnset, sizeof bytes); }
  AviHeader& record() { return *reinterpret_cast<AviHeader*>(bytes); }
};

struct FieldSpan {
  size_t offset;
  size_t size;
};
#define FIELD(name) FieldSpan{offsetof(AviHeader, name), sizeof(AviHeader::name)}

TEST(InitDefaults, SetsItsFieldsAndLeavesEveryOtherByte) {
  RecordStorage storage;
  AviHeader& r = storage.record();
  r.InitDefaults();

  EXPECT_EQ(r.frame_rate, 30.0);
  EXPECT_EQ(r.reserved_78, 0.0);
  EXPECT_EQ(r.graph_builder, nullptr);
  EXPECT_EQ(r.media_control, nullptr);
  EXPECT_EQ(r.media_event, nullptr);
  EXPECT_EQ(r.media_seeking, nullptr);
  EXPECT_EQ(r.grabber_cb, nullptr);
  EXPECT_EQ(r.vid_header, nullptr);
  EXPECT_EQ(r.input_name_w, nullptr);
  EXPECT_EQ(r.output_name_w, nullptr);
  EXPECT_EQ(r.graph_ready, 0);
  // Each buffer holds its full size (an overrun here fails under ASan).
  std::memset(r.input_name, 'i', 5000);
  std::memset(r.output_name, 'o', 5000);
  std::memset(r.message_buffer, 'm', 10000);

  const FieldSpan set_fields[] = {
      FIELD(frame_rate),   FIELD(reserved_78),   FIELD(graph_builder), FIELD(media_control), FIELD(media_event),
      FIELD(media_seeking), FIELD(grabber_cb),   FIELD(vid_header),    FIELD(input_name_w),  FIELD(output_name_w),
      FIELD(graph_ready),  FIELD(input_name),    FIELD(output_name),   FIELD(message_buffer),
  };
  for (size_t i = 0; i < sizeof(AviHeader); ++i) {
    bool set = false;
    for (const FieldSpan& f : set_fields) set = set || (i >= f.offset && i < f.offset + f.size);
    if (!set) {
      EXPECT_EQ(storage.bytes[i], kUnset) << "byte 0x" << std::hex << i << " was written";
    }
  }
  r.Teardown();
}

TEST(Teardown, AfterInitDefaultsFreesTheThreeTextBuffersOnly) {
  // media_filter, current_pin and frame_buffer still hold unset bytes:
  // following or freeing any of them would fail under ASan.
  RecordStorage storage;
  storage.record().InitDefaults();
  storage.record().Teardown();
}

TEST(Teardown, StoredRecordFreesTheStoreAndItsFrameBuffer) {
  struct Case {
    bool bayer;
    bool frame_fetched;
  };
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.bayer ? "Bayer" : "RGB") + (c.frame_fetched ? " with frame" : " without frame"));
    TestStore store(4, 2, c.bayer, {Deflate(Bytes(c.bayer ? 16 : 24, 9))});
    ComRef<FakePin> pin(new FakePin(PINDIR_OUTPUT, false));
    {
      RecordStorage storage;
      AviHeader& r = storage.record();
      r.InitDefaults();
      r.vid_header = store.release_reader();
      r.frame_buffer = c.frame_fetched ? new uint8_t[24] : nullptr;
      r.input_name_w = new wchar_t[12];
      r.output_name_w = new wchar_t[12];
      r.current_pin = pin.get();  // not the record's: left alone
      r.Teardown();
    }
    EXPECT_EQ(pin->refs(), 1u);
  }
}

struct GraphCase {
  const char* what;
  bool callback;
  std::string missing;  // companion interface whose query failed, or empty
};

TEST(Teardown, GraphRecordReleasesInOrderDeletesTheCallbackAndClosesCom) {
  const GraphCase cases[] = {
      {"no callback", false, ""},
      {"callback", true, ""},
      {"callback, no media_event", true, "media_event"},
      {"no media_control", false, "media_control"},
      {"callback, no media_filter", true, "media_filter"},
  };
  const std::vector<std::string> release_order = {"media_control", "media_event", "media_seeking", "media_filter",
                                                  "graph_builder"};
  for (const GraphCase& c : cases) {
    SCOPED_TRACE(c.what);
    ComTally::ReleaseLog().clear();
    CoInitialize(nullptr);  // as the graph build does
    const int init_count = ComInitCount();
    ComRef<FakePin> pin(new FakePin(PINDIR_OUTPUT, false));
    {
      RecordStorage storage;
      AviHeader& r = storage.record();
      r.InitDefaults();
      auto companion = [&](auto* object, const char* name) -> decltype(object) {
        if (c.missing == name) {
          object->Release();
          return nullptr;
        }
        return object;
      };
      r.graph_builder = new NiceMock<MockGraphBuilder>("graph_builder");
      r.media_control = companion(new FakeMediaControl("media_control"), "media_control");
      r.media_event = companion(new FakeMediaEvent("media_event"), "media_event");
      r.media_seeking = companion(new FakeMediaSeeking("media_seeking"), "media_seeking");
      r.media_filter = companion(new FakeMediaFilter("media_filter"), "media_filter");
      ComTally::ReleaseLog().clear();
      if (c.callback) {
        uint8_t* block = new uint8_t[2 * 2 * 3];
        r.grabber_cb = new CSampleGrabberCB(2, 2, block, Planar, r.media_control);
        r.frame_buffer = block;  // the callback's: freed with it, once
      }
      r.current_pin = pin.get();
      r.input_name_w = new wchar_t[20];
      r.Teardown();
    }
    std::vector<std::string> expected;
    for (const std::string& name : release_order) {
      if (name != c.missing) expected.push_back(name);
    }
    EXPECT_THAT(ComTally::ReleaseLog(), ElementsAreArray(expected));
    EXPECT_EQ(ComInitCount(), init_count - 1);
    EXPECT_EQ(pin->refs(), 1u);
    EXPECT_EQ(ComTally::Live(), 1) << "only the test's pin is left";
  }
}

}  // namespace
