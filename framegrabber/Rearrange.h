// Delivery of an interleaved 24-bit frame into a PixelLayout: the one routine
// both back-ends use (the reader's frames, top row first and red first; the
// sample grabber's, bottom row first and blue first), and the planar
// transposition beside its simple reference.
#pragma once

#include <cstddef>
#include <cstdint>

// Which byte of a source pixel holds red: the first or the last.
enum class ChannelOrder { kRedFirst, kBlueFirst };

// A source frame described by its rows: `top` is the first byte of the top
// row, `stride` the bytes from one row to the one below it (negative for a
// picture stored bottom row first); each row holds 3 * width bytes.
struct SourceRows {
  const uint8_t* top;
  ptrdiff_t stride;
  ChannelOrder order;
};

// Rows of 3 * width bytes, top row first, red first: the reader's frames.
inline SourceRows TopDownRgb(const uint8_t* frame, int32_t width) {
  return SourceRows{frame, 3 * static_cast<ptrdiff_t>(width), ChannelOrder::kRedFirst};
}

// Writes the frame into dst (3*width*height bytes) in `layout` (PixelLayout);
// any other value writes nothing, as does a width or height that is not
// positive. Large planar frames are shared out among the band workers.
void DeliverFrame(const SourceRows& source, uint8_t* dst, int32_t width, int32_t height, int32_t layout);

// Planar: dst[c*W*H + x*H + y] = src[3*(y*W + x) + c], in tiles of columns
// so the source rows a tile reads stay in cache.
void RearrangePlanar(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height);

// Rows [y_begin, y_end) of the same (each destination column's run of those
// rows), on the calling thread: for rows that are still in cache.
void RearrangePlanarRows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t y_begin,
                         int32_t y_end);

// The same, written strictly in destination order: the reference.
void RearrangePlanarReference(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height);
