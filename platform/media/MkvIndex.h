// The frame index of a Matroska or WebM file from its own block headers.
#pragma once

#include <string>

#include "platform/media/FrameIndex.h"

// Fills `index` from the blocks of the one video track of `path`, exactly
// as the demuxing pass would (a long file's clusters are read on a few
// threads at once); false (and `index` untouched) when the file is no
// plain Matroska/WebM file, holds other than one video track, its coding
// or blocks are beyond this reader, or its elements do not fit the file,
// which leaves it to the demuxing pass. When the user interrupts the
// reading, or the blocks' times pass 2^62 ns once scaled, true with an empty
// `index` whose `error` says so.
bool IndexFromMkv(const std::string& path, FrameIndex* index);
