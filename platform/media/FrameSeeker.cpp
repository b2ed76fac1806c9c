#include "platform/media/FrameSeeker.h"

#include <algorithm>
#include <utility>

FrameSeeker::FrameSeeker(FrameIndex index) : index_(std::move(index)) {}

int64_t FrameSeeker::FrameAtMediaTime(int64_t time_100ns) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<int64_t>& times = index_.timestamps;
  if (time_100ns < 0) return 0;
  const int64_t wanted = times.front() + time_100ns * 100;
  // Past the last frame's nearest reach: nothing is there.
  const int64_t last = static_cast<int64_t>(times.size()) - 1;
  const int64_t reach = last > 0 ? (times[last] - times[last - 1]) / 2 : 0;
  if (wanted > times[last] + reach) return last + 1;
  return index_.Nearest(wanted);
}

// Decoding forward costs a frame's decoding per frame passed over; a seek
// costs the frames from the key frame before the target plus the flush,
// which drains every decoder thread. Without a key frame between the
// decoder's position and the target the seek can only cost more; across
// one, a short way forward is still cheaper. Counting, the only other way
// to a frame is to start again from the first.
bool FrameSeeker::DecodesForwardLocked(int64_t frame) const {
  if (!held_ || at_end_ || next_frame_ < 0 || frame < next_frame_) return false;
  if (index_.counted) return true;
  return frame - next_frame_ < kForwardFrames || index_.KeyFrameAfter(next_frame_, frame) < 0;
}

// By frame, the seek goes to the key frame before the target, where the
// tap checks that the decoded timestamps follow the index (a demuxer that
// places key frames by their decoding time would snap a seek to the target
// itself to a key frame whose leading frames, shown before it, include the
// target), an eighth of a frame into it: the decoder clips the time of a
// frame that overlaps the segment's start to that start, and the frame
// before the key frame, ending a little late by rounding, would take the
// key frame's time.
FrameSeeker::Step FrameSeeker::StepLocked(Way way, int64_t frame) {
  Step step;
  step.way = way;
  step.frame = frame;
  target_ = frame;
  held_ = false;  // re-armed, sought, counted afresh or ended: not waiting any more
  ahead_wanted_ = false;
  if (way == Way::kSeek) {
    const int64_t key = index_.KeyFrameAtOrBefore(frame);
    const auto k = static_cast<size_t>(key);
    const int64_t into = k + 1 < index_.size() ? (index_.timestamps[k + 1] - index_.timestamps[k]) / 8 : 0;
    step.seek_ns = index_.PositionOf(key) + into;
  }
  return step;
}

FrameSeeker::Step FrameSeeker::Plan(int64_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  frame = std::max<int64_t>(frame, 0);
  const bool in_order = last_request_ >= 0 && frame == last_request_ + 1;
  last_request_ = frame;
  // The frame read ahead is handed over as it is; any other request
  // passes it over, and the decoder stands after it.
  const bool prepared = prepared_ && held_ && frame == next_frame_;
  if (prepared_ && !prepared) ++next_frame_;
  prepared_ = false;
  Way way = Way::kSeek;
  if (prepared) {
    way = Way::kForward;
  } else if (frame >= static_cast<int64_t>(index_.size())) {
    way = Way::kPastEnd;
  } else if (DecodesForwardLocked(frame)) {
    way = Way::kForward;
  } else if (index_.counted) {
    way = Way::kCount;
  }
  Step step = StepLocked(way, frame);
  step.in_order = in_order;
  step.prepared = prepared;
  in_order_ = in_order;
  return step;
}

FrameSeeker::Step FrameSeeker::CountFromNowOn() {
  std::lock_guard<std::mutex> lock(mutex_);
  index_.counted = true;
  next_frame_ = -1;
  prepared_ = false;
  skipped_.clear();
  const int64_t frame = std::max<int64_t>(last_request_, 0);
  return StepLocked(frame < static_cast<int64_t>(index_.size()) ? Way::kCount : Way::kPastEnd, frame);
}

// As after a flush: a new pipeline starts with nothing decoded.
void FrameSeeker::PipelineGone() { Flushed(); }

void FrameSeeker::CountFromStart() {
  std::lock_guard<std::mutex> lock(mutex_);
  RestartLocked(0);
}

// Nothing decoded yet: the decoder hands on `next` first (-1: unknown).
void FrameSeeker::RestartLocked(int64_t next) {
  next_frame_ = next;
  held_ = false;
  at_end_ = false;
  ahead_wanted_ = false;
  prepared_ = false;
  skipped_.clear();
}

// Frames named by timestamp: the entry nearest the picture's, which must
// be a key frame right after a seek (the seek lands on one) and the entry
// after the previous one from then on. Counting, the picture is the one
// after the previous. A seek that lands past its target (a demuxer that
// seeks by bytes) is as good as unreliable: counting reaches the frame.
FrameSeeker::Naming FrameSeeker::Name(bool has_pts, int64_t pts) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A picture is shown after every picture shown before it was decoded
  // (or skipped): the skipped frames before this one are known by now.
  while (next_frame_ >= 0 && skipped_.erase(next_frame_) != 0) ++next_frame_;
  int64_t frame = next_frame_;
  const bool after_seek = frame < 0;
  bool follows = true;
  if (!index_.counted) {
    // A picture that only overlaps the start of an edit comes out clipped
    // to it, before frame 0: no frame.
    if (has_pts && pts < index_.timestamps.front() && !index_.Matches(0, pts)) return Naming::kBefore;
    const int64_t nearest = has_pts ? index_.Nearest(pts) : -1;
    follows = has_pts && (after_seek ? index_.key[static_cast<size_t>(nearest)] && index_.Matches(nearest, pts)
                                     : nearest == frame);
    frame = nearest;
  }
  if (follows && frame < target_) {
    next_frame_ = frame + 1;
    return Naming::kBefore;
  }
  held_ = true;
  if (!follows || (frame > target_ && after_seek)) {
    next_frame_ = -1;
    return Naming::kUnreliable;
  }
  next_frame_ = frame;  // not handed on yet
  return frame > target_ ? Naming::kMissed : Naming::kTarget;
}

// A frame named already belongs to the run before (a packet on its way
// in from before a re-arming): skipped frames lie ahead of the naming.
bool FrameSeeker::SkipsBeforeTarget(bool has_pts, int64_t pts) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index_.counted || !has_pts) return false;
  const int64_t frame = index_.Nearest(pts);
  if (frame >= target_ || index_.key[static_cast<size_t>(frame)] || !index_.Matches(frame, pts)) return false;
  if (next_frame_ >= 0 && frame < next_frame_) return false;
  skipped_.insert(frame);
  return true;
}

// After a handover the tap holds the decoder at the next frame. Only a
// request in order reads ahead: reading at random prepares nothing.
void FrameSeeker::HandedOn() {
  std::lock_guard<std::mutex> lock(mutex_);
  next_frame_ = target_ + 1;
  held_ = true;
  prepared_ = false;
  ahead_wanted_ = in_order_ && next_frame_ < static_cast<int64_t>(index_.size());
}

// The picture must be the frame after the one handed on, named as the
// decoding on to it would name it; anything else is left to be named for
// the next request, which reports it.
int64_t FrameSeeker::ReadAhead(bool has_pts, int64_t pts) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ahead_wanted_ || !held_ || at_end_ || next_frame_ < 0) return -1;
  ahead_wanted_ = false;
  if (!index_.counted && !(has_pts && index_.Nearest(pts) == next_frame_)) return -1;
  target_ = next_frame_;
  prepared_ = true;
  return target_;
}

int64_t FrameSeeker::target() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return target_;
}

void FrameSeeker::Flushed() {
  std::lock_guard<std::mutex> lock(mutex_);
  RestartLocked(-1);
}

void FrameSeeker::Ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  at_end_ = true;
}
