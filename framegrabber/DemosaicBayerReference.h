// The Bayer demosaic's simple reference, and what the fast form shares with
// it: the constants, the pattern choice, the value -> byte step and the
// per-pixel rule with the border rules applied to every access.
#pragma once

#include <cstdint>

constexpr float kBayerRedGain = 1.0f;
constexpr float kBayerGreenGain = 1.33f;
constexpr float kBayerBlueGain = 3.05f;
constexpr double kBayerScale = 0.25;
constexpr double kBayerEdgeRatio = 1.1;
constexpr double kBayerSaturation = 255.0;

// The colour filter pattern of a frame of this width: the site letters of
// (0,0), (0,1), (1,0), (1,1). "r" red, "b" blue, "G" green in a blue row,
// "g" green in a red row.
const char* BayerPattern(int32_t width);

// The neighbour rule along one axis of n samples, for sample i.
struct BayerNeighbours {
  int32_t before;   // one step back, mirrored at the border
  int32_t after;    // one step on, mirrored at the border
  int32_t before2;  // two steps back, the sample itself at the border
  int32_t after2;   // two steps on, the sample itself at the border
};
BayerNeighbours BayerNeighboursOf(int32_t i, int32_t n);

// One colour value V with its gain to a byte: P = V * gain * 0.25 rounded
// once to single precision; 255 above 255, else floor(P) (P is never
// negative, so truncation is the floor).
constexpr uint8_t BayerValueToByte(uint32_t value, float gain) {
  const float p = static_cast<float>(static_cast<double>(value) * static_cast<double>(gain) * kBayerScale);
  return p > kBayerSaturation ? uint8_t{255} : static_cast<uint8_t>(p);
}

// Writes the three bytes of pixel (y, x) to pixel[0..2].
void DemosaicBayerPixelReference(const uint8_t* raw, uint8_t* pixel, int32_t width, int32_t height, int32_t y,
                                 int32_t x);

// The whole frame, pixel by pixel: the same contract as DemosaicBayer.
void DemosaicBayerReference(const uint8_t* raw, uint8_t* out, int32_t width, int32_t height);
