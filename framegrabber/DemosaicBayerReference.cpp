// Bayer demosaic, reference form: every pixel from its own sample and its
// neighbours within two rows and columns, with the border rules applied to
// every access. Slow and plain on purpose: the fast form is tested against
// it, and uses it for the border pixels.
//
// Border rules: a first neighbour across the border is mirrored to the
// other side (same colour); a second neighbour across the border is the
// sample itself. Where even the mirror falls outside (a frame one sample
// wide or high) the neighbour is the sample itself, so nothing outside the
// frame is read.
#include "framegrabber/DemosaicBayerReference.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace {

// Width 1600 sensors start with green; every other width with blue.
constexpr const char* kPatternWidth1600 = "grbG";
constexpr const char* kPatternOther = "bGgr";
constexpr int32_t kGreenFirstWidth = 1600;

}  // namespace

BayerNeighbours BayerNeighboursOf(int32_t i, int32_t n) {
  BayerNeighbours r;
  r.before = i == 0 ? i + 1 : i - 1;
  r.after = i == n - 1 ? i - 1 : i + 1;
  if (r.before >= n) r.before = i;
  if (r.after < 0) r.after = i;
  r.before2 = i < 2 ? i : i - 2;
  r.after2 = i >= n - 2 ? i : i + 2;
  return r;
}

const char* BayerPattern(int32_t width) { return width == kGreenFirstWidth ? kPatternWidth1600 : kPatternOther; }

void DemosaicBayerPixelReference(const uint8_t* raw, uint8_t* pixel, int32_t width, int32_t height, int32_t y,
                                 int32_t x) {
  const size_t w = static_cast<size_t>(width);
  auto sample = [raw, w](int32_t sy, int32_t sx) -> uint32_t {
    const size_t i = 2 * (static_cast<size_t>(sy) * w + static_cast<size_t>(sx));
    return static_cast<uint32_t>(raw[i]) | (static_cast<uint32_t>(raw[i + 1]) << 8);
  };
  const BayerNeighbours ny = BayerNeighboursOf(y, height);
  const BayerNeighbours nx = BayerNeighboursOf(x, width);
  const uint32_t s = sample(y, x);
  const uint32_t vertical = (sample(ny.before, x) + sample(ny.after, x)) >> 1;
  const uint32_t horizontal = (sample(y, nx.before) + sample(y, nx.after)) >> 1;
  const char site = BayerPattern(width)[2 * (y % 2) + (x % 2)];
  uint32_t red, green, blue;
  if (site == 'r' || site == 'b') {
    const uint32_t diagonal = (sample(ny.before, nx.before) + sample(ny.after, nx.before) +
                               sample(ny.before, nx.after) + sample(ny.after, nx.after)) >>
                              2;
    const int32_t hdiff =
        std::abs(static_cast<int32_t>(sample(y, nx.before2)) - static_cast<int32_t>(sample(y, nx.after2)));
    const int32_t vdiff =
        std::abs(static_cast<int32_t>(sample(ny.before2, x)) - static_cast<int32_t>(sample(ny.after2, x)));
    if (hdiff > kBayerEdgeRatio * vdiff) {
      green = vertical;
    } else if (vdiff > kBayerEdgeRatio * hdiff) {
      green = horizontal;
    } else {
      green = (sample(ny.before, x) + sample(ny.after, x) + sample(y, nx.before) + sample(y, nx.after)) >> 2;
    }
    red = site == 'r' ? s : diagonal;
    blue = site == 'r' ? diagonal : s;
  } else {
    green = s;
    red = site == 'G' ? vertical : horizontal;
    blue = site == 'G' ? horizontal : vertical;
  }
  pixel[0] = BayerValueToByte(red, kBayerRedGain);
  pixel[1] = BayerValueToByte(green, kBayerGreenGain);
  pixel[2] = BayerValueToByte(blue, kBayerBlueGain);
}

void DemosaicBayerReference(const uint8_t* raw, uint8_t* out, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      DemosaicBayerPixelReference(raw, out + 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + x), width,
                                  height, y, x);
}
