/*
 * Steps back over trailing continuation bytes to the lead byte and cuts there if it promises more
 * than follow.
 */
#include "platform/MessageText.h"

void DropPartialCharacter(char* text, size_t length) {
#if !defined(_WIN32)
  size_t lead = length;
  size_t continuation = 0;
  while (lead > 0 && continuation < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0u) == 0x80u) {
    --lead;
    ++continuation;
  }
  if (lead == 0) return;
  const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
  size_t needed = 0;
  if ((first & 0xE0u) == 0xC0u) {
    needed = 1;
  } else if ((first & 0xF0u) == 0xE0u) {
    needed = 2;
  } else if ((first & 0xF8u) == 0xF0u) {
    needed = 3;
  }
  // Ending in E2 82, needed is 2 but continuation 1: E2 becomes the terminator.
  if (needed > continuation) text[lead - 1] = '\0';
#else
  (void)text;
  (void)length;
#endif
}
