// DemosaicBayer: one raw Bayer frame (16-bit little-endian samples) to
// 8-bit RGB, with an edge-directed green, fixed per-colour gains and
// saturation at 255. Stateless.
#pragma once

#include <cstdint>

// raw: 2*width*height bytes; out: 3*width*height bytes, rows top to bottom,
// red first. Writes nothing when width or height is not positive.
// With `planar` (3*width*height bytes) the frame is also written there as
// RearrangePlanar would, a few rows at a time while they are in cache: a
// separate pass reads the whole frame back from memory.
void DemosaicBayer(const uint8_t* raw, uint8_t* out, int32_t width, int32_t height, uint8_t* planar = nullptr);

// Lets the demosaic use AVX2 where the processor has it (the default), or
// keeps it to SSE2: for the tests and benchmarks that compare the two.
void AllowDemosaicAvx2(bool allowed);
