// Self-identifying test frames: the picture carries its own frame number so
// that a test can tell frame k from frame k-1 after lossy coding.
//
// Scheme (also decoded by tests/octave/decode_frame_id.m):
//   cell = max(1, min(W / 8, H / 4)) pixels (20 at 160x120).
//   Bits 0..15 of the frame number sit in 16 square cells of cell x cell
//   pixels in the top-left corner: bit b in grid row b / 8, grid column
//   b % 8, covering x in [col*cell, (col+1)*cell), y in [row*cell,
//   (row+1)*cell). A set bit is white (255, 255, 255), a clear bit black.
//   Every other pixel is a gradient: red = 255*x/(W-1), green =
//   255*y/(H-1), blue = (37*frame) mod 256, so every frame differs
//   everywhere and encoders make real inter frames.
//   Decoding: for each cell, the mean of all three channels over its inner
//   half (offsets cell/4 .. cell/4 + cell/2 - 1 in x and y, at least one
//   pixel); the bit is set when that mean exceeds 127.5.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace frame_id {

constexpr int kBits = 16;
constexpr int kColumns = 8;

inline int CellSize(int width, int height) { return std::max(1, std::min(width / kColumns, height / 4)); }

// Fills `rgb` (W*H*3 bytes, rows top to bottom, red first) with frame `frame`.
inline void DrawFrame(int frame, int width, int height, uint8_t* rgb) {
  const int cell = CellSize(width, height);
  const uint8_t blue = static_cast<uint8_t>((37 * frame) & 0xff);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = rgb + 3 * (static_cast<size_t>(y) * width + x);
      const int row = y / cell;
      const int col = x / cell;
      if (row < 2 && col < kColumns) {
        const int bit = row * kColumns + col;
        const uint8_t v = ((frame >> bit) & 1) ? 255 : 0;
        p[0] = p[1] = p[2] = v;
      } else {
        p[0] = static_cast<uint8_t>(width > 1 ? 255 * x / (width - 1) : 0);
        p[1] = static_cast<uint8_t>(height > 1 ? 255 * y / (height - 1) : 0);
        p[2] = blue;
      }
    }
  }
}

// Reads the frame number from a frame. `pixel(x, y, c)` returns channel c
// (any order: the three channels are averaged) of the pixel at column x,
// row y counted from the top.
template <typename PixelFn>
int DecodeFrame(int width, int height, PixelFn pixel) {
  const int cell = CellSize(width, height);
  const int inner = std::max(1, cell / 2);
  const int offset = cell / 4;
  int frame = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    const int x0 = (bit % kColumns) * cell + offset;
    const int y0 = (bit / kColumns) * cell + offset;
    double sum = 0;
    for (int y = y0; y < y0 + inner; ++y)
      for (int x = x0; x < x0 + inner; ++x)
        for (int c = 0; c < 3; ++c) sum += pixel(x, y, c);
    if (sum / (3.0 * inner * inner) > 127.5) frame |= 1 << bit;
  }
  return frame;
}

// Frame number of an interleaved frame, rows top to bottom, 3 bytes a pixel.
inline int DecodeInterleaved(const uint8_t* data, int width, int height) {
  return DecodeFrame(width, height, [&](int x, int y, int c) {
    return data[3 * (static_cast<size_t>(y) * width + x) + c];
  });
}

// Frame number of a bottom-up frame (rows of exactly 3*W bytes, bottom row
// first), as the sample grabber delivers it.
inline int DecodeBottomUp(const uint8_t* data, int width, int height) {
  return DecodeFrame(width, height, [&](int x, int y, int c) {
    return data[3 * (static_cast<size_t>(height - 1 - y) * width + x) + c];
  });
}

}  // namespace frame_id
