// Message boxes a test has seen, captured through the observer hook
// instead of reaching the standard error stream unchecked.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/WinUi.h"

struct Shown {
  std::string text;
  std::string caption;
  UINT type;
  bool operator==(const Shown& other) const {
    return text == other.text && caption == other.caption && type == other.type;
  }
};

inline void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{\"" << s.text << "\", \"" << s.caption << "\", " << s.type << "}";
}

inline std::vector<Shown>& ShownBoxes() {
  static std::vector<Shown> boxes;
  return boxes;
}

inline void RecordBox(const char* text, const char* caption, UINT type) {
  ShownBoxes().push_back({text, caption, type});
}
