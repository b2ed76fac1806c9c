#include "framegrabber/CSampleGrabberCB.h"

#include <cstddef>

#include "framegrabber/Rearrange.h"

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
    const size_t h = static_cast<size_t>(height);
    const size_t row = 3 * static_cast<size_t>(width);
    const size_t padded_row = (row + 3) & ~static_cast<size_t>(3);
    const size_t delivered = length > 0 ? static_cast<size_t>(length) : 0;
    const size_t stride = delivered == padded_row * h ? padded_row : row;
    if (delivered >= stride * h) {
      const SourceRows bottom_up{source + stride * (h - 1), -static_cast<ptrdiff_t>(stride), ChannelOrder::kBlueFirst};
      DeliverFrame(bottom_up, buffer, width, height, pixel_layout);
    }
  }
  media_control->Pause();
  return S_OK;
}
