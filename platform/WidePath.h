// File paths as wide text and back. The graph interfaces take wide names;
// on Linux a path is bytes, and UTF-8 is what users' file names are in, so
// the conversion uses UTF-8 whatever locale the host process runs in.
// A path that does not survive the round trip unchanged is refused.
#pragma once

#include <cstddef>
#include <string>

// Converts `narrow` (with its terminator) into `wide`, which holds
// `capacity` wide characters. False if it does not convert, does not fit,
// or would not convert back to the same bytes.
bool WidenPath(const char* narrow, wchar_t* wide, size_t capacity);

// The narrow path of a wide one; false if it does not convert.
bool NarrowPath(const wchar_t* wide, std::string* narrow);

#include <cstdio>

// Opens a file named by a wide path (the C runtime's wide open on Windows).
FILE* OpenWidePath(const wchar_t* path, const char* mode);

// Writes a message composed from a wide format (%ls for wide strings) to
// `stream`. On Linux the text is converted and written narrow: a wide
// write would fix the stream's orientation and silence every narrow write
// to it afterwards, the host's own included.
void WriteWideMessage(FILE* stream, const wchar_t* format, ...);
