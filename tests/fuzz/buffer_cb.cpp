// Fuzz target: the sample grabber callback's BufferCB with arbitrary frame
// sizes, layouts, delivered lengths and bytes. The delivered buffer is a
// heap block of exactly `length` bytes and the destination one of exactly
// W x H x 3 bytes, so any access outside either is caught by the address
// sanitizer. The result is held against a model written from the callback's
// contract: a delivery of exactly H rows padded to four bytes is read with
// that stride, any other delivery of at least the frame's bytes with rows of
// 3 W bytes, a shorter one (or a layout other than 0, 1, 2, or a size that is
// not positive) leaves the destination as it was; the graph is paused on
// every call and the result is always S_OK.
//
// Input: width, height (1 byte each, signed), layout (1 byte), length kind
// (1 byte), length adjustment (2 bytes), then the frame's bytes, repeated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framegrabber/CSampleGrabberCB.h"
#include "framegrabber/PixelLayout.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "buffer_cb: %s\n", what);
    abort();
  }
}

class CountingControl final : public IMediaControl {
 public:
  int pauses = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Run() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Pause() override {
    ++pauses;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState*) override { return S_OK; }
};

// The destination the callback should leave, from the contract alone.
void Model(const uint8_t* src, size_t length, int32_t width, int32_t height, int32_t layout, uint8_t* dst) {
  if (width <= 0 || height <= 0 || layout < Planar || layout > Bgr) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t row = 3 * w;
  const size_t padded = (row + 3) / 4 * 4;
  const size_t stride = length == padded * h ? padded : row;
  if (length < stride * h) return;
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* pixel = src + stride * (h - 1 - y) + 3 * x;  // blue, green, red
      for (size_t c = 0; c < 3; ++c) {  // red, green, blue
        const uint8_t value = pixel[2 - c];
        switch (layout) {
          case Planar: dst[c * w * h + x * h + y] = value; break;
          case Rgb: dst[3 * (y * w + x) + c] = value; break;
          case Bgr: dst[3 * (y * w + x) + (2 - c)] = value; break;
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int32_t width = static_cast<int8_t>(data[0]);
  const int32_t height = static_cast<int8_t>(data[1]);
  const int32_t layout = static_cast<int32_t>(data[2] % 6) - 1;  // -1 .. 4
  const uint8_t kind = data[3];
  const int32_t adjust = static_cast<int32_t>(static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8);
  data += 6;
  size -= 6;

  const int64_t frame = width > 0 && height > 0 ? int64_t{3} * width * height : 0;
  const int64_t padded = width > 0 && height > 0 ? (int64_t{3} * width + 3) / 4 * 4 * height : 0;
  int64_t length = 0;
  switch (kind % 6) {
    case 0: length = frame; break;                  // exact
    case 1: length = padded; break;                 // rows padded to four bytes
    case 2: length = frame - 1 - adjust % 64; break;  // short
    case 3: length = frame + adjust % 64; break;      // long
    case 4: length = padded + 1 + adjust % 8; break;  // just past padded
    case 5: length = static_cast<int16_t>(adjust); break;  // anything, negative too
  }
  const size_t delivered = length > 0 ? static_cast<size_t>(length) : 0;

  std::unique_ptr<uint8_t[]> source(new uint8_t[delivered > 0 ? delivered : 1]);
  for (size_t i = 0; i < delivered; ++i) source[i] = size > 0 ? data[i % size] : static_cast<uint8_t>(i);
  const size_t destination_size = static_cast<size_t>(frame);
  // One spare byte, so that data() is a real block also for an empty frame.
  std::vector<uint8_t> expected(destination_size + 1);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(0xC3 ^ i);

  CountingControl control;
  // The callback owns its destination (new[]) and frees it when it goes.
  uint8_t* destination = new uint8_t[destination_size > 0 ? destination_size : 1];
  memcpy(destination, expected.data(), destination_size > 0 ? destination_size : 1);
  {
    CSampleGrabberCB callback(width, height, destination, layout, &control);
    Check(callback.BufferCB(0.0, source.get(), static_cast<LONG>(length)) == S_OK, "BufferCB did not answer S_OK");
    Check(control.pauses == 1, "BufferCB did not pause the graph exactly once");
    Model(source.get(), delivered, width, height, layout, expected.data());
    Check(memcmp(destination, expected.data(), destination_size) == 0, "the destination differs from the model");
  }
  return 0;
}
