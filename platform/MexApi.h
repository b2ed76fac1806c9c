// The MATLAB extension interface. On Linux it is Octave's own mex.h; the
// entry point is exported explicitly since our code builds with hidden
// visibility.
#pragma once

#if defined(_WIN32)
#include "platform/win/MexWin.h"
#define MOVEX_EXPORT __declspec(dllexport)
#else
#include <mex.h>
#define MOVEX_EXPORT __attribute__((visibility("default")))
#endif
