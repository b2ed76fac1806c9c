#include "platform/media/Pipeline.h"

#include <algorithm>

#include "platform/media/GstSupport.h"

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

// What `output` feeds builds its own part; an output that feeds nothing
// ends in a sink that counts for nothing.
GstPad* BuildWhatIsFed(PinImpl* output, PipelineBuilder& builder) {
  PinImpl* input = output->peer();
  if (input == nullptr) return AddFakesink(builder, false);
  return input->filter()->BuildPart(input, builder);
}

}  // namespace

// ---- building ----

Pipeline::Pipeline(std::shared_ptr<GraphControl> control) : control_(std::move(control)) {}

std::unique_ptr<Pipeline> Pipeline::Realise(const std::vector<FilterBase*>& filters,
                                            std::shared_ptr<GraphControl> control, int64_t end_ns,
                                            HRESULT* result) {
  *result = S_OK;
  if (!EnsureGstInitialised()) {
    *result = E_FAIL;
    return nullptr;
  }
  std::unique_ptr<Pipeline> pipeline(new Pipeline(std::move(control)));
  pipeline->end_ns_ = end_ns;
  pipeline->pipeline_ = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
  GstRef<GstBus> bus(gst_element_get_bus(pipeline->pipeline_));
  gst_bus_set_sync_handler(bus.get(), OnBusMessage, &pipeline->completion_, nullptr);
  pipeline->parts_ = std::make_unique<PipelineBuilder>(pipeline->pipeline_, &pipeline->completion_, pipeline.get(),
                                                       BuildWhatIsFed);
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
  completion_.NoteError("the pipeline could not start");
  return E_FAIL;
}

HRESULT Pipeline::Start(int64_t seek_ns, bool play, const FrameIndex* index, int64_t frame) {
  if (seek_ns < 0) {
    // Nothing to do before the first frame: the state change completes on
    // its own (a callback may hold the first frame as long as it likes).
    return ChangeState(play ? GST_STATE_PLAYING : GST_STATE_PAUSED) == S_OK ? S_OK : StartFailed();
  }
  // A seek needs a prerolled pipeline; grabbers let the preroll frame pass.
  for (GrabberTap* tap : taps()) tap->PassPreroll();
  if (ChangeState(GST_STATE_PAUSED) != S_OK) return StartFailed();
  GstState state;
  const GstStateChangeReturn preroll =
      gst_element_get_state(pipeline_, &state, nullptr, static_cast<GstClockTime>(kPrerollTimeoutMs) * GST_MSECOND);
  if (preroll == GST_STATE_CHANGE_FAILURE || preroll == GST_STATE_CHANGE_ASYNC) {
    completion_.NoteError(preroll == GST_STATE_CHANGE_ASYNC ? "the pipeline did not preroll in time"
                                                             : "the pipeline failed");
    return E_FAIL;
  }
  const HRESULT hr = index != nullptr ? SeekFrame(frame, *index) : Seek(seek_ns);
  if (FAILED(hr)) return hr;
  return play ? ChangeState(GST_STATE_PLAYING) : S_OK;
}

HRESULT Pipeline::StartCounting(int64_t frame, const FrameIndex& index, bool play) {
  completion_.Reset();
  for (GrabberTap* tap : taps()) tap->CountFrom(index, frame);
  return ChangeState(play ? GST_STATE_PLAYING : GST_STATE_PAUSED) == S_OK ? S_OK : StartFailed();
}

HRESULT Pipeline::ChangeState(GstState state) {
  return gst_element_set_state(pipeline_, state) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

// Past the end nothing is sought: the taps wait for a seek, and the graph
// completes at once, without a frame.
void Pipeline::EndWithoutSeek() {
  for (GrabberTap* tap : taps()) tap->End();
  completion_.NotePastEnd();
}

HRESULT Pipeline::Seek(int64_t position_ns) {
  completion_.Reset();
  if (end_ns_ >= 0 && position_ns >= end_ns_) {
    EndWithoutSeek();
    return S_OK;
  }
  return FlushingSeek(position_ns, nullptr, -1);
}

HRESULT Pipeline::FlushingSeek(int64_t position_ns, const FrameIndex* index, int64_t frame) {
  ++flushing_seeks_;
  for (GrabberTap* tap : taps()) tap->AwaitSeek(index, frame);
  // By frame, the seek goes to the key frame before the target, where the
  // tap checks that the decoded timestamps follow the index, and drops the
  // frames up to the target before they are converted. Accurate, not to
  // the key unit: a demuxer that snaps to key units by decoding time starts
  // the segment inside the frame before, whose time the decoder then clips.
  const gboolean sought = gst_element_seek(
      pipeline_, 1.0, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
      GST_SEEK_TYPE_SET, position_ns < 0 ? 0 : position_ns, GST_SEEK_TYPE_NONE, -1);
  if (!sought) {
    EndWithoutSeek();
    return E_FAIL;
  }
  return S_OK;
}

bool Pipeline::DecodesForwardTo(int64_t frame, const FrameIndex& index) {
  GrabberTap* tap = OnlyTap();
  return tap != nullptr && tap->DecodesForwardTo(index, frame);
}

HRESULT Pipeline::SeekFrame(int64_t frame, const FrameIndex& index) {
  completion_.Reset();
  if (frame >= static_cast<int64_t>(index.size())) {
    EndWithoutSeek();
    return S_OK;
  }
  if (frame < 0) frame = 0;
  GrabberTap* tap = OnlyTap();
  if (tap != nullptr && tap->ArmForward(index, frame)) return S_OK;
  // To the target's key frame (a demuxer that places key frames by their
  // decoding time would snap a seek to the target itself to a key frame
  // whose leading frames, shown before it, include the target), an eighth
  // of a frame into it: the decoder clips the time of a frame that
  // overlaps the segment's start to that start, and the frame before the
  // key frame, ending a little late by rounding, would take the key
  // frame's time.
  const int64_t key = index.KeyFrameAtOrBefore(frame);
  const int64_t into = key + 1 < static_cast<int64_t>(index.size())
                           ? (index.timestamps[static_cast<size_t>(key) + 1] - index.timestamps[static_cast<size_t>(key)]) / 8
                           : 0;
  return FlushingSeek(index.PositionOf(key) + into, &index, frame);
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
  if (!completion_.Wait(timeout_ms, &outcome)) return false;
  if (event_code != nullptr) {
    // A graph that seeks for each frame and ended without one says so.
    const bool without_frame = !outcome.delivered && SeeksPerFrame();
    *event_code = outcome.failed ? EC_ERRORABORT : without_frame ? EC_COMPLETE_WITHOUT_SAMPLE : EC_COMPLETE;
  }
  return true;
}
