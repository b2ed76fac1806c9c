// DemosaicBayer: one raw Bayer frame (16-bit little-endian samples) to
// 8-bit RGB, with an edge-directed green, fixed per-colour gains and
// saturation at 255. Stateless.
#pragma once

#include <cstdint>

// raw: 2*width*height bytes; out: 3*width*height bytes, rows top to bottom,
// red first. Writes nothing when width or height is not positive.
void DemosaicBayer(const uint8_t* raw, uint8_t* out, int32_t width, int32_t height);
