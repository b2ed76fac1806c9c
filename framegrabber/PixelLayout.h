// PixelLayout: the byte order a frame is delivered in, chosen per handle and
// kept in the record's pixel_layout. A header of its own so that the pixel
// kernels need neither the record nor the graph's declarations.
#pragma once

#include <cstdint>

// Byte order of a delivered frame of width W and height H; (y, x, c) with
// c 0 red, 1 green, 2 blue. Any other value delivers nothing.
enum PixelLayout : int32_t {
  Planar = 0,  // c*W*H + x*H + y: MATLAB's order for an H x W x 3 array
  Rgb = 1,     // 3*(y*W + x) + c
  Bgr = 2,     // 3*(y*W + x) + (2 - c)
};
