// The sample grabber filter: passes video through and hands every frame
// (one-shot: the frame the seek asked for) to an ISampleGrabberCB's
// BufferCB, as bottom-up BGR with rows of exactly 3*width bytes (media
// type RGB24). Its part of the pipeline is a colour converter to BGR
// (the caps of AddConverter, PipelineBuilder.cpp) and the tap around it
// (GrabberTap.h), where the delivery happens on a streaming thread.
#pragma once

#include "platform/media/Filter.h"
#include "platform/media/GrabberSettings.h"

class SampleGrabberFilter final : public FilterBase, public ISampleGrabber {
 public:
  SampleGrabberFilter();
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  MOVEX_LAYER_REFCOUNT
  STDMETHODIMP SetOneShot(BOOL one_shot) override;
  STDMETHODIMP SetMediaType(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP SetBufferSamples(BOOL buffer_samples) override;
  STDMETHODIMP SetCallback(ISampleGrabberCB* callback, LONG which) override;

  // Leaving its graph, the grabber lets go of its callback: the record's
  // teardown deletes the callback right after releasing the graph, even
  // when a pin or filter reference of the grabber is still held somewhere.
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

  bool Accepts(const PinImpl* pin, MediaKind media, const PinImpl* from) const override;
  MediaKind OutputMedia(const PinImpl* pin) const override;
  // Converts the frames and taps them (GrabberTap.h).
  GstPad* BuildPart(PinImpl* input, PipelineBuilder& builder) override;


 private:
  ~SampleGrabberFilter() override;
  SharedGrabberSettings settings_;  // read by its tap
};
