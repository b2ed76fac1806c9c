// The one place that decides how frame k of a video is reached, free of
// the engine: it owns the video stream's frame index, follows where the
// decoder stands, and for each request chooses decoding forward, a
// flushing seek to a key frame, or counting from the start of the file;
// for each decoded picture it names the index entry it carries. The graph
// asks it (graph thread), the sample grabber's tap tells it what was
// decoded (streaming thread), and the pipeline executes what it chose.
// It outlives the pipelines it serves: a pipeline that goes (Stop, a
// change of the graph) only makes it forget where the decoder stood.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

#include "platform/media/FrameIndex.h"

class FrameSeeker {
 public:
  // How a request is met.
  enum class Way {
    kForward,  // decode on from where the decoder is held, no flush
    kSeek,     // flushing seek to `seek_ns`, then drop up to the target
    kCount,    // a new pipeline from the start of the file, frames counted
    kPastEnd,  // nothing lies there: complete at once, without a frame
  };
  struct Step {
    Way way = Way::kPastEnd;
    int64_t frame = 0;     // the target, clamped to 0
    int64_t seek_ns = 0;   // kSeek: where the engine seeks to
    bool in_order = false;  // the target is the frame after the previous request's
    bool prepared = false;  // kForward: the target was read ahead, only handed over
  };
  // What a decoded picture is, for the request under way.
  enum class Naming {
    kBefore,      // a frame before the target: dropped
    kTarget,      // the target: handed on, unless its size is wrong
    kMissed,      // past the target: it did not come
    kUnreliable,  // its timestamp does not follow the index: count instead
  };

  // Frames ahead of the decoder that are always decoded to, key frame or not.
  static constexpr int64_t kForwardFrames = 12;

  explicit FrameSeeker(FrameIndex index);
  FrameSeeker(const FrameSeeker&) = delete;
  FrameSeeker& operator=(const FrameSeeker&) = delete;

  // The index: empty, with its `error`, when the frames cannot be counted.
  const FrameIndex& index() const { return index_; }
  int64_t frames() const { return static_cast<int64_t>(index_.size()); }

  // ---- graph thread ----
  // The frame a media time (100 ns from the first frame) names: the one
  // whose start lies nearest; past the last frame's reach, frames().
  int64_t FrameAtMediaTime(int64_t time_100ns) const;
  // Decides how frame `frame` is reached from where the decoder stands
  // (when no pipeline runs, nothing is held: a seek or a count).
  Step Plan(int64_t frame);
  // The last run named a picture that does not follow the index: frames
  // are counted from the start from now on, and the last request is met
  // that way. Returns that request's step.
  Step CountFromNowOn();
  // The pipeline went: where the decoder stood is unknown.
  void PipelineGone();
  // A new pipeline starts at the first frame, counting (a kCount step).
  void CountFromStart();

  // ---- streaming thread (the decoder's input) ----
  // The coded picture at `pts` is one no other picture refers to: true if
  // it lies before the target and is no key frame, so it is never shown
  // and need not be decoded; naming then passes over its frame. Only
  // while frames are named by timestamp.
  bool SkipsBeforeTarget(bool has_pts, int64_t pts);

  // ---- streaming thread (the tap) ----
  // Names a decoded picture (`has_pts` false: it carries no timestamp).
  Naming Name(bool has_pts, int64_t pts);
  // The target named last (or read ahead) was handed on.
  void HandedOn();
  // Reading in order, after a handover: names the next decoded picture as
  // the frame after the target, read ahead for the next request. Returns
  // that frame (the tap prepares it and holds it), or -1: not in order, at
  // the end, or a picture that is not that frame (left to the request).
  int64_t ReadAhead(bool has_pts, int64_t pts);
  int64_t target() const;  // of the current request
  // A flush went through, or the stream ended: the decoder's place is lost
  // (a flush) or there is nothing more to decode on to (the end).
  void Flushed();
  void Ended();

 private:
  bool DecodesForwardLocked(int64_t frame) const;
  Step StepLocked(Way way, int64_t frame);
  void RestartLocked(int64_t next);

  mutable std::mutex mutex_;
  FrameIndex index_;
  int64_t last_request_ = -1;  // the frame of the previous request
  int64_t target_ = -1;        // the frame the current request delivers
  int64_t next_frame_ = -1;    // the frame the decoder hands on next (-1: unknown)
  bool held_ = false;          // the decoder waits after a one-shot frame, at next_frame_
  bool at_end_ = false;        // the stream ended since the last flush
  bool in_order_ = false;      // the current request follows the previous one
  bool ahead_wanted_ = false;  // handed on in order: the next picture is read ahead
  bool prepared_ = false;      // the held picture at next_frame_ was read ahead
  std::set<int64_t> skipped_;  // frames before the target not decoded, since the last flush
};
