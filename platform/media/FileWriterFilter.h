// The file writer filter: takes AVI bytes and writes them to the file it
// was named. At run time an fdsink on a descriptor of its own, and a probe
// that follows where the sink writes, so the file is cut to what was
// written once the stream ends.
#pragma once

#include <string>

#include "platform/media/Filter.h"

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
