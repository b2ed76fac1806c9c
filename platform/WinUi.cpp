/*
 * Gives Linux the two Windows calls by way of standard C. MessageBoxA builds one log line from
 * OneLine and IconName, writes it to stderr and then tells the observer, a single pointer shared
 * by the whole process. WideCharToMultiByte keeps no state between calls and converts one
 * character at a time.
 */
#include "platform/WinUi.h"

#if !defined(_WIN32)

#include <climits>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

MessageBoxObserver observer = nullptr;

// Bits outside the mask do not matter: 0x41 still gives "information".
const char* IconName(UINT type) {
  // The icon bits share one field; only the two kinds we show are named.
  switch (type & 0xF0u) {
    case MB_ICONERROR:
      return "error";
    case MB_ICONINFORMATION:
      return "information";
    default:
      return "message";
  }
}

// The text as one line: trailing line breaks go, inner ones are spelled out
// so a multi-line text cannot break the log into unrelated lines.
std::string OneLine(const char* text) {
  std::string line = text != nullptr ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void SetMessageBoxObserver(MessageBoxObserver new_observer) { observer = new_observer; }

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  std::string line = OneLine(caption);
  line += " [";
  line += IconName(type);
  line += "]: ";
  line += OneLine(text);
  line += '\n';
  // One call for the whole line keeps other threads' stdio output from landing inside it.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // The observer gets the caller's own pointers, with line breaks intact and null still null.
  if (observer != nullptr) observer(text, caption, type);
  return IDOK;
}

int WideCharToMultiByte(UINT code_page, DWORD, LPCWSTR wide, int wide_length, char* narrow, int narrow_size,
                        const char* default_char, BOOL* used_default) {
  if (used_default != nullptr) *used_default = FALSE;
  if (code_page != CP_ACP || wide == nullptr || wide_length == 0 || wide_length < -1 || narrow_size < 0) return 0;
  if (narrow_size > 0 && narrow == nullptr) return 0;
  const bool measure_only = narrow_size == 0;
  const char fallback = default_char != nullptr ? default_char[0] : '?';

  std::mbstate_t state{};
  long written = 0;
  for (int i = 0; wide_length == -1 || i < wide_length; ++i) {
    char bytes[MB_LEN_MAX];
    size_t count = std::wcrtomb(bytes, wide[i], &state);
    if (count == static_cast<size_t>(-1)) {
      bytes[0] = fallback;
      count = 1;
      // After a failed conversion the shift state is unspecified, so the next character starts
      // from a fresh one.
      state = std::mbstate_t{};
      if (used_default != nullptr) *used_default = TRUE;
    }
    if (measure_only) {
      written += static_cast<long>(count);
      if (written > INT_MAX) return 0;
    } else {
      // In a UTF-8 locale, "aé" into 2 bytes stores only the "a" and returns 1, as "é" needs two
      // more. No terminator is added then.
      if (written + static_cast<long>(count) > narrow_size) break;  // whole characters only
      for (size_t k = 0; k < count; ++k) narrow[written++] = bytes[k];
    }
    // Tested after the conversion, so the terminator is counted: "ab" with length -1 gives 3. With
    // an explicit length, a null character is converted like the others.
    if (wide_length == -1 && wide[i] == L'\0') break;
  }
  return static_cast<int>(written);
}

#endif  // Linux
