// Bayer demosaic: the worked example, the patterns, the edge test's ratio,
// the single-precision rounding and saturation points, and frames too small
// to mirror into.
#include <gtest/gtest.h>

#include <vector>

#include "framegrabber/DemosaicBayer.h"

namespace {

struct Pixel {
  int r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

class Frame {
 public:
  Frame(int32_t width, int32_t height, uint16_t fill = 0)
      : width_(width), height_(height), samples_(static_cast<size_t>(width) * height, fill) {}
  uint16_t& at(int32_t y, int32_t x) { return samples_[static_cast<size_t>(y) * width_ + x]; }
  void set_rows(const std::vector<std::vector<uint16_t>>& rows) {
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x) at(static_cast<int32_t>(y), static_cast<int32_t>(x)) = rows[y][x];
  }
  // Runs the demosaic; the samples go in little-endian whatever the host.
  std::vector<Pixel> Demosaic() const {
    std::vector<uint8_t> raw;
    for (uint16_t s : samples_) {
      raw.push_back(static_cast<uint8_t>(s));
      raw.push_back(static_cast<uint8_t>(s >> 8));
    }
    std::vector<uint8_t> out(samples_.size() * 3);
    DemosaicBayer(raw.data(), out.data(), width_, height_);
    std::vector<Pixel> pixels;
    for (size_t i = 0; i < samples_.size(); ++i) pixels.push_back({out[3 * i], out[3 * i + 1], out[3 * i + 2]});
    return pixels;
  }

 private:
  int32_t width_, height_;
  std::vector<uint16_t> samples_;
};

TEST(DemosaicBayer, WorkedExample) {
  Frame frame(4, 4);
  frame.set_rows({{80, 40, 320, 400}, {400, 40, 320, 200}, {200, 400, 400, 320}, {400, 80, 320, 40}});
  const std::vector<Pixel> expected = {
      {10, 133, 61}, {10, 13, 152},  {30, 106, 244}, {50, 133, 244},  //
      {10, 133, 106}, {10, 73, 190}, {30, 106, 255}, {50, 113, 255},  //
      {15, 133, 152}, {15, 133, 228}, {22, 106, 255}, {30, 106, 255},  //
      {20, 133, 152}, {20, 126, 228}, {15, 106, 255}, {10, 106, 255},
  };
  const std::vector<Pixel> got = frame.Demosaic();
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "y " << i / 4 << ", x " << i % 4;
}

// A flat frame has every colour equal to its value at every site, borders
// included, so it isolates the value -> byte step of each colour.
TEST(DemosaicBayer, FlatFramesShowRoundingAndSaturation) {
  struct Case {
    uint16_t value;
    Pixel expected;
  };
  const Case cases[] = {
      {400, {100, 133, 255}},
      {80, {20, 26, 61}},     // blue 60.9999990... rounds up to 61.0 in single precision
      {160, {40, 53, 122}},
      {240, {60, 79, 183}},
      {320, {80, 106, 244}},
      {334, {83, 111, 254}},  // blue saturates from 335
      {335, {83, 111, 255}},
      {766, {191, 254, 255}},  // green saturates from 767
      {767, {191, 255, 255}},
      {1019, {254, 255, 255}},  // red saturates from 1020
      {1020, {255, 255, 255}},
      {65535, {255, 255, 255}},
      {0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int32_t width : {6, 1600}) {
      Frame frame(width, 4, c.value);
      for (const Pixel& p : frame.Demosaic()) ASSERT_EQ(p, c.expected) << "value " << c.value << ", width " << width;
    }
  }
}

TEST(DemosaicBayer, PatternDependsOnWidth) {
  // One bright sample at (0, 0) and one at (1, 1); their own colours tell
  // which site each is: at width 1600 both are green, otherwise blue and red.
  struct Case {
    int32_t width;
    Pixel at00, at11;
  };
  const Case cases[] = {
      {1600, {0, 133, 0}, {0, 133, 0}},
      {1598, {0, 0, 255}, {100, 0, 0}},
      {6, {0, 0, 255}, {100, 0, 0}},
  };
  for (const Case& c : cases) {
    Frame frame(c.width, 4);
    frame.at(0, 0) = 400;
    frame.at(1, 1) = 400;
    const std::vector<Pixel> out = frame.Demosaic();
    const Pixel p00 = out[0];
    const Pixel p11 = out[static_cast<size_t>(c.width) + 1];
    // Only each sample's own colour is compared; neighbours leak into the others.
    if (c.width == 1600) {
      EXPECT_EQ(p00.g, c.at00.g);
      EXPECT_EQ(p11.g, c.at11.g);
    } else {
      EXPECT_EQ(p00.b, c.at00.b) << c.width;
      EXPECT_EQ(p11.r, c.at11.r) << c.width;
    }
  }
}

// Green at a blue site follows the edge test: the vertical pair when the
// horizontal difference exceeds 1.1 times the vertical one, the horizontal
// pair in the opposite case, the cross mean otherwise (strict tests).
TEST(DemosaicBayer, EdgeTestRatio) {
  struct Case {
    uint16_t hdiff, vdiff;
    int green;
  };
  constexpr int kVertical = 66, kHorizontal = 133, kCross = 99;  // pairs 200, 400, mean 300
  const Case cases[] = {
      {0, 0, kCross},       {10, 10, kCross},       {11, 10, kCross},      {12, 10, kVertical},
      {10, 11, kCross},     {10, 12, kHorizontal},  {200, 0, kVertical},   {0, 200, kHorizontal},
  };
  for (const Case& c : cases) {
    Frame frame(6, 6, 100);
    // (2, 2) is a blue site away from every border.
    frame.at(1, 2) = frame.at(3, 2) = 200;
    frame.at(2, 1) = frame.at(2, 3) = 400;
    frame.at(2, 0) = static_cast<uint16_t>(100 + c.hdiff);
    frame.at(0, 2) = static_cast<uint16_t>(100 + c.vdiff);
    EXPECT_EQ(frame.Demosaic()[2 * 6 + 2].g, c.green) << "hdiff " << c.hdiff << ", vdiff " << c.vdiff;
  }
}

// A frame one sample wide or high has nothing to mirror to: the neighbour
// is the sample itself, and nothing outside the frame is read (ASan).
TEST(DemosaicBayer, NarrowFramesReadOnlyTheirOwnSamples) {
  Frame row(4, 1);
  row.set_rows({{80, 40, 320, 400}});
  EXPECT_EQ(row.Demosaic(), (std::vector<Pixel>{{10, 26, 61}, {10, 13, 152}, {55, 106, 244}, {100, 133, 244}}));

  Frame column(1, 4);
  column.set_rows({{80}, {40}, {320}, {400}});
  EXPECT_EQ(column.Demosaic(), (std::vector<Pixel>{{10, 26, 61}, {10, 13, 152}, {55, 106, 244}, {100, 133, 244}}));

  Frame single(1, 1, 400);
  EXPECT_EQ(single.Demosaic(), (std::vector<Pixel>{{100, 133, 255}}));

  Frame two(2, 2);
  two.set_rows({{80, 40}, {400, 40}});
  EXPECT_EQ(two.Demosaic(), (std::vector<Pixel>{{10, 73, 61}, {10, 13, 61}, {10, 133, 61}, {10, 73, 61}}));
}

TEST(DemosaicBayer, EmptySizesWriteNothing) {
  uint8_t raw[8] = {};
  for (auto size : {std::pair<int32_t, int32_t>{0, 4}, {4, 0}, {-1, 4}, {4, -3}}) {
    uint8_t out[12];
    std::fill(std::begin(out), std::end(out), 0xAB);
    DemosaicBayer(raw, out, size.first, size.second);
    for (uint8_t b : out) ASSERT_EQ(b, 0xAB);
  }
}

}  // namespace
