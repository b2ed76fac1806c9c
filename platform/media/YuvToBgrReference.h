// The colour converter's reference: the routes of YuvToBgr.h a pixel at a
// time, with nothing precomputed, for tests to hold the fast one against.
#pragma once

#include <cstdint>

#include "platform/media/YuvToBgr.h"

// As YuvToBgr.
bool YuvToBgrReference(const YuvPicture& picture, const ColourSetup& setup, uint8_t* bgr);
