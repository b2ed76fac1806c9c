// The filter graph manager of the media layer: holds its filters (newest
// enumerated first), connects and renders pins, and controls, seeks and
// waits on the pipeline realised from them when it runs.
#pragma once

#include <memory>
#include <vector>

#include "platform/media/Filter.h"
#include "platform/media/Pipeline.h"

class SourceFilter;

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
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP GetState(LONG timeout_ms, OAFilterState* state) override;
  // IMediaFilter
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD timeout_ms, FILTER_STATE* state) override;
  // IMediaEvent
  STDMETHODIMP WaitForCompletion(LONG timeout_ms, LONG* event_code) override;
  // IMediaSeeking
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;

  // IGraphDiagnostics
  STDMETHODIMP GetErrorText(char* text, ULONG size) override;
  STDMETHODIMP GetEngineError(char* message, ULONG message_size, char* detail, ULONG detail_size) override;

  FILTER_STATE LogicalState();
  // Flushing seeks of the current pipeline, for the tests of reading on.
  uint64_t FlushingSeeks();

 private:
  ~FilterGraph() override;
  bool Contains(const FilterBase* filter) const;
  std::wstring UniqueName(const std::wstring& wanted) const;
  HRESULT Add(FilterBase* filter, const std::wstring& name);  // takes a reference
  void Remove(FilterBase* filter);
  void TopologyChanged();  // drops a realised pipeline
  void DropPipeline();     // with control_->mutex held
  HRESULT CheckPins(IPin* output, IPin* input, PinImpl** out, PinImpl** in) const;
  HRESULT ConnectSmart(PinImpl* out, PinImpl* in, int depth);
  HRESULT RenderPin(PinImpl* out, int depth);
  FilterBase* AddNew(FilterBase* filter);  // adds a filter made here; null on failure
  const StreamInfo* FirstVideoStream() const;
  FrameIndex* VideoIndex();  // of the first video stream; null when it has none
  // Realises the pipeline and starts it in `state`: seeking to `seek_ns`
  // or to frame `frame` of the index (counting from the start where the
  // index says so). Call with control_->mutex held.
  HRESULT RealiseAndStart(FILTER_STATE state, int64_t seek_ns, int64_t frame);
  int64_t EndOfMedia() const;  // ns; -1 when unknown
  HRESULT ToState(FILTER_STATE state);

  std::vector<FilterBase*> filters_;  // oldest first; one reference each
  std::shared_ptr<GraphControl> control_;
  std::unique_ptr<Pipeline> pipeline_;
  int64_t pending_seek_ns_ = -1;  // a seek asked for before the pipeline exists
  int64_t pending_frame_ = -1;    // the same, by frame of the video index
  int64_t sought_frame_ = -1;     // the frame of the last seek by frame
  GUID time_format_;
  std::string error_text_;  // why the last source could not be used
  EngineError probe_error_;  // the engine's words, when probing the last source failed
  EngineError ended_error_;  // the first error of the pipeline stopped last
};

HRESULT CreateFilterGraph(REFIID iid, void** object);
