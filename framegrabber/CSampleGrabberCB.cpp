#include "framegrabber/CSampleGrabberCB.h"

#include <cstddef>

#include "framegrabber/PixelLayout.h"

namespace {
constexpr size_t kPlanarTile = 16;  // columns per tile
}  // namespace

STDMETHODIMP CSampleGrabberCB::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualGUID(iid, IID_ISampleGrabberCB) || IsEqualGUID(iid, IID_IUnknown)) {
    *object = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CSampleGrabberCB::SampleCB(double, IMediaSample*) { return S_OK; }

// The source holds `height` rows of 3*width bytes, bottom row first, pixels
// blue, green, red. A graph that pads each row to a multiple of 4 bytes (the
// bitmap convention) is recognised by a length of exactly `height` padded
// rows. A delivery shorter than the frame is not read at all, so the
// destination keeps its previous frame.
STDMETHODIMP CSampleGrabberCB::BufferCB(double, BYTE* source, LONG length) {
  if (width > 0 && height > 0 && source != nullptr) {
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t row = 3 * w;
    const size_t padded_row = (row + 3) & ~static_cast<size_t>(3);
    const size_t delivered = length > 0 ? static_cast<size_t>(length) : 0;
    const size_t stride = delivered == padded_row * h ? padded_row : row;
    if (delivered >= stride * h) {
      switch (pixel_layout) {
        case Planar: {
          // dst[c*W*H + x*H + y] = the pixel's byte 2 - c. In tiles of
          // columns: each source row is read once per tile, left to right,
          // and the tile's destination columns stay in cache.
          const size_t plane = w * h;
          for (size_t x0 = 0; x0 < w; x0 += kPlanarTile) {
            const size_t x1 = x0 + kPlanarTile < w ? x0 + kPlanarTile : w;
            for (size_t y = 0; y < h; ++y) {
              const uint8_t* src = source + stride * (h - 1 - y);
              for (size_t x = x0; x < x1; ++x) {
                uint8_t* dst = buffer + x * h + y;
                dst[0] = src[3 * x + 2];
                dst[plane] = src[3 * x + 1];
                dst[2 * plane] = src[3 * x];
              }
            }
          }
          break;
        }
        case Rgb:
          for (size_t y = 0; y < h; ++y) {
            const uint8_t* src = source + stride * (h - 1 - y);
            uint8_t* dst = buffer + row * y;
            for (size_t x = 0; x < w; ++x) {
              dst[3 * x] = src[3 * x + 2];
              dst[3 * x + 1] = src[3 * x + 1];
              dst[3 * x + 2] = src[3 * x];
            }
          }
          break;
        case Bgr:
          for (size_t y = 0; y < h; ++y) {
            const uint8_t* src = source + stride * (h - 1 - y);
            uint8_t* dst = buffer + row * y;
            for (size_t i = 0; i < row; ++i) dst[i] = src[i];
          }
          break;
        default:
          break;
      }
    }
  }
  media_control->Pause();
  return S_OK;
}
