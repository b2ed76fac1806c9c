// The running form of a filter graph: the GStreamer pipeline realised from
// the logical filters when the graph first runs (filesrc ! decodebin per
// source, videoconvert for converters, avimux, filesink, fakesink for
// renderers, a buffer probe for each sample grabber), its state changes,
// frame-accurate seeks and the completion that WaitForCompletion waits for.
// Limit: the pipeline is built once; any change of the graph discards it.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/Filter.h"
#include "platform/media/FrameIndex.h"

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

// True while the current thread is inside a sample grabber callback.
bool InStreamingCallback();

struct GrabberTap;
struct SourceBranch;
struct SinkWatch;
struct ShapeWatch;
struct FileTarget;

class Pipeline {
 public:
  // Builds the pipeline of `filters` (oldest first); `end_ns` is where the
  // media ends (-1: unknown). On failure returns null and sets *result.
  static std::unique_ptr<Pipeline> Realise(const std::vector<FilterBase*>& filters,
                                           std::shared_ptr<GraphControl> control, int64_t end_ns, HRESULT* result);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  GstElement* element() const { return pipeline_; }
  Pipeline& operator=(const Pipeline&) = delete;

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

  // Called from streaming threads.
  void NoteEndOfStream(int sink, bool ended);
  void NoteDelivered();
  void NoteMissed();      // the target frame did not come
  void NoteUnreliable();  // decoded timestamps do not follow the index
  // The last run ended on timestamps that do not follow the index.
  bool Unreliable();
  void NoteError(const std::string& text, const std::string& detail = std::string());

  // A one-shot grabber is read: the graph seeks for each frame.
  bool SeeksPerFrame() const;
  // Pixels of the largest frame a grabber receives.
  int64_t LargestGrabbedArea() const;
  // A file writer is fed: the graph converts.
  bool WritesFiles() const;

  // Flushing seeks made so far (reading on by decoding forward makes none).
  uint64_t FlushingSeeks() const { return flushing_seeks_; }

  // The error text of the last run, empty when none.
  std::string ErrorText();

  static constexpr int kPrerollTimeoutMs = 30000;
  // Frames ahead of the decoder that are always decoded to, key frame or not.
  static constexpr int64_t kForwardFrames = 12;

 private:
  explicit Pipeline(std::shared_ptr<GraphControl> control);
  bool BuildSource(FilterBase* source);
  GstPad* BuildFrom(PinImpl* output);  // new reference to the pad that takes `output`'s data
  GstElement* Make(const char* factory);
  GstPad* CountedSink(GstElement* sink);
  GstPad* DummySink();
  void StopTaps();
  void EndWithoutSeek();
  void ResetCompletion();
  HRESULT FlushingSeek(int64_t position_ns, const FrameIndex* index, int64_t frame);
  static bool DecodesForwardTo(const GrabberTap& tap, const FrameIndex& index, int64_t frame);

  std::shared_ptr<GraphControl> control_;
  GstElement* pipeline_ = nullptr;
  int64_t end_ns_ = -1;
  bool failed_ = false;
  HRESULT failure_ = S_OK;
  std::vector<std::unique_ptr<SourceBranch>> sources_;
  std::vector<std::unique_ptr<GrabberTap>> taps_;
  std::vector<std::unique_ptr<SinkWatch>> watches_;
  std::vector<std::unique_ptr<ShapeWatch>> shapes_;
  std::vector<std::unique_ptr<FileTarget>> files_;  // closed after the pipeline stops
  std::map<const FilterBase*, GstElement*> muxes_;

  std::mutex completion_mutex_;
  std::condition_variable completion_changed_;
  std::vector<bool> ended_;
  int ended_count_ = 0;
  bool delivered_ = false;
  bool past_end_ = false;
  bool missed_ = false;
  bool unreliable_ = false;
  uint64_t flushing_seeks_ = 0;  // graph thread only
  bool error_ = false;
  std::string error_text_;
};
