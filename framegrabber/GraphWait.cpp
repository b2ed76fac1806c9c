#include "framegrabber/GraphWait.h"

#include "platform/Interrupt.h"

GraphWait WaitForGraph(IMediaEvent* events, LONG timeout_ms, LONG* event_code) {
  // Time is counted in slices waited, not read from a clock: a slice that
  // times out has waited its whole length.
  const bool unlimited = timeout_ms == static_cast<LONG>(INFINITE);
  LONG waited = 0;
  for (;;) {
    // Asked before each slice: an interrupt pending when the wait begins
    // ends it too.
    if (InterruptRequested()) return GraphWait::kInterrupted;
    LONG slice = kInterruptSliceMs;
    if (!unlimited && timeout_ms - waited < slice) slice = timeout_ms - waited;
    const HRESULT hr = events->WaitForCompletion(slice, event_code);
    if (hr == S_OK) return GraphWait::kCompleted;
    if (hr != E_ABORT) return GraphWait::kFailed;
    waited += slice;
    if (!unlimited && waited >= timeout_ms) return GraphWait::kTimedOut;
  }
}
