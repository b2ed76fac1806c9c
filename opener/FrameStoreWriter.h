// Writing a frame store: the header, the offset table and one zlib stream
// per frame (level 6), or nothing for a frame marked empty. The file appears
// at its path only once it is complete.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "opener/FrameStoreFormat.h"

// Fills `raw` (StoreRawSize(shape) bytes) with frame `frame`'s bytes.
using FrameSource = std::function<void(int32_t frame, uint8_t* raw)>;

// Writes the store through a temporary file beside `path`, renamed onto
// `path` when every byte is written and flushed. On failure the temporary
// file is removed, `path` is left as it was, and `why` tells what failed.
// `empty_frames` holds shape.frame_count flags.
bool WriteFrameStore(const std::string& path, const StoreShape& shape, const std::vector<bool>& empty_frames,
                     const FrameSource& source, std::string* why);
