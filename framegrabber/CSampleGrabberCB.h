// CSampleGrabberCB: the sample grabber's callback of a graph-backed video
// source. On every frame it copies the bottom-up 24-bit BGR picture into
// `buffer` in `pixel_layout` order, then pauses the graph. It keeps no
// reference count: the record that holds it deletes it (plain delete).
#pragma once

#include <cstdint>

#include "platform/MediaGraph.h"

class CSampleGrabberCB final : public ISampleGrabberCB {
 public:
  int32_t width;
  int32_t height;
  uint8_t* buffer;  // width*height*3 bytes, owned (new[]), freed by the destructor
  int32_t pixel_layout;
  IMediaControl* media_control;  // borrowed; used only inside BufferCB

  CSampleGrabberCB(int32_t width, int32_t height, uint8_t* buffer, int32_t pixel_layout,
                   IMediaControl* media_control)
      : width(width), height(height), buffer(buffer), pixel_layout(pixel_layout), media_control(media_control) {}
  CSampleGrabberCB(const CSampleGrabberCB&) = delete;
  CSampleGrabberCB& operator=(const CSampleGrabberCB&) = delete;
  // Not virtual: the object is only ever deleted as itself.
  ~CSampleGrabberCB() { delete[] buffer; }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SampleCB(double sample_time, IMediaSample* sample) override;
  STDMETHODIMP BufferCB(double sample_time, BYTE* source, LONG length) override;
};
