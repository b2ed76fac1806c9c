// Threads of this process that take bands of one operation beside the
// calling thread (framegrabber/WorkerPool.h says what for): one set per
// process, shared by every module (platform/ProcessLibrary.h). On Windows
// there are none and every band runs on the caller: a DLL's threads cannot
// be joined safely while it is being unloaded.
#pragma once

#include <cstddef>

#include "platform/ProcessLibrary.h"

// One band of an operation; `context` is the operation's own arguments.
using BandTask = void (*)(const void* context, size_t band);

// The threads an operation may share its bands among, the caller included:
// the processors this process may run on, at least 1; 1 on Windows.
MOVEX_PROCESS_API size_t ThreadsForBands();

// Runs task(context, b) for every b in [0, bands), each exactly once, on
// at most `helpers` helper threads and the calling thread; returns when all
// have finished. The first call in the process starts `pool_size` helpers
// (fewer where the system refuses one), which stay until the process ends
// and sleep between runs. Any thread may call; one run holds the helpers
// at a time. False, with nothing run, when no helper can take part or
// another run holds them: the caller then runs the bands itself.
MOVEX_PROCESS_API bool RunBandsOnHelpers(size_t bands, BandTask task, const void* context, size_t helpers, size_t pool_size);
