// A few threads that share one large frame operation (the demosaic's rows,
// the planar rearrangement's columns, the byte -> double copy) with the
// calling thread, so that one movexGrab call uses more than one core. The
// call itself stays single-caller: RunBands returns only when every band is
// done. The threads are the process's, shared by every module
// (platform/HelperThreads.h): they start on the first call that uses them,
// stay until the process ends and sleep between calls. On Windows the
// bands run on the calling thread (a DLL's threads cannot be joined safely
// while it is being unloaded).
#pragma once

#include <cstddef>

// BandTask: one band of an operation.
#include "platform/HelperThreads.h"

// Frames smaller than this many pixels are done on the calling thread: waking
// the workers would cost more than it saves.
constexpr size_t kBandWorkMinPixels = size_t{1} << 18;

// Bands per worker that a shared operation is split into: a few, so a
// worker that the machine delays holds up the others little.
constexpr size_t kBandsPerWorker = 4;

// How many threads RunBands shares work among, the caller included: the
// processors this process may run on, at most 8, at least 1, or the limit
// set below.
size_t BandWorkers();

// Runs task(context, b) for every b in [0, bands), each exactly once, on
// the workers and the calling thread; returns when all have finished.
// Allocates nothing after its first call. Any thread may call: one
// arriving while another's run holds the helpers runs its bands itself.
void RunBands(size_t bands, BandTask task, const void* context);

// Caps BandWorkers (1: everything on the calling thread); 0 lifts the cap.
// For benchmarks that time one thread and for tests that compare both.
void LimitBandWorkers(size_t workers);
