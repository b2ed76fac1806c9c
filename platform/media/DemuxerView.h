// What the engine's demuxer reads of a file, where that differs from the
// file's own bytes (Mp4DemuxerView, Mp4Index.h). The file is never written.
#pragma once

#include <gst/gst.h>

#include <string>

// Shows the elements that read `source` (a filesrc reading `path`) the
// file as the demuxer must see it. True when no picture at or after the
// end of the segment the demuxer starts is a frame (an MP4 edit's end),
// false when the stream ends where its samples do.
bool ShowFileToDemuxer(GstElement* source, const std::string& path);
