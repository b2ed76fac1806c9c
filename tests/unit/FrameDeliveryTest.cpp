// Frame delivery into each pixel layout through both entry paths that share
// it, held against one reference written from the layouts' definitions: the
// stored back-end's GetFrame (the store's rows, top down and red first) and
// the sample grabber callback's BufferCB (a graph's rows, bottom up and blue
// first); also what the callback leaves alone and that it always pauses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MediaMocks.h"
#include "TestSupport.h"
#include "framegrabber/AviHeader.h"
#include "framegrabber/CSampleGrabberCB.h"
#include "framegrabber/PixelLayout.h"
#include "framegrabber/Rearrange.h"

namespace {

using ::testing::Return;

constexpr uint8_t kUntouched = 0xEE;

// A picture as the store holds it: byte (y, x, c) at 3*(y*W + x) + c, with
// c 0 red, 1 green, 2 blue.
struct Picture {
  int32_t width, height;
  Bytes rgb;
  size_t w() const { return static_cast<size_t>(width); }
  size_t h() const { return static_cast<size_t>(height); }
  uint8_t At(size_t y, size_t x, size_t c) const { return rgb[3 * (y * w() + x) + c]; }
};

// The reference: every byte put where its layout's definition says.
Bytes Reference(const Picture& p, int32_t layout) {
  const size_t w = p.w(), h = p.h();
  Bytes out(3 * w * h);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      for (size_t c = 0; c < 3; ++c) {
        const uint8_t value = p.At(y, x, c);
        if (layout == Planar) out[c * w * h + x * h + y] = value;
        if (layout == Rgb) out[3 * (y * w + x) + c] = value;
        if (layout == Bgr) out[3 * (y * w + x) + (2 - c)] = value;
      }
  return out;
}

// The picture as a graph hands it to the callback: bottom row first, each
// pixel blue, green, red.
Bytes AsGraphDelivers(const Picture& p) {
  const size_t w = p.w(), h = p.h();
  Bytes out(3 * w * h);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      for (size_t c = 0; c < 3; ++c) out[3 * w * (h - 1 - y) + 3 * x + (2 - c)] = p.At(y, x, c);
  return out;
}

// The stored path: the picture as a store's one frame, fetched into a
// record of its size.
Bytes FetchStored(const Picture& p, int32_t layout) {
  TestStore store(p.width, p.height, false, {Deflate(p.rgb)});
  AviHeader record{};
  std::vector<char> message(kMessageBufferSize);
  record.vid_header = &store.reader();
  record.width = p.width;
  record.height = p.height;
  record.pixel_layout = layout;
  record.message_buffer = message.data();
  EXPECT_EQ(record.GetFrame(0), FrameFetch::kDelivered);
  const Bytes delivered(record.frame_buffer, record.frame_buffer + p.rgb.size());
  delete[] record.frame_buffer;
  return delivered;
}

// The graph path: one delivery of `source` (`length` bytes said) into a
// fresh callback; returns its destination.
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

Bytes DeliverFromGraph(const Picture& p, int32_t layout) {
  const Bytes source = AsGraphDelivers(p);
  return Deliver(p.width, p.height, layout, source, static_cast<LONG>(source.size()));
}

// The shared routine itself on rows neither path hands it: bottom up but red
// first, with a gap of 5 bytes after each row.
Bytes DeliverFromGappedRows(const Picture& p, int32_t layout) {
  constexpr size_t kGap = 5;
  const size_t row = 3 * p.w(), stride = row + kGap;
  Bytes rows(stride * p.h(), 0xA5);
  for (size_t y = 0; y < p.h(); ++y)
    std::copy_n(p.rgb.begin() + static_cast<ptrdiff_t>(row * y), row,
                rows.begin() + static_cast<ptrdiff_t>(stride * (p.h() - 1 - y)));
  const SourceRows source{rows.data() + stride * (p.h() - 1), -static_cast<ptrdiff_t>(stride),
                          ChannelOrder::kRedFirst};
  Bytes out(p.rgb.size() + 1, kUntouched);
  DeliverFrame(source, out.data(), p.width, p.height, layout);
  EXPECT_EQ(out.back(), kUntouched) << "wrote past the destination";
  out.pop_back();
  return out;
}

Bytes Sequence(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

Bytes Ramp(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i + 1);
  return b;
}

// One table for both paths. A case with bytes given is of the picture whose
// bytes are 0, 1, 2, ... in the store's order, and the bytes pin the
// reference; the others are random pictures of sizes around the planar
// copy's tiles of 8 columns and blocks of 16 x 16 pixels, and one large
// enough to be shared out among the band workers.
struct Case {
  int32_t width, height, layout;
  Bytes expected;
};

std::vector<Case> DeliveryCases() {
  std::vector<Case> cases = {
      {2, 2, Planar, {0, 6, 3, 9, 1, 7, 4, 10, 2, 8, 5, 11}},
      {2, 2, Rgb, Sequence(12)},
      {2, 2, Bgr, {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9}},
      // 3 wide, 2 high: planes of columns, each column top to bottom; rows
      // of 9 bytes, which a graph would pad to a multiple of 4.
      {3, 2, Planar, {0, 9, 3, 12, 6, 15, 1, 10, 4, 13, 7, 16, 2, 11, 5, 14, 8, 17}},
      {3, 2, Bgr, {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 17, 16, 15}},
      {1, 3, Rgb, Sequence(9)},
      {1, 1, Planar, {0, 1, 2}},
  };
  for (int32_t width : {1, 2, 15, 16, 17, 33, 50, 51})
    for (int32_t height : {1, 2, 3, 16, 17, 33})
      for (int32_t layout : {Planar, Rgb, Bgr}) cases.push_back({width, height, layout, {}});
  for (int32_t layout : {Planar, Rgb, Bgr}) cases.push_back({513, 517, layout, {}});
  return cases;
}

TEST(FrameDelivery, BothPathsDeliverTheReferenceInEachLayout) {
  std::mt19937 random(7);
  for (const Case& c : DeliveryCases()) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " layout " + std::to_string(c.layout));
    Picture picture{c.width, c.height, Sequence(3 * static_cast<size_t>(c.width) * static_cast<size_t>(c.height))};
    if (c.expected.empty()) {
      for (uint8_t& b : picture.rgb) b = static_cast<uint8_t>(random());
    }
    const Bytes reference = Reference(picture, c.layout);
    if (!c.expected.empty()) {
      EXPECT_EQ(reference, c.expected) << "the reference";
    }
    EXPECT_EQ(FetchStored(picture, c.layout), reference) << "stored frame (GetFrame)";
    EXPECT_EQ(DeliverFromGraph(picture, c.layout), reference) << "graph frame (BufferCB)";
    EXPECT_EQ(DeliverFromGappedRows(picture, c.layout), reference) << "gapped rows (DeliverFrame)";
  }
}

// The graph's order itself, as the callback's contract states it.
TEST(FrameDelivery, AGraphDeliversTheBottomRowFirstAndBlueFirst) {
  const Picture picture{2, 2, Sequence(12)};
  EXPECT_EQ(AsGraphDelivers(picture), Bytes({8, 7, 6, 11, 10, 9, 2, 1, 0, 5, 4, 3}));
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

}  // namespace
