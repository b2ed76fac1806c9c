// The sample grabber callback: bottom-up BGR into each layout, what it
// leaves alone, that it always pauses the graph, and its COM answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "MediaMocks.h"
#include "framegrabber/CSampleGrabberCB.h"
#include "framegrabber/PixelLayout.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::Return;

constexpr uint8_t kUntouched = 0xEE;

// Runs one delivery into a fresh callback and returns its destination.
Bytes Deliver(int32_t width, int32_t height, int32_t layout, Bytes source, LONG length) {
  MockControl control;
  EXPECT_CALL(control, Pause()).WillOnce(Return(S_OK));
  const size_t size = static_cast<size_t>(width > 0 && height > 0 ? 3 * width * height : 0);
  uint8_t* buffer = new uint8_t[size + 1];
  std::fill(buffer, buffer + size + 1, kUntouched);
  CSampleGrabberCB callback(width, height, buffer, layout, &control);
  EXPECT_EQ(callback.BufferCB(0.5, source.empty() ? nullptr : source.data(), length), S_OK);
  EXPECT_EQ(buffer[size], kUntouched) << "wrote past the destination";
  return Bytes(buffer, buffer + size);
}

Bytes Ramp(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i + 1);
  return b;
}

TEST(BufferCB, CopiesBottomUpBgrIntoEachLayout) {
  struct Case {
    int32_t width, height, layout;
    Bytes expected;  // of a delivery whose bytes are 1, 2, 3, ...
  };
  const Case cases[] = {
      {2, 2, Planar, {9, 3, 12, 6, 8, 2, 11, 5, 7, 1, 10, 4}},
      {2, 2, Rgb, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
      {2, 2, Bgr, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
      // Rows of 9 bytes: no padding to a multiple of 4.
      {3, 2, Planar, {12, 3, 15, 6, 18, 9, 11, 2, 14, 5, 17, 8, 10, 1, 13, 4, 16, 7}},
      {3, 2, Bgr, {10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {1, 3, Rgb, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    const size_t n = static_cast<size_t>(3 * c.width * c.height);
    EXPECT_EQ(Deliver(c.width, c.height, c.layout, Ramp(n), static_cast<LONG>(n)), c.expected)
        << c.width << "x" << c.height << " layout " << c.layout;
  }
}

// Every layout against the per-byte rules, on sizes around the planar
// copy's tiles of 16 columns and on random bytes.
TEST(BufferCB, MatchesTheRulesOnManySizes) {
  std::mt19937 random(7);
  for (int32_t width : {1, 2, 15, 16, 17, 33, 50, 51}) {
    for (int32_t height : {1, 2, 3, 17}) {
      const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
      Bytes source(3 * w * h);
      for (uint8_t& b : source) b = static_cast<uint8_t>(random());
      Bytes planar(3 * w * h), rgb(3 * w * h), bgr(3 * w * h);
      for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
          for (size_t k = 0; k < 3; ++k) {
            const uint8_t byte = source[3 * w * (h - 1 - y) + 3 * x + k];  // k: 0 blue, 1 green, 2 red
            planar[(2 - k) * w * h + x * h + y] = byte;
            rgb[3 * (y * w + x) + (2 - k)] = byte;
            bgr[3 * (y * w + x) + k] = byte;
          }
      const LONG length = static_cast<LONG>(source.size());
      EXPECT_EQ(Deliver(width, height, Planar, source, length), planar) << width << "x" << height;
      EXPECT_EQ(Deliver(width, height, Rgb, source, length), rgb) << width << "x" << height;
      EXPECT_EQ(Deliver(width, height, Bgr, source, length), bgr) << width << "x" << height;
    }
  }
}

// Rows padded to a multiple of 4 bytes, recognised by the exact padded
// length, give the same frame as unpadded rows.
TEST(BufferCB, ReadsRowsPaddedToFourBytes) {
  const Bytes rows = Ramp(18);  // 3 x 2: two rows of 9 bytes
  Bytes padded;
  for (size_t y = 0; y < 2; ++y) {
    padded.insert(padded.end(), rows.begin() + static_cast<long>(9 * y), rows.begin() + static_cast<long>(9 * y + 9));
    padded.insert(padded.end(), {0xF0, 0xF1, 0xF2});
  }
  for (int32_t layout : {Planar, Rgb, Bgr}) {
    EXPECT_EQ(Deliver(3, 2, layout, padded, 24), Deliver(3, 2, layout, rows, 18)) << "layout " << layout;
  }
}

// Whatever is not copied, the graph is still paused and S_OK returned.
TEST(BufferCB, CopiesNothingButStillPauses) {
  struct Case {
    const char* name;
    int32_t width, height, layout;
    LONG length;
  };
  const Case cases[] = {
      {"unknown layout", 2, 2, 3, 12},
      {"zero width", 0, 2, Planar, 12},
      {"zero height", 2, 0, Rgb, 12},
      {"delivery one byte short", 2, 2, Planar, 11},
      {"negative length", 2, 2, Bgr, -1},
  };
  for (const Case& c : cases) {
    const Bytes got = Deliver(c.width, c.height, c.layout, Ramp(12), c.length);
    EXPECT_EQ(got, Bytes(got.size(), kUntouched)) << c.name;
  }
}

TEST(CSampleGrabberCB, AnswersItsTwoInterfacesAndKeepsNoCount) {
  CSampleGrabberCB callback(1, 1, new uint8_t[3], Planar, nullptr);
  void* out = &callback;
  EXPECT_EQ(callback.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(callback.QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
  EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&callback));
  out = nullptr;
  EXPECT_EQ(callback.QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&callback));
  EXPECT_EQ(callback.QueryInterface(IID_IMediaControl, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(callback.AddRef(), 2u);
    EXPECT_EQ(callback.Release(), 1u);
    EXPECT_EQ(callback.Release(), 1u);
  }
  EXPECT_EQ(callback.SampleCB(0.0, nullptr), S_OK);
}

}  // namespace
