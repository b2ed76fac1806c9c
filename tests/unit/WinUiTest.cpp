// The Linux message box (one line on stderr, seen by an observer) and the
// wide-to-narrow conversion in the C and UTF-8 locales.
#include "platform/WinUi.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// The tests below pass these constants by name and would still pass if they were renumbered, so
// the numbers are pinned here and a change stops the build.
static_assert(MB_ICONINFORMATION == 64 && MB_ICONERROR == 16 && MB_OK == 0, "Windows values");

// Holds copies, so a record stays valid after the pointers handed to the observer are gone.
struct Seen {
  std::string text, caption;
  UINT type;
};
// The observer is a plain function with no context argument, so it reports through this shared
// list. The list keeps growing until a test clears it.
std::vector<Seen>& SeenBoxes() {
  static std::vector<Seen> seen;
  return seen;
}
void Observe(const char* text, const char* caption, UINT type) { SeenBoxes().push_back({text, caption, type}); }

TEST(MessageBoxA, WritesOneLineWithCaptionIconAndText) {
  struct Case {
    const char* text;
    UINT type;
    std::string line;
  };
  // Line breaks at the end are dropped and one inside the text is written as a backslash and an n,
  // which keeps the output to one line. MB_OK carries no icon and is labelled "message"; an empty
  // text still gives a line.
  const Case cases[] = {
      {"Unable to connect writer filter", MB_ICONINFORMATION, "Error [information]: Unable to connect writer filter\n"},
      {"Could not get the filter info", MB_ICONERROR, "Error [error]: Could not get the filter info\n"},
      // The trailing line break goes, the blank before it stays.
      {"Filters:17 cannot create filtergraph \n", MB_ICONINFORMATION,
       "Error [information]: Filters:17 cannot create filtergraph \n"},
      {"first\nsecond\r\n\n", MB_ICONERROR, "Error [error]: first\\nsecond\n"},
      {"", MB_OK, "Error [message]: \n"},
  };
  SetMessageBoxObserver(&Observe);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SeenBoxes().clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, c.text, "Error", c.type), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    // Asserted rather than expected, because the next lines index element 0.
    ASSERT_EQ(SeenBoxes().size(), 1u);
    // The observer gets the text as passed, with the line breaks that the stderr line drops or
    // escapes.
    EXPECT_EQ(SeenBoxes()[0].text, c.text);
    EXPECT_EQ(SeenBoxes()[0].caption, "Error");
    EXPECT_EQ(SeenBoxes()[0].type, c.type);
  }
  // Without an observer the line must still reach stderr, and the list cleared here must stay
  // empty.
  SetMessageBoxObserver(nullptr);
  SeenBoxes().clear();
  ::testing::internal::CaptureStderr();
  MessageBoxA(nullptr, "unobserved", "Error", MB_ICONERROR);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error [error]: unobserved\n");
  EXPECT_TRUE(SeenBoxes().empty());
}

class LocaleScope {
 public:
  // With a null name setlocale only reports the current locale. The result is copied before the
  // body runs, since the next setlocale call may overwrite that string. If the locale is missing,
  // the test is marked failed but goes on in the old one.
  explicit LocaleScope(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    EXPECT_NE(std::setlocale(LC_ALL, name), nullptr) << "locale " << name << " is missing";
  }
  ~LocaleScope() { std::setlocale(LC_ALL, previous_.c_str()); }

 private:
  std::string previous_;
};

TEST(WideCharToMultiByte, ConvertsInTheCurrentLocaleWithinTheBuffer) {
  constexpr char kSentinel = '#';
  struct Case {
    const char* locale;
    std::wstring wide;  // may hold zeros
    // -1 converts up to and including the terminator, so the 14 characters of "Video Renderer"
    // give 15 bytes. An explicit length adds no terminator: 5 gives just "Video".
    int wide_length;
    int narrow_size;
    int result;
    std::string narrow;  // the bytes written
    bool used_default;
    int needed;  // the answer to a size query
  };
  const std::wstring renderer = L"Video Renderer";
  std::wstring filter_info_name(128, L'\0');  // a name in a 128-character field
  filter_info_name.replace(0, renderer.size(), renderer);
  // A short buffer takes what fits: "abcdef" into 4 bytes returns 4, while the size query answers
  // 7. The emoji is a single wchar_t on Linux, so length 2 covers it and the x, in 4 + 1 bytes.
  const Case cases[] = {
      {"C", renderer, -1, 128, 15, std::string("Video Renderer", 15), false, 15},
      {"C", renderer, 5, 128, 5, "Video", false, 5},
      {"C", filter_info_name, 128, 128, 128, std::string("Video Renderer") + std::string(114, '\0'), false, 128},
      {"C", L"abcdef", -1, 4, 4, "abcd", false, 7},
      {"C", L"caf\u00e9", -1, 16, 5, std::string("caf?", 5), true, 5},
      {"C.UTF-8", L"caf\u00e9", -1, 16, 6, std::string("caf\xc3\xa9", 6), false, 6},
      // Whole characters only: the two bytes of the last one do not fit.
      {"C.UTF-8", L"caf\u00e9", -1, 4, 3, "caf", false, 6},
      {"C.UTF-8", L"\U0001F600x", 2, 16, 5, "\xf0\x9f\x98\x80x", false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " case " + std::to_string(&c - cases));
    LocaleScope locale(c.locale);
    // Longer than the largest narrow_size, 128, so the sentinel just past the buffer can be read.
    std::string narrow(200, kSentinel);
    // Starts nonzero so that a call which leaves it untouched fails the cases expecting false.
    BOOL used_default = 7;
    const int result = WideCharToMultiByte(CP_ACP, 0, c.wide.c_str(), c.wide_length, &narrow[0], c.narrow_size,
                                           nullptr, &used_default);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(narrow.substr(0, static_cast<size_t>(c.result)), c.narrow);
    EXPECT_EQ(narrow[static_cast<size_t>(c.narrow_size)], kSentinel) << "wrote past the buffer";
    // Also covers the unused end of the buffer: where 3 of 4 bytes are used, the fourth must not
    // hold half a character.
    EXPECT_EQ(narrow.find_first_not_of(kSentinel, static_cast<size_t>(c.result)), std::string::npos)
        << "wrote beyond what it counted";
    EXPECT_EQ(used_default != 0, c.used_default);
    // A size query answers what the whole conversion needs.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, c.wide.c_str(), c.wide_length, nullptr, 0, nullptr, nullptr), c.needed);
  }
}

// Zero is the failure result for a code page of 65001, a null source, a zero length, and a null
// buffer with a nonzero size. A null buffer with size 0 is the size query tested above.
TEST(WideCharToMultiByte, RefusesWhatItCannotDo) {
  char narrow[8] = {};
  EXPECT_EQ(WideCharToMultiByte(65001, 0, L"abc", -1, narrow, 8, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, nullptr, -1, narrow, 8, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"abc", 0, narrow, 8, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"abc", -1, nullptr, 8, nullptr, nullptr), 0);
  // A default character of the caller's replaces what does not convert.
  LocaleScope locale("C");
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u00e9", 1, narrow, 8, "*", nullptr), 1);
  EXPECT_EQ(narrow[0], '*');
}

}  // namespace
