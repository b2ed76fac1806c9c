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

// The reason of the latest failure of the graph `events` belongs to (may
// be null: no reason): on Linux what the media layer's graph kept, on
// Windows the error the graph reported through its events.
EngineError LatestEngineError(IMediaEvent* events);
