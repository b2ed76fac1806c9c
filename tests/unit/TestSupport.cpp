/*
 * Splits samples into bytes low byte first, and reads a log from its start, leaving the stream at
 * its end for further entries.
 */
#include "TestSupport.h"

Bytes SampleBytes(const std::vector<uint16_t>& samples) {
  Bytes bytes;
  for (uint16_t s : samples) {
    bytes.push_back(static_cast<uint8_t>(s & 0xff));
    bytes.push_back(static_cast<uint8_t>(s >> 8));
  }
  return bytes;
}

std::string ReadAll(FILE* file) {
  fflush(file);
  std::string text;
  rewind(file);
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  return text;
}
