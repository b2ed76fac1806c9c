// Bayer demosaic, fast form: bit-exact with DemosaicBayerReference, which
// holds the rules. The interior (two samples or more from every border)
// runs without border tests; the border pixels are a separate pass through
// the reference's own per-pixel rule.
#include "framegrabber/DemosaicBayer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "framegrabber/DemosaicBayerReference.h"

namespace {

// The value -> byte step as one table per colour. The step never falls as
// V grows, and every colour is 255 by kTableLast, so a value is clamped to
// kTableLast and looked up: the tables stay small enough for the
// first-level cache however bright the frame.
constexpr uint32_t kTableLast = 2047;
static_assert(kTableLast * static_cast<double>(kBayerRedGain) * kBayerScale > kBayerSaturation + 1.0 &&
                  kTableLast * static_cast<double>(kBayerGreenGain) * kBayerScale > kBayerSaturation + 1.0 &&
                  kTableLast * static_cast<double>(kBayerBlueGain) * kBayerScale > kBayerSaturation + 1.0,
              "every colour must saturate within the table");

using ByteTable = std::array<uint8_t, kTableLast + 1>;

struct ByteTables {
  ByteTable channel[3];  // red, green, blue
};

ByteTables MakeByteTables() {
  ByteTables t;
  const float gains[3] = {kBayerRedGain, kBayerGreenGain, kBayerBlueGain};
  for (int c = 0; c < 3; ++c)
    for (uint32_t v = 0; v <= kTableLast; ++v) t.channel[c][v] = BayerValueToByte(v, gains[c]);
  return t;
}

// Built once, on the first frame (thread-safe initialisation).
const ByteTables& Tables() {
  static const ByteTables tables = MakeByteTables();
  return tables;
}

inline uint8_t Lookup(const ByteTable& table, uint32_t value) { return table[std::min(value, kTableLast)]; }

inline uint32_t Sample(const uint8_t* row, size_t x) {
  return static_cast<uint32_t>(row[2 * x]) | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
}

// One interior row. A row holds green sites and chroma sites of one colour
// (red or blue, channel kChroma); the other chroma colour (channel kOther)
// lies in the rows above and below. chroma_parity is the parity of the
// chroma columns. At a chroma site the own colour is the sample, the other
// the diagonal mean, green the edge-directed choice; at a green site the
// own colour is the horizontal pair, the other the vertical pair.
//
// up2..down2 are the rows y-2..y+2; x runs over [x_begin, x_end), at least
// two columns from either border, so no index is tested.
template <int kChroma>
void InteriorRow(const uint8_t* up2, const uint8_t* up, const uint8_t* row, const uint8_t* down,
                 const uint8_t* down2, uint8_t* out, size_t x_begin, size_t x_end, size_t chroma_parity,
                 const ByteTables& tables) {
  constexpr int kOther = 2 - kChroma;
  const ByteTable& own_table = tables.channel[kChroma];
  const ByteTable& green_table = tables.channel[1];
  const ByteTable& other_table = tables.channel[kOther];

  auto chroma_site = [&](size_t x) {
    const uint32_t above = Sample(up, x), below = Sample(down, x);
    const uint32_t left = Sample(row, x - 1), right = Sample(row, x + 1);
    const uint32_t diagonal =
        (Sample(up, x - 1) + Sample(down, x - 1) + Sample(up, x + 1) + Sample(down, x + 1)) >> 2;
    const int32_t hdiff = std::abs(static_cast<int32_t>(Sample(row, x - 2)) - static_cast<int32_t>(Sample(row, x + 2)));
    const int32_t vdiff = std::abs(static_cast<int32_t>(Sample(up2, x)) - static_cast<int32_t>(Sample(down2, x)));
    const uint32_t vertical = (above + below) >> 1;
    const uint32_t horizontal = (left + right) >> 1;
    const uint32_t cross = (above + below + left + right) >> 2;
    // The 1.1 ratio test in integers (identical over the 16-bit range);
    // the selects compile to conditional moves.
    uint32_t green = cross;
    green = 10 * vdiff > 11 * hdiff ? horizontal : green;
    green = 10 * hdiff > 11 * vdiff ? vertical : green;
    uint8_t* pixel = out + 3 * x;
    pixel[kChroma] = Lookup(own_table, Sample(row, x));
    pixel[1] = Lookup(green_table, green);
    pixel[kOther] = Lookup(other_table, diagonal);
  };
  auto green_site = [&](size_t x) {
    uint8_t* pixel = out + 3 * x;
    pixel[kChroma] = Lookup(own_table, (Sample(row, x - 1) + Sample(row, x + 1)) >> 1);
    pixel[1] = Lookup(green_table, Sample(row, x));
    pixel[kOther] = Lookup(other_table, (Sample(up, x) + Sample(down, x)) >> 1);
  };

  size_t x = x_begin;
  if (x < x_end && (x & 1) != chroma_parity) green_site(x++);
  for (; x + 1 < x_end; x += 2) {
    chroma_site(x);
    green_site(x + 1);
  }
  if (x < x_end) chroma_site(x);
}

// Border pass: rows 0, 1, H-2, H-1 whole, and the first two and last two
// columns of every other row.
void BorderPixels(const uint8_t* raw, uint8_t* out, int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width);
  auto pixel = [&](int32_t y, int32_t x) {
    DemosaicBayerPixelReference(raw, out + 3 * (static_cast<size_t>(y) * w + static_cast<size_t>(x)), width, height,
                                y, x);
  };
  for (int32_t y = 0; y < height; ++y) {
    const bool whole_row = y < 2 || y >= height - 2;
    if (whole_row || width <= 4) {
      for (int32_t x = 0; x < width; ++x) pixel(y, x);
    } else {
      pixel(y, 0);
      pixel(y, 1);
      pixel(y, width - 2);
      pixel(y, width - 1);
    }
  }
}

}  // namespace

void DemosaicBayer(const uint8_t* raw, uint8_t* out, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  BorderPixels(raw, out, width, height);
  if (width < 5 || height < 5) return;

  const ByteTables& tables = Tables();
  const char* pattern = BayerPattern(width);
  const size_t w = static_cast<size_t>(width);
  const size_t row_bytes = 2 * w;
  for (int32_t y = 2; y < height - 2; ++y) {
    // Which columns of this row hold its chroma colour, and which colour.
    const char* sites = pattern + 2 * (y % 2);
    const size_t chroma_parity = (sites[0] == 'r' || sites[0] == 'b') ? 0 : 1;
    const bool red_row = sites[chroma_parity] == 'r';
    const uint8_t* row = raw + static_cast<size_t>(y) * row_bytes;
    uint8_t* out_row = out + 3 * static_cast<size_t>(y) * w;
    if (red_row) {
      InteriorRow<0>(row - 2 * row_bytes, row - row_bytes, row, row + row_bytes, row + 2 * row_bytes, out_row, 2,
                     w - 2, chroma_parity, tables);
    } else {
      InteriorRow<2>(row - 2 * row_bytes, row - row_bytes, row, row + row_bytes, row + 2 * row_bytes, out_row, 2,
                     w - 2, chroma_parity, tables);
    }
  }
}
