// Bayer demosaic, reference form: every pixel from its own sample and its
// neighbours within two rows and columns, with the border rules applied to
// every access.
//
// Border rules: a first neighbour across the border is mirrored to the
// other side (same colour); a second neighbour across the border is the
// sample itself. Where even the mirror falls outside (a frame one sample
// wide or high) the neighbour is the sample itself, so nothing outside the
// frame is read.
#include "framegrabber/DemosaicBayer.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float kRedGain = 1.0f;
constexpr float kGreenGain = 1.33f;
constexpr float kBlueGain = 3.05f;
constexpr double kScale = 0.25;
constexpr double kEdgeRatio = 1.1;
constexpr double kSaturation = 255.0;

// Width 1600 sensors start with green; every other width with blue.
constexpr const char* kPatternWidth1600 = "grbG";
constexpr const char* kPatternOther = "bGgr";
constexpr int32_t kGreenFirstWidth = 1600;

struct Neighbours {
  int32_t before;   // one step back, mirrored at the border
  int32_t after;    // one step on, mirrored at the border
  int32_t before2;  // two steps back, the sample itself at the border
  int32_t after2;   // two steps on, the sample itself at the border
};

Neighbours NeighboursOf(int32_t i, int32_t n) {
  Neighbours r;
  r.before = i == 0 ? i + 1 : i - 1;
  r.after = i == n - 1 ? i - 1 : i + 1;
  if (r.before >= n) r.before = i;
  if (r.after < 0) r.after = i;
  r.before2 = i < 2 ? i : i - 2;
  r.after2 = i >= n - 2 ? i : i + 2;
  return r;
}

uint8_t ToByte(uint32_t value, float gain) {
  const float p = static_cast<float>(static_cast<double>(value) * static_cast<double>(gain) * kScale);
  if (p > kSaturation) return 255;
  return static_cast<uint8_t>(std::floor(p));
}

}  // namespace

void DemosaicBayer(const uint8_t* raw, uint8_t* out, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const char* pattern = width == kGreenFirstWidth ? kPatternWidth1600 : kPatternOther;
  const size_t w = static_cast<size_t>(width);
  auto sample = [raw, w](int32_t y, int32_t x) -> uint32_t {
    const size_t i = 2 * (static_cast<size_t>(y) * w + static_cast<size_t>(x));
    return static_cast<uint32_t>(raw[i]) | (static_cast<uint32_t>(raw[i + 1]) << 8);
  };

  for (int32_t y = 0; y < height; ++y) {
    const Neighbours ny = NeighboursOf(y, height);
    for (int32_t x = 0; x < width; ++x) {
      const Neighbours nx = NeighboursOf(x, width);
      const uint32_t s = sample(y, x);
      const uint32_t vertical = (sample(ny.before, x) + sample(ny.after, x)) >> 1;
      const uint32_t horizontal = (sample(y, nx.before) + sample(y, nx.after)) >> 1;
      const char site = pattern[2 * (y % 2) + (x % 2)];
      uint32_t red, green, blue;
      if (site == 'r' || site == 'b') {
        const uint32_t diagonal = (sample(ny.before, nx.before) + sample(ny.after, nx.before) +
                                   sample(ny.before, nx.after) + sample(ny.after, nx.after)) >>
                                  2;
        const int32_t hdiff = std::abs(static_cast<int32_t>(sample(y, nx.before2)) -
                                       static_cast<int32_t>(sample(y, nx.after2)));
        const int32_t vdiff = std::abs(static_cast<int32_t>(sample(ny.before2, x)) -
                                       static_cast<int32_t>(sample(ny.after2, x)));
        if (hdiff > kEdgeRatio * vdiff) {
          green = vertical;
        } else if (vdiff > kEdgeRatio * hdiff) {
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
      uint8_t* pixel = out + 3 * (static_cast<size_t>(y) * w + static_cast<size_t>(x));
      pixel[0] = ToByte(red, kRedGain);
      pixel[1] = ToByte(green, kGreenGain);
      pixel[2] = ToByte(blue, kBlueGain);
    }
  }
}
