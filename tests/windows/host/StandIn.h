// What the test host needs from the stand-in libmx.dll / libmex.dll beyond
// the MATLAB names they export: making arrays of any class, cleaning up
// after a call, and calling an extension so that mexErrMsgTxt returns here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/MexWin.h"

#if defined(MOVEX_STANDIN_BUILD)
#define MOVEX_STANDIN_API extern "C" __declspec(dllexport)
#else
#define MOVEX_STANDIN_API extern "C" __declspec(dllimport)
#endif

// libmx.dll
// A row vector of `length` UTF-16 units as a char array.
MOVEX_STANDIN_API mxArray* StandInCreateChar(const mxChar* text, size_t length);
MOVEX_STANDIN_API size_t StandInNumberOfDimensions(const mxArray* array);
MOVEX_STANDIN_API const size_t* StandInDimensions(const mxArray* array);
MOVEX_STANDIN_API size_t StandInElementSize(const mxArray* array);
MOVEX_STANDIN_API int StandInIsComplex(const mxArray* array);
// Arrays alive now, and a mark: every array made after it can be destroyed
// at once (what MATLAB does with an extension's temporaries after an error).
MOVEX_STANDIN_API size_t StandInArraysAlive(void);
MOVEX_STANDIN_API uint64_t StandInArrayMark(void);
MOVEX_STANDIN_API void StandInDestroyArraysSince(uint64_t mark);

// libmex.dll
typedef void (*MexEntry)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// Calls `entry` under `name`. 0 when it returned, 1 when it raised an error
// (its text then in StandInErrorText).
MOVEX_STANDIN_API int StandInCall(MexEntry entry, const char* name, int nlhs, mxArray* plhs[], int nrhs,
                                  const mxArray* prhs[]);
MOVEX_STANDIN_API const char* StandInErrorText(void);
MOVEX_STANDIN_API const char* StandInErrorId(void);
// What the extension printed with mexPrintf since the last call of this.
MOVEX_STANDIN_API const char* StandInTakeConsole(void);
MOVEX_STANDIN_API int StandInLockCount(void);
