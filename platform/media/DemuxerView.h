// What the engine's demuxer reads of a file, where that differs from the
// file's own bytes (Mp4DemuxerView, Mp4Index.h). The file is never written.
#pragma once

#include <gst/gst.h>

#include <string>

#include "platform/media/Mp4Index.h"

// The view of `path` its demuxer must be shown: the file as it is (and an
// open end) unless an MP4 file's tables call for another.
Mp4DemuxerView DemuxerViewOf(const std::string& path);

// Shows the elements that read `source` (a filesrc) the file as `view`
// says.
void ShowFileToDemuxer(GstElement* source, const Mp4DemuxerView& view);
