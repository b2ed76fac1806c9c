// The conversion's graph work on counted fakes, where the faults and the
// orders a real engine does not produce on demand are forced: the run's
// wait loop (short slices, progress lines, failed waits, error completions,
// the user's interrupt), the walk that finds the video renderer and the
// filter after it, and the build that attaches the new chain to the pin
// really connected to the renderer.
// Every case ends with every reference given back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "CapturedConsole.h"
#include "FakeMediaGraph.h"
#include "MessageBoxCapture.h"
#include "framegrabber/AviHeader.h"
#include "framegrabber/GraphWait.h"
#include "platform/ComRef.h"
#include "platform/ComRuntime.h"
#include "platform/Interrupt.h"
#include "platform/WinUi.h"

namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::Invoke;
using ::testing::IsEmpty;
using ::testing::NiceMock;
using ::testing::Return;

const Shown kFilterInfoBox{"Could not get the filter info", "Error", MB_ICONERROR};

// ---- Run to completion ----------------------------------------------------

class MockMediaControl : public Counted<IMediaControl> {
 public:
  HRESULT QueryInterface(REFIID, void** object) override { return (*object = nullptr, E_NOINTERFACE); }
  MOCK_METHOD(HRESULT, Run, (), (override));
  HRESULT Pause() override { return S_OK; }
  MOCK_METHOD(HRESULT, Stop, (), (override));
  HRESULT GetState(LONG, OAFilterState*) override { return E_NOTIMPL; }
};

class MockMediaEvent : public Counted<IMediaEvent> {
 public:
  HRESULT QueryInterface(REFIID, void** object) override { return (*object = nullptr, E_NOINTERFACE); }
  MOCK_METHOD(HRESULT, WaitForCompletion, (LONG, LONG*), (override));
};

// The host's interrupt flag as the test sets it: raised once the run has
// waited `interrupt_after` slices (negative: never).
int interrupt_after = -1;
int slices_waited = 0;
bool TestInterrupt() { return interrupt_after >= 0 && slices_waited >= interrupt_after; }

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    Printed().clear();
    ShownBoxes().clear();
    SetMessageBoxObserver(&RecordBox);
    SetInterruptCheck(&TestInterrupt);
    ASSERT_EQ(ComTally::Live(), 0);
  }
  void TearDown() override {
    SetInterruptCheck(nullptr);
    SetMessageBoxObserver(nullptr);
    CoUninitialize();
    EXPECT_EQ(ComInitCount(), 0) << "COM initialised and uninitialised in balance";
    EXPECT_EQ(ComTally::Live(), 0) << "a reference was kept";
  }
};

constexpr int kSlicesPerProgressLine = kCompletionSliceMs / kInterruptSliceMs;

TEST_F(ConversionTest, RunToCompletionWaitsInShortSlicesUntilTheGraphEndsOrTheUserInterrupts) {
  struct Case {
    const char* what;
    int timed_out;  // slices that time out before the last wait
    HRESULT last;   // E_ABORT: the run is interrupted instead
    LONG event_code;
    int interrupt_after;
    std::string printed;
    ConversionRun run;
    bool stopped;
  };
  const int line = kSlicesPerProgressLine;
  const Case cases[] = {
      {"completes in the first slice", 0, S_OK, EC_COMPLETE, -1, "", ConversionRun::kCompleted, true},
      {"completes just before 15 s", line - 1, S_OK, EC_COMPLETE, -1, "", ConversionRun::kCompleted, true},
      {"two 15 s waits, then completes", 2 * line, S_OK, EC_COMPLETE, -1, "Converting\nConverting\n",
       ConversionRun::kCompleted, true},
      {"the graph did not start", 0, VFW_E_WRONG_STATE, 0, -1, "", ConversionRun::kFailed, false},
      {"a 15 s wait, then the wait fails", line, E_FAIL, 0, -1, "Converting\n", ConversionRun::kFailed, false},
      {"ends with an error", 3, S_OK, EC_ERRORABORT, -1, "", ConversionRun::kFailed, true},
      {"a 15 s wait, then aborted", line, S_OK, EC_USERABORT, -1, "Converting\n", ConversionRun::kFailed, true},
      {"interrupted after three slices", 3, E_ABORT, 0, 3, "", ConversionRun::kInterrupted, true},
      {"interrupted after a progress line", line + 1, E_ABORT, 0, line + 1, "Converting\n",
       ConversionRun::kInterrupted, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Printed().clear();
    slices_waited = 0;
    interrupt_after = c.interrupt_after;
    ComRef<MockMediaControl> control(new MockMediaControl());
    ComRef<MockMediaEvent> event(new MockMediaEvent());
    EXPECT_CALL(*control.get(), Run()).WillOnce(Return(S_OK));
    EXPECT_CALL(*control.get(), Stop()).Times(c.stopped ? 1 : 0);
    const bool interrupted = c.run == ConversionRun::kInterrupted;
    EXPECT_CALL(*event.get(), WaitForCompletion(Eq(kInterruptSliceMs), _))
        .Times(c.timed_out + (interrupted ? 0 : 1))
        .WillRepeatedly(Invoke([&c](LONG, LONG* code) {
          if (slices_waited < c.timed_out) {
            ++slices_waited;
            return E_ABORT;
          }
          *code = c.event_code;
          return c.last;
        }));
    AviHeader record{};
    record.media_control = control.get();
    record.media_event = event.get();
    EXPECT_EQ(record.RunToCompletion(), c.run);
    EXPECT_EQ(Printed(), c.printed);
    ::testing::Mock::VerifyAndClearExpectations(control.get());
    ::testing::Mock::VerifyAndClearExpectations(event.get());
    // The run holds no reference of its own.
    EXPECT_EQ(control->refs(), 1u);
    EXPECT_EQ(event->refs(), 1u);
  }
  interrupt_after = -1;
  EXPECT_THAT(ShownBoxes(), IsEmpty());
}

// ---- The filter walk ------------------------------------------------------

// A pin whose peer the test sets; an input pin keeps a reference on its
// peer, an output pin only points back (no reference cycle).
class LinkPin : public Counted<IPin> {
 public:
  explicit LinkPin(PIN_DIRECTION direction) : direction_(direction) {}
  ~LinkPin() override {
    if (direction_ == PINDIR_INPUT && peer_ != nullptr) peer_->Release();
  }
  static void Link(LinkPin* output, LinkPin* input) {
    output->peer_ = input;
    input->peer_ = output;
    output->AddRef();
  }
  HRESULT QueryInterface(REFIID, void** object) override { return (*object = nullptr, E_NOINTERFACE); }
  HRESULT Disconnect() override { return E_NOTIMPL; }
  HRESULT ConnectedTo(IPin** peer) override {
    *peer = peer_;
    if (peer_ == nullptr) return VFW_E_NOT_CONNECTED;
    peer_->AddRef();
    return S_OK;
  }
  HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  HRESULT QueryDirection(PIN_DIRECTION* direction) override { return (*direction = direction_, S_OK); }

 private:
  PIN_DIRECTION direction_;
  IPin* peer_ = nullptr;
};

class PinList : public Counted<IEnumPins> {
 public:
  explicit PinList(const std::vector<LinkPin*>& pins) : pins_(pins) {
    for (LinkPin* pin : pins_) pin->AddRef();
  }
  ~PinList() override {
    for (LinkPin* pin : pins_) pin->Release();
  }
  HRESULT QueryInterface(REFIID, void** object) override { return (*object = nullptr, E_NOINTERFACE); }
  HRESULT Next(ULONG, IPin** pins, ULONG* fetched) override {
    if (next_ >= pins_.size()) return (fetched != nullptr ? *fetched = 0 : 0, S_FALSE);
    pins[0] = pins_[next_++];
    pins[0]->AddRef();
    if (fetched != nullptr) *fetched = 1;
    return S_OK;
  }
  HRESULT Reset() override { return (next_ = 0, S_OK); }

 private:
  std::vector<LinkPin*> pins_;
  size_t next_ = 0;
};

// A filter with a name (the full 128 characters are filled in, so what
// follows the terminator is seen too), one input and one output pin, and a
// QueryFilterInfo that can be made to fail.
class NamedFilter : public Counted<IBaseFilter> {
 public:
  explicit NamedFilter(std::wstring name, IFilterGraph* graph = nullptr, bool info_fails = false)
      : Counted<IBaseFilter>(), name_(std::move(name)), graph_(graph), info_fails_(info_fails) {}
  ~NamedFilter() override {
    input_->Release();
    output_->Release();
  }
  LinkPin* input() const { return input_; }
  LinkPin* output() const { return output_; }

  HRESULT QueryInterface(REFIID, void** object) override { return (*object = nullptr, E_NOINTERFACE); }
  HRESULT Stop() override { return E_NOTIMPL; }
  HRESULT Pause() override { return E_NOTIMPL; }
  HRESULT Run(REFERENCE_TIME) override { return E_NOTIMPL; }
  HRESULT GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
  HRESULT EnumPins(IEnumPins** pins) override {
    *pins = new PinList({input_, output_});
    return S_OK;
  }
  HRESULT QueryFilterInfo(FILTER_INFO* info) override {
    if (info_fails_) return E_FAIL;
    std::wmemset(info->achName, L'#', kMaxFilterName);
    std::wmemcpy(info->achName, name_.data(), std::min<size_t>(name_.size(), kMaxFilterName));
    if (name_.size() < kMaxFilterName) info->achName[name_.size()] = L'\0';
    info->pGraph = graph_;
    if (graph_ != nullptr) graph_->AddRef();
    return S_OK;
  }
  HRESULT JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }

 private:
  std::wstring name_;
  IFilterGraph* graph_;
  bool info_fails_;
  LinkPin* input_ = new LinkPin(PINDIR_INPUT);
  LinkPin* output_ = new LinkPin(PINDIR_OUTPUT);
};

// Hands out the filters of a list, newest first as the list holds them;
// Next fails instead of giving filter number `fail_at` (if not negative).
class FilterList : public Counted<IEnumFilters> {
 public:
  FilterList(const std::vector<IBaseFilter*>& filters, int fail_at) : filters_(filters), fail_at_(fail_at) {
    for (IBaseFilter* filter : filters_) filter->AddRef();
  }
  ~FilterList() override {
    for (IBaseFilter* filter : filters_) filter->Release();
  }
  HRESULT QueryInterface(REFIID, void** object) override { return (*object = nullptr, E_NOINTERFACE); }
  HRESULT Next(ULONG, IBaseFilter** filters, ULONG* fetched) override {
    if (fail_at_ >= 0 && next_ == static_cast<size_t>(fail_at_)) return E_FAIL;
    if (next_ >= filters_.size()) return (*fetched = 0, S_FALSE);
    filters[0] = filters_[next_++];
    filters[0]->AddRef();
    *fetched = 1;
    return S_OK;
  }
  HRESULT Reset() override { return (next_ = 0, S_OK); }

 private:
  std::vector<IBaseFilter*> filters_;
  size_t next_ = 0;
  int fail_at_;
};

// A graph whose walk gives `walk`; RemoveFilter takes a filter out of it.
struct WalkGraph {
  ComRef<NiceMock<MockGraphBuilder>> graph{new NiceMock<MockGraphBuilder>()};
  std::vector<ComRef<NamedFilter>> filters;
  std::vector<IBaseFilter*> walk;
  int fail_at = -1;

  // Each name a filter; "!" a filter whose information cannot be had.
  explicit WalkGraph(const std::vector<std::wstring>& names) {
    for (const std::wstring& name : names) {
      filters.emplace_back(new NamedFilter(name == L"!" ? L"" : name, graph.get(), name == L"!"));
      walk.push_back(filters.back().get());
    }
    ON_CALL(*graph.get(), EnumFilters(_)).WillByDefault(Invoke([this](IEnumFilters** out) {
      *out = new FilterList(walk, fail_at);
      return S_OK;
    }));
    ON_CALL(*graph.get(), RemoveFilter(_)).WillByDefault(Invoke([this](IBaseFilter* filter) {
      walk.erase(std::remove(walk.begin(), walk.end(), filter), walk.end());
      return S_OK;
    }));
  }
  int IndexOf(IBaseFilter* filter) const {
    for (size_t i = 0; i < filters.size(); ++i) {
      if (filters[i].get() == filter) return static_cast<int>(i);
    }
    return filter == nullptr ? -1 : -2;
  }
};

constexpr int kNone = -1;

TEST_F(ConversionTest, FindRendererAndUpstreamTakesTheExactNameAndTheFilterAfterIt) {
  struct Case {
    std::vector<std::wstring> names;
    int renderer;
    int upstream;
    size_t boxes;
  };
  const Case cases[] = {
      {{L"Video Renderer", L"Decoder", L"Source"}, 0, 1, 0},
      {{L"Audio Renderer", L"Splitter", L"Video Renderer", L"Decoder", L"Source"}, 2, 3, 0},
      {{L"Decoder", L"Source", L"Video Renderer"}, 2, kNone, 0},
      // Only the whole name, case and all.
      {{L"video renderer", L"VIDEO RENDERER", L"Video Renderer ", L"Video Renderer2", L"Video Rendere", L"Source"},
       kNone, kNone, 0},
      {{L"Video Renderer (2)", L"Video Renderer", L"Decoder"}, 1, 2, 0},
      // The first renderer wins; a second one right after it is just the next filter.
      {{L"Video Renderer", L"Video Renderer", L"Decoder"}, 0, 1, 0},
      // A filter without information is neither renderer nor upstream.
      {{L"Video Renderer", L"!", L"Decoder", L"Source"}, 0, 2, 1},
      {{L"!", L"Video Renderer", L"!", L"!"}, 1, kNone, 3},
      {{L"Video Renderer", L"!"}, 0, kNone, 1},
      {{}, kNone, kNone, 0},
      // A name of all 128 characters carries no terminator.
      {{std::wstring(kMaxFilterName, L'V'), L"Video Renderer", L"Decoder"}, 1, 2, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const Case& c = cases[i];
    ShownBoxes().clear();
    WalkGraph walk(c.names);
    AviHeader record{};
    record.graph_builder = walk.graph.get();
    IBaseFilter* renderer = reinterpret_cast<IBaseFilter*>(0x1);
    IBaseFilter* upstream = reinterpret_cast<IBaseFilter*>(0x1);
    EXPECT_EQ(record.FindRendererAndUpstream(&renderer, &upstream), S_OK);
    EXPECT_EQ(walk.IndexOf(renderer), c.renderer);
    EXPECT_EQ(walk.IndexOf(upstream), c.upstream);
    EXPECT_EQ(ShownBoxes(), std::vector<Shown>(c.boxes, kFilterInfoBox));
    // The two filters handed out carry one reference for the caller; every
    // other reference the walk took (filters, their graph pointers) is back.
    for (size_t f = 0; f < walk.filters.size(); ++f) {
      const bool handed_out = static_cast<int>(f) == c.renderer || static_cast<int>(f) == c.upstream;
      EXPECT_EQ(walk.filters[f]->refs(), handed_out ? 2u : 1u) << "filter " << f;
    }
    EXPECT_EQ(walk.graph->refs(), 1u);
    if (renderer != nullptr) renderer->Release();
    if (upstream != nullptr) upstream->Release();
  }
}

TEST_F(ConversionTest, FindRendererAndUpstreamPassesOnAFailedEnumerationAndStopsAtAFailedNext) {
  {
    WalkGraph walk({L"Video Renderer", L"Decoder"});
    EXPECT_CALL(*walk.graph.get(), EnumFilters(_)).WillOnce(Invoke([](IEnumFilters** out) {
      return (*out = nullptr, E_OUTOFMEMORY);
    }));
    AviHeader record{};
    record.graph_builder = walk.graph.get();
    IBaseFilter* renderer = reinterpret_cast<IBaseFilter*>(0x1);
    IBaseFilter* upstream = reinterpret_cast<IBaseFilter*>(0x1);
    EXPECT_EQ(record.FindRendererAndUpstream(&renderer, &upstream), E_OUTOFMEMORY);
    EXPECT_EQ(renderer, nullptr);
    EXPECT_EQ(upstream, nullptr);
  }
  {
    WalkGraph walk({L"Video Renderer", L"Decoder", L"Source"});
    walk.fail_at = 1;
    AviHeader record{};
    record.graph_builder = walk.graph.get();
    IBaseFilter* renderer = nullptr;
    IBaseFilter* upstream = nullptr;
    EXPECT_EQ(record.FindRendererAndUpstream(&renderer, &upstream), S_OK);
    EXPECT_EQ(walk.IndexOf(renderer), 0);
    EXPECT_EQ(upstream, nullptr);
    renderer->Release();
  }
  EXPECT_THAT(ShownBoxes(), IsEmpty());
}

// ---- The graph build ------------------------------------------------------

// What CoCreateInstance answers for the classes the build creates.
using Maker = std::function<HRESULT(void** object)>;
enum ClassSlot { kGraphClass, kColourClass, kMuxClass, kWriterClass, kClassCount };
Maker& MakerOf(int slot) {
  static Maker makers[kClassCount];
  return makers[slot];
}
template <int Slot>
HRESULT Make(REFIID, void** object) {
  Maker& maker = MakerOf(Slot);
  return maker ? maker(object) : REGDB_E_CLASSNOTREG;
}
template <class Interface>
Maker Gives(Interface* object) {
  return [object](void** out) {
    object->AddRef();
    *out = object;
    return S_OK;
  };
}

class ConversionBuildTest : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    RegisterComClass(CLSID_FilterGraph, &Make<kGraphClass>);
    RegisterComClass(CLSID_Colour, &Make<kColourClass>);
    RegisterComClass(CLSID_AviDest, &Make<kMuxClass>);
    RegisterComClass(CLSID_FileWriter, &Make<kWriterClass>);
  }
  void TearDown() override {
    for (int slot = 0; slot < kClassCount; ++slot) MakerOf(slot) = nullptr;
    ConversionTest::TearDown();
  }
};

// A record ready for its graph build: defaults, both wide names.
void PrepareRecord(AviHeader* record) {
  record->InitDefaults();
  const wchar_t input[] = L"in.webm";
  const wchar_t output[] = L"out.avi";
  record->input_name_w = new wchar_t[std::size(input)];
  std::wmemcpy(record->input_name_w, input, std::size(input));
  record->output_name_w = new wchar_t[std::size(output)];
  std::wmemcpy(record->output_name_w, output, std::size(output));
}

// The graph a build meets after Render: the walk's filters, the source
// (added by AddSourceFilter, whose output is the pin handed to Render),
// and the chain's filters that the build creates.
struct BuildFixture {
  WalkGraph walk;
  ComRef<NamedFilter> source{new NamedFilter(L"in.webm")};
  ComRef<FakeFilter> colour{new FakeFilter({kIn, kOut})};
  ComRef<FakeFilter> mux{new FakeFilter({kIn, kOut})};
  ComRef<FakeFilter> writer{new FakeFilter({kIn})};
  ComRef<NiceMock<MockFileSink>> sink{new NiceMock<MockFileSink>()};

  explicit BuildFixture(const std::vector<std::wstring>& names) : walk(names) {
    writer->OfferSink(sink.get());
    MockGraphBuilder* graph = walk.graph.get();
    ON_CALL(*graph, AddSourceFilter(_, _, _)).WillByDefault(Invoke([this, graph](LPCWSTR, LPCWSTR, IBaseFilter** out) {
      return graph->Keep(source.get(), out);
    }));
    ON_CALL(*graph, Render(_)).WillByDefault(Return(S_OK));
    MakerOf(kGraphClass) = Gives<IGraphBuilder>(graph);
    MakerOf(kColourClass) = Gives<IBaseFilter>(colour.get());
    MakerOf(kMuxClass) = Gives<IBaseFilter>(mux.get());
    MakerOf(kWriterClass) = Gives<IBaseFilter>(writer.get());
  }
  NamedFilter* filter(size_t i) { return walk.filters.at(i).get(); }
};

TEST_F(ConversionBuildTest, AGraphWithoutARendererOrWithNothingAfterItIsNotBuilt) {
  const std::vector<std::wstring> walks[] = {
      {L"Audio Renderer", L"Decoder", L"Source"},
      {L"Decoder", L"Source", L"Video Renderer"},
      {},
  };
  for (const std::vector<std::wstring>& names : walks) {
    SCOPED_TRACE("walk of " + std::to_string(names.size()) + " filters");
    BuildFixture graph(names);
    EXPECT_CALL(*graph.walk.graph.get(), Render(Eq(graph.source->output()))).WillOnce(Return(S_OK));
    EXPECT_CALL(*graph.walk.graph.get(), RemoveFilter(_)).Times(0);
    EXPECT_CALL(*graph.walk.graph.get(), Connect(_, _)).Times(0);
    AviHeader record{};
    PrepareRecord(&record);
    EXPECT_FALSE(record.BuildConversionGraph());
    EXPECT_EQ(record.current_pin, nullptr);
    record.Teardown();
    EXPECT_EQ(graph.colour->refs(), 1u) << "no chain filter was created";
  }
  EXPECT_THAT(ShownBoxes(), IsEmpty());
}

TEST_F(ConversionBuildTest, TheChainGoesToThePinConnectedToTheRenderer) {
  struct Case {
    const char* what;
    std::vector<std::wstring> names;
    size_t fed_by;  // the filter whose output feeds the renderer (walk index)
  };
  const Case cases[] = {
      {"the walk's pick feeds the renderer", {L"Video Renderer", L"Decoder", L"Audio Renderer", L"Splitter"}, 1},
      {"another filter feeds it", {L"Video Renderer", L"Audio Renderer", L"Decoder", L"Splitter"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildFixture graph(c.names);
    NamedFilter* renderer = graph.filter(0);
    NamedFilter* feeder = graph.filter(c.fed_by);
    LinkPin::Link(feeder->output(), renderer->input());
    MockGraphBuilder* builder = graph.walk.graph.get();
    {
      ::testing::InSequence order;
      EXPECT_CALL(*builder, Render(Eq(graph.source->output()))).WillOnce(Return(S_OK));
      EXPECT_CALL(*builder, RemoveFilter(Eq(renderer)));
      EXPECT_CALL(*builder, Connect(Eq(feeder->output()), Eq(graph.colour->pin(0))));
      EXPECT_CALL(*builder, Connect(Eq(graph.colour->pin(1)), Eq(graph.mux->pin(0))));
      EXPECT_CALL(*builder, Connect(Eq(graph.mux->pin(1)), Eq(graph.writer->pin(0))));
    }
    EXPECT_CALL(*graph.sink.get(), SetFileName(_, _)).WillOnce(Return(S_OK));
    EXPECT_CALL(*graph.sink.get(), SetMode(_)).WillOnce(Return(S_OK));
    AviHeader record{};
    PrepareRecord(&record);
    EXPECT_TRUE(record.BuildConversionGraph());
    EXPECT_EQ(record.current_pin, nullptr) << "the writer took the last pin";
    EXPECT_THAT(graph.walk.walk, ::testing::Not(::testing::Contains(renderer)));
    // The build keeps nothing of its own: only the graph's references and
    // the record's on the graph remain.
    EXPECT_EQ(renderer->refs(), 1u);
    EXPECT_EQ(feeder->refs(), 1u);
    EXPECT_EQ(feeder->output()->refs(), 2u) << "the renderer's input still points at it";
    record.Teardown();
    EXPECT_THAT(ShownBoxes(), IsEmpty());
  }
}

}  // namespace
