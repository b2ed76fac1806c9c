#include "platform/media/GraphRunner.h"

#include <algorithm>

#include "platform/media/GrabberTap.h"
#include "platform/media/ResourceLimits.h"
#include "platform/media/SourceFilter.h"

namespace {

constexpr DWORD kPositioningMask = 0x3;

}  // namespace

GraphRunner::GraphRunner(const std::vector<FilterBase*>& filters)
    : filters_(filters), control_(std::make_shared<GraphControl>()), time_format_(TIME_FORMAT_MEDIA_TIME) {}

GraphRunner::~GraphRunner() { Discard(); }

// ---- the source ----

const SourceFilter* GraphRunner::VideoSource() const {
  for (FilterBase* f : filters_) {
    if (f->kind() != FilterKind::kSource) continue;
    const auto* source = static_cast<const SourceFilter*>(f);
    if (source->FirstVideoStream() != nullptr) return source;
  }
  return nullptr;
}

FrameSeeker* GraphRunner::Seeker() {
  const SourceFilter* source = VideoSource();
  return source != nullptr ? &const_cast<SourceFilter*>(source)->Seeker() : nullptr;
}

// The duration of the longest source (ns), or -1.
int64_t GraphRunner::LongestSource() const {
  int64_t longest = -1;
  for (const FilterBase* f : filters_) {
    if (f->kind() == FilterKind::kSource)
      longest = std::max(longest, static_cast<const SourceFilter*>(f)->info().duration_ns);
  }
  return longest;
}

// The end of the first video stream, else of the longest source.
int64_t GraphRunner::EndOfMedia() const {
  const SourceFilter* source = VideoSource();
  const StreamInfo* video = source != nullptr ? source->FirstVideoStream() : nullptr;
  if (video != nullptr && video->duration_ns >= 0) return video->duration_ns;
  return LongestSource();
}

// ---- state ----

void GraphRunner::Discard() {
  bool dropped = false;
  {
    std::lock_guard<std::mutex> use(use_);
    grab_running_ = false;
    failed_start_ = false;
    {
      std::lock_guard<std::mutex> lock(control_->mutex);
      ++control_->generation;
      control_->state = State_Stopped;
      dropped = pipeline_ != nullptr;
      DropPipeline();
    }
    Relist();
  }
  // A released handle's buffers go back to the system.
  if (dropped) live_pipelines::Released();
}

// A parked graph is as a stopped one: its next run builds the pipeline
// again, and its frame seeker reaches the next frame with a seek or a
// count. A grab under way (run, not yet waited for) keeps its pipeline.
bool GraphRunner::TryPark() {
  std::unique_lock<std::mutex> use(use_, std::try_to_lock);
  if (!use.owns_lock() || grab_running_) return false;
  std::lock_guard<std::mutex> lock(control_->mutex);
  ++control_->generation;
  control_->state = State_Stopped;
  DropPipeline();
  return true;
}

void GraphRunner::Relist() {
  if (pipeline_ != nullptr && control_->holds_after_frame.load()) {
    live_pipelines::Used(this);
  } else {
    live_pipelines::Gone(this);
  }
}

// The engine reports a process out of threads or descriptors as a plug-in
// it lacks, a pipeline that could not start or failed: the limit is the
// reason to give. Probed while the failed pipeline still holds what it got.
void GraphRunner::NameLimitIfReached() {
  const std::string limit = ResourceLimitReached();
  if (!limit.empty()) completion_.NoteCause(limit);
}

// What the pipeline that goes reported stays in the completion until the
// next start (a conversion reads it after the graph was stopped).
void GraphRunner::DropPipeline() {
  control_->pipeline = nullptr;
  if (pipeline_ == nullptr) return;
  pipeline_.reset();
  // A seeker not built yet has nothing to forget (and a conversion never builds one).
  const SourceFilter* source = VideoSource();
  if (FrameSeeker* seeker = source != nullptr ? source->BuiltSeeker() : nullptr) seeker->PipelineGone();
}

HRESULT GraphRunner::RealiseAndStart(FILTER_STATE state, const Pending& first) {
  HRESULT hr = S_OK;
  FrameSeeker* seeker = first.by_frame ? Seeker() : nullptr;
  pipeline_ = Pipeline::Realise(filters_, control_, &completion_, EndOfMedia(), seeker, &hr);
  if (pipeline_ == nullptr) return hr;
  control_->pipeline = pipeline_->element();
  control_->holds_after_frame = pipeline_->SeeksPerFrame();
  control_->state = state;
  const bool play = state == State_Running;
  if (first.by_frame && first.step.way == FrameSeeker::Way::kCount) return pipeline_->StartCounting(play);
  if (!first.by_frame && first.seek_ns < 0) return pipeline_->Start(play);
  // A seek needs a prerolled pipeline.
  if (FAILED(hr = pipeline_->Preroll())) return hr;
  hr = first.by_frame ? pipeline_->Execute(first.step) : pipeline_->SeekTime(first.seek_ns);
  if (FAILED(hr)) return hr;
  return play ? pipeline_->ChangeState(GST_STATE_PLAYING) : S_OK;
}

HRESULT GraphRunner::ToState(FILTER_STATE state) {
  std::lock_guard<std::mutex> lock(control_->mutex);
  ++control_->generation;
  HRESULT hr;
  if (pipeline_ == nullptr) {
    const Pending first = pending_;
    pending_ = Pending();
    hr = RealiseAndStart(state, first);
    // Out of threads or descriptors: every other graph's idle pipeline
    // goes, and this one is built once more.
    if (FAILED(hr) && !ResourceLimitReached().empty() && live_pipelines::ParkAllBut(this)) {
      DropPipeline();
      hr = RealiseAndStart(state, first);
    }
  } else {
    control_->state = state;
    hr = pipeline_->ChangeState(state == State_Running ? GST_STATE_PLAYING : GST_STATE_PAUSED);
  }
  if (FAILED(hr)) {
    NameLimitIfReached();
    failed_start_ = true;
  }
  return hr;
}

// A pipeline that could not start stays until its failure was waited for
// (the wait tells it); the graph's next seek or run builds a new one.
void GraphRunner::DropFailedStart() {
  if (!failed_start_) return;
  failed_start_ = false;
  std::lock_guard<std::mutex> lock(control_->mutex);
  DropPipeline();
}

// Other graphs' idle pipelines are parked first: this one may be built,
// and the process keeps only a few.
HRESULT GraphRunner::Run() {
  if (InStreamingCallback()) return E_UNEXPECTED;
  live_pipelines::ParkBefore(this);
  std::lock_guard<std::mutex> use(use_);
  DropFailedStart();
  grab_running_ = true;
  const HRESULT hr = ToState(State_Running);
  Relist();
  return hr;
}

// From inside a sample grabber callback the state change would wait for
// the very thread that asks for it; it is handed to another thread.
HRESULT GraphRunner::Pause() {
  if (InStreamingCallback()) {
    Pipeline::PauseLater(control_);
    return S_OK;
  }
  std::lock_guard<std::mutex> use(use_);
  DropFailedStart();
  const HRESULT hr = ToState(State_Paused);
  Relist();
  return hr;
}

HRESULT GraphRunner::Stop() {
  if (InStreamingCallback()) return E_UNEXPECTED;
  Discard();
  return S_OK;
}

// Completion is judged on the pipeline: a graph that never ran, or was
// stopped, has nothing to complete. A run whose decoded timestamps turned
// out not to follow the frame index is run again from the start of the
// file, counting frames, and so is every later run of this graph.
HRESULT GraphRunner::WaitForCompletion(LONG timeout_ms, LONG* event_code) {
  std::lock_guard<std::mutex> use(use_);
  if (event_code != nullptr) *event_code = 0;
  LONG code = EC_ERRORABORT;  // a run whose pipeline could not even be built has failed
  if (!failed_start_ || pipeline_ != nullptr) {
    if (control_->state.load() == State_Stopped || pipeline_ == nullptr) return VFW_E_WRONG_STATE;
    if (!WaitOnPipeline(timeout_ms, &code)) return E_ABORT;
  }
  // The grab is over: from here the pipeline may be parked.
  grab_running_ = false;
  if (code == EC_ERRORABORT) NameLimitIfReached();
  Relist();
  if (event_code != nullptr) *event_code = code;
  return S_OK;
}

bool GraphRunner::WaitOnPipeline(LONG timeout_ms, LONG* code) {
  for (;;) {
    if (!pipeline_->WaitForCompletion(timeout_ms, code)) return false;
    FrameSeeker* seeker = completion_.Unreliable() ? Seeker() : nullptr;
    if (seeker == nullptr) return true;
    std::lock_guard<std::mutex> lock(control_->mutex);
    ++control_->generation;
    DropPipeline();
    Pending first;
    first.by_frame = true;
    first.step = seeker->CountFromNowOn();
    if (FAILED(RealiseAndStart(State_Running, first)) || pipeline_ == nullptr) {
      failed_start_ = true;
      *code = EC_ERRORABORT;
      return true;
    }
  }
}

// ---- seeking ----

// Frames are counted by the video stream's frame index, built here on
// first use.
HRESULT GraphRunner::SetTimeFormat(const GUID* format) {
  if (format == nullptr) return E_POINTER;
  if (*format == TIME_FORMAT_MEDIA_TIME) {
    time_format_ = *format;
    return S_OK;
  }
  if (*format != TIME_FORMAT_FRAME) return E_INVALIDARG;
  const FrameSeeker* seeker = Seeker();
  if (seeker == nullptr || seeker->frames() == 0) {
    if (seeker != nullptr) completion_.NoteAccount("its frames cannot be counted: " + seeker->index().error);
    return E_INVALIDARG;
  }
  time_format_ = *format;
  return S_OK;
}

// Media time: the longest source. Frames: the video stream's frame count.
HRESULT GraphRunner::GetDuration(LONGLONG* duration) {
  if (duration == nullptr) return E_POINTER;
  if (time_format_ == TIME_FORMAT_FRAME) {
    const FrameSeeker* seeker = Seeker();
    if (seeker == nullptr || seeker->frames() == 0) return E_FAIL;
    *duration = seeker->frames();
    return S_OK;
  }
  const int64_t longest = LongestSource();
  if (longest < 0) return E_FAIL;
  *duration = longest / 100;
  return S_OK;
}

// A video without a frame index is sought by time, to the middle of the
// frame at that time by its nominal rate.
int64_t GraphRunner::TimeSeekTarget(LONGLONG current) const {
  const SourceFilter* source = VideoSource();
  const StreamInfo* video = source != nullptr ? source->FirstVideoStream() : nullptr;
  const bool have_rate = video != nullptr && video->fps_numerator > 0;
  const double frame_ns = have_rate ? 1e9 * video->fps_denominator / video->fps_numerator : 0.0;
  const double target = static_cast<double>(current) * 100.0 + frame_ns / 2;
  return target < 0 ? 0 : static_cast<int64_t>(target);
}

// Carries out the seeker's step on the running pipeline; a count needs a
// new one, built at the next start.
HRESULT GraphRunner::Carry(const FrameSeeker::Step& step) {
  if (step.way == FrameSeeker::Way::kCount && pipeline_ != nullptr) {
    control_->state = State_Stopped;
    DropPipeline();
  }
  if (pipeline_ == nullptr) {
    pending_.by_frame = true;
    pending_.step = step;
    return S_OK;
  }
  return pipeline_->Execute(step);
}

// A frame number names a frame of the video index. Media time counts from
// the first video frame and names the frame whose start lies nearest.
HRESULT GraphRunner::SetPositions(LONGLONG* current, DWORD current_flags) {
  const DWORD positioning = current_flags & kPositioningMask;
  if (positioning == AM_SEEKING_NoPositioning) return S_OK;
  if (positioning != AM_SEEKING_AbsolutePositioning) return E_NOTIMPL;
  if (current == nullptr) return E_POINTER;
  if (InStreamingCallback()) return E_UNEXPECTED;

  FrameSeeker* seeker = Seeker();
  if (seeker != nullptr && seeker->frames() == 0) seeker = nullptr;
  if (time_format_ == TIME_FORMAT_FRAME && seeker == nullptr) return E_FAIL;
  std::lock_guard<std::mutex> use(use_);
  DropFailedStart();
  std::lock_guard<std::mutex> lock(control_->mutex);
  ++control_->generation;
  if (seeker != nullptr) {
    const int64_t frame = time_format_ == TIME_FORMAT_FRAME ? *current : seeker->FrameAtMediaTime(*current);
    const HRESULT hr = Carry(seeker->Plan(frame));
    if (pipeline_ == nullptr) live_pipelines::Gone(this);  // a count dropped it
    return hr;
  }
  const int64_t position_ns = TimeSeekTarget(*current);
  if (pipeline_ == nullptr) {
    pending_ = Pending();
    pending_.seek_ns = position_ns;
    return S_OK;
  }
  return pipeline_->SeekTime(position_ns);
}
