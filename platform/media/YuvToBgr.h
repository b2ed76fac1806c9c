// Decoded YUV pictures to the bottom-up BGR rows a sample grabber
// hands over, in the colours of the reference decoder (ffmpeg's rgb24,
// which OpenCV returns too). That decoder converts by one of three routes,
// chosen by the picture's layout, and each has its own chroma upsampling
// and rounding; this converter follows the same choice:
//   kNearestChroma  planar 8-bit 4:2:0 and 4:2:2 of even height: each chroma
//                   sample covers its 2 x 2 (2 x 1) luma pixels; 16-bit
//                   fixed-point terms, each truncated, summed and clamped.
//   kPairedChroma   other subsampled pictures of even width: chroma
//                   interpolated (the cubic below) to every row and to
//                   every second column, each pair of pixels sharing one;
//                   samples first rounded to 8 bits, then looked up as
//                   PairedChromaTables says.
//   kFullChroma     4:4:4, and subsampled pictures of odd width not taken
//                   by the first route: chroma interpolated to every pixel,
//                   rounded to nearest.
// Interpolation: the cubic with B = 0, C = 0.6, samples centred in their
// cells, edge samples repeated. Limit: 8- to 16-bit YUV whose components
// lie a fixed step apart (planar, YUY2-style packed, grey) and RGB coded
// as 4:4:4; a picture of another layout is left to the engine's
// converter.
#pragma once

#include <cstddef>
#include <cstdint>

// kRgb: the planes hold G, B, R (4:4:4 only), copied as they are.
enum class ColourMatrix { kBt601, kBt709, kBt2020, kRgb };

struct ColourSetup {
  ColourMatrix matrix = ColourMatrix::kBt601;
  bool full_range = false;
};

// Three planes; samples are bytes when bits == 8, else 16-bit words in
// host order holding `bits` significant bits. Chroma planes hold
// ceil(width / 2^chroma_shift_x) x ceil(height / 2^chroma_shift_y) samples.
// A plane's samples lie `step` samples apart: 1 in planar layouts, more
// where components are interleaved (YUY2), 0 for a constant plane (the
// neutral chroma of grey pictures, with stride 0).
struct YuvPicture {
  const uint8_t* plane[3] = {nullptr, nullptr, nullptr};  // Y, U (Cb), V (Cr)
  ptrdiff_t stride[3] = {0, 0, 0};                        // bytes per row
  int step[3] = {1, 1, 1};
  int width = 0;
  int height = 0;
  int bits = 8;
  int chroma_shift_x = 0;  // 0, 1 or 2
  int chroma_shift_y = 0;  // 0 or 1
};

enum class ChromaRoute { kNearestChroma, kPairedChroma, kFullChroma };

ChromaRoute RouteOf(const YuvPicture& picture);

// Fills `bgr` (3 * width * height bytes) with the picture's rows bottom-up.
// False, with nothing written, when the picture's layout is not one named
// above. Rows of scratch are allocated per call.
bool YuvToBgr(const YuvPicture& picture, const ColourSetup& setup, uint8_t* bgr);
// The same for the picture's rows [first_row, end_row) only (of the whole
// picture's `bgr`), so that bands of rows can run on several threads.
bool YuvToBgrRows(const YuvPicture& picture, const ColourSetup& setup, int first_row, int end_row, uint8_t* bgr);

// The luma and chroma gains of a setup, shared by this converter and its
// reference: RGB = gain_y * (Y - offset_y) + gains applied to (C - 128),
// all in 8-bit units.
struct ColourGains {
  double y = 0;       // per luma level
  double offset_y = 0;
  double v_to_r = 0;  // per chroma level from the centre
  double u_to_g = 0;  // negative
  double v_to_g = 0;  // negative
  double u_to_b = 0;
};
ColourGains GainsOf(const ColourSetup& setup);

// The first route's 16-bit coefficients (value * 2^13, as 16.16 products
// keep the high half) and its luma offset (x 8).
struct NearestChromaCoefficients {
  int y, v_to_r, u_to_g, v_to_g, u_to_b, offset_y;
};
NearestChromaCoefficients NearestCoefficientsOf(const ColourSetup& setup);

// The second route's lookup: each chroma term a whole number of luma
// steps (its gain over the luma gain in 16.16, truncated), added to the
// luma level, and that sum mapped through the luma gain with the
// reference decoder's bias (for limited range, 1.28 levels darker than
// the exact sum).
struct PairedChromaTables {
  int64_t luma_gain;  // 16.16
  int64_t luma_bias;  // 16.16, rounding included
  int64_t v_to_r, u_to_g, v_to_g, u_to_b;  // per luma step, 16.16
};
PairedChromaTables PairedTablesOf(const ColourSetup& setup);
// One pixel of the second route from 8-bit samples (chroma clamped to 0-255).
void PairedPixel(const PairedChromaTables& tables, int y, int u, int v, uint8_t* bgr);

// ---- the pieces both converters share ----

bool LayoutSupported(const YuvPicture& picture, const ColourSetup& setup);
// The interpolation weight at `distance` source samples.
double CubicWeight(double distance);
// Where output sample `i` of `target` lies among `source` samples, in
// source samples (0 is the centre of the first).
double ChromaPosition(int i, int source, int target);
// One pixel of the third route (y, u, v already divided down to 8-bit units).
void FullChromaPixel(const ColourGains& gains, double y, double u, double v, uint8_t* bgr);
// Planes of G, B, R (ColourMatrix::kRgb) copied, rounded to 8 bits.
void RgbPlanesToBgr(const YuvPicture& picture, int first_row, int end_row, uint8_t* bgr);
// A sample rounded to 8 bits (half up), from one in 8-bit units.
inline int RoundedSample(double value) { return static_cast<int>(value + 0.5 + 1024) - 1024; }
