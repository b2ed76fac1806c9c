// Opening a frame store as a video source record: the record's fields and
// a frame store reader (VidHeader) over the open file, set up the way the
// frame reader requires (see framegrabber/VidHeader.h).
#pragma once

#include <cstdint>
#include <string>

#include "framegrabber/AviHeader.h"

// Fills `record` (zeroed by the caller) for the store at `path`. False with
// the reason in `why` when the file is not a valid store or cannot be
// read; the record then owns nothing.
bool OpenFrameStore(const char* path, int32_t pixel_layout, AviHeader* record, std::string* why);

// True when the file at `path` starts like a frame store, so that its
// faults are reported as a damaged store rather than an unknown file.
bool IsFrameStoreFile(const char* path);
