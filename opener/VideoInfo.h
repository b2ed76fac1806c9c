// The info struct of [movex_handle, info] = movexAttach(file): what an
// opened video source record holds, in the words of movexAttach's help.
#pragma once

#include "framegrabber/AviHeader.h"
#include "platform/MexApi.h"

// A new 1 x 1 struct for the record opened from `file` (the char array
// movexAttach was given).
mxArray* MakeVideoInfo(const mxArray* file, const AviHeader& record);
