// Why an open or a grab may have failed for want of process resources
// rather than because of the file: the media engine needs a few
// descriptors and threads for every pipeline, and reports their lack as a
// file it cannot play, a plug-in it lacks or a pipeline that failed.
#pragma once

#include <string>

// Empty when a pipeline's worth of descriptors can still be opened and a
// pipeline's worth of threads started; else the reason, e.g. "too many
// open files (the limit is 256)", "too many threads (the limit is 40 for
// this user)".
std::string ResourceLimitReached();
