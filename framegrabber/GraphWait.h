// Waiting for a running graph the way the host's user expects: in short
// slices, asking before each whether the user interrupted (Ctrl-C), so
// that a long conversion or a stuck grab can be stopped.
#pragma once

#include "platform/MediaGraph.h"

enum class GraphWait {
  kCompleted,    // the graph completed; *event_code tells how
  kTimedOut,     // timeout_ms passed first
  kInterrupted,  // the user asked the host to stop the call
  kFailed,       // the wait itself failed (the graph is not running)
};

// Slice between two looks at the host's interrupt flag.
constexpr LONG kInterruptSliceMs = 100;

// Waits for `events`' completion for timeout_ms (INFINITE: no limit).
GraphWait WaitForGraph(IMediaEvent* events, LONG timeout_ms, LONG* event_code);
