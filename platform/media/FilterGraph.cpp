#include "platform/media/FilterGraph.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/media/SnapshotEnumerator.h"
#include "platform/media/StandardFilters.h"

namespace {

constexpr HRESULT kDuplicateName = 0x0004022D;  // the Windows code for a renamed filter
constexpr DWORD kPositioningMask = 0x3;

// Newest first: the filter met right after "Video Renderer" feeds it.
using FilterEnumerator = SnapshotEnumerator<IEnumFilters, IBaseFilter, FilterBase, IID_IEnumFilters>;

}  // namespace

FilterGraph::FilterGraph() : control_(std::make_shared<GraphControl>()), time_format_(TIME_FORMAT_MEDIA_TIME) {
  SetGraphOfFilters(static_cast<IGraphBuilder*>(this), &control_->state);
}

FilterGraph::~FilterGraph() {
  TopologyChanged();
  for (FilterBase* filter : filters_) {
    for (const auto& pin : filter->pins()) UnlinkPin(pin.get());
  }
  for (FilterBase* filter : filters_) {
    filter->JoinFilterGraph(nullptr, nullptr);
    filter->Release();
  }
}

STDMETHODIMP FilterGraph::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IGraphBuilder || iid == IID_IFilterGraph) {
    *object = static_cast<IGraphBuilder*>(this);
  } else if (iid == IID_IMediaControl) {
    *object = static_cast<IMediaControl*>(this);
  } else if (iid == IID_IMediaEvent) {
    *object = static_cast<IMediaEvent*>(this);
  } else if (iid == IID_IMediaSeeking) {
    *object = static_cast<IMediaSeeking*>(this);
  } else if (iid == IID_IMediaFilter) {
    *object = static_cast<IMediaFilter*>(this);
  } else if (iid == IID_IGraphDiagnostics) {
    *object = static_cast<IGraphDiagnostics*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// ---- filters ----

bool FilterGraph::Contains(const FilterBase* filter) const {
  for (const FilterBase* f : filters_)
    if (f == filter) return true;
  return false;
}

std::wstring FilterGraph::UniqueName(const std::wstring& wanted) const {
  auto taken = [&](const std::wstring& name) {
    for (const FilterBase* f : filters_)
      if (f->name() == name) return true;
    return false;
  };
  if (!taken(wanted)) return wanted;
  for (int n = 1;; ++n) {
    wchar_t suffix[16];
    swprintf(suffix, 16, L" %04d", n);
    if (!taken(wanted + suffix)) return wanted + suffix;
  }
}

HRESULT FilterGraph::Add(FilterBase* filter, const std::wstring& wanted) {
  if (filter->graph() != nullptr) return E_INVALIDARG;
  const std::wstring name = UniqueName(wanted.substr(0, kMaxFilterName - 1));
  TopologyChanged();
  filter->AddRef();
  filter->JoinFilterGraph(this, name.c_str());
  filters_.push_back(filter);
  return name == wanted ? S_OK : kDuplicateName;
}

FilterBase* FilterGraph::AddNew(FilterBase* filter) {
  if (filter == nullptr) return nullptr;
  const HRESULT hr = Add(filter, filter->default_name());
  filter->Release();
  return SUCCEEDED(hr) ? filter : nullptr;
}

void FilterGraph::Remove(FilterBase* filter) {
  TopologyChanged();
  for (const auto& pin : filter->pins()) UnlinkPin(pin.get());
  for (size_t i = 0; i < filters_.size(); ++i) {
    if (filters_[i] == filter) {
      filters_.erase(filters_.begin() + static_cast<long>(i));
      break;
    }
  }
  filter->JoinFilterGraph(nullptr, nullptr);
  filter->Release();
}

STDMETHODIMP FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  FilterBase* ours = AsOurFilter(filter);
  if (filter == nullptr) return E_POINTER;
  if (ours == nullptr) return E_INVALIDARG;
  return Add(ours, name != nullptr ? std::wstring(name) : ours->default_name());
}

STDMETHODIMP FilterGraph::RemoveFilter(IBaseFilter* filter) {
  FilterBase* ours = AsOurFilter(filter);
  if (ours == nullptr || !Contains(ours)) return VFW_E_NOT_FOUND;
  Remove(ours);
  return S_OK;
}

STDMETHODIMP FilterGraph::EnumFilters(IEnumFilters** filters) {
  if (filters == nullptr) return E_POINTER;
  *filters = new (std::nothrow) FilterEnumerator(filters_.rbegin(), filters_.rend());
  return *filters != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP FilterGraph::Disconnect(IPin* pin) {
  PinImpl* ours = AsOurPin(pin);
  if (ours == nullptr) return E_POINTER;
  if (ours->peer() == nullptr) return S_FALSE;
  TopologyChanged();
  UnlinkPin(ours);
  return S_OK;
}

// ---- running ----

void FilterGraph::TopologyChanged() {
  std::lock_guard<std::mutex> lock(control_->mutex);
  ++control_->generation;
  control_->pipeline = nullptr;
  control_->state = State_Stopped;
  DropPipeline();
}

// The first error of the pipeline that goes is kept for GetEngineError
// (a conversion reads it after the graph was stopped).
void FilterGraph::DropPipeline() {
  if (pipeline_ != nullptr) {
    EngineError error = pipeline_->Error();
    if (!error.message.empty()) ended_error_ = std::move(error);
  }
  pipeline_.reset();
}

// Without the lock: a sample grabber callback may ask while the graph's
// thread holds it.
FILTER_STATE FilterGraph::LogicalState() { return control_->state.load(); }

HRESULT FilterGraph::RealiseAndStart(FILTER_STATE state, int64_t seek_ns, int64_t frame) {
  HRESULT hr = S_OK;
  ended_error_ = EngineError();
  pipeline_ = Pipeline::Realise(filters_, control_, EndOfMedia(), &hr);
  if (pipeline_ == nullptr) return hr;
  control_->pipeline = pipeline_->element();
  control_->holds_after_frame = pipeline_->SeeksPerFrame();
  control_->state = state;
  FrameIndex* index = frame >= 0 ? VideoIndex() : nullptr;
  if (index != nullptr && index->counted && frame < static_cast<int64_t>(index->size()))
    return pipeline_->StartCounting(frame, *index, state == State_Running);
  return pipeline_->Start(seek_ns, state == State_Running, index, frame);
}

HRESULT FilterGraph::ToState(FILTER_STATE state) {
  std::lock_guard<std::mutex> lock(control_->mutex);
  ++control_->generation;
  if (pipeline_ == nullptr) {
    const int64_t seek = pending_seek_ns_;
    const int64_t frame = pending_frame_;
    pending_seek_ns_ = -1;
    pending_frame_ = -1;
    return RealiseAndStart(state, seek, frame);
  }
  control_->state = state;
  return pipeline_->ChangeState(state == State_Running ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

STDMETHODIMP FilterGraph::Run() {
  if (InStreamingCallback()) return E_UNEXPECTED;
  return ToState(State_Running);
}

// From inside a sample grabber callback the state change would wait for
// the very thread that asks for it; it is handed to another thread.
STDMETHODIMP FilterGraph::Pause() {
  if (InStreamingCallback()) {
    Pipeline::PauseLater(control_);
    return S_OK;
  }
  return ToState(State_Paused);
}

STDMETHODIMP FilterGraph::Stop() {
  if (InStreamingCallback()) return E_UNEXPECTED;
  TopologyChanged();
  return S_OK;
}

STDMETHODIMP FilterGraph::GetState(LONG, OAFilterState* state) {
  if (state == nullptr) return E_POINTER;
  *state = LogicalState();
  return S_OK;
}

STDMETHODIMP FilterGraph::Run(REFERENCE_TIME) { return Run(); }

STDMETHODIMP FilterGraph::GetState(DWORD, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = LogicalState();
  return S_OK;
}

// Completion is judged on the pipeline: a graph that never ran, or was
// stopped, has nothing to complete.
// A run whose decoded timestamps turned out not to follow the frame index
// is run again from the start of the file, counting frames, and so is
// every later run of this graph.
STDMETHODIMP FilterGraph::WaitForCompletion(LONG timeout_ms, LONG* event_code) {
  if (event_code != nullptr) *event_code = 0;
  if (LogicalState() == State_Stopped || pipeline_ == nullptr) return VFW_E_WRONG_STATE;
  for (;;) {
    if (!pipeline_->WaitForCompletion(timeout_ms, event_code)) return E_ABORT;
    FrameIndex* index = VideoIndex();
    if (!pipeline_->Unreliable() || index == nullptr || sought_frame_ < 0) return S_OK;
    index->counted = true;
    std::lock_guard<std::mutex> lock(control_->mutex);
    ++control_->generation;
    control_->pipeline = nullptr;
    DropPipeline();
    if (FAILED(RealiseAndStart(State_Running, 0, sought_frame_)) || pipeline_ == nullptr) {
      if (event_code != nullptr) *event_code = EC_ERRORABORT;
      return S_OK;
    }
  }
}

// ---- seeking ----

const StreamInfo* FilterGraph::FirstVideoStream() const {
  for (const FilterBase* f : filters_) {
    if (f->kind() != FilterKind::kSource) continue;
    for (const StreamInfo& s : static_cast<const SourceFilter*>(f)->info().streams)
      if (s.video && s.decodable) return &s;
  }
  return nullptr;
}

// The end of the first video stream, else of the longest source.
int64_t FilterGraph::EndOfMedia() const {
  const StreamInfo* video = FirstVideoStream();
  if (video != nullptr && video->duration_ns >= 0) return video->duration_ns;
  int64_t longest = -1;
  for (const FilterBase* f : filters_) {
    if (f->kind() == FilterKind::kSource)
      longest = std::max(longest, static_cast<const SourceFilter*>(f)->info().duration_ns);
  }
  return longest;
}

FrameIndex* FilterGraph::VideoIndex() {
  for (FilterBase* f : filters_) {
    if (f->kind() != FilterKind::kSource) continue;
    auto* source = static_cast<SourceFilter*>(f);
    for (const StreamInfo& s : source->info().streams)
      if (s.video && s.decodable) return &source->VideoIndex();
  }
  return nullptr;
}

// Frames are counted by the video stream's frame index, built here on
// first use.
STDMETHODIMP FilterGraph::SetTimeFormat(const GUID* format) {
  if (format == nullptr) return E_POINTER;
  if (*format == TIME_FORMAT_MEDIA_TIME) {
    time_format_ = *format;
    return S_OK;
  }
  if (*format != TIME_FORMAT_FRAME) return E_INVALIDARG;
  const FrameIndex* index = VideoIndex();
  if (index == nullptr || index->empty()) {
    if (index != nullptr) error_text_ = "its frames cannot be counted: " + index->error;
    return E_INVALIDARG;
  }
  time_format_ = *format;
  return S_OK;
}

STDMETHODIMP FilterGraph::GetTimeFormat(GUID* format) {
  if (format == nullptr) return E_POINTER;
  *format = time_format_;
  return S_OK;
}

// Media time: the longest source. Frames: the video stream's frame count.
STDMETHODIMP FilterGraph::GetDuration(LONGLONG* duration) {
  if (duration == nullptr) return E_POINTER;
  if (time_format_ == TIME_FORMAT_FRAME) {
    const FrameIndex* index = VideoIndex();
    if (index == nullptr || index->empty()) return E_FAIL;
    *duration = static_cast<LONGLONG>(index->size());
    return S_OK;
  }
  int64_t longest = -1;
  for (const FilterBase* f : filters_) {
    if (f->kind() != FilterKind::kSource) continue;
    longest = std::max(longest, static_cast<const SourceFilter*>(f)->info().duration_ns);
  }
  if (longest < 0) return E_FAIL;
  *duration = longest / 100;
  return S_OK;
}

// A frame number names a frame of the video index. Media time counts from
// the first video frame and names the frame whose start lies nearest; a
// video without an index is sought by time, to the middle of the frame
// at that time by its nominal rate.
STDMETHODIMP FilterGraph::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG*, DWORD) {
  const DWORD positioning = current_flags & kPositioningMask;
  if (positioning == AM_SEEKING_NoPositioning) return S_OK;
  if (positioning != AM_SEEKING_AbsolutePositioning) return E_NOTIMPL;
  if (current == nullptr) return E_POINTER;
  if (InStreamingCallback()) return E_UNEXPECTED;

  FrameIndex* index = VideoIndex();
  if (index != nullptr && index->empty()) index = nullptr;
  int64_t frame = -1;
  int64_t position_ns = 0;
  if (time_format_ == TIME_FORMAT_FRAME) {
    if (index == nullptr) return E_FAIL;
    frame = *current < 0 ? 0 : *current;
  } else if (index != nullptr) {
    frame = *current < 0 ? 0 : index->Nearest(index->timestamps.front() + *current * 100);
    // Past the last frame's nearest reach: nothing is there.
    const int64_t last = static_cast<int64_t>(index->size()) - 1;
    const int64_t reach = last > 0 ? (index->timestamps[last] - index->timestamps[last - 1]) / 2 : 0;
    if (index->timestamps.front() + *current * 100 > index->timestamps[last] + reach) frame = last + 1;
  } else {
    const StreamInfo* video = FirstVideoStream();
    const bool have_rate = video != nullptr && video->fps_numerator > 0;
    const double frame_ns = have_rate ? 1e9 * video->fps_denominator / video->fps_numerator : 0.0;
    const double target = static_cast<double>(*current) * 100.0 + frame_ns / 2;
    position_ns = target < 0 ? 0 : static_cast<int64_t>(target);
  }

  std::lock_guard<std::mutex> lock(control_->mutex);
  ++control_->generation;
  sought_frame_ = frame;
  // Counting frames, a frame behind the decoder is reached from the start
  // of the file, in a new pipeline.
  if (pipeline_ != nullptr && frame >= 0 && index->counted && frame < static_cast<int64_t>(index->size()) &&
      !pipeline_->DecodesForwardTo(frame, *index)) {
    control_->pipeline = nullptr;
    control_->state = State_Stopped;
    DropPipeline();
  }
  if (pipeline_ == nullptr) {
    pending_seek_ns_ = frame >= 0 ? 0 : position_ns;
    pending_frame_ = frame;
    return S_OK;
  }
  return frame >= 0 ? pipeline_->SeekFrame(frame, *index) : pipeline_->Seek(position_ns);
}

uint64_t FilterGraph::FlushingSeeks() {
  std::lock_guard<std::mutex> lock(control_->mutex);
  return pipeline_ != nullptr ? pipeline_->FlushingSeeks() : 0;
}

namespace {

// `text` cut to `size` bytes with its NUL.
void CopyCut(const std::string& text, char* to, ULONG size) {
  const size_t length = std::min<size_t>(text.size(), size - 1);
  std::memcpy(to, text.data(), length);
  to[length] = '\0';
}

}  // namespace

STDMETHODIMP FilterGraph::GetErrorText(char* text, ULONG size) {
  if (text == nullptr || size == 0) return E_POINTER;
  std::string error;
  {
    std::lock_guard<std::mutex> lock(control_->mutex);
    if (pipeline_ != nullptr) error = pipeline_->Error().message;
  }
  if (error.empty()) error = error_text_;
  CopyCut(error, text, size);
  return error.empty() ? S_FALSE : S_OK;
}

// The running pipeline's first error since its last start or seek, else
// that of the pipeline stopped last, else the probe's of the last source.
STDMETHODIMP FilterGraph::GetEngineError(char* message, ULONG message_size, char* detail, ULONG detail_size) {
  if (message == nullptr || message_size == 0 || detail == nullptr || detail_size == 0) return E_POINTER;
  EngineError error;
  {
    std::lock_guard<std::mutex> lock(control_->mutex);
    if (pipeline_ != nullptr) error = pipeline_->Error();
    if (error.message.empty()) error = ended_error_;
  }
  if (error.message.empty()) error = probe_error_;
  CopyCut(error.message, message, message_size);
  CopyCut(error.detail, detail, detail_size);
  return error.message.empty() ? S_FALSE : S_OK;
}

HRESULT CreateFilterGraph(REFIID iid, void** object) {
  FilterGraph* graph = new (std::nothrow) FilterGraph();
  if (graph == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = graph->QueryInterface(iid, object);
  graph->Release();
  return hr;
}
