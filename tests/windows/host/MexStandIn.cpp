// Stand-in libmex.dll: the session side of the test host's MATLAB.
// mexPrintf collects text for the host; mexErrMsgTxt ends the extension's
// call by jumping back into StandInCall, as MATLAB's own error unwinds past
// the extension's frames without running anything in them (GCC's
// __builtin_setjmp/__builtin_longjmp: no runtime and no unwinder needed
// across the DLLs, each of which carries its own static libgcc).
#define MOVEX_STANDIN_BUILD
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "tests/windows/host/StandIn.h"

namespace {

void* g_jump[5];
bool g_in_call = false;
std::string g_name;
std::string g_console;
std::string g_console_taken;
std::string g_error;
std::string g_error_id;
int g_locks = 0;

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

__attribute__((noreturn, noinline)) void RaiseError(const char* id, const std::string& text) {
  g_error_id = id;
  g_error = text;
  if (!g_in_call) {
    // An error outside any call has nowhere to go; say so instead of
    // jumping into a stale frame.
    fprintf(stderr, "stand-in libmex: error raised outside a call: %s\n", text.c_str());
    fflush(stderr);
    ExitProcess(3);
  }
  __builtin_longjmp(g_jump, 1);
}

}  // namespace

extern "C" {

__declspec(dllexport) int mexPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  g_console += text;
  return static_cast<int>(text.size());
}

__declspec(dllexport) void mexErrMsgTxt(const char* text) { RaiseError("", text != nullptr ? text : ""); }

__declspec(dllexport) void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  RaiseError(id != nullptr ? id : "", text);
}

__declspec(dllexport) const char* mexFunctionName(void) { return g_name.c_str(); }
__declspec(dllexport) void mexLock(void) { ++g_locks; }
__declspec(dllexport) void mexUnlock(void) { --g_locks; }

// Host side.

__declspec(dllexport) int StandInCall(MexEntry entry, const char* name, int nlhs, mxArray* plhs[], int nrhs,
                                      const mxArray* prhs[]) {
  g_name = name;
  g_error.clear();
  g_error_id.clear();
  g_in_call = true;
  if (__builtin_setjmp(g_jump) == 0) {
    entry(nlhs, plhs, nrhs, prhs);
    g_in_call = false;
    return 0;
  }
  g_in_call = false;
  return 1;
}

__declspec(dllexport) const char* StandInErrorText(void) { return g_error.c_str(); }
__declspec(dllexport) const char* StandInErrorId(void) { return g_error_id.c_str(); }

__declspec(dllexport) const char* StandInTakeConsole(void) {
  g_console_taken.swap(g_console);
  g_console.clear();
  return g_console_taken.c_str();
}

__declspec(dllexport) int StandInLockCount(void) { return g_locks; }

}  // extern "C"
