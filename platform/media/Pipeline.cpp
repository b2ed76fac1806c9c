#include "platform/media/Pipeline.h"

#include <algorithm>

#include "platform/GraphExtensions.h"
#include "platform/media/Filter.h"
#include "platform/media/GrabberTap.h"
#include "platform/media/GstSupport.h"
#include "platform/media/ResourceLimits.h"

namespace {

GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    static_cast<Completion*>(data)->NoteError(
        error != nullptr && error->message != nullptr ? error->message : "stream error", debug != nullptr ? debug : "");
    if (error != nullptr) g_error_free(error);
    g_free(debug);
  }
  // A sync handler that drops a message owns it. Kept, every message would
  // hold its source, and with it the whole pipeline, alive for ever.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void RunDeferredPause(GstElement* element, gpointer data) {
  auto* request = static_cast<std::pair<std::shared_ptr<GraphControl>, uint64_t>*>(data);
  GraphControl& control = *request->first;
  std::lock_guard<std::mutex> lock(control.mutex);
  if (control.pipeline == element && control.generation == request->second) {
    gst_element_set_state(element, GST_STATE_PAUSED);
    control.state = State_Paused;
  }
}

void FreeDeferredPause(gpointer data) {
  delete static_cast<std::pair<std::shared_ptr<GraphControl>, uint64_t>*>(data);
}

}  // namespace

// ---- building ----

Pipeline::Pipeline(std::shared_ptr<GraphControl> control, Completion* completion)
    : control_(std::move(control)), completion_(completion) {}

std::unique_ptr<Pipeline> Pipeline::Realise(const std::vector<FilterBase*>& filters,
                                            std::shared_ptr<GraphControl> control, Completion* completion,
                                            int64_t end_ns, FrameSeeker* seeker, HRESULT* result) {
  *result = S_OK;
  if (!EnsureGstInitialised()) {
    *result = E_FAIL;
    return nullptr;
  }
  completion->Restart();
  std::unique_ptr<Pipeline> pipeline(new Pipeline(std::move(control), completion));
  pipeline->end_ns_ = end_ns;
  pipeline->pipeline_ = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
  GstRef<GstBus> bus(gst_element_get_bus(pipeline->pipeline_));
  gst_bus_set_sync_handler(bus.get(), OnBusMessage, completion, nullptr);
  pipeline->parts_ = std::make_unique<PipelineBuilder>(pipeline->pipeline_, completion, pipeline.get());
  // Each source builds its branch, and each filter it feeds its own part.
  PipelineBuilder& builder = *pipeline->parts_;
  for (FilterBase* filter : filters) {
    filter->BuildBranch(builder);
    if (builder.failed()) break;
  }
  if (builder.failed()) {
    *result = builder.failure();
    return nullptr;
  }
  if (GrabberTap* tap = pipeline->OnlyTap()) tap->UseSeeker(seeker);
  return pipeline;
}

// A one-shot grabber: the graph is read a frame per seek.
bool Pipeline::SeeksPerFrame() const {
  return std::any_of(taps().begin(), taps().end(), [](const GrabberTap* tap) { return tap->OneShot(); });
}

bool Pipeline::WritesFiles() const { return parts_->WritesFiles(); }

int64_t Pipeline::LargestGrabbedArea() const {
  int64_t largest = 0;
  for (const GrabberTap* tap : taps()) largest = std::max(largest, tap->ExpectedArea());
  return largest;
}

Pipeline::~Pipeline() {
  if (pipeline_ == nullptr) return;
  for (GrabberTap* tap : taps()) tap->Stop();
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  GstRef<GstBus> bus(gst_element_get_bus(pipeline_));
  gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
  gst_object_unref(pipeline_);
}

// ---- running ----

HRESULT Pipeline::StartFailed() {
  completion_->NoteError("the pipeline could not start");
  return E_FAIL;
}

// A callback may hold the first frame as long as it likes: the state
// change completes on its own.
HRESULT Pipeline::Start(bool play) {
  return ChangeState(play ? GST_STATE_PLAYING : GST_STATE_PAUSED) == S_OK ? S_OK : StartFailed();
}

HRESULT Pipeline::Preroll() {
  for (GrabberTap* tap : taps()) tap->PassPreroll();
  if (ChangeState(GST_STATE_PAUSED) != S_OK) return StartFailed();
  // A streaming thread that could not start (the process is at its thread
  // limit) posts no error: the pipeline just never prerolls. Waited in
  // slices, a slow preroll is asked after a second whether that is why.
  GstState state;
  GstStateChangeReturn preroll = GST_STATE_CHANGE_ASYNC;
  for (int waited = 0; waited < kPrerollTimeoutMs && preroll == GST_STATE_CHANGE_ASYNC; waited += kPrerollSliceMs) {
    if (waited >= kPrerollPatienceMs && !ResourceLimitReached().empty()) break;
    preroll = gst_element_get_state(pipeline_, &state, nullptr, static_cast<GstClockTime>(kPrerollSliceMs) * GST_MSECOND);
  }
  if (preroll == GST_STATE_CHANGE_FAILURE || preroll == GST_STATE_CHANGE_ASYNC) {
    completion_->NoteError(preroll == GST_STATE_CHANGE_ASYNC ? "the pipeline did not preroll in time"
                                                              : "the pipeline failed");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT Pipeline::StartCounting(bool play) {
  completion_->Reset();
  for (GrabberTap* tap : taps()) tap->CountFromStart();
  return Start(play);
}

HRESULT Pipeline::ChangeState(GstState state) {
  return gst_element_set_state(pipeline_, state) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

// Past the end nothing is sought: the taps wait for a seek, and the graph
// completes at once, without a frame.
void Pipeline::EndWithoutSeek() {
  for (GrabberTap* tap : taps()) tap->End();
  completion_->NotePastEnd();
}

HRESULT Pipeline::SeekTime(int64_t position_ns) {
  completion_->Reset();
  if (end_ns_ >= 0 && position_ns >= end_ns_) {
    EndWithoutSeek();
    return S_OK;
  }
  return FlushingSeek(position_ns, false);
}

// By frame, the taps drop the frames up to the target before they are
// converted. Accurate, not to the key unit: a demuxer that snaps to key
// units by decoding time starts the segment inside the frame before,
// whose time the decoder then clips.
HRESULT Pipeline::FlushingSeek(int64_t position_ns, bool by_frame) {
  for (GrabberTap* tap : taps()) tap->AwaitSeek(by_frame);
  const gboolean sought = gst_element_seek(
      pipeline_, 1.0, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
      GST_SEEK_TYPE_SET, position_ns < 0 ? 0 : position_ns, GST_SEEK_TYPE_NONE, -1);
  if (!sought) {
    EndWithoutSeek();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT Pipeline::Execute(const FrameSeeker::Step& step) {
  completion_->Reset();
  switch (step.way) {
    case FrameSeeker::Way::kPastEnd:
      EndWithoutSeek();
      return S_OK;
    case FrameSeeker::Way::kForward:
      OnlyTap()->Rearm();
      return S_OK;
    case FrameSeeker::Way::kSeek:
      return FlushingSeek(step.seek_ns, true);
    case FrameSeeker::Way::kCount:
      break;
  }
  return E_UNEXPECTED;  // a count starts a new pipeline
}

void Pipeline::PauseLater(const std::shared_ptr<GraphControl>& control) {
  // Left playing, the pipeline goes on decoding the next frame while the
  // caller uses this one; a state change would cost each frame a preroll.
  if (control->holds_after_frame.load()) {
    control->state = State_Paused;
    return;
  }
  // A pipeline seen here is still alive: it cannot stop while this
  // streaming thread is inside it, and the call below holds a reference.
  const uint64_t generation = control->generation.load();
  GstElement* pipeline = control->pipeline.load();
  if (pipeline == nullptr) return;
  gst_element_call_async(pipeline, RunDeferredPause,
                         new std::pair<std::shared_ptr<GraphControl>, uint64_t>(control, generation),
                         FreeDeferredPause);
}

bool Pipeline::WaitForCompletion(LONG timeout_ms, LONG* event_code) {
  Completion::Outcome outcome;
  if (!completion_->Wait(timeout_ms, &outcome)) return false;
  if (event_code != nullptr) {
    // A graph that seeks for each frame and ended without one says so.
    const bool without_frame = !outcome.delivered && SeeksPerFrame();
    *event_code = outcome.failed ? EC_ERRORABORT : without_frame ? EC_COMPLETE_WITHOUT_SAMPLE : EC_COMPLETE;
  }
  return true;
}
