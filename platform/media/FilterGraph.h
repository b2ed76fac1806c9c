// The filter graph manager of the media layer. This half holds the
// topology: its filters (newest enumerated first), their connections and
// Render (GraphBuilding.cpp); the other half, its runner (GraphRunner.h),
// controls, seeks and waits on the pipeline realised from them. Both sit
// behind the COM interfaces the core calls.
#pragma once

#include <string>
#include <vector>

#include "platform/GraphExtensions.h"
#include "platform/media/Filter.h"
#include "platform/media/GraphRunner.h"

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEvent,
                          public IMediaSeeking,
                          public IMediaFilter,
                          public IGraphDiagnostics,
                          public GraphOfFilters,
                          public LayerObject {
 public:
  FilterGraph();

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  MOVEX_LAYER_REFCOUNT

  // Methods that neither the core nor the opener calls keep the Windows
  // shape and answer E_NOTIMPL: ConnectDirect, Disconnect, the GetStates
  // and GetTimeFormat.
  // IFilterGraph
  STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
  STDMETHODIMP EnumFilters(IEnumFilters** filters) override;
  STDMETHODIMP ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect(IPin* pin) override;
  // IGraphBuilder
  STDMETHODIMP Connect(IPin* output, IPin* input) override;
  STDMETHODIMP Render(IPin* output) override;
  STDMETHODIMP AddSourceFilter(LPCWSTR file_name, LPCWSTR filter_name, IBaseFilter** filter) override;
  // IMediaControl (IMediaFilter shares Stop and Pause)
  STDMETHODIMP Run() override { return runner_.Run(); }
  STDMETHODIMP Pause() override { return runner_.Pause(); }
  STDMETHODIMP Stop() override { return runner_.Stop(); }
  STDMETHODIMP GetState(LONG timeout_ms, OAFilterState* state) override;
  // IMediaFilter
  STDMETHODIMP Run(REFERENCE_TIME) override { return runner_.Run(); }
  STDMETHODIMP GetState(DWORD timeout_ms, FILTER_STATE* state) override;
  // IMediaEvent
  STDMETHODIMP WaitForCompletion(LONG timeout_ms, LONG* event_code) override {
    return runner_.WaitForCompletion(timeout_ms, event_code);
  }
  // IMediaSeeking
  STDMETHODIMP SetTimeFormat(const GUID* format) override { return runner_.SetTimeFormat(format); }
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override { return runner_.GetDuration(duration); }
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG*, DWORD) override {
    return runner_.SetPositions(current, current_flags);
  }
  // IGraphDiagnostics
  STDMETHODIMP GetFailure(EngineError* failure) override;

 private:
  ~FilterGraph() override;
  bool Contains(const FilterBase* filter) const;
  std::wstring UniqueName(const std::wstring& wanted) const;
  HRESULT Add(FilterBase* filter, const std::wstring& name);  // takes a reference
  void Remove(FilterBase* filter);
  void TopologyChanged() { runner_.Discard(); }  // a realised pipeline goes
  HRESULT CheckPins(IPin* output, IPin* input, PinImpl** out, PinImpl** in) const;
  HRESULT ConnectSmart(PinImpl* out, PinImpl* in, int depth);
  HRESULT RenderPin(PinImpl* out, int depth);
  FilterBase* AddNew(FilterBase* filter);  // adds a filter made here; null on failure

  std::vector<FilterBase*> filters_;  // oldest first; one reference each
  GraphRunner runner_;                // reads filters_
};

HRESULT CreateFilterGraph(REFIID iid, void** object);
