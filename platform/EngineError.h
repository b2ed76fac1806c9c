// The media engine's own account of why it failed: its message, which goes
// into the error a user reads, and the detail for debugging, which goes to
// the standard error stream.
#pragma once

#include <string>

#include "platform/MediaGraph.h"

struct EngineError {
  std::string message;  // empty when the engine gave no reason
  std::string detail;   // may be empty
};

// Forgets the reason of an earlier failure; called before a graph is made.
void ForgetEngineError();

#if !defined(_WIN32)
// Keeps the engine's reason for a failure, for LatestEngineError: the
// media layer's record, written from any thread.
void RecordEngineError(const std::string& message, const std::string& detail);
#endif

// The reason of the latest failure: on Linux what the media layer
// recorded, on Windows the error the graph reported through `events` (may
// be null there: no reason).
EngineError LatestEngineError(IMediaEvent* events);
