// Stand-in libmx.dll: arrays as the test host's MATLAB. Numeric data are
// zero-filled blocks of the class's element size, column-major; dimensions
// follow MATLAB's rules (at least two, trailing singletons beyond the
// second dropped). Links with platform/win/libmx.def, so it exports every
// name the extensions may import, under the same names, and the names they
// look up at load time.
#define MOVEX_STANDIN_BUILD
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "tests/windows/host/StandIn.h"

struct MovexMxArray {
  mxClassID class_id;
  mxComplexity complexity;
  std::vector<size_t> dims;
  size_t element_size;
  void* data;
  uint64_t serial;
};

namespace {

std::map<uint64_t, mxArray*>& Registry() {
  static std::map<uint64_t, mxArray*> arrays;
  return arrays;
}
uint64_t g_next_serial = 1;

size_t ElementSize(mxClassID id) {
  switch (id) {
    case mxLOGICAL_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
      return 1;
    case mxCHAR_CLASS:
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
      return 2;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return 4;
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
      return 8;
    default:
      return 0;
  }
}

size_t Count(const mxArray* array) {
  size_t n = 1;
  for (size_t d : array->dims) n *= d;
  return n;
}

mxArray* Make(mxClassID id, mxComplexity complexity, size_t ndim, const size_t* dims) {
  const size_t element = ElementSize(id);
  if (element == 0) return nullptr;
  mxArray* array = new mxArray{id, complexity, {}, element, nullptr, g_next_serial++};
  for (size_t i = 0; i < ndim; ++i) array->dims.push_back(dims[i]);
  while (array->dims.size() < 2) array->dims.push_back(array->dims.empty() ? 0 : 1);
  while (array->dims.size() > 2 && array->dims.back() == 1) array->dims.pop_back();
  // One spare element so that an empty array still has a valid data block.
  array->data = std::calloc(Count(array) + 1, element);
  Registry()[array->serial] = array;
  return array;
}

}  // namespace

extern "C" {

__declspec(dllexport) mxClassID mxGetClassID(const mxArray* array) { return array->class_id; }
__declspec(dllexport) size_t mxGetNumberOfElements(const mxArray* array) { return Count(array); }
__declspec(dllexport) size_t mxGetM(const mxArray* array) { return array->dims[0]; }
__declspec(dllexport) size_t mxGetN(const mxArray* array) {
  size_t n = 1;
  for (size_t i = 1; i < array->dims.size(); ++i) n *= array->dims[i];
  return n;
}
__declspec(dllexport) double* mxGetPr(const mxArray* array) { return static_cast<double*>(array->data); }
__declspec(dllexport) void* mxGetData(const mxArray* array) { return array->data; }

__declspec(dllexport) double mxGetScalar(const mxArray* array) {
  if (Count(array) == 0) return 0.0;
  const void* p = array->data;
  switch (array->class_id) {
    case mxDOUBLE_CLASS: return *static_cast<const double*>(p);
    case mxSINGLE_CLASS: return *static_cast<const float*>(p);
    case mxLOGICAL_CLASS:
    case mxUINT8_CLASS: return *static_cast<const uint8_t*>(p);
    case mxINT8_CLASS: return *static_cast<const int8_t*>(p);
    case mxCHAR_CLASS:
    case mxUINT16_CLASS: return *static_cast<const uint16_t*>(p);
    case mxINT16_CLASS: return *static_cast<const int16_t*>(p);
    case mxINT32_CLASS: return *static_cast<const int32_t*>(p);
    case mxUINT32_CLASS: return *static_cast<const uint32_t*>(p);
    case mxINT64_CLASS: return static_cast<double>(*static_cast<const int64_t*>(p));
    case mxUINT64_CLASS: return static_cast<double>(*static_cast<const uint64_t*>(p));
    default: return 0.0;
  }
}

// The stand-in makes no sparse arrays.
__declspec(dllexport) bool mxIsSparse(const mxArray*) { return false; }
__declspec(dllexport) bool mxIsComplex(const mxArray* array) { return array->complexity == mxCOMPLEX; }

__declspec(dllexport) mxArray* mxCreateNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID class_id,
                                                        mxComplexity complexity) {
  return Make(class_id, complexity, ndim, dims);
}

// An uninitialised array holds whatever its memory held: here a pattern
// that no byte copy produces (every byte 0xCD, a NaN as a double), so an
// element the extension forgot to write shows. Recent releases only: the
// stand-in of an older one (MOVEX_STANDIN_OLD_RELEASE) lacks it.
#if !defined(MOVEX_STANDIN_OLD_RELEASE)
__declspec(dllexport) mxArray* mxCreateUninitNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID class_id,
                                                              mxComplexity complexity) {
  mxArray* array = Make(class_id, complexity, ndim, dims);
  if (array != nullptr) std::memset(array->data, 0xCD, Count(array) * array->element_size);
  return array;
}
#endif

__declspec(dllexport) mxArray* mxCreateDoubleMatrix_730(mwSize m, mwSize n, mxComplexity complexity) {
  const size_t dims[2] = {m, n};
  return Make(mxDOUBLE_CLASS, complexity, 2, dims);
}

// MATLAB's rules: at most length - 1 characters and a NUL; 0 when the whole
// text fitted, 1 when it was cut or the array holds no text.
__declspec(dllexport) int mxGetString_730(const mxArray* array, char* buffer, mwSize length) {
  if (buffer == nullptr || length == 0) return 1;
  buffer[0] = '\0';
  if (array->class_id != mxCHAR_CLASS) return 1;
  const size_t count = Count(array);
  const wchar_t* text = static_cast<const wchar_t*>(array->data);
  int needed = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
  std::vector<char> narrow(static_cast<size_t>(needed) + 1);
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(count), narrow.data(), needed, nullptr, nullptr);
  const size_t fit = static_cast<size_t>(needed) < length - 1 ? static_cast<size_t>(needed) : length - 1;
  std::memcpy(buffer, narrow.data(), fit);
  buffer[fit] = '\0';
  return fit == static_cast<size_t>(needed) ? 0 : 1;
}

__declspec(dllexport) void mxDestroyArray(mxArray* array) {
  if (array == nullptr) return;
  Registry().erase(array->serial);
  std::free(array->data);
  delete array;
}

__declspec(dllexport) void* mxMalloc(size_t size) { return std::malloc(size); }
__declspec(dllexport) void mxFree(void* pointer) { std::free(pointer); }

// Host side.

__declspec(dllexport) mxArray* StandInCreateChar(const mxChar* text, size_t length) {
  const size_t dims[2] = {1, length};
  mxArray* array = Make(mxCHAR_CLASS, mxREAL, 2, dims);
  std::memcpy(array->data, text, length * sizeof(mxChar));
  return array;
}

__declspec(dllexport) size_t StandInNumberOfDimensions(const mxArray* array) { return array->dims.size(); }
__declspec(dllexport) const size_t* StandInDimensions(const mxArray* array) { return array->dims.data(); }
__declspec(dllexport) size_t StandInElementSize(const mxArray* array) { return array->element_size; }
__declspec(dllexport) int StandInIsComplex(const mxArray* array) { return array->complexity == mxCOMPLEX; }
__declspec(dllexport) size_t StandInArraysAlive(void) { return Registry().size(); }
__declspec(dllexport) uint64_t StandInArrayMark(void) { return g_next_serial; }

__declspec(dllexport) void StandInDestroyArraysSince(uint64_t mark) {
  std::vector<mxArray*> doomed;
  for (auto it = Registry().lower_bound(mark); it != Registry().end(); ++it) doomed.push_back(it->second);
  for (mxArray* array : doomed) mxDestroyArray(array);
}

}  // extern "C"
