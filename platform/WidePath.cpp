/*
 * Converts paths between bytes and wide text through the C runtime's multibyte functions, which
 * follow the calling thread's locale. WidenPath and NarrowPath therefore each hold a Utf8Scope
 * while they convert, and NarrowInScope relies on its caller to hold one. On Linux, OpenWidePath
 * and WriteWideMessage reach the narrow stdio calls through NarrowPath; on Windows they call the
 * wide ones directly.
 */
#include "platform/WidePath.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#if !defined(_WIN32)
#include <locale.h>
#endif

namespace {

#if !defined(_WIN32)
// Switches this thread to a UTF-8 character type for the life of the scope,
// leaving the host's own locale alone.
class Utf8Scope {
 public:
  Utf8Scope() {
    utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // If the locale cannot be created, the thread's locale stays as it was and the conversions
    // follow that.
    if (utf8_ != static_cast<locale_t>(0)) previous_ = uselocale(utf8_);
  }
  ~Utf8Scope() {
    if (utf8_ != static_cast<locale_t>(0)) {
      // The thread must leave the locale before it is freed.
      uselocale(previous_);
      freelocale(utf8_);
    }
  }
  Utf8Scope(const Utf8Scope&) = delete;
  Utf8Scope& operator=(const Utf8Scope&) = delete;

 private:
  locale_t utf8_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
};
#else
// Windows: the C runtime's ANSI code page, as paths are. The constructor
// keeps the unused scope object from warning.
struct Utf8Scope {
  Utf8Scope() {}
};
#endif

bool NarrowInScope(const wchar_t* wide, std::string* narrow) {
  const size_t length = wcstombs(nullptr, wide, 0);
  if (length == static_cast<size_t>(-1)) return false;
  std::vector<char> bytes(length + 1);
  wcstombs(bytes.data(), wide, length + 1);
  narrow->assign(bytes.data(), length);
  return true;
}

}  // namespace

bool WidenPath(const char* narrow, wchar_t* wide, size_t capacity) {
  Utf8Scope utf8;
  const size_t length = mbstowcs(nullptr, narrow, 0);
  // The measured length excludes the terminator: 259 characters need a capacity of 260.
  if (length == static_cast<size_t>(-1) || length + 1 > capacity) return false;
  mbstowcs(wide, narrow, length + 1);
  std::string back;
  // By now `wide` is filled, even when the round trip fails and the result is false.
  return NarrowInScope(wide, &back) && back == narrow;
}

bool NarrowPath(const wchar_t* wide, std::string* narrow) {
  Utf8Scope utf8;
  return NarrowInScope(wide, narrow);
}

#include <cstdarg>

FILE* OpenWidePath(const wchar_t* path, const char* mode) {
#if defined(_WIN32)
  wchar_t wide_mode[8] = {};
  // Copies at most 7 characters, so the zeroed last element always terminates the mode.
  for (size_t i = 0; i + 1 < 8 && mode[i] != '\0'; ++i) wide_mode[i] = static_cast<wchar_t>(mode[i]);
  return _wfopen(path, wide_mode);
#else
  std::string narrow;
  if (!NarrowPath(path, &narrow)) return nullptr;
  return fopen(narrow.c_str(), mode);
#endif
}

void WriteWideMessage(FILE* stream, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
#if defined(_WIN32)
  vfwprintf(stream, format, args);
#else
  std::vector<wchar_t> text(512);
  // A negative result does not tell the size needed, so the buffer doubles from 512 characters; if
  // 2097152 are still not enough, the message becomes empty.
  for (;;) {
    // Each attempt uses up its argument list, so it works on a copy.
    va_list attempt;
    va_copy(attempt, args);
    const int written = vswprintf(text.data(), text.size(), format, attempt);
    va_end(attempt);
    if (written >= 0) break;
    if (text.size() > (1u << 20)) {
      text[0] = L'\0';
      break;
    }
    text.resize(text.size() * 2);
  }
  std::string narrow;
  if (!NarrowPath(text.data(), &narrow)) {
    // Not convertible as a whole: keep what converts, mark the rest.
    narrow.clear();
    for (const wchar_t* c = text.data(); *c != L'\0'; ++c) narrow += (*c >= 0 && *c < 0x80) ? static_cast<char>(*c) : '?';
  }
  fputs(narrow.c_str(), stream);
#endif
  va_end(args);
}
