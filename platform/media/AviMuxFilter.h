// The AVI multiplexer filter: one more input whenever the last free one is
// connected, one output of AVI bytes. At run time one avimux per filter,
// and per input a converter (behind a queue for pictures) with a watch on
// the pictures' shape, since an AVI file holds pictures of one size and rate.
#pragma once

#include "platform/media/Filter.h"

class AviMuxFilter final : public FilterBase {
 public:
  AviMuxFilter();
  bool Accepts(const PinImpl* pin, MediaKind media, const PinImpl* from) const override;
  MediaKind OutputMedia(const PinImpl* pin) const override;
  const StreamInfo* StreamAt(const PinImpl*) const override { return nullptr; }
  void InputConnected(PinImpl* pin) override;
  GstPad* BuildPart(PinImpl* input, PipelineBuilder& builder) override;
};
