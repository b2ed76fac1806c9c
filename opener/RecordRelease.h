// Giving back a record the opener made: the record's teardown, then what
// the opener itself keeps for it (a frame store's offset table).
#pragma once

#include "framegrabber/AviHeader.h"

// True when the record was given back; false (nothing freed) for a record
// this opener cannot release, i.e. a graph-backed one.
bool ReleaseRecord(AviHeader* record);
