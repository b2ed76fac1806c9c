// The two Windows user-interface calls the conversion makes: the modal
// message box and the wide-to-narrow text conversion. On Windows they are
// the system's own; on Linux a message box becomes one line on the standard
// error stream (there is no desktop to show it on inside the host), and the
// conversion follows the current C locale, the one mbstowcs used.
#pragma once

#if defined(_WIN32)

#include <windows.h>

#else  // Linux

#include "platform/Com.h"

using UINT = unsigned int;
struct HWND__;
using HWND = HWND__*;

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

constexpr UINT CP_ACP = 0;

// Writes "<caption> [<icon>]: <text>" as one line to stderr (line breaks
// inside the text are shown as \n, trailing ones dropped) and answers IDOK
// at once.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// Converts `wide_length` wide characters (-1: up to and including the
// terminator) into the current locale's multibyte text. A character the
// locale cannot express becomes `default_char`'s first byte, or '?', and
// sets *used_default. Only whole characters are written and never more than
// `narrow_size` bytes; the result is the number of bytes written. With
// `narrow_size` 0 nothing is written and the result is the size needed.
// Code pages other than CP_ACP are refused with 0.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int wide_length, char* narrow,
                        int narrow_size, const char* default_char, BOOL* used_default);

// Tests: sees every message box (after its line is written); null stops.
using MessageBoxObserver = void (*)(const char* text, const char* caption, UINT type);
void SetMessageBoxObserver(MessageBoxObserver observer);

#endif  // Linux
