// The frame index of an AVI file from its own index.
#pragma once

#include <string>

#include "platform/media/FrameIndex.h"

// Fills `index` from the index of `path`'s video stream (idx1, or the
// OpenDML super index and its standard index chunks), exactly as the
// demuxing pass would; false (and `index` untouched) when the file is no
// plain AVI file, holds other than one video stream, its coding or index is
// beyond this reader, or the index does not fit the file, which leaves it
// to the demuxing pass. When the user interrupts the reading, or the index
// must be refused (AviIndexRefusal), true with an empty `index` whose
// `error` says why.
bool IndexFromAvi(const std::string& path, FrameIndex* index);

// Why no demuxer may read `path`'s index: an OpenDML index that names one
// standard index chunk twice or lists more chunks than the file can hold,
// or an index (idx1, or the standard indexes) whose chunks take more bytes
// than the file (the same data listed again and again, which a conversion
// would write out again and again); or that the user interrupted the
// reading. Empty for any other file; reads the headers and the index
// entries' sizes, in milliseconds for most files.
std::string AviIndexRefusal(const std::string& path);
