// The running form of a filter graph: the GStreamer pipeline realised from
// the logical filters when the graph first runs (each filter builds its
// own part, PipelineBuilder.h), its state changes, and the seeks the
// graph's runner asks for (GraphRunner.h; the frame seeker chose them).
// Limit: the pipeline is built once; any change of the graph discards it.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/Completion.h"
#include "platform/media/FrameSeeker.h"
#include "platform/media/PipelineBuilder.h"

class FilterBase;

// The graph's state, shared with state changes requested from streaming
// threads (run later on GStreamer's thread pool). The mutex serialises
// every state change of the pipeline; a streaming thread never takes it
// (the graph's thread may hold it while a seek waits for that very
// streaming thread), it only reads the atomics.
struct GraphControl {
  std::mutex mutex;
  std::atomic<GstElement*> pipeline{nullptr};  // the realised pipeline, or null
  std::atomic<uint64_t> generation{0};         // bumped by every state change of the graph's own thread
  std::atomic<FILTER_STATE> state{State_Stopped};  // written under `mutex`
  // The pipeline delivers one frame per seek: its grabber holds the
  // streaming thread after each frame, which is all a pause has to do.
  std::atomic<bool> holds_after_frame{false};
};

class Pipeline final : public GraphUse {
 public:
  // Builds the pipeline of `filters` (oldest first), reporting to
  // `completion` (restarted here); `end_ns` is where the media ends (-1:
  // unknown); `seeker` (may be null) names the frames of its only grabber
  // when seeking by frame. On failure returns null and sets *result.
  static std::unique_ptr<Pipeline> Realise(const std::vector<FilterBase*>& filters,
                                           std::shared_ptr<GraphControl> control, Completion* completion,
                                           int64_t end_ns, FrameSeeker* seeker, HRESULT* result);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  GstElement* element() const { return pipeline_; }

  // Every call below with control->mutex held.
  // PAUSED or PLAYING without a seek: nothing to do before the first frame.
  HRESULT Start(bool play);
  // PAUSED, waiting at most kPrerollTimeoutMs: a seek needs it. Grabbers
  // let the preroll frame pass.
  HRESULT Preroll();
  // From the beginning of the file, without a seek, frames named by their
  // count; the seeker's target is the next delivery.
  HRESULT StartCounting(bool play);
  // PAUSED or PLAYING, not waiting.
  HRESULT ChangeState(GstState state);
  // Flushing, accurate seek. A position at or past the end (or one the
  // file refuses) seeks nothing: the graph completes with no new frame,
  // as at the end of the stream.
  HRESULT SeekTime(int64_t position_ns);
  // Carries out a step of the seeker on the running pipeline: re-arms the
  // grabber to decode forward, seeks, or completes at once past the end.
  HRESULT Execute(const FrameSeeker::Step& step);
  // Pauses from a streaming thread: done later on another thread, unless
  // the graph's own thread changes the state first.
  static void PauseLater(const std::shared_ptr<GraphControl>& control);

  // Waits until every counted sink saw end of stream, a stream error
  // happened, or a one-shot grabber delivered; false after timeout_ms
  // (negative: no limit).
  bool WaitForCompletion(LONG timeout_ms, LONG* event_code);

  bool SeeksPerFrame() const override;
  bool WritesFiles() const override;
  int64_t LargestGrabbedArea() const override;

  static constexpr int kPrerollTimeoutMs = 30000;
  static constexpr int kPrerollSliceMs = 200;
  static constexpr int kPrerollPatienceMs = 1000;  // before the process's limits are probed

 private:
  Pipeline(std::shared_ptr<GraphControl> control, Completion* completion);

  HRESULT StartFailed();
  void EndWithoutSeek();
  HRESULT FlushingSeek(int64_t position_ns, bool by_frame);
  const std::vector<GrabberTap*>& taps() const { return parts_->taps(); }
  GrabberTap* OnlyTap() const { return taps().size() == 1 ? taps().front() : nullptr; }

  std::shared_ptr<GraphControl> control_;
  Completion* completion_;
  GstElement* pipeline_ = nullptr;
  // The parts the filters built, released after the pipeline stops.
  std::unique_ptr<PipelineBuilder> parts_;
  int64_t end_ns_ = -1;
};
