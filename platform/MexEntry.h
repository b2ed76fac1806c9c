// What every MEX entry shares (the extensions' and the opener stand-in's):
// raising an error whose text outlives the call, the usage error, and the
// converters from arguments to C++ values. A converter reads only an
// argument whose class its caller has checked, and checks what it reads;
// the handle argument is opener/HandleArgument.h. Header only: each module
// keeps its own error text.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Crt.h"
#include "platform/MexApi.h"

// Room for the longest error text an entry raises, its NUL included. Each
// entry cuts its texts to a bound of its own, at most this.
constexpr size_t kErrorTextCapacity = 16384;

// Raising an error does not return (the host throws or jumps out of the
// entry), so its text must live in memory that the call does not free.
inline char g_error_text[kErrorTextCapacity];

// Composes the text of the error to raise into the module's error text, cut
// to `bound` bytes with its NUL, and returns it.
inline const char* KeepErrorTextV(size_t bound, const char* format, va_list args) {
  BoundedFormatV(g_error_text, bound < kErrorTextCapacity ? bound : kErrorTextCapacity, format, args);
  return g_error_text;
}

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline const char* KeepErrorText(size_t bound, const char* format, ...) {
  va_list args;
  va_start(args, format);
  KeepErrorTextV(bound, format, args);
  va_end(args);
  return g_error_text;
}

// Raises the error whose text KeepErrorText composed last.
inline void RaiseKeptError() { mexErrMsgTxt(g_error_text); }

// KeepErrorText, then raises that error.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline void RaiseError(size_t bound, const char* format, ...) {
  va_list args;
  va_start(args, format);
  KeepErrorTextV(bound, format, args);
  va_end(args);
  RaiseKeptError();
}

// The usage error: `heading` and `usage_line` (whose one %s is the module's
// name) printed, then `error` raised.
inline void RaiseUsage(const char* heading, const char* usage_line, const char* error) {
  mexPrintf("%s", heading);
  mexPrintf(usage_line, mexFunctionName());
  mexErrMsgTxt(error);
}

// A frame number: the first element of a non-empty numeric argument,
// truncated toward zero. NaN, infinities and values outside the 32-bit
// range give INT32_MIN, which the caller's range check then rejects.
inline int64_t IndexOfArgument(const mxArray* argument) {
  const double value = mxGetScalar(argument);
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The opener stand-in's converters. It is built on Linux only, and the
// Windows declarations (platform/win/MexWin.h) hold only what the Windows
// extensions call.
#if !defined(_WIN32)

// The text of a char argument; empty when it holds none, or when the host
// cannot convert it.
inline std::string TextOfArgument(const mxArray* argument) {
  char* text = mxArrayToString(argument);
  const std::string result = text != nullptr ? text : "";
  mxFree(text);
  return result;
}

// A real, full numeric scalar holding a whole number of the 32-bit range,
// into *value; false (and *value untouched) for anything else.
inline bool IntegerOfArgument(const mxArray* argument, int32_t* value) {
  if (!mxIsNumeric(argument) || mxIsComplex(argument) || mxIsSparse(argument) ||
      mxGetNumberOfElements(argument) != 1) {
    return false;
  }
  const double number = mxGetScalar(argument);
  if (!(number >= INT32_MIN && number <= INT32_MAX) || std::floor(number) != number) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

#endif
