// The engine's reason on Windows: the result code that the graph's error
// event carries, in the system's words.
#include "platform/EngineError.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdio>

// Drains the graph's event queue without waiting (timeout 0), so the events read here are gone for
// later readers. Once a message is set, further events are still taken and freed but no longer
// formatted.
EngineError LatestEngineError(IMediaEvent* events) {
  EngineError error;
  if (events == nullptr) return error;
  long code = 0;
  LONG_PTR first = 0, second = 0;
  while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
    const bool failure = code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED || code == EC_ERROR_STILLPLAYING;
    const HRESULT hr = static_cast<HRESULT>(first);
    // The code in first is copied out before this, as the parameters must not be used once freed.
    events->FreeEventParams(code, first, second);
    if (!failure || !error.message.empty()) continue;
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(hr), 0, text, sizeof text, nullptr);
    error.message.assign(text, length);
    while (!error.message.empty() && (error.message.back() == '\n' || error.message.back() == '\r' ||
                                      error.message.back() == ' ' || error.message.back() == '.')) {
      error.message.pop_back();
    }
    char number[32];
    snprintf(number, sizeof number, "error 0x%08lx", static_cast<unsigned long>(hr));
    // E_FAIL, for instance, reads "Unspecified error (error 0x80004005)"; a code the system has no
    // text for leaves just the number.
    error.message = error.message.empty() ? number : error.message + " (" + number + ")";
  }
  return error;
}
#endif
