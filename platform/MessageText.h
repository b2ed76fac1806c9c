// Narrow message text cut to a bound. Narrow text is UTF-8 on Linux and in
// the ANSI code page on Windows, whose messages are left as they were cut.
#pragma once

#include <cstddef>

// When the `length` bytes of `text` end inside a UTF-8 character (the
// bound cut it), ends the text before that character, so that a line never
// shows half of one.
void DropPartialCharacter(char* text, size_t length);
