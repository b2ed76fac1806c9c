// The small filters of the media layer: demultiplexer, decoders, renderers
// and colour space converter, their pins and media and the parts of the
// pipeline they build; and the creation of every filter of the class
// registry. The source, the sample grabber, the AVI multiplexer and the
// file writer each have a file of their own.
#pragma once

#include <string>

#include "platform/media/Filter.h"

class SourceFilter;

// One output pin per stream of the source it is connected to; decodebin
// demultiplexes, so it builds nothing of its own.
class DemuxFilter final : public FilterBase {
 public:
  DemuxFilter();
  bool Accepts(const PinImpl* pin, MediaKind media, const PinImpl* from) const override;
  MediaKind OutputMedia(const PinImpl* pin) const override;
  const StreamInfo* StreamAt(const PinImpl* pin) const override;
  void InputConnected(PinImpl* pin) override;
  const SourceFilter* source() const;
};

class DecoderFilter final : public FilterBase {
 public:
  explicit DecoderFilter(bool video);
  bool Accepts(const PinImpl* pin, MediaKind media, const PinImpl* from) const override;
  MediaKind OutputMedia(const PinImpl* pin) const override;
  // decodebin decodes already: the decoder only names what it gives and
  // passes its input on to what it feeds.
  GstPad* BuildPart(PinImpl* input, PipelineBuilder& builder) override;

 private:
  bool video_;
};

// Video, audio or null renderer; renderers never synchronise to a clock.
class RendererFilter final : public FilterBase {
 public:
  explicit RendererFilter(FilterKind kind);
  bool Accepts(const PinImpl* pin, MediaKind media, const PinImpl* from) const override;
  GstPad* BuildPart(PinImpl* input, PipelineBuilder& builder) override;
};

class ColourFilter final : public FilterBase {
 public:
  ColourFilter();
  bool Accepts(const PinImpl* pin, MediaKind media, const PinImpl* from) const override;
  MediaKind OutputMedia(const PinImpl* pin) const override;
  GstPad* BuildPart(PinImpl* input, PipelineBuilder& builder) override;
};

// Creates the filter of a class of the registry as IBaseFilter (for
// CoCreateInstance); the source filter is made by the graph itself.
HRESULT CreateStandardFilter(FilterKind kind, REFIID iid, void** object);
