// The filter graph helpers on counted fakes: which pin each finder picks,
// every failing step of the graph, source, insert and writer helpers with
// the exact message, caption and icon and the pin slots afterwards, long
// names cut to the message bound, and every reference given back.
#include "framegrabber/Filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FakeMediaGraph.h"
#include "MessageBoxCapture.h"
#include "platform/ComRef.h"
#include "platform/ComRuntime.h"
#include "platform/WinUi.h"

namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::Invoke;
using ::testing::IsEmpty;
using ::testing::IsNull;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrEq;


// The caption and icon are fixed here, so each case in the tables below spells out just its
// message text.
Shown ErrorBox(const std::string& text) { return {text, "Error", MB_ICONINFORMATION}; }

// What CoCreateInstance answers for each class a test offers.
using Maker = std::function<HRESULT(void** object)>;
// The enumerators index the arrays in MakerOf and AskedIid and also serve as template arguments of
// Make. kClassCount sizes those arrays, so a new class goes before it.
enum ClassSlot { kGraphClass, kColourClass, kWriterClass, kClassCount };
// A slot starts out as an empty function, which Make answers with REGDB_E_CLASSNOTREG. The array
// is static and outlives a test, which is why TearDown empties it.
Maker& MakerOf(int slot) {
  static Maker makers[kClassCount];
  return makers[slot];
}
// Holds the iid of the latest creation through the slot, so read it straight after the call under
// test.
IID& AskedIid(int slot) {
  static IID asked[kClassCount];
  return asked[slot];
}
// Registration takes a plain function that cannot capture anything, so the slot is a template
// argument and each class gets its own instance. The maker is looked up at call time, which lets a
// test or a single case swap the answer without registering again.
template <int Slot>
HRESULT Make(REFIID iid, void** object) {
  // Stored before the maker runs, so a creation that fails leaves its iid behind as well.
  AskedIid(Slot) = iid;
  Maker& maker = MakerOf(Slot);
  return maker ? maker(object) : REGDB_E_CLASSNOTREG;
}

// The maker captures a raw pointer without owning it, so the test must hold the object for as long
// as a creation can happen. Name the interface explicitly, as in Gives<IBaseFilter>(...): the
// pointer is converted to that type before it becomes a void*, and the caller reads it back as
// that type.
template <class Interface>
Maker Gives(Interface* object) {
  return [object](void** out) {
    // A COM creation hands its caller a reference of its own. Without this one, the helper's
    // Release would eat into the test's reference.
    object->AddRef();
    *out = object;
    return S_OK;
  };
}
// The out pointer is nulled as COM asks of a failing creation, so a helper that goes on regardless
// meets null and not a stale value.
Maker Fails(HRESULT result) {
  return [result](void** out) {
    *out = nullptr;
    return result;
  };
}
// Success with a null object is a case of its own: a helper that looked at the HRESULT alone would
// go on to use the null pointer.
Maker GivesNothing() { return Fails(S_OK); }

// The QueryInterface counterpart of Gives. The iid is ignored because the EXPECT_CALL has already
// matched it, and Interface must be the type belonging to that iid, since the caller reads the
// void* back as such.
template <class Interface>
auto Answer(Interface* object) {
  return Invoke([object](REFIID, void** out) {
    object->AddRef();
    *out = object;
    return S_OK;
  });
}

// Each test starts and ends with no live COM object, so a reference leaked by a helper fails the
// test that leaked it. The maker slots, the recorded boxes and the observer are global state that
// SetUp and TearDown put back around each test.
class FiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    // After CoInitialize, which registers the built-in classes: ours win.
    RegisterComClass(CLSID_FilterGraph, &Make<kGraphClass>);
    RegisterComClass(CLSID_Colour, &Make<kColourClass>);
    RegisterComClass(CLSID_FileWriter, &Make<kWriterClass>);
    ShownBoxes().clear();
    SetMessageBoxObserver(&RecordBox);
    // A count that is already above zero would make the check in TearDown blame the wrong test. A
    // fatal failure here skips the test body, while TearDown still runs.
    ASSERT_EQ(ComTally::Live(), 0);
  }
  // The test body has returned by now, so its local ComRefs and fixtures have already released
  // what they held, and whatever is still counted was kept by somebody else.
  void TearDown() override {
    SetMessageBoxObserver(nullptr);
    // The makers hold raw pointers to fakes that died with the test body, so they must not survive
    // into the next test.
    for (int slot = 0; slot < kClassCount; ++slot) MakerOf(slot) = nullptr;
    CoUninitialize();
    EXPECT_EQ(ComTally::Live(), 0) << "a reference was kept";
  }
};

// An output pin upstream of the filter being inserted, with the reference
// the caller puts into slot 0 besides the test's own.
FakePin* UpstreamPin() {
  // The pin leaves with a count of 2: the first reference goes to StepFixture::upstream, the
  // second belongs to slots[0].
  FakePin* pin = new FakePin(PINDIR_OUTPUT, false);
  pin->AddRef();
  return pin;
}

// Empty slots are skipped and released ones nulled, so calling this again on the same array does
// nothing.
void ReleaseSlots(IPin** slots, int count) {
  for (int i = 0; i < count; ++i) {
    if (slots[i] != nullptr) slots[i]->Release();
    slots[i] = nullptr;
  }
}

// Negative, so it cannot be mistaken for a pin position, which counts from 0. kUpstream below
// relies on the same gap.
constexpr int kNone = -1;

// A finder's answer: the expected pin of `filter` (or null) carrying one
// reference for the caller, every other pin back to the filter's own.
void ExpectFound(IPin* found, const FakeFilter& filter, size_t pin_count, int expected) {
  // A found pin must have a count of 2, the filter's own and the caller's. Once the caller's is
  // released, each pin must be back at 1, which also exposes a finder that kept a reference to a
  // pin it passed over.
  if (expected == kNone) {
    EXPECT_EQ(found, nullptr);
  } else {
    ASSERT_EQ(found, filter.pin(static_cast<size_t>(expected)));
    EXPECT_EQ(filter.pin(static_cast<size_t>(expected))->refs(), 2u);
    found->Release();
  }
  for (size_t i = 0; i < pin_count; ++i) EXPECT_EQ(filter.pin(i)->refs(), 1u) << "pin " << i;
  EXPECT_EQ(filter.refs(), 1u);
}

// How the enumeration behaves: it runs to the end, cannot be started, or breaks off after
// delivering one pin.
enum class Walk { kWhole, kNoEnumerator, kNextFailsAfterFirst };

// Two ways of counting meet here. index counts from 1 among the pins of the asked direction, while
// expected is the position from 0 among all pins. With {kIn, kOut, kOut}, output number 2 is the
// pin at position 2 and input number 1 the pin at position 0.
struct FinderCase {
  std::vector<PinSetup> pins;
  PIN_DIRECTION direction;
  int index;  // FindPinByIndex only
  Walk walk;
  int expected;
};

ComRef<FakeFilter> MakeFilter(const FinderCase& c) {
  ComRef<FakeFilter> filter(new FakeFilter(c.pins));
  if (c.walk == Walk::kNoEnumerator) filter->RefuseEnumeration();
  // With {kIn, kOut} the input is delivered and the next request fails, so a search for an output
  // must end with null although the filter has one.
  if (c.walk == Walk::kNextFailsAfterFirst) filter->FailNextAfter(1);
  return filter;
}

// A traced case: {kOutConnected, kInConnected, kOutConnected}, output number 2. Position 0 is the
// first output, position 1 has the wrong direction, position 2 is the second output, so 2 is
// expected. Number 0 matches nothing because counting starts at 1.
TEST_F(FiltersTest, FindPinByIndexCountsThePinsOfOneDirection) {
  const FinderCase cases[] = {
      {{kIn, kOut, kOut}, PINDIR_OUTPUT, 1, Walk::kWhole, 1},
      {{kIn, kOut, kOut}, PINDIR_OUTPUT, 2, Walk::kWhole, 2},
      {{kIn, kOut, kOut}, PINDIR_OUTPUT, 3, Walk::kWhole, kNone},
      {{kIn, kOut, kOut}, PINDIR_INPUT, 1, Walk::kWhole, 0},
      {{kIn, kOut, kOut}, PINDIR_INPUT, 2, Walk::kWhole, kNone},
      {{kIn, kOut, kOut}, PINDIR_OUTPUT, 0, Walk::kWhole, kNone},
      // Connection state plays no part.
      {{kIn, kOutConnected, kOut}, PINDIR_OUTPUT, 1, Walk::kWhole, 1},
      {{kOutConnected, kInConnected, kOutConnected}, PINDIR_OUTPUT, 2, Walk::kWhole, 2},
      {{kOut, kOut}, PINDIR_INPUT, 1, Walk::kWhole, kNone},
      {{}, PINDIR_OUTPUT, 1, Walk::kWhole, kNone},
      {{kIn, kOut}, PINDIR_OUTPUT, 1, Walk::kNoEnumerator, kNone},
      {{kIn, kOut}, PINDIR_OUTPUT, 1, Walk::kNextFailsAfterFirst, kNone},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const FinderCase& c = cases[i];
    ComRef<FakeFilter> filter = MakeFilter(c);
    ExpectFound(FindPinByIndex(filter.get(), c.direction, c.index), *filter.get(), c.pins.size(), c.expected);
  }
  // A null filter gives null, and no finder case shows a box: reporting is left to the graph step
  // helpers, which know what they were looking for.
  EXPECT_EQ(FindPinByIndex(nullptr, PINDIR_OUTPUT, 1), nullptr);
  EXPECT_THAT(ShownBoxes(), IsEmpty());
}

// The first free pin of the direction wins, in enumeration order. In {kOutConnected, kIn,
// kOutConnected, kOut} the outputs at 0 and 2 are taken and the input at 1 does not match, which
// leaves 3. The index field is not used here and stays 0.
TEST_F(FiltersTest, FindUnconnectedPinSkipsConnectedPins) {
  const FinderCase cases[] = {
      {{kIn, kOut, kOut}, PINDIR_OUTPUT, 0, Walk::kWhole, 1},
      {{kIn, kOutConnected, kOut}, PINDIR_OUTPUT, 0, Walk::kWhole, 2},
      {{kOutConnected, kIn, kOutConnected, kOut}, PINDIR_OUTPUT, 0, Walk::kWhole, 3},
      {{kOut, kInConnected, kIn}, PINDIR_INPUT, 0, Walk::kWhole, 2},
      {{kIn, kOut}, PINDIR_INPUT, 0, Walk::kWhole, 0},
      {{kOut, kOut}, PINDIR_INPUT, 0, Walk::kWhole, kNone},
      {{kIn, kOutConnected, kOutConnected}, PINDIR_OUTPUT, 0, Walk::kWhole, kNone},
      {{}, PINDIR_INPUT, 0, Walk::kWhole, kNone},
      {{kIn, kOut}, PINDIR_INPUT, 0, Walk::kNoEnumerator, kNone},
      {{kIn, kOut}, PINDIR_OUTPUT, 0, Walk::kNextFailsAfterFirst, kNone},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const FinderCase& c = cases[i];
    ComRef<FakeFilter> filter = MakeFilter(c);
    ExpectFound(FindUnconnectedPin(filter.get(), c.direction), *filter.get(), c.pins.size(), c.expected);
  }
  EXPECT_EQ(FindUnconnectedPin(nullptr, PINDIR_INPUT), nullptr);
  EXPECT_THAT(ShownBoxes(), IsEmpty());
}

TEST_F(FiltersTest, CreateFilterGraphReportsAGraphThatCannotBeCreated) {
  // Two different error codes and a success without an object must all end the same way: false,
  // one box and five slots still null.
  for (const Maker& maker : {Fails(REGDB_E_CLASSNOTREG), Fails(E_OUTOFMEMORY), GivesNothing()}) {
    ShownBoxes().clear();
    MakerOf(kGraphClass) = maker;
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* event = nullptr;
    IMediaSeeking* seeking = nullptr;
    IMediaFilter* media_filter = nullptr;
    EXPECT_FALSE(CreateFilterGraph(&graph, &control, &event, &seeking, &media_filter));
    // The text is compared character by character, including the number in the prefix and the
    // space and line break at the end, so a change to any of them in the helper must be repeated
    // here.
    EXPECT_THAT(ShownBoxes(), ElementsAre(ErrorBox("Filters:17 cannot create filtergraph \n")));
    EXPECT_EQ(graph, nullptr);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(seeking, nullptr);
    EXPECT_EQ(media_filter, nullptr);
  }
}

// The graph is a mock whose QueryInterface hands out separate fakes, so each companion's reference
// count can be checked apart from the graph's.
TEST_F(FiltersTest, CreateFilterGraphHandsOutTheGraphAndItsCompanions) {
  ComRef<NiceMock<MockGraphBuilder>> graph(new NiceMock<MockGraphBuilder>());
  ComRef<FakeMediaControl> control(new FakeMediaControl());
  ComRef<FakeMediaEvent> event(new FakeMediaEvent());
  ComRef<FakeMediaSeeking> seeking(new FakeMediaSeeking());
  EXPECT_CALL(*graph.get(), QueryInterface(Eq(IID_IMediaControl), _)).WillOnce(Answer<IMediaControl>(control.get()));
  EXPECT_CALL(*graph.get(), QueryInterface(Eq(IID_IMediaEvent), _)).WillOnce(Answer<IMediaEvent>(event.get()));
  EXPECT_CALL(*graph.get(), QueryInterface(Eq(IID_IMediaSeeking), _)).WillOnce(Answer<IMediaSeeking>(seeking.get()));
  // A companion the graph does not offer stays null, and the graph is still handed out.
  EXPECT_CALL(*graph.get(), QueryInterface(Eq(IID_IMediaFilter), _))
      .WillOnce(Invoke([](REFIID, void** out) { return (*out = nullptr, E_NOINTERFACE); }));
  MakerOf(kGraphClass) = Gives<IGraphBuilder>(graph.get());

  IGraphBuilder* graph_slot = nullptr;
  IMediaControl* control_slot = nullptr;
  IMediaEvent* event_slot = nullptr;
  IMediaSeeking* seeking_slot = nullptr;
  // A non-null start value, never dereferenced: the slot can only compare equal to null later if
  // the call has written to it. Starting from null would prove nothing.
  IMediaFilter* filter_slot = reinterpret_cast<IMediaFilter*>(0x1);
  ASSERT_TRUE(CreateFilterGraph(&graph_slot, &control_slot, &event_slot, &seeking_slot, &filter_slot));
  EXPECT_TRUE(AskedIid(kGraphClass) == IID_IGraphBuilder);
  EXPECT_EQ(graph_slot, graph.get());
  EXPECT_EQ(control_slot, control.get());
  EXPECT_EQ(event_slot, event.get());
  EXPECT_EQ(seeking_slot, seeking.get());
  EXPECT_EQ(filter_slot, nullptr);
  // One reference in each slot, the creation's own given to the graph slot.
  for (ULONG refs : {graph->refs(), control->refs(), event->refs(), seeking->refs()}) EXPECT_EQ(refs, 2u);
  EXPECT_THAT(ShownBoxes(), IsEmpty());
  // filter_slot is left out because it is null. The other four give back the caller's reference,
  // without which the live count in TearDown would not reach zero.
  for (IUnknown* slot : std::initializer_list<IUnknown*>{graph_slot, control_slot, event_slot, seeking_slot}) {
    slot->Release();
  }
}

enum class SourceFault { kNone, kAddSourceFails };

// The source's pin must be a free output: an input alone or a connected output alone is reported
// as missing, and {kOutConnected, kOut} gives position 1. The file name appears in the message of
// both failing steps.
TEST_F(FiltersTest, AddSourceFilterPinHandsOutTheSourcesFreeOutput) {
  struct Case {
    SourceFault fault;
    std::vector<PinSetup> pins;
    bool result;
    std::string message;
    int expected_pin;
  };
  const Case cases[] = {
      {SourceFault::kAddSourceFails, {kOut}, false, "Unable to connect to movie.avi source", kNone},
      {SourceFault::kNone, {kIn}, false, "Unable to obtain source (movie.avi) input pin", kNone},
      {SourceFault::kNone, {kOutConnected}, false, "Unable to obtain source (movie.avi) input pin", kNone},
      {SourceFault::kNone, {kOutConnected, kOut}, true, "", 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const Case& c = cases[i];
    ShownBoxes().clear();
    ComRef<NiceMock<MockGraphBuilder>> graph(new NiceMock<MockGraphBuilder>());
    ComRef<FakeFilter> source(new FakeFilter(c.pins));
    MockGraphBuilder* builder = graph.get();
    FakeFilter* source_filter = source.get();
    EXPECT_CALL(*builder, AddSourceFilter(StrEq(L"movie.avi"), IsNull(), _))
        .WillOnce(Invoke([&](LPCWSTR, LPCWSTR, IBaseFilter** out) {
          if (c.fault == SourceFault::kAddSourceFails) return (*out = nullptr, VFW_E_INVALID_FILE_FORMAT);
          // The graph keeps a reference of its own to the source. The final count of 2, the test's
          // and the graph's, therefore shows that the helper did not hold on to the one it
          // received through out.
          return builder->Keep(source_filter, out);
        }));

    IPin* pin = nullptr;
    EXPECT_EQ(AddSourceFilterPin(L"movie.avi", builder, &pin), c.result);
    if (c.message.empty()) {
      EXPECT_THAT(ShownBoxes(), IsEmpty());
    } else {
      EXPECT_THAT(ShownBoxes(), ElementsAre(ErrorBox(c.message)));
    }
    if (c.expected_pin == kNone) {
      EXPECT_EQ(pin, nullptr);
    } else {
      EXPECT_EQ(pin, source->pin(static_cast<size_t>(c.expected_pin)));
      EXPECT_EQ(source->pin(static_cast<size_t>(c.expected_pin))->refs(), 2u);
    }
    // The test's reference, and the graph's once it was added.
    EXPECT_EQ(source->refs(), c.fault == SourceFault::kAddSourceFails ? 1u : 2u);
    ReleaseSlots(&pin, 1);
  }
}

// Most faults are arranged by StepFixture. kNoSink is the exception: there the fixture hands out a
// normal filter, and the file writer test leaves out the OfferSink call.
enum class Fault { kNone, kCreateFails, kCreateGivesNothing, kNoSink, kAddFilterFails, kConnectFails, kEmptySlot };

constexpr int kUpstream = -2;  // slot 0 still holds the caller's upstream pin

// Everything a graph step test sets up: a graph, the upstream pin in slot 0
// and the filter the class factory hands out.
struct StepFixture {
  ComRef<NiceMock<MockGraphBuilder>> graph{new NiceMock<MockGraphBuilder>()};
  ComRef<FakePin> upstream{UpstreamPin()};
  ComRef<FakeFilter> filter;
  IPin* slots[3] = {nullptr, nullptr, nullptr};

  // The creation faults replace the maker, kEmptySlot changes the caller's slot, and the AddFilter
  // and Connect faults change what the graph mock returns. With kNone or kNoSink the creation, the
  // slot and the graph all behave normally.
  StepFixture(const std::vector<PinSetup>& pins, Fault fault, int slot) : filter(new FakeFilter(pins)) {
    if (fault == Fault::kCreateFails) {
      MakerOf(slot) = Fails(REGDB_E_CLASSNOTREG);
    } else if (fault == Fault::kCreateGivesNothing) {
      MakerOf(slot) = GivesNothing();
    } else {
      MakerOf(slot) = Gives<IBaseFilter>(filter.get());
    }
    if (fault == Fault::kEmptySlot) {
      upstream->Release();  // the slot's reference: the slot stays empty
    } else {
      slots[0] = upstream.get();
    }
    // ON_CALL sets the result without expecting a call. The tests add EXPECT_CALLs that carry just
    // a count and no action, so gmock falls back to this result for them.
    if (fault == Fault::kAddFilterFails) ON_CALL(*graph.get(), AddFilter(_, _)).WillByDefault(Return(E_FAIL));
    if (fault == Fault::kConnectFails) ON_CALL(*graph.get(), Connect(_, _)).WillByDefault(Return(VFW_E_CANNOT_CONNECT));
  }

  // Slot contents as pin numbers of the filter, kUpstream or kNone; every
  // pin handed out must carry exactly one reference for the caller.
  void ExpectSlots(const std::vector<int>& expected) {
    // Only as many slots as the list has entries are checked, so a case that wants a slot proved
    // empty must list kNone for it.
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("slot " + std::to_string(i));
      if (expected[i] == kNone) {
        EXPECT_EQ(slots[i], nullptr);
      } else if (expected[i] == kUpstream) {
        EXPECT_EQ(slots[i], upstream.get());
      } else {
        ASSERT_EQ(slots[i], filter->pin(static_cast<size_t>(expected[i])));
        EXPECT_EQ(filter->pin(static_cast<size_t>(expected[i]))->refs(), 2u);
      }
    }
    // If the step failed before it was connected, slot 0 keeps its reference and the upstream pin
    // stands at 2. After a connection the helper must have released it, which leaves the test's 1.
    // With kEmptySlot the constructor has already released it, so 1 is right there too.
    const bool kept = !expected.empty() && expected[0] == kUpstream;
    EXPECT_EQ(upstream->refs(), kept ? 2u : 1u) << "slot 0's reference";
  }
  // Runs before the members are destroyed and gives back the pins handed to the caller, even when
  // a check has failed, so that one failure does not also show up as a leak in TearDown.
  ~StepFixture() { ReleaseSlots(slots, 3); }
};

// One row for both InsertFilter and AddFileWriter. adds and connects say how far the step gets
// before it stops, and slots is what the caller finds afterwards, in the terms of ExpectSlots.
struct StepCase {
  const char* what;
  Fault fault;
  std::vector<PinSetup> pins;
  int count;       // InsertFilter only
  bool adds;       // AddFilter is reached
  bool connects;   // Connect is reached
  bool result;
  std::string message;
  std::vector<int> slots;
};

// The rows fix the order of the steps: create, find a free input, add to the graph, connect, give
// up the upstream pin, collect the outputs. A missing input thus leaves the graph untouched, while
// a failed connection comes after AddFilter. Up to the connection the caller keeps its pin; after
// it, slot 0 is overwritten. With {kIn, kOut} and a count of 2, output 1 is delivered, the second
// is reported as (1), and slot 0 still holds the first.
TEST_F(FiltersTest, InsertFilterReportsEachFailingStep) {
  const StepCase cases[] = {
      {"ColorSpaceConverter", Fault::kCreateFails, {kIn, kOut}, 1, false, false, false,
       "Unable to create ColorSpaceConverter filter", {kUpstream}},
      {"ColorSpaceConverter", Fault::kCreateGivesNothing, {kIn, kOut}, 1, false, false, false,
       "Unable to create ColorSpaceConverter filter", {kUpstream}},
      {"ColorSpaceConverter", Fault::kNone, {kOut}, 1, false, false, false,
       "Unable to obtain ColorSpaceConverter input pin", {kUpstream}},
      {"ColorSpaceConverter", Fault::kNone, {kInConnected, kOut}, 1, false, false, false,
       "Unable to obtain ColorSpaceConverter input pin", {kUpstream}},
      {"ColorSpaceConverter", Fault::kAddFilterFails, {kIn, kOut}, 1, true, false, false,
       "Unable to connect ColorSpaceConverter filter", {kUpstream}},
      {"ColorSpaceConverter", Fault::kConnectFails, {kIn, kOut}, 1, true, true, false,
       "Unable to connect ColorSpaceConverter filter", {kUpstream}},
      {"ColorSpaceConverter", Fault::kEmptySlot, {kIn, kOut}, 1, true, false, false,
       "Unable to connect ColorSpaceConverter filter", {kNone}},
      {"AVImux", Fault::kNone, {kIn}, 1, true, true, false, "Unable to obtain AVImux output pin (0)", {kNone}},
      {"AVImux", Fault::kNone, {kIn, kOut}, 2, true, true, false, "Unable to obtain AVImux output pin (1)", {1, kNone}},
      {"AVImux", Fault::kNone, {kIn, kOut}, 1, true, true, true, "", {1}},
      {"AVImux", Fault::kNone, {kOut, kIn, kOutConnected, kOut}, 2, true, true, true, "", {0, 2}},
      {"AVImux", Fault::kNone, {kIn, kOut}, 0, true, true, true, "", {kNone}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " case " + std::to_string(&c - cases));
    ShownBoxes().clear();
    StepFixture f(c.pins, c.fault, kColourClass);
    // Widens the name character by character, which is correct as long as the names in the table
    // are plain ASCII.
    const std::wstring name(c.what, c.what + std::strlen(c.what));
    MockGraphBuilder& graph = *f.graph.get();
    EXPECT_CALL(graph, AddFilter(f.filter.get(), StrEq(name))).Times(c.adds ? 1 : 0);
    // gmock tries the newest expectation first. A Connect from the upstream pin matches the line
    // below when that is set, and any other Connect falls back to this one and fails the test.
    EXPECT_CALL(graph, Connect(_, _)).Times(0);
    if (c.connects) EXPECT_CALL(graph, Connect(f.upstream.get(), _)).Times(1);

    EXPECT_EQ(InsertFilter(CLSID_Colour, name.c_str(), &graph, f.slots, c.count), c.result);
    if (c.message.empty()) {
      EXPECT_THAT(ShownBoxes(), IsEmpty());
    } else {
      EXPECT_THAT(ShownBoxes(), ElementsAre(ErrorBox(c.message)));
    }
    f.ExpectSlots(c.slots);
    if (c.fault != Fault::kCreateFails) {
      EXPECT_TRUE(AskedIid(kColourClass) == IID_IBaseFilter);
    }
    // The test's reference, and the graph's once the filter joined it.
    const bool in_graph = c.adds && c.fault != Fault::kAddFilterFails;
    EXPECT_EQ(f.filter->refs(), in_graph ? 2u : 1u);
  }
}

// The input at position 1 is connected, so the free one at 2 must be used, and the first output,
// at 0, ends up in the slot. Connect lets the graph put converting filters in between, whereas
// ConnectDirect would fail on formats that do not match, so the choice of call matters.
TEST_F(FiltersTest, InsertFilterConnectsThroughTheGraphToTheFreeInput) {
  StepFixture f({kOut, kInConnected, kIn, kOut}, Fault::kNone, kColourClass);
  EXPECT_CALL(*f.graph.get(), Connect(f.upstream.get(), f.filter->pin(2))).WillOnce(Return(S_OK));
  EXPECT_CALL(*f.graph.get(), ConnectDirect(_, _, _)).Times(0);
  EXPECT_TRUE(InsertFilter(CLSID_Colour, L"ColorSpaceConverter", f.graph.get(), f.slots, 1));
  f.ExpectSlots({0});
}

// The writer is the end of the chain, so success leaves slot 0 empty instead of holding a next
// pin. A filter that offers no sink is reported with the same message as one that could not be
// created.
TEST_F(FiltersTest, AddFileWriterReportsEachFailingStep) {
  const StepCase cases[] = {
      {"", Fault::kCreateFails, {kIn}, 0, false, false, false, "Unable to create file writer (out.avi)", {kUpstream}},
      {"", Fault::kCreateGivesNothing, {kIn}, 0, false, false, false, "Unable to create file writer (out.avi)",
       {kUpstream}},
      {"", Fault::kNoSink, {kIn}, 0, false, false, false, "Unable to create file writer (out.avi)", {kUpstream}},
      {"", Fault::kNone, {}, 0, false, false, false, "Unable to obtain writer input pin (out.avi)", {kUpstream}},
      {"", Fault::kNone, {kInConnected}, 0, false, false, false, "Unable to obtain writer input pin (out.avi)",
       {kUpstream}},
      {"", Fault::kAddFilterFails, {kIn}, 0, true, false, false, "Unable to connect writer filter", {kUpstream}},
      {"", Fault::kConnectFails, {kIn}, 0, true, true, false, "Unable to connect writer filter", {kUpstream}},
      {"", Fault::kEmptySlot, {kIn}, 0, true, false, false, "Unable to connect writer filter", {kNone}},
      {"", Fault::kNone, {kIn}, 0, true, true, true, "", {kNone}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    ShownBoxes().clear();
    StepFixture f(c.pins, c.fault, kWriterClass);
    ComRef<NiceMock<MockFileSink>> sink(new NiceMock<MockFileSink>());
    if (c.fault != Fault::kNoSink) f.filter->OfferSink(sink.get());
    // The sink is set up before the input pin is looked for, so the rows without a free input
    // still expect both sink calls.
    const bool configures =
        c.fault != Fault::kCreateFails && c.fault != Fault::kCreateGivesNothing && c.fault != Fault::kNoSink;
    // The sink is told the file and the overwrite mode; a sink that refuses
    // them does not by itself fail the step.
    if (configures) {
      EXPECT_CALL(*sink.get(), SetFileName(StrEq(L"out.avi"), IsNull())).WillOnce(Return(E_FAIL));
      EXPECT_CALL(*sink.get(), SetMode(AM_FILE_OVERWRITE)).WillOnce(Return(E_FAIL));
    } else {
      EXPECT_CALL(*sink.get(), SetFileName(_, _)).Times(0);
      EXPECT_CALL(*sink.get(), SetMode(_)).Times(0);
    }
    EXPECT_CALL(*f.graph.get(), AddFilter(f.filter.get(), StrEq(L"out.avi"))).Times(c.adds ? 1 : 0);
    EXPECT_CALL(*f.graph.get(), Connect(_, _)).Times(0);
    if (c.connects) EXPECT_CALL(*f.graph.get(), Connect(f.upstream.get(), f.filter->pin(0))).Times(1);

    EXPECT_EQ(AddFileWriter(L"out.avi", f.graph.get(), f.slots), c.result);
    if (c.message.empty()) {
      EXPECT_THAT(ShownBoxes(), IsEmpty());
    } else {
      EXPECT_THAT(ShownBoxes(), ElementsAre(ErrorBox(c.message)));
    }
    f.ExpectSlots(c.slots);
    if (c.fault != Fault::kCreateFails) {
      EXPECT_TRUE(AskedIid(kWriterClass) == IID_IBaseFilter);
    }
    const bool in_graph = c.adds && c.fault != Fault::kAddFilterFails;
    EXPECT_EQ(f.filter->refs(), in_graph ? 2u : 1u);
    // The test's reference, and the writer's while the writer lives.
    EXPECT_EQ(sink->refs(), c.fault == Fault::kNoSink ? 1u : 2u);
  }
}

// The fill constructor of std::string repeats a single char, which is not enough for a character
// that takes two bytes in UTF-8.
std::string Repeat(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The longest message is 99 bytes. "Unable to create " takes 17 and leaves 82 for the name,
// "Unable to connect to " takes 21 and leaves 78. The accented case stops at 30 + 68 = 98, because
// one more character would need two bytes and only one is left.
TEST_F(FiltersTest, LongNamesAreCutToTheMessageBound) {
  const std::wstring long_ascii(300, L'F');
  const std::wstring long_accented(300, L'\u00e9');  // two bytes each in UTF-8
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  const Case cases[] = {
      {[&] {
         MakerOf(kColourClass) = Fails(E_FAIL);
         IPin* slot = nullptr;
         // No graph is needed, since the step ends at the failed creation. The file writer case
         // below relies on the same order.
         EXPECT_FALSE(InsertFilter(CLSID_Colour, long_ascii.c_str(), nullptr, &slot, 1));
       },
       "Unable to create " + std::string(82, 'F')},
      {[&] {
         MakerOf(kWriterClass) = Fails(E_FAIL);
         IPin* slot = nullptr;
         EXPECT_FALSE(AddFileWriter(long_accented.c_str(), nullptr, &slot));
       },
       // 30 bytes of text leave 69: 34 whole characters, never half of one.
       "Unable to create file writer (" + Repeat("\u00e9", 34)},
      {[&] {
         NiceMock<MockGraphBuilder>* graph = new NiceMock<MockGraphBuilder>();
         ComRef<MockGraphBuilder> hold(graph);
         ON_CALL(*graph, AddSourceFilter(_, _, _)).WillByDefault(Return(E_FAIL));
         IPin* pin = nullptr;
         EXPECT_FALSE(AddSourceFilterPin(long_ascii.c_str(), graph, &pin));
       },
       "Unable to connect to " + std::string(78, 'F')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 30));
    ShownBoxes().clear();
    c.call();
    // Fatal, because the next lines index the first box.
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, c.message);
    EXPECT_LT(ShownBoxes()[0].text.size(), kFilterMessageSize);
  }

  // The output pin message has the whole name and position when they fit,
  // and is cut like the others when they do not.
  StepFixture f({kIn}, Fault::kNone, kColourClass);
  // Drops the box of the last case above. The fixture has just replaced the failing maker of the
  // colour slot with one that hands out a filter, so this insertion gets past creation and
  // connection and stops at the missing output.
  ShownBoxes().clear();
  EXPECT_FALSE(InsertFilter(CLSID_Colour, long_ascii.c_str(), f.graph.get(), f.slots, 1));
  EXPECT_THAT(ShownBoxes(), ElementsAre(ErrorBox("Unable to obtain " + std::string(82, 'F'))));
}

}  // namespace
