// The MATLAB extension interface on Windows, 32-bit and 64-bit: our own
// declarations of the part of libmx / libmex that the extensions call,
// written from the documented C API, for the large-array API (mwSize and
// mwIndex are size_t). Where MATLAB exports a function of that API under a
// "_730" name (the ones that take or return dimension counts), the
// declaration is of that name and an inline function of the plain name
// forwards to it. The import libraries come from libmx.def and libmex.def
// beside this file; docs/windows-mex-api.md lists the names and why.
#pragma once

#include <cstddef>
#include <cstdint>

struct MovexMxArray;  // opaque: only libmx knows its inside
typedef struct MovexMxArray mxArray;

typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;
typedef uint16_t mxChar;  // MATLAB characters are UTF-16 code units

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS = 1,
  mxSTRUCT_CLASS = 2,
  mxLOGICAL_CLASS = 3,
  mxCHAR_CLASS = 4,
  mxVOID_CLASS = 5,
  mxDOUBLE_CLASS = 6,
  mxSINGLE_CLASS = 7,
  mxINT8_CLASS = 8,
  mxUINT8_CLASS = 9,
  mxINT16_CLASS = 10,
  mxUINT16_CLASS = 11,
  mxINT32_CLASS = 12,
  mxUINT32_CLASS = 13,
  mxINT64_CLASS = 14,
  mxUINT64_CLASS = 15,
  mxFUNCTION_CLASS = 16
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// All of the C API is cdecl; the exports are undecorated.
extern "C" {

// libmx: arrays.
mxClassID mxGetClassID(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
double* mxGetPr(const mxArray* array);
void* mxGetData(const mxArray* array);
double mxGetScalar(const mxArray* array);
bool mxIsSparse(const mxArray* array);
bool mxIsComplex(const mxArray* array);
mxArray* mxCreateNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID class_id, mxComplexity complexity);
mxArray* mxCreateDoubleMatrix_730(mwSize m, mwSize n, mxComplexity complexity);
int mxGetString_730(const mxArray* array, char* buffer, mwSize length);
void mxDestroyArray(mxArray* array);
void* mxMalloc(size_t size);
void mxFree(void* pointer);

// libmex: the host session.
int mexPrintf(const char* format, ...);
__attribute__((noreturn)) void mexErrMsgTxt(const char* text);
__attribute__((noreturn)) void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
const char* mexFunctionName(void);
void mexLock(void);
void mexUnlock(void);

// What MATLAB calls: exported by every extension.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // extern "C"

inline mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID class_id, mxComplexity complexity) {
  return mxCreateNumericArray_730(ndim, dims, class_id, complexity);
}
// Only recent MATLAB releases export mxCreateUninitNumericArray_730, so it
// is not imported: platform/MexUninit.cpp looks it up when the extension
// loads and falls back to mxCreateNumericArray (a zero-filled array) where
// the host lacks it.
mxArray* mxCreateUninitNumericArray(mwSize ndim, const mwSize* dims, mxClassID class_id, mxComplexity complexity);
inline mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  return mxCreateDoubleMatrix_730(m, n, complexity);
}
inline int mxGetString(const mxArray* array, char* buffer, mwSize length) {
  return mxGetString_730(array, buffer, length);
}
