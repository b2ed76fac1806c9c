// The running half of the filter graph manager (FilterGraph.h holds the
// topology): the graph's state, its seeks and the wait for completion,
// over the pipeline realised from the filters when the graph first runs.
// How a frame is reached is the frame seeker's decision (FrameSeeker.h);
// the runner carries it out on the pipeline, building one where none runs.
// The graph's account of failures is its Completion, which outlives the
// pipelines.
#pragma once

#include <memory>
#include <vector>

#include "platform/media/Completion.h"
#include "platform/media/FrameSeeker.h"
#include "platform/media/Pipeline.h"

class FilterBase;
class SourceFilter;

class GraphRunner {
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

 private:
  // What the next start does first (a seek asked for before the pipeline exists).
  struct Pending {
    bool by_frame = false;
    FrameSeeker::Step step;  // by frame
    int64_t seek_ns = -1;    // by time; -1: no seek
  };

  const SourceFilter* VideoSource() const;  // of the first decodable video stream, or null
  FrameSeeker* Seeker();  // of that stream, built on first use; null without frames
  int64_t EndOfMedia() const;
  int64_t TimeSeekTarget(LONGLONG current) const;
  HRESULT ToState(FILTER_STATE state);
  // With control_->mutex held:
  void DropPipeline();
  HRESULT RealiseAndStart(FILTER_STATE state, const Pending& first);
  HRESULT Carry(const FrameSeeker::Step& step);

  const std::vector<FilterBase*>& filters_;
  std::shared_ptr<GraphControl> control_;
  Completion completion_;
  std::unique_ptr<Pipeline> pipeline_;
  Pending pending_;
  GUID time_format_;
};
