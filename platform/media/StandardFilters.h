// The filters of the media layer apart from the sample grabber: file
// source, demultiplexer, decoders, renderers, colour space converter, AVI
// multiplexer and file writer: their pins and media, and the parts of the
// pipeline they build (the source's in SourceBranch.cpp, the multiplexer's
// in AviMuxInput.cpp, the file writer's in FileWriterSink.cpp).
#pragma once

#include <string>

#include "platform/media/Filter.h"
#include "platform/media/FrameIndex.h"

class SourceFilter final : public FilterBase {
 public:
  SourceFilter(std::string path, SourceInfo info);
  const std::string& path() const { return path_; }
  const SourceInfo& info() const { return info_; }
  MediaKind OutputMedia(const PinImpl* pin) const override;
  const StreamInfo* StreamAt(const PinImpl*) const override { return nullptr; }
  void BuildBranch(PipelineBuilder& builder) override;
  // The frame index of the first decodable video stream, built on first
  // use (a conversion never needs it); empty with a reason when it cannot
  // be built. Graph thread only.
  FrameIndex& VideoIndex();

 private:
  std::string path_;  // file-system bytes
  SourceInfo info_;
  bool indexed_ = false;
  FrameIndex index_;
};

// One output pin per stream of the source it is connected to.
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
  // decodebin decodes already: the decoder only names what it gives.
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

class AviMuxFilter final : public FilterBase {
 public:
  AviMuxFilter();
  bool Accepts(const PinImpl* pin, MediaKind media, const PinImpl* from) const override;
  MediaKind OutputMedia(const PinImpl* pin) const override;
  const StreamInfo* StreamAt(const PinImpl*) const override { return nullptr; }
  void InputConnected(PinImpl* pin) override;
  GstPad* BuildPart(PinImpl* input, PipelineBuilder& builder) override;
};

class FileWriterFilter final : public FilterBase, public IFileSinkFilter2 {
 public:
  FileWriterFilter();
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  MOVEX_LAYER_REFCOUNT
  STDMETHODIMP SetFileName(LPCOLESTR file_name, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP SetMode(DWORD flags) override;

  bool Accepts(const PinImpl* pin, MediaKind media, const PinImpl* from) const override;
  const std::string& path() const { return path_; }  // empty until named
  bool overwrite() const { return (mode_ & AM_FILE_OVERWRITE) != 0; }
  GstPad* BuildPart(PinImpl* input, PipelineBuilder& builder) override;

 private:
  std::string path_;
  DWORD mode_ = 0;
};

// The bytes of a wide path as the file system takes them: the inverse of
// WidenPath, which made it. False for a null, empty or unconvertible path.
bool WidePathToBytes(LPCWSTR path, std::string* bytes);

// Creates the filter of a class of the registry as IBaseFilter (for
// CoCreateInstance); the source filter is made by the graph itself.
HRESULT CreateStandardFilter(FilterKind kind, REFIID iid, void** object);
