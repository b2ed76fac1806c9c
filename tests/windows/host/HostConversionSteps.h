// A probe of the conversion's DirectShow steps on this machine: each step's
// HRESULT to `out`, as "step NAME: 0xXXXXXXXX". `through_writer`: also
// connect the multiplexer to the file writer and run (this crashes Wine
// 8.0's multiplexer, so it is asked for explicitly).
#pragma once

#include <cstdio>

#include "platform/MediaGraph.h"

void RunConversionSteps(const wchar_t* input, const wchar_t* output, bool through_writer, FILE* out);
