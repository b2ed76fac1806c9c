// The colour converter: uniform pictures against the reference decoder's
// own output for them (ffmpeg 5.1's rgb24, recorded here), on each route
// and setup; and the fast converter against its reference on random
// pictures of every layout, odd sizes and padded rows included.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/media/YuvToBgr.h"
#include "platform/media/YuvToBgrReference.h"

namespace {

// A picture with its own planes; rows padded by `pad` samples.
class Picture {
 public:
  // Chroma sizes round up, so an odd last column or row still has a sample: width 17 gives 9
  // columns at shift 1 and 5 at shift 2. The plane pointers lead into data_, so the Picture must
  // outlive any use of what get() returns.
  Picture(int width, int height, int bits, int shift_x, int shift_y, int pad = 0) {
    p_.width = width;
    p_.height = height;
    p_.bits = bits;
    p_.chroma_shift_x = shift_x;
    p_.chroma_shift_y = shift_y;
    const int bytes = bits > 8 ? 2 : 1;
    for (int c = 0; c < 3; ++c) {
      cols_[c] = c == 0 ? width : (width + (1 << shift_x) - 1) >> shift_x;
      rows_[c] = c == 0 ? height : (height + (1 << shift_y) - 1) >> shift_y;
      // Strides are in bytes while pad is in samples, so 16-bit samples double both parts.
      p_.stride[c] = (cols_[c] + pad) * bytes;
      // Padding keeps this value, because Set's callers here stay within cols_ and rows_. A
      // converter that strays into the padding reads 0xEE instead of a harmless zero.
      data_[c].assign(static_cast<size_t>(p_.stride[c]) * rows_[c], 0xEE);
      p_.plane[c] = data_[c].data();
    }
  }
  void Set(int plane, int x, int y, int value) {
    // The row offset is added in bytes first; the cast to 16-bit samples comes after it, so x then
    // counts samples.
    uint8_t* row = data_[plane].data() + p_.stride[plane] * y;
    if (p_.bits == 8) {
      row[x] = static_cast<uint8_t>(value);
    } else {
      reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value);
    }
  }
  void Fill(int plane, int value) {
    for (int y = 0; y < rows_[plane]; ++y)
      for (int x = 0; x < cols_[plane]; ++x) Set(plane, x, y, value);
  }
  void Randomise(std::mt19937& random) {
    // Both ends are included, 0 to 1023 at 10 bits, so the pictures also hold levels below black
    // and above white, where results have to be clamped.
    std::uniform_int_distribution<int> level(0, (1 << p_.bits) - 1);
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < rows_[c]; ++y)
        for (int x = 0; x < cols_[c]; ++x) Set(c, x, y, level(random));
  }
  const YuvPicture& get() const { return p_; }

 private:
  YuvPicture p_;
  int cols_[3], rows_[3];
  std::vector<uint8_t> data_[3];
};

struct Rgb {
  int r, g, b;
};

// Uniform 4 x 4 pictures: Y, U, V at 8 bits (10-bit pictures hold four
// times these), and the reference decoder's RGB for each setup.
struct Anchor {
  const char* name;
  int bits, shift_x, shift_y;
  ColourSetup setup;
  // Entry n is the result for kLevels[n], so the two tables must keep the same order and length.
  Rgb expected[7];
};

// The three rows with chroma 128 are greys, whose expected R, G and B are equal.
const int kLevels[7][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128},
                           {16, 128, 128}, {128, 128, 128}, {200, 100, 170}};

// The flag selects full range. Without it Y 16 becomes 0 and Y 235 becomes 255 at 8 bits; with it
// they stay 16 and 235.
constexpr ColourSetup k601{ColourMatrix::kBt601, false};
constexpr ColourSetup k709{ColourMatrix::kBt709, false};
constexpr ColourSetup k2020{ColourMatrix::kBt2020, false};
constexpr ColourSetup k601Full{ColourMatrix::kBt601, true};

// The results depend on layout and depth as well as on the matrix: the first BT.601 colour has red
// 253 in 4:2:0, 252 in 10-bit 4:2:2 and 254 in 4:4:4. One layout's row can't stand in for
// another's.
const Anchor kAnchors[] = {
    {"4:2:0 8-bit, BT.601", 8, 1, 1, k601,
     {{253, 0, 0}, {0, 254, 0}, {0, 0, 254}, {255, 255, 255}, {0, 0, 0}, {130, 130, 130}, {255, 189, 157}}},
    {"4:2:0 8-bit, BT.709", 8, 1, 1, k709,
     {{255, 23, 0}, {0, 215, 0}, {0, 14, 255}, {255, 255, 255}, {0, 0, 0}, {130, 130, 130}, {255, 196, 154}}},
    {"4:2:0 8-bit, BT.2020", 8, 1, 1, k2020,
     {{255, 9, 0}, {0, 224, 0}, {0, 19, 255}, {255, 255, 255}, {0, 0, 0}, {130, 130, 130}, {255, 191, 154}}},
    {"4:2:0 8-bit, full range", 8, 1, 1, k601Full,
     {{238, 14, 13}, {13, 237, 13}, {15, 14, 239}, {235, 235, 235}, {16, 16, 16}, {128, 128, 128}, {255, 179, 150}}},
    {"4:2:2 10-bit, BT.601", 10, 1, 0, k601,
     {{252, 0, 0}, {0, 254, 0}, {0, 0, 253}, {253, 253, 253}, {0, 0, 0}, {129, 129, 129}, {255, 190, 157}}},
    {"4:2:2 10-bit, BT.709", 10, 1, 0, k709,
     {{255, 23, 0}, {0, 215, 0}, {0, 13, 255}, {253, 253, 253}, {0, 0, 0}, {129, 129, 129}, {255, 196, 153}}},
    {"4:2:2 10-bit, BT.2020", 10, 1, 0, k2020,
     {{255, 8, 0}, {0, 224, 0}, {0, 18, 255}, {253, 253, 253}, {0, 0, 0}, {129, 129, 129}, {255, 190, 152}}},
    {"4:2:2 10-bit, full range", 10, 1, 0, k601Full,
     {{238, 15, 14}, {13, 238, 14}, {16, 16, 240}, {235, 235, 235}, {16, 16, 16}, {128, 128, 128}, {255, 180, 151}}},
    {"4:4:4 8-bit, BT.601", 8, 0, 0, k601,
     {{254, 0, 0}, {0, 255, 1}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {130, 130, 130}, {255, 191, 158}}},
    {"4:4:4 8-bit, BT.709", 8, 0, 0, k709,
     {{255, 24, 0}, {0, 216, 0}, {0, 15, 255}, {255, 255, 255}, {0, 0, 0}, {130, 130, 130}, {255, 198, 155}}},
    {"4:4:4 8-bit, BT.2020", 8, 0, 0, k2020,
     {{255, 10, 0}, {0, 225, 0}, {0, 20, 255}, {255, 255, 255}, {0, 0, 0}, {130, 130, 130}, {255, 192, 154}}},
    {"4:4:4 8-bit, full range", 8, 0, 0, k601Full,
     {{238, 14, 14}, {13, 238, 14}, {16, 15, 239}, {235, 235, 235}, {16, 16, 16}, {128, 128, 128}, {255, 180, 150}}},
};

TEST(YuvToBgr, UniformPicturesAsTheReferenceDecoderConvertsThem) {
  for (const Anchor& anchor : kAnchors) {
    for (int n = 0; n < 7; ++n) {
      Picture picture(4, 4, anchor.bits, anchor.shift_x, anchor.shift_y);
      // Scales the 8-bit levels to the picture's depth: 81 becomes 324 at 10 bits.
      for (int c = 0; c < 3; ++c) picture.Fill(c, kLevels[n][c] << (anchor.bits - 8));
      std::vector<uint8_t> bgr(3 * 16);
      ASSERT_TRUE(YuvToBgr(picture.get(), anchor.setup, bgr.data()));
      const Rgb& want = anchor.expected[n];
      // Compares the first pixel of the output, which is stored blue first and so is read in
      // reverse.
      EXPECT_EQ((std::vector<int>{bgr[2], bgr[1], bgr[0]}), (std::vector<int>{want.r, want.g, want.b}))
          << anchor.name << ", YUV " << kLevels[n][0] << " " << kLevels[n][1] << " " << kLevels[n][2];
    }
  }
}

TEST(YuvToBgr, RoutesByLayout) {
  struct Case {
    int width, height, bits, shift_x, shift_y;
    ChromaRoute route;
  };
  // The nearest route appears for 8-bit pictures with horizontal shift 1, even at odd width, but
  // 4:2:0 loses it when the height is odd. The other horizontally subsampled cases are paired at
  // even width and full at odd width. Pictures without subsampling take the full route.
  const Case cases[] = {
      {64, 48, 8, 1, 1, ChromaRoute::kNearestChroma}, {63, 48, 8, 1, 1, ChromaRoute::kNearestChroma},
      {64, 48, 8, 1, 0, ChromaRoute::kNearestChroma}, {64, 47, 8, 1, 1, ChromaRoute::kPairedChroma},
      {64, 48, 10, 1, 1, ChromaRoute::kPairedChroma}, {64, 48, 8, 2, 0, ChromaRoute::kPairedChroma},
      {63, 47, 8, 1, 1, ChromaRoute::kFullChroma},    {63, 48, 10, 1, 1, ChromaRoute::kFullChroma},
      {64, 48, 8, 0, 0, ChromaRoute::kFullChroma},    {64, 48, 10, 0, 0, ChromaRoute::kFullChroma},
  };
  for (const Case& c : cases) {
    Picture picture(c.width, c.height, c.bits, c.shift_x, c.shift_y);
    EXPECT_EQ(RouteOf(picture.get()), c.route)
        << c.width << "x" << c.height << ", " << c.bits << " bits, shifts " << c.shift_x << " " << c.shift_y;
  }
}

TEST(YuvToBgr, FastMatchesReferenceOnRandomPictures) {
  struct Layout {
    int bits, shift_x, shift_y;
  };
  const Layout layouts[] = {{8, 1, 1}, {8, 1, 0}, {8, 0, 0}, {8, 2, 0}, {8, 0, 1},
                            {10, 1, 1}, {10, 1, 0}, {10, 0, 0}, {12, 1, 1}};
  const int sizes[][2] = {{1, 1}, {2, 2}, {3, 5}, {4, 3}, {17, 9}, {18, 10}, {64, 48}, {33, 31}};
  const ColourSetup setups[] = {k601, k709, k2020, k601Full};
  // A fixed seed repeats the same pictures on every run. The generator is shared by all the loops,
  // so adding or reordering a case changes the pictures after it.
  std::mt19937 random(20251225);
  for (const Layout& layout : layouts) {
    for (const auto& size : sizes) {
      for (const ColourSetup& setup : setups) {
        // Five samples of padding make the stride differ from the row width, so code that takes
        // one for the other fails.
        Picture picture(size[0], size[1], layout.bits, layout.shift_x, layout.shift_y, 5);
        picture.Randomise(random);
        const size_t bytes = 3 * static_cast<size_t>(size[0]) * size[1];
        std::vector<uint8_t> fast(bytes), reference(bytes);
        ASSERT_TRUE(YuvToBgr(picture.get(), setup, fast.data()));
        ASSERT_TRUE(YuvToBgrReference(picture.get(), setup, reference.data()));
        for (size_t i = 0; i < bytes; ++i) {
          // Output rows are unpadded and start at the bottom, so the byte index gives the position
          // directly: at width 17, byte 55 is pixel 18, which is row 1 from the bottom, column 1,
          // channel G.
          const size_t pixel = i / 3;
          ASSERT_EQ(fast[i], reference[i])
              << size[0] << "x" << size[1] << ", " << layout.bits << " bits, shifts " << layout.shift_x << " "
              << layout.shift_y << ": first mismatch at bottom-up row " << pixel / size[0] << ", column "
              << pixel % size[0] << ", channel " << "BGR"[i % 3];
        }
      }
    }
  }
}

// Interleaved components (YUY2: Y0 U Y1 V) and grey pictures (one sample
// of neutral chroma for every pixel) take the interpolating routes.
TEST(YuvToBgr, PackedAndGreyPicturesMatchTheReference) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> level(0, 255);
  for (const int width : {16, 15}) {
    const int height = 6;
    // Two pixels share 4 bytes and an odd last pixel still takes a whole group, so widths 16 and
    // 15 both need 32 bytes. The 3 extra bytes are padding.
    const ptrdiff_t stride = 2 * ((width + 1) / 2) * 2 + 3;
    std::vector<uint8_t> packed(static_cast<size_t>(stride) * height);
    for (uint8_t& byte : packed) byte = static_cast<uint8_t>(level(random));
    const uint8_t neutral = 128;
    YuvPicture yuy2, grey;
    yuy2.width = grey.width = width;
    yuy2.height = grey.height = height;
    yuy2.chroma_shift_x = 1;
    // Offsets and steps pick the components out of one buffer: pixel 5 has its Y at byte 10 and,
    // as chroma sample 2, its U at byte 9 and V at byte 11.
    const uint8_t* planes[3] = {packed.data(), packed.data() + 1, packed.data() + 3};
    const int steps[3] = {2, 4, 4};
    for (int c = 0; c < 3; ++c) {
      yuy2.plane[c] = planes[c];
      yuy2.stride[c] = stride;
      yuy2.step[c] = steps[c];
      // The grey picture reads the same bytes as plain luma. A stride and step of 0 make every
      // chroma position land on the one neutral sample, which must therefore outlive the
      // conversions.
      grey.plane[c] = c == 0 ? packed.data() : &neutral;
      grey.stride[c] = c == 0 ? stride : 0;
      grey.step[c] = c == 0 ? 1 : 0;
    }
    // In RoutesByLayout planar 8-bit 4:2:2 takes the nearest route; interleaved samples must not,
    // whatever the width.
    EXPECT_EQ(RouteOf(yuy2), width % 2 == 0 ? ChromaRoute::kPairedChroma : ChromaRoute::kFullChroma);
    for (const YuvPicture* picture : {&yuy2, &grey}) {
      const size_t bytes = 3 * static_cast<size_t>(width) * height;
      std::vector<uint8_t> fast(bytes), reference(bytes);
      ASSERT_TRUE(YuvToBgr(*picture, k601, fast.data()));
      ASSERT_TRUE(YuvToBgrReference(*picture, k601, reference.data()));
      EXPECT_EQ(fast, reference) << (picture == &grey ? "grey" : "YUY2") << ", width " << width;
    }
    // Grey at full range: the levels themselves.
    std::vector<uint8_t> levels(3 * static_cast<size_t>(width) * height);
    ASSERT_TRUE(YuvToBgr(grey, k601Full, levels.data()));
    // The output is bottom-up, so source row 0 is looked up in output row 5. Neutral chroma at
    // full range must leave B, G and R all equal to the luma byte.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(levels[3 * (static_cast<size_t>(height - 1 - y) * width + x) + c], packed[stride * y + x])
              << "grey at row " << y << ", column " << x;
  }
}

// RGB coded as 4:4:4 planes (G, B, R): copied, 10-bit rounded to nearest.
TEST(YuvToBgr, RgbPlanesAreCopied) {
  const ColourSetup rgb{ColourMatrix::kRgb, true};
  for (int bits : {8, 10}) {
    Picture picture(3, 2, bits, 0, 0, 3);
    // The extra low bits test rounding at 10 bits: b is 802, or 200.5 in 8-bit steps, and must
    // give 201. r is 1023, or 255.75, and must stop at 255 instead of wrapping to 0.
    const int g = 10 << (bits - 8), b = (200 << (bits - 8)) + (bits > 8 ? 2 : 0), r = (255 << (bits - 8)) + (bits > 8 ? 3 : 0);
    picture.Fill(0, g);
    picture.Fill(1, b);
    picture.Fill(2, r);
    std::vector<uint8_t> bgr(3 * 6);
    ASSERT_TRUE(YuvToBgr(picture.get(), rgb, bgr.data()));
    const std::vector<uint8_t> pixel = {bgr[0], bgr[1], bgr[2]};
    EXPECT_EQ(pixel, (std::vector<uint8_t>{static_cast<uint8_t>(bits > 8 ? 201 : 200), 10, 255})) << bits << " bits";
  }
}

TEST(YuvToBgr, RefusesLayoutsItDoesNotKnow) {
  struct Case {
    int shift_x, shift_y;
    ColourSetup setup;
  };
  // Refused are a horizontal shift of 3, a vertical shift of 2, and RGB planes with subsampling,
  // since copying RGB needs a sample of each component per pixel.
  const Case cases[] = {{3, 0, k601}, {0, 2, k601}, {1, 1, {ColourMatrix::kRgb, true}}};
  for (const Case& c : cases) {
    Picture picture(8, 8, 8, c.shift_x, c.shift_y);
    // Prefilled so that any write shows: both converters must refuse before they touch the output.
    std::vector<uint8_t> bgr(3 * 64, 7);
    EXPECT_FALSE(YuvToBgr(picture.get(), c.setup, bgr.data())) << c.shift_x << " " << c.shift_y;
    EXPECT_FALSE(YuvToBgrReference(picture.get(), c.setup, bgr.data())) << c.shift_x << " " << c.shift_y;
    EXPECT_EQ(bgr, std::vector<uint8_t>(3 * 64, 7));
  }
}

}  // namespace
