// Counted stand-ins for graph objects in the graph helper and teardown
// tests. Every object starts with one reference (its creator's), deletes
// itself when the last is released, and is counted while alive, so a test
// can prove that every reference taken was given back. Pins and filters
// are plain fakes driven by data; objects whose calls a test forces or
// checks are GoogleMock mocks.
#pragma once

#include <gmock/gmock.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/MediaGraph.h"

// Objects alive, and the names of the named ones in the order they were
// released.
struct ComTally {
  static int& Live() {
    static int live = 0;
    return live;
  }
  static std::vector<std::string>& ReleaseLog() {
    static std::vector<std::string> log;
    return log;
  }
};

template <class Interface>
class Counted : public Interface {
 public:
  explicit Counted(std::string name = std::string()) : name_(std::move(name)) { ++ComTally::Live(); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  virtual ~Counted() { --ComTally::Live(); }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    if (!name_.empty()) ComTally::ReleaseLog().push_back(name_);
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  ULONG refs() const { return refs_; }

 private:
  std::string name_;
  ULONG refs_ = 1;
};

class FakePin : public Counted<IPin> {
 public:
  // A connected pin holds a reference on a peer of its own.
  FakePin(PIN_DIRECTION direction, bool connected)
      : direction_(direction),
        peer_(connected ? new FakePin(direction == PINDIR_INPUT ? PINDIR_OUTPUT : PINDIR_INPUT, false) : nullptr) {}
  ~FakePin() override {
    if (peer_ != nullptr) peer_->Release();
  }
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT Disconnect() override { return E_NOTIMPL; }
  HRESULT ConnectedTo(IPin** peer) override {
    *peer = peer_;
    if (peer_ == nullptr) return VFW_E_NOT_CONNECTED;
    peer_->AddRef();
    return S_OK;
  }
  HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  HRESULT QueryDirection(PIN_DIRECTION* direction) override {
    *direction = direction_;
    return S_OK;
  }

 private:
  PIN_DIRECTION direction_;
  IPin* peer_;
};

// Hands out the pins it was given, one per Next; after `fail_after` pins
// (if not negative) Next fails instead.
class FakeEnumPins : public Counted<IEnumPins> {
 public:
  FakeEnumPins(const std::vector<FakePin*>& pins, int fail_after) : pins_(pins), fail_after_(fail_after) {
    for (FakePin* pin : pins_) pin->AddRef();
  }
  ~FakeEnumPins() override {
    for (FakePin* pin : pins_) pin->Release();
  }
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT Next(ULONG, IPin** pins, ULONG* fetched) override {
    if (fail_after_ >= 0 && next_ >= static_cast<size_t>(fail_after_)) return E_FAIL;
    if (next_ >= pins_.size()) {
      if (fetched != nullptr) *fetched = 0;
      return S_FALSE;
    }
    pins[0] = pins_[next_++];
    pins[0]->AddRef();
    if (fetched != nullptr) *fetched = 1;
    return S_OK;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  std::vector<FakePin*> pins_;
  size_t next_ = 0;
  int fail_after_;
};

struct PinSetup {
  PIN_DIRECTION direction;
  bool connected;
};
constexpr PinSetup kIn{PINDIR_INPUT, false};
constexpr PinSetup kOut{PINDIR_OUTPUT, false};
constexpr PinSetup kInConnected{PINDIR_INPUT, true};
constexpr PinSetup kOutConnected{PINDIR_OUTPUT, true};

class FakeFilter : public Counted<IBaseFilter> {
 public:
  explicit FakeFilter(const std::vector<PinSetup>& pins) {
    for (const PinSetup& setup : pins) pins_.push_back(new FakePin(setup.direction, setup.connected));
  }
  ~FakeFilter() override {
    for (FakePin* pin : pins_) pin->Release();
    if (sink_ != nullptr) sink_->Release();
  }

  FakePin* pin(size_t i) const { return pins_.at(i); }
  // Enumeration faults: no enumerator at all, or Next failing after n pins.
  void RefuseEnumeration() { refuse_enumeration_ = true; }
  void FailNextAfter(int pins) { fail_after_ = pins; }
  // The file sink interface the filter answers for (a reference is kept).
  void OfferSink(IFileSinkFilter2* sink) {
    sink->AddRef();
    sink_ = sink;
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    if (iid == IID_IFileSinkFilter2 && sink_ != nullptr) {
      sink_->AddRef();
      *object = sink_;
      return S_OK;
    }
    if (iid == IID_IBaseFilter || iid == IID_IUnknown) {
      AddRef();
      *object = static_cast<IBaseFilter*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT Stop() override { return E_NOTIMPL; }
  HRESULT Pause() override { return E_NOTIMPL; }
  HRESULT Run(REFERENCE_TIME) override { return E_NOTIMPL; }
  HRESULT GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
  HRESULT EnumPins(IEnumPins** pins) override {
    *pins = nullptr;
    if (refuse_enumeration_) return E_FAIL;
    *pins = new FakeEnumPins(pins_, fail_after_);
    return S_OK;
  }
  HRESULT QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
  HRESULT JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }

 private:
  std::vector<FakePin*> pins_;
  IFileSinkFilter2* sink_ = nullptr;
  bool refuse_enumeration_ = false;
  int fail_after_ = -1;
};

// A graph builder whose calls a test forces or checks. By default it keeps
// a reference on every filter added (as a graph does) and succeeds.
class MockGraphBuilder : public Counted<IGraphBuilder> {
 public:
  explicit MockGraphBuilder(std::string name = std::string()) : Counted<IGraphBuilder>(std::move(name)) {
    using ::testing::_;
    using ::testing::Invoke;
    using ::testing::Return;
    ON_CALL(*this, AddFilter(_, _)).WillByDefault(Invoke([this](IBaseFilter* filter, LPCWSTR) {
      filter->AddRef();
      kept_.push_back(filter);
      return S_OK;
    }));
    ON_CALL(*this, Connect(_, _)).WillByDefault(Return(S_OK));
    ON_CALL(*this, QueryInterface(_, _)).WillByDefault(Invoke([](REFIID, void** object) {
      *object = nullptr;
      return E_NOINTERFACE;
    }));
  }
  ~MockGraphBuilder() override {
    for (IBaseFilter* filter : kept_) filter->Release();
  }
  // Adds a filter the way AddSourceFilter does: kept by the graph, one
  // more reference for the caller.
  HRESULT Keep(IBaseFilter* filter, IBaseFilter** out) {
    filter->AddRef();
    kept_.push_back(filter);
    filter->AddRef();
    *out = filter;
    return S_OK;
  }

  MOCK_METHOD(HRESULT, QueryInterface, (REFIID, void**), (override));
  MOCK_METHOD(HRESULT, AddFilter, (IBaseFilter*, LPCWSTR), (override));
  MOCK_METHOD(HRESULT, RemoveFilter, (IBaseFilter*), (override));
  MOCK_METHOD(HRESULT, EnumFilters, (IEnumFilters**), (override));
  MOCK_METHOD(HRESULT, ConnectDirect, (IPin*, IPin*, const AM_MEDIA_TYPE*), (override));
  MOCK_METHOD(HRESULT, Disconnect, (IPin*), (override));
  MOCK_METHOD(HRESULT, Connect, (IPin*, IPin*), (override));
  MOCK_METHOD(HRESULT, Render, (IPin*), (override));
  MOCK_METHOD(HRESULT, AddSourceFilter, (LPCWSTR, LPCWSTR, IBaseFilter**), (override));

 private:
  std::vector<IBaseFilter*> kept_;
};

class MockFileSink : public Counted<IFileSinkFilter2> {
 public:
  MockFileSink() {
    using ::testing::_;
    using ::testing::Invoke;
    ON_CALL(*this, QueryInterface(_, _)).WillByDefault(Invoke([](REFIID, void** object) {
      *object = nullptr;
      return E_NOINTERFACE;
    }));
  }
  MOCK_METHOD(HRESULT, QueryInterface, (REFIID, void**), (override));
  MOCK_METHOD(HRESULT, SetFileName, (LPCOLESTR, const AM_MEDIA_TYPE*), (override));
  MOCK_METHOD(HRESULT, SetMode, (DWORD), (override));
};

// The graph's companion interfaces; only their release matters here.
class FakeMediaControl : public Counted<IMediaControl> {
 public:
  using Counted<IMediaControl>::Counted;
  HRESULT QueryInterface(REFIID, void** object) override { return (*object = nullptr, E_NOINTERFACE); }
  HRESULT Run() override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Stop() override { return S_OK; }
  HRESULT GetState(LONG, OAFilterState*) override { return E_NOTIMPL; }
};

class FakeMediaEvent : public Counted<IMediaEvent> {
 public:
  using Counted<IMediaEvent>::Counted;
  HRESULT QueryInterface(REFIID, void** object) override { return (*object = nullptr, E_NOINTERFACE); }
  HRESULT WaitForCompletion(LONG, LONG*) override { return S_OK; }
};

class FakeMediaSeeking : public Counted<IMediaSeeking> {
 public:
  using Counted<IMediaSeeking>::Counted;
  HRESULT QueryInterface(REFIID, void** object) override { return (*object = nullptr, E_NOINTERFACE); }
  HRESULT SetTimeFormat(const GUID*) override { return S_OK; }
  HRESULT GetTimeFormat(GUID*) override { return E_NOTIMPL; }
  HRESULT GetDuration(LONGLONG*) override { return E_NOTIMPL; }
  HRESULT SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return S_OK; }
};

class FakeMediaFilter : public Counted<IMediaFilter> {
 public:
  using Counted<IMediaFilter>::Counted;
  HRESULT QueryInterface(REFIID, void** object) override { return (*object = nullptr, E_NOINTERFACE); }
  HRESULT Stop() override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Run(REFERENCE_TIME) override { return S_OK; }
  HRESULT GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
};
