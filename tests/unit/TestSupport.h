// Fixtures shared by the core tests: the test frame store (shared with the
// benchmarks), 16-bit samples as bytes and a log file's text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestStore.h"

// 16-bit little-endian samples as bytes.
Bytes SampleBytes(const std::vector<uint16_t>& samples);

// Reads everything written to `file` so far (from its start).
std::string ReadAll(FILE* file);
