// The running half of the filter graph manager (FilterGraph.h holds the
// topology): the graph's state, its seeks and the wait for completion,
// over the pipeline realised from the filters when the graph first runs.
// How a frame is reached is the frame seeker's decision (FrameSeeker.h);
// the runner carries it out on the pipeline, building one where none runs.
// The graph's account of failures is its Completion, which outlives the
// pipelines. A grab graph's pipeline that is not read for a while, or
// beyond the few the process keeps, is parked (LivePipelines.h).
//
// Locks: `use_` is held by every call of the graph's thread that touches
// the pipeline, and parking only tries it, so a pipeline never goes under
// a call that uses it; control_->mutex serialises its state changes (and
// is shared with state changes run on the engine's threads). A streaming
// thread takes neither.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/Completion.h"
#include "platform/media/FrameSeeker.h"
#include "platform/media/LivePipelines.h"
#include "platform/media/Pipeline.h"

class FilterBase;
class SourceFilter;

class GraphRunner final : public ParkablePipeline {
 public:
  // `filters` is the graph's list (oldest first), read as it is at each call.
  explicit GraphRunner(const std::vector<FilterBase*>& filters);
  ~GraphRunner();
  GraphRunner(const GraphRunner&) = delete;
  GraphRunner& operator=(const GraphRunner&) = delete;

  Completion& completion() { return completion_; }

  // The filters changed, or the graph stops: a realised pipeline goes.
  void Discard();

  HRESULT Run();
  HRESULT Pause();
  HRESULT Stop();
  HRESULT WaitForCompletion(LONG timeout_ms, LONG* event_code);
  HRESULT SetTimeFormat(const GUID* format);
  HRESULT GetDuration(LONGLONG* duration);
  HRESULT SetPositions(LONGLONG* current, DWORD current_flags);

  bool TryPark() override;

 private:
  // What the next start does first (a seek asked for before the pipeline exists).
  struct Pending {
    bool by_frame = false;
    FrameSeeker::Step step;  // by frame
    int64_t seek_ns = -1;    // by time; -1: no seek
  };

  const SourceFilter* VideoSource() const;  // of the first decodable video stream, or null
  FrameSeeker* Seeker();  // of that stream, built on first use; null without frames
  int64_t LongestSource() const;
  int64_t EndOfMedia() const;
  int64_t TimeSeekTarget(LONGLONG current) const;
  // With use_ held:
  HRESULT ToState(FILTER_STATE state);
  void Relist();  // tells the process's list whether a grab pipeline lives
  void NameLimitIfReached();
  void DropFailedStart();
  bool WaitOnPipeline(LONG timeout_ms, LONG* code);  // false after timeout_ms
  // With use_ and control_->mutex held:
  void DropPipeline();
  HRESULT RealiseAndStart(FILTER_STATE state, const Pending& first);
  HRESULT Carry(const FrameSeeker::Step& step);

  const std::vector<FilterBase*>& filters_;
  std::mutex use_;
  bool grab_running_ = false;  // run, and its completion not yet waited for
  bool failed_start_ = false;  // the pipeline could not start
  std::shared_ptr<GraphControl> control_;
  Completion completion_;
  std::unique_ptr<Pipeline> pipeline_;
  Pending pending_;
  GUID time_format_;
};
