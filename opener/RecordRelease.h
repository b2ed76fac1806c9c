// Giving back a record the opener made: the record's teardown, then what
// the opener itself keeps for it (a frame store's offset table).
#pragma once

#include "framegrabber/AviHeader.h"

// Frees everything the record owns and what the opener keeps for it; the
// record's own bytes (the handle's data) are the caller's.
void ReleaseRecord(AviHeader* record);
