// Why the media engine failed, as the graph tells it: the media layer's own
// account (what a user can act on), the engine's message, which goes into
// the error a user reads beside it, and the detail for debugging, which
// goes to the standard error stream.
#pragma once

#include <string>

#include "platform/MediaGraph.h"

struct EngineError {
  std::string account;  // the layer's own words ("no decoder for ..."); empty when none (always on Windows)
  std::string message;  // the engine's words; empty when the engine gave no reason
  std::string detail;   // may be empty
};

// The latest failure of the graph `events` belongs to (may be null: no
// reason): on Linux what the media layer's graph kept, on Windows the
// error the graph reported through its events.
EngineError LatestEngineError(IMediaEvent* events);
