// The file source filter: one file, its output the file's bytes; what the
// file holds is known from the probe made when the filter is made. It
// owns the frame seeker of the file's first decodable video stream (built
// on first use), which outlives the pipelines, and it builds the
// pipeline's branch of its file: filesrc ! decodebin, whose pads are linked
// to the parts prebuilt for the file's streams as they appear.
#pragma once

#include <memory>
#include <string>

#include "platform/media/Filter.h"
#include "platform/media/FrameSeeker.h"
#include "platform/media/Mp4Index.h"

class SourceFilter final : public FilterBase {
 public:
  SourceFilter(std::string path, SourceInfo info);
  const std::string& path() const { return path_; }
  const SourceInfo& info() const { return info_; }
  // The first decodable video stream, or null.
  const StreamInfo* FirstVideoStream() const;
  MediaKind OutputMedia(const PinImpl* pin) const override;
  const StreamInfo* StreamAt(const PinImpl*) const override { return nullptr; }
  void BuildBranch(PipelineBuilder& builder) override;
  // The seeker over the frame index of the first decodable video stream,
  // built on first use (a conversion never needs it); its index is empty,
  // with a reason, when it cannot be built. Graph thread only.
  FrameSeeker& Seeker();
  FrameSeeker* BuiltSeeker() const { return seeker_.get(); }  // null until Seeker() built it

 private:
  ~SourceFilter() override;
  std::string path_;  // file-system bytes
  SourceInfo info_;
  std::unique_ptr<FrameSeeker> seeker_;
  std::unique_ptr<Mp4DemuxerView> demuxer_view_;  // read when the first pipeline is built
};
