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
    if (utf8_ != static_cast<locale_t>(0)) previous_ = uselocale(utf8_);
  }
  ~Utf8Scope() {
    if (utf8_ != static_cast<locale_t>(0)) {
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
struct Utf8Scope {};  // Windows: the C runtime's ANSI code page, as paths are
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
  if (length == static_cast<size_t>(-1) || length + 1 > capacity) return false;
  mbstowcs(wide, narrow, length + 1);
  std::string back;
  return NarrowInScope(wide, &back) && back == narrow;
}

bool NarrowPath(const wchar_t* wide, std::string* narrow) {
  Utf8Scope utf8;
  return NarrowInScope(wide, narrow);
}
