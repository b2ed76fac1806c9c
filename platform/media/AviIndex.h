// The frame index of an AVI file from its own index.
#pragma once

#include <string>

#include "platform/media/FrameIndex.h"

// Fills `index` from the index of `path`'s video stream (idx1, or the
// OpenDML super index and its standard index chunks), exactly as the
// demuxing pass would; false (and `index` untouched) when the file is no
// plain AVI file, holds other than one video stream, its coding or index is
// beyond this reader, or the index does not fit the file, which leaves it
// to the demuxing pass. When the user interrupts the
// reading, true with an empty `index` whose `error` says so.
bool IndexFromAvi(const std::string& path, FrameIndex* index);
