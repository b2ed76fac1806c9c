// The fast converter: the first route in 16-bit integer terms a row at a
// time, the interpolating routes through one row of interpolated chroma.
// YuvToBgrReference.cpp is the same arithmetic a pixel at a time.
#include "platform/media/YuvToBgr.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Luma and chroma weights (Kr, Kb) of each matrix.
struct MatrixWeights {
  double kr, kb;
};

MatrixWeights WeightsOf(ColourMatrix matrix) {
  switch (matrix) {
    case ColourMatrix::kBt709:
      return {0.2126, 0.0722};
    case ColourMatrix::kBt2020:
      return {0.2627, 0.0593};
    default:
      return {0.299, 0.114};
  }
}

// The gains in 16.16 fixed point, as the reference decoder derives them:
// the chroma gains for limited-range chroma rounded first, then scaled
// down (truncated) for full range; the luma gain 255/219 truncated.
struct FixedGains {
  int64_t y, v_to_r, u_to_g, v_to_g, u_to_b, offset_y;
};

constexpr int64_t kOne = 1 << 16;

FixedGains FixedGainsOf(const ColourSetup& setup) {
  const MatrixWeights w = WeightsOf(setup.matrix);
  const double kg = 1.0 - w.kr - w.kb;
  const double chroma_scale = 255.0 / 224.0;
  auto fixed = [&](double gain) { return static_cast<int64_t>(std::lround(gain * chroma_scale * kOne)); };
  FixedGains g;
  g.v_to_r = fixed(2 * (1 - w.kr));
  g.u_to_b = fixed(2 * (1 - w.kb));
  g.u_to_g = -fixed(2 * (1 - w.kb) * w.kb / kg);
  g.v_to_g = -fixed(2 * (1 - w.kr) * w.kr / kg);
  if (setup.full_range) {
    g.y = kOne;
    g.offset_y = 0;
    for (int64_t* c : {&g.v_to_r, &g.u_to_b, &g.u_to_g, &g.v_to_g}) *c = *c * 224 / 255;
  } else {
    g.y = kOne * 255 / 219;
    g.offset_y = 16;
  }
  return g;
}

inline uint8_t Clamp8(int value) { return static_cast<uint8_t>(std::min(255, std::max(0, value))); }

// ---- first route ----

// The high half of a 16 x 16 bit product, as a vector multiply keeps it.
inline int HighHalf(int a, int b) { return (a * b) >> 16; }

// Per row: the chroma terms of each pair of pixels, then per pixel the
// luma term (from a table of the 256 levels) plus each chroma term,
// clamped through a table that spans every sum the terms can make.
void NearestChroma(const YuvPicture& p, const ColourSetup& setup, int first_row, int end_row, uint8_t* bgr) {
  const NearestChromaCoefficients c = NearestCoefficientsOf(setup);
  int luma_term[256];
  for (int level = 0; level < 256; ++level) luma_term[level] = HighHalf(level * 8 - c.offset_y, c.y);
  // Luma terms lie in [-20, 280] and chroma terms in [-260, 260].
  constexpr int kClampBias = 512;
  constexpr int kClampSize = 3 * kClampBias;
  uint8_t clamp[kClampSize];
  for (int i = 0; i < kClampSize; ++i) clamp[i] = Clamp8(i - kClampBias);
  const uint8_t* clamped = clamp + kClampBias;
  const size_t row_bytes = 3 * static_cast<size_t>(p.width);
  const size_t pairs = static_cast<size_t>(p.width + 1) / 2;
  std::vector<int> terms(3 * pairs);  // B, G, R per pair
  for (int y = first_row; y < end_row; ++y) {
    const uint8_t* luma = p.plane[0] + p.stride[0] * y;
    const uint8_t* cb = p.plane[1] + p.stride[1] * (y >> p.chroma_shift_y);
    const uint8_t* cr = p.plane[2] + p.stride[2] * (y >> p.chroma_shift_y);
    uint8_t* out = bgr + row_bytes * static_cast<size_t>(p.height - 1 - y);
    for (size_t i = 0; i < pairs; ++i) {
      const int u = cb[i] * 8 - 1024;
      const int v = cr[i] * 8 - 1024;
      terms[3 * i] = HighHalf(u, c.u_to_b);
      terms[3 * i + 1] = HighHalf(u, c.u_to_g) + HighHalf(v, c.v_to_g);
      terms[3 * i + 2] = HighHalf(v, c.v_to_r);
    }
    for (int x = 0; x < p.width; ++x) {
      const int l = luma_term[luma[x]];
      const int* t = &terms[3 * (static_cast<size_t>(x) >> 1)];
      out[3 * x] = clamped[l + t[0]];
      out[3 * x + 1] = clamped[l + t[1]];
      out[3 * x + 2] = clamped[l + t[2]];
    }
  }
}

// ---- interpolating routes ----

// Four taps per output sample, first source index clamped per tap.
struct Taps {
  std::vector<int> index;  // 4 per output sample
  std::vector<double> weight;
};

Taps TapsFor(int source, int target) {
  Taps taps;
  taps.index.resize(4 * static_cast<size_t>(target));
  taps.weight.resize(taps.index.size());
  for (int i = 0; i < target; ++i) {
    const double x = ChromaPosition(i, source, target);
    const int first = static_cast<int>(std::floor(x)) - 1;
    for (int t = 0; t < 4; ++t) {
      const size_t k = 4 * static_cast<size_t>(i) + t;
      taps.index[k] = std::min(source - 1, std::max(0, first + t));
      taps.weight[k] = CubicWeight(first + t - x);
    }
  }
  return taps;
}

inline double Sample(const uint8_t* row, int bits, int step, int x) {
  const ptrdiff_t at = static_cast<ptrdiff_t>(x) * step;
  return bits == 8 ? row[at] : reinterpret_cast<const uint16_t*>(row)[at];
}

void Interpolating(const YuvPicture& p, const ColourSetup& setup, bool paired, int first_row, int end_row,
                   uint8_t* bgr) {
  const ColourGains g = GainsOf(setup);
  const PairedChromaTables tables = PairedTablesOf(setup);
  const double scale = 1.0 / (1 << (p.bits - 8));
  const int chroma_width = (p.width + (1 << p.chroma_shift_x) - 1) >> p.chroma_shift_x;
  const int chroma_height = (p.height + (1 << p.chroma_shift_y) - 1) >> p.chroma_shift_y;
  const int target_width = paired ? (p.width + 1) / 2 : p.width;
  const bool resample_rows = chroma_height != p.height;
  const bool resample_columns = chroma_width != target_width;
  const Taps rows = TapsFor(chroma_height, p.height);
  const Taps columns = TapsFor(chroma_width, target_width);
  std::vector<double> column_u(static_cast<size_t>(chroma_width)), column_v(column_u.size());
  std::vector<double> u(static_cast<size_t>(target_width)), v(u.size());
  const size_t row_bytes = 3 * static_cast<size_t>(p.width);

  // Per output row: the chroma rows interpolated to this row (column_u,
  // column_v), then across to the target width (u, v), then converted.
  for (int y = first_row; y < end_row; ++y) {
    for (int x = 0; x < chroma_width; ++x) {
      if (!resample_rows) {
        column_u[x] = Sample(p.plane[1] + p.stride[1] * y, p.bits, p.step[1], x);
        column_v[x] = Sample(p.plane[2] + p.stride[2] * y, p.bits, p.step[2], x);
        continue;
      }
      double su = 0, sv = 0;
      for (int t = 0; t < 4; ++t) {
        const size_t k = 4 * static_cast<size_t>(y) + t;
        su += rows.weight[k] * Sample(p.plane[1] + p.stride[1] * rows.index[k], p.bits, p.step[1], x);
        sv += rows.weight[k] * Sample(p.plane[2] + p.stride[2] * rows.index[k], p.bits, p.step[2], x);
      }
      column_u[x] = su;
      column_v[x] = sv;
    }
    for (int x = 0; x < target_width; ++x) {
      if (!resample_columns) {
        u[x] = column_u[x];
        v[x] = column_v[x];
        continue;
      }
      double su = 0, sv = 0;
      for (int t = 0; t < 4; ++t) {
        const size_t k = 4 * static_cast<size_t>(x) + t;
        su += columns.weight[k] * column_u[columns.index[k]];
        sv += columns.weight[k] * column_v[columns.index[k]];
      }
      u[x] = su;
      v[x] = sv;
    }
    const uint8_t* luma = p.plane[0] + p.stride[0] * y;
    uint8_t* out = bgr + row_bytes * static_cast<size_t>(p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      const int i = paired ? x >> 1 : x;
      if (paired) {
        PairedPixel(tables, RoundedSample(Sample(luma, p.bits, p.step[0], x) * scale), RoundedSample(u[i] * scale),
                    RoundedSample(v[i] * scale), out + 3 * x);
      } else {
        FullChromaPixel(g, Sample(luma, p.bits, p.step[0], x) * scale, u[i] * scale, v[i] * scale, out + 3 * x);
      }
    }
  }
}

}  // namespace

// The cubic family of Mitchell and Netravali at B = 0 and the reference
// decoder's C.
double CubicWeight(double distance) {
  constexpr double kC = 0.6;
  const double x = std::fabs(distance);
  if (x < 1) return ((12 - 6 * kC) * x * x * x + (-18 + 6 * kC) * x * x + 6) / 6;
  if (x < 2) return (-6 * kC * x * x * x + 30 * kC * x * x - 48 * kC * x + 24 * kC) / 6;
  return 0;
}

double ChromaPosition(int i, int source, int target) {
  // The step in 16.16, rounded as the reference decoder rounds it.
  const int64_t step = ((static_cast<int64_t>(source) << 16) + target / 2) / target;
  return (i + 0.5) * static_cast<double>(step) / kOne - 0.5;
}

void FullChromaPixel(const ColourGains& g, double y, double u, double v, uint8_t* bgr) {
  const double luma = g.y * (y - g.offset_y);
  auto level = [](double value) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::floor(value + 0.5)))); };
  bgr[0] = level(luma + g.u_to_b * (u - 128));
  bgr[1] = level(luma + g.u_to_g * (u - 128) + g.v_to_g * (v - 128));
  bgr[2] = level(luma + g.v_to_r * (v - 128));
}

PairedChromaTables PairedTablesOf(const ColourSetup& setup) {
  const FixedGains f = FixedGainsOf(setup);
  PairedChromaTables t;
  t.luma_gain = f.y;
  // Limited range: luma steps counted from 326 where 384 + 16 x 255/219
  // would be exact; full range: exact.
  t.luma_bias = (setup.full_range ? 0 : 326 * f.y - 400 * kOne) + kOne / 2;
  // Integer division truncates toward zero, as the reference's does.
  auto per_step = [&](int64_t gain) { return (gain * kOne + kOne / 2) / f.y; };
  t.v_to_r = per_step(f.v_to_r);
  t.u_to_g = per_step(f.u_to_g);
  t.v_to_g = per_step(f.v_to_g);
  t.u_to_b = per_step(f.u_to_b);
  return t;
}

namespace {

// Luma steps of chroma level c (0-255) for a gain per step.
inline int64_t Steps(int64_t per_step, int c) {
  const int64_t scaled = static_cast<int64_t>(c) * per_step;
  return (scaled >> 16) - (per_step >> 9);
}

inline uint8_t LumaLevel(const PairedChromaTables& t, int64_t steps) {
  const int64_t level = (steps * t.luma_gain + t.luma_bias) >> 16;
  return static_cast<uint8_t>(std::min<int64_t>(255, std::max<int64_t>(0, level)));
}

}  // namespace

void PairedPixel(const PairedChromaTables& t, int y, int u, int v, uint8_t* bgr) {
  u = std::min(255, std::max(0, u));
  v = std::min(255, std::max(0, v));
  y = std::min(255, std::max(0, y));
  bgr[0] = LumaLevel(t, y + Steps(t.u_to_b, u));
  bgr[1] = LumaLevel(t, y + Steps(t.u_to_g, u) + Steps(t.v_to_g, v));
  bgr[2] = LumaLevel(t, y + Steps(t.v_to_r, v));
}

void RgbPlanesToBgr(const YuvPicture& p, int first_row, int end_row, uint8_t* bgr) {
  const int shift = p.bits - 8;
  const int half = shift > 0 ? 1 << (shift - 1) : 0;
  for (int y = first_row; y < end_row; ++y) {
    uint8_t* out = bgr + 3 * static_cast<size_t>(p.width) * (p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      // Output B, G, R from the planes G (0), B (1), R (2).
      for (const auto& [channel, plane] : {std::pair<int, int>{0, 1}, {1, 0}, {2, 2}}) {
        const int v = static_cast<int>(Sample(p.plane[plane] + p.stride[plane] * y, p.bits, p.step[plane], x));
        out[3 * x + channel] = static_cast<uint8_t>(std::min(255, (v + half) >> shift));
      }
    }
  }
}

ColourGains GainsOf(const ColourSetup& setup) {
  const FixedGains f = FixedGainsOf(setup);
  ColourGains g;
  g.y = static_cast<double>(f.y) / kOne;
  g.offset_y = static_cast<double>(f.offset_y);
  g.v_to_r = static_cast<double>(f.v_to_r) / kOne;
  g.u_to_g = static_cast<double>(f.u_to_g) / kOne;
  g.v_to_g = static_cast<double>(f.v_to_g) / kOne;
  g.u_to_b = static_cast<double>(f.u_to_b) / kOne;
  return g;
}

NearestChromaCoefficients NearestCoefficientsOf(const ColourSetup& setup) {
  const FixedGains f = FixedGainsOf(setup);
  // value * 2^13 from 16.16, rounded half up (floor division).
  auto to13 = [](int64_t v) { return static_cast<int>((v * 8192 + 32768) >> 16); };
  NearestChromaCoefficients c;
  c.y = to13(f.y);
  c.v_to_r = to13(f.v_to_r);
  c.u_to_g = to13(f.u_to_g);
  c.v_to_g = to13(f.v_to_g);
  c.u_to_b = to13(f.u_to_b);
  c.offset_y = static_cast<int>(f.offset_y * 8);
  return c;
}

ChromaRoute RouteOf(const YuvPicture& p) {
  const bool planar = p.step[0] == 1 && p.step[1] == 1 && p.step[2] == 1;
  if (planar && p.bits == 8 && p.chroma_shift_x == 1 && p.height % 2 == 0) return ChromaRoute::kNearestChroma;
  if (p.chroma_shift_x > 0 && p.width % 2 == 0) return ChromaRoute::kPairedChroma;
  return ChromaRoute::kFullChroma;
}

bool LayoutSupported(const YuvPicture& p, const ColourSetup& setup) {
  if (setup.matrix == ColourMatrix::kRgb && (p.chroma_shift_x != 0 || p.chroma_shift_y != 0)) return false;
  return p.width > 0 && p.height > 0 && p.bits >= 8 && p.bits <= 16 && p.chroma_shift_x >= 0 &&
         p.chroma_shift_x <= 2 && p.chroma_shift_y >= 0 && p.chroma_shift_y <= 1 && p.step[0] > 0 &&
         p.step[1] >= 0 && p.step[2] >= 0 && p.plane[0] != nullptr &&
         p.plane[1] != nullptr && p.plane[2] != nullptr;
}

bool YuvToBgrRows(const YuvPicture& picture, const ColourSetup& setup, int first_row, int end_row, uint8_t* bgr) {
  if (!LayoutSupported(picture, setup) || first_row < 0 || end_row > picture.height || first_row > end_row) return false;
  if (setup.matrix == ColourMatrix::kRgb) {
    RgbPlanesToBgr(picture, first_row, end_row, bgr);
    return true;
  }
  switch (RouteOf(picture)) {
    case ChromaRoute::kNearestChroma:
      NearestChroma(picture, setup, first_row, end_row, bgr);
      break;
    case ChromaRoute::kPairedChroma:
      Interpolating(picture, setup, true, first_row, end_row, bgr);
      break;
    case ChromaRoute::kFullChroma:
      Interpolating(picture, setup, false, first_row, end_row, bgr);
      break;
  }
  return true;
}

bool YuvToBgr(const YuvPicture& picture, const ColourSetup& setup, uint8_t* bgr) {
  return YuvToBgrRows(picture, setup, 0, picture.height, bgr);
}
