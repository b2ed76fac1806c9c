// The control, event and seeking interfaces that the opener stand-in hands
// to a graph-backed record and its callback: the graph's own, changed where
// Wine 8.0's DirectShow needs it for a graph that delivers one frame per
// fetch (Wine's sample grabber one-shot mode takes one sample per
// SetOneShot(TRUE) and then nothing, even after a seek, so it is not used):
//  - A seek without a stop position gets one half a frame after the start:
//    the stream then carries exactly the sought frame and ends.
//  - Pause called from another thread than the graph's maker (BufferCB, on
//    the streaming thread) is held back until the fetch's wait returns,
//    and done then on the waiting thread. Wine's grabber hands the sample
//    on to the null renderer after the callback, and a paused renderer
//    holds it until the graph runs again, so the end of stream, and with it
//    the completion, would never come. Between fetches the graph is paused,
//    as the callback asked.
//  - The wait for completion waits for this run's end in the graph's event
//    queue (earlier events are dropped at Run): Wine's own wait stays
//    signalled from the previous run and would return before the frame.
#pragma once

#include "platform/MediaGraph.h"

struct OpenerGraphInterfaces {
  IMediaControl* control;
  IMediaEvent* event;
  IMediaSeeking* seeking;
};

// Takes references on the graph's three interfaces; each of the results
// holds one reference for the caller.
void MakeOpenerGraphControl(IMediaControl* control, IMediaEvent* event, IMediaSeeking* seeking,
                            LONGLONG frame_duration, OpenerGraphInterfaces* opener);
