// The frame index of an MP4 or QuickTime file from its own sample tables.
#pragma once

#include <string>

#include "platform/media/FrameIndex.h"

// Fills `index` from the first video track of `path`'s moov box; false
// (and `index` untouched) when the file is no plain MP4/QuickTime file or
// its tables are beyond this reader, which leaves it to the demuxing pass.
bool IndexFromMp4(const std::string& path, FrameIndex* index);
