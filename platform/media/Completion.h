// What IMediaEvent::WaitForCompletion waits for in the pipeline of a
// graph: every counted sink at its end of stream, a one-shot delivery, a
// target frame that did not come, timestamps that do not follow the frame
// index, a seek past the end, or the first error. Streaming threads report
// here; the graph's thread resets it before each start or seek and waits
// on it. It is also the graph's one account of why something failed: the
// first error of the last run, else what the graph found of its source
// (LatestEngineError reads it). One per graph; it outlives its pipelines.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/EngineError.h"

class Completion {
 public:
  // What a completed wait found.
  struct Outcome {
    bool delivered = false;  // a one-shot grabber handed on its frame
    bool failed = false;     // a stream error
  };

  // A new pipeline: no sinks yet, nothing reported.
  void Restart();
  // A sink whose end of stream the graph's completion waits for: its number.
  int AddSink();
  // Forgets the previous start's or seek's frame, misses and error. Which
  // sinks have ended is kept: a flush clears that, sink by sink.
  void Reset();
  // Waits until complete; false after timeout_ms (negative: no limit).
  bool Wait(long timeout_ms, Outcome* outcome);

  // Called from streaming threads (and the graph's thread).
  void NoteEndOfStream(int sink, bool ended);
  void NoteDelivered();
  void NoteMissed();      // the target frame did not come
  void NoteUnreliable();  // decoded timestamps do not follow the index
  void NotePastEnd();     // sought at or past the end: nothing will come
  // The first error since the reset is the cause; what follows it is its
  // consequence and is not kept.
  void NoteError(const std::string& message, const std::string& detail = std::string());
  // A cause found after the run failed (the process ran out of threads or
  // descriptors): it is the reason to tell, and the run's first error
  // becomes its detail.
  void NoteCause(const std::string& cause);

  // Outside any run (graph thread): what the graph found of its source.
  // The layer's own account of why it cannot be used ("no decoder for
  // ..."; empty: none), and the engine's words when probing it failed.
  void NoteSource(const std::string& account, const EngineError& probe);
  void NoteAccount(const std::string& account);

  // The last run ended on timestamps that do not follow the index.
  bool Unreliable();
  // The failure to tell: the last run's first error, else the source's.
  EngineError Failure();

 private:
  bool CompleteLocked() const;
  void Set(bool Completion::*flag);  // and wakes the waiters

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> ended_;
  int ended_count_ = 0;
  bool delivered_ = false;
  bool past_end_ = false;
  bool missed_ = false;
  bool unreliable_ = false;
  bool failed_ = false;
  EngineError error_;         // of the run
  std::string account_;       // of the source
  EngineError probe_error_;   // of the source
};
