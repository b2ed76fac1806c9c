// The running form of a filter graph: the GStreamer pipeline realised from
// the logical filters when the graph first runs (each filter builds its
// own part, PipelineBuilder.h), its state changes, frame-accurate seeks
// and the completion that WaitForCompletion waits for.
// Limit: the pipeline is built once; any change of the graph discards it.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/Completion.h"
#include "platform/media/Filter.h"
#include "platform/media/FrameIndex.h"
#include "platform/media/GrabberTap.h"
#include "platform/media/PipelineBuilder.h"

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
  // Builds the pipeline of `filters` (oldest first); `end_ns` is where the
  // media ends (-1: unknown). On failure returns null and sets *result.
  static std::unique_ptr<Pipeline> Realise(const std::vector<FilterBase*>& filters,
                                           std::shared_ptr<GraphControl> control, int64_t end_ns, HRESULT* result);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  GstElement* element() const { return pipeline_; }

  // Prerolls (PAUSED, waiting at most kPrerollTimeoutMs), seeks to
  // `seek_ns` if it is not negative, then goes to PLAYING if `play`.
  // Call with control->mutex held.
  // With an index, seeks to frame `frame` of it instead.
  HRESULT Start(int64_t seek_ns, bool play, const FrameIndex* index = nullptr, int64_t frame = -1);
  // PAUSED or PLAYING, not waiting. Call with control->mutex held.
  HRESULT ChangeState(GstState state);
  // Flushing, accurate seek. A position at or past the end (or one the
  // file refuses) seeks nothing: the graph completes with no new frame,
  // as at the end of the stream. Call with control->mutex held.
  HRESULT Seek(int64_t position_ns);
  // Makes frame `frame` of `index` (which outlives the pipeline) the next
  // one-shot delivery: by decoding forward when the target lies a little
  // ahead of the decoder, else by a flushing seek. A frame at or past the
  // end completes with no frame. Call with control->mutex held.
  HRESULT SeekFrame(int64_t frame, const FrameIndex& index);
  // Whether SeekFrame reaches `frame` by decoding on from where it is.
  bool DecodesForwardTo(int64_t frame, const FrameIndex& index);
  // Starts a new pipeline from the beginning of the file, without a seek,
  // naming frames by their count; frame `frame` is the next delivery.
  HRESULT StartCounting(int64_t frame, const FrameIndex& index, bool play);
  // Pauses from a streaming thread: done later on another thread, unless
  // the graph's own thread changes the state first.
  static void PauseLater(const std::shared_ptr<GraphControl>& control);

  // Waits until every counted sink saw end of stream, a stream error
  // happened, or a one-shot grabber delivered; false after timeout_ms
  // (negative: no limit).
  bool WaitForCompletion(LONG timeout_ms, LONG* event_code);
  // The last run ended on timestamps that do not follow the index.
  bool Unreliable() { return completion_.Unreliable(); }
  // The first error of the last run; an empty message when none.
  EngineError Error() { return completion_.Error(); }

  bool SeeksPerFrame() const override;
  bool WritesFiles() const override;
  int64_t LargestGrabbedArea() const override;

  // Flushing seeks made so far (reading on by decoding forward makes none).
  uint64_t FlushingSeeks() const { return flushing_seeks_; }

  static constexpr int kPrerollTimeoutMs = 30000;

 private:
  explicit Pipeline(std::shared_ptr<GraphControl> control);

  HRESULT StartFailed();
  void EndWithoutSeek();
  HRESULT FlushingSeek(int64_t position_ns, const FrameIndex* index, int64_t frame);
  const std::vector<GrabberTap*>& taps() const { return parts_->taps(); }
  GrabberTap* OnlyTap() const { return taps().size() == 1 ? taps().front() : nullptr; }

  std::shared_ptr<GraphControl> control_;
  Completion completion_;
  GstElement* pipeline_ = nullptr;
  // The parts the filters built, released after the pipeline stops.
  std::unique_ptr<PipelineBuilder> parts_;
  int64_t end_ns_ = -1;
  uint64_t flushing_seeks_ = 0;  // graph thread only
};
