/*
 * Picks one conversion route for the whole picture, then works out every output pixel from the
 * source samples alone. SampleAt hides the sample size and spacing. The nearest route uses its
 * values directly in integer arithmetic, while the other two get chroma through ChromaAt, in
 * floating point, and differ in when they round.
 */
#include "platform/media/YuvToBgrReference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

double SampleAt(const YuvPicture& p, int plane, int x, int y) {
  const uint8_t* row = p.plane[plane] + p.stride[plane] * y;
  // Counted in samples, not bytes, so it is applied after the cast to 16-bit words; the stride is
  // in bytes and goes first.
  const ptrdiff_t at = static_cast<ptrdiff_t>(x) * p.step[plane];
  return p.bits == 8 ? row[at] : reinterpret_cast<const uint16_t*>(row)[at];
}

// Chroma plane `plane` at output column `cx` (of `target_width`) and row
// `y`: interpolated down the rows, then across, each with four taps whose
// indices are clamped to the plane.
double ChromaAt(const YuvPicture& p, int plane, int cx, int y, int target_width) {
  const int width = (p.width + (1 << p.chroma_shift_x) - 1) >> p.chroma_shift_x;
  const int height = (p.height + (1 << p.chroma_shift_y) - 1) >> p.chroma_shift_y;
  auto column = [&](int x) {
    if (height == p.height) return SampleAt(p, plane, x, y);
    const double at = ChromaPosition(y, height, p.height);
    double sum = 0;
    for (int t = 0; t < 4; ++t) {
      const int row = static_cast<int>(std::floor(at)) - 1 + t;
      // The weight uses the unclamped row and only the fetch is clamped. At position -0.25 the
      // taps are rows -2 to 1, and the first three all read row 0.
      sum += CubicWeight(row - at) * SampleAt(p, plane, x, std::min(height - 1, std::max(0, row)));
    }
    return sum;
  };
  if (width == target_width) return column(cx);
  const double at = ChromaPosition(cx, width, target_width);
  double sum = 0;
  for (int t = 0; t < 4; ++t) {
    const int x = static_cast<int>(std::floor(at)) - 1 + t;
    sum += CubicWeight(x - at) * column(std::min(width - 1, std::max(0, x)));
  }
  return sum;
}

uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

}  // namespace

bool YuvToBgrReference(const YuvPicture& p, const ColourSetup& setup, uint8_t* bgr) {
  if (!LayoutSupported(p, setup)) return false;
  if (setup.matrix == ColourMatrix::kRgb) {
    RgbPlanesToBgr(p, 0, p.height, bgr);
    return true;
  }
  const ChromaRoute route = RouteOf(p);
  const NearestChromaCoefficients c = NearestCoefficientsOf(setup);
  const ColourGains gains = GainsOf(setup);
  const PairedChromaTables tables = PairedTablesOf(setup);
  const double scale = 1.0 / (1 << (p.bits - 8));
  const bool paired = route == ChromaRoute::kPairedChroma;
  // With chroma halved across, this equals the plane's width and ChromaAt skips the horizontal
  // pass; quarter-width chroma is interpolated up to it.
  const int target_width = paired ? (p.width + 1) / 2 : p.width;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      uint8_t* out = bgr + 3 * (static_cast<size_t>(p.height - 1 - y) * p.width + x);
      if (route == ChromaRoute::kNearestChroma) {
        const int luma = static_cast<int>(SampleAt(p, 0, x, y)) * 8 - c.offset_y;
        const int u = static_cast<int>(SampleAt(p, 1, x / 2, y >> p.chroma_shift_y)) * 8 - 1024;
        const int v = static_cast<int>(SampleAt(p, 2, x / 2, y >> p.chroma_shift_y)) * 8 - 1024;
        // Samples times 8 and coefficients times 2^13 make 2^16, which the shift removes. Each
        // product is shifted before summing, since adding first could change the result by a
        // level.
        const int l = (luma * c.y) >> 16;
        out[0] = Clamp8(l + ((u * c.u_to_b) >> 16));
        out[1] = Clamp8(l + ((u * c.u_to_g) >> 16) + ((v * c.v_to_g) >> 16));
        out[2] = Clamp8(l + ((v * c.v_to_r) >> 16));
        continue;
      }
      const int cx = paired ? x / 2 : x;
      const double luma = SampleAt(p, 0, x, y) * scale;
      const double u = ChromaAt(p, 1, cx, y, target_width) * scale;
      const double v = ChromaAt(p, 2, cx, y, target_width) * scale;
      if (paired) {
        PairedPixel(tables, RoundedSample(luma), RoundedSample(u), RoundedSample(v), out);
      } else {
        FullChromaPixel(gains, luma, u, v, out);
      }
    }
  }
  return true;
}
