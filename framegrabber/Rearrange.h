// Rearrangement of an interleaved RGB frame (rows top to bottom, red first)
// into a delivered PixelLayout, and the planar transposition beside its
// simple reference.
#pragma once

#include <cstdint>

// Writes the frame into dst in `layout` (PixelLayout); any other value
// writes nothing, as does a width or height that is not positive.
void RearrangeFrame(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t layout);

// Planar: dst[c*W*H + x*H + y] = src[3*(y*W + x) + c], in tiles of columns
// so the source rows a tile reads stay in cache.
void RearrangePlanar(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height);

// Rows [y_begin, y_end) of the same (each destination column's run of those
// rows), on the calling thread: for rows that are still in cache.
void RearrangePlanarRows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t y_begin,
                         int32_t y_end);

// The same, written strictly in destination order: the reference.
void RearrangePlanarReference(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height);
