// The field-consistency test of a record's bytes, for a handle whose bytes
// no registry can vouch for (the Windows build, whose opener is outside
// this system): a zero-filled or released array, or one whose fields
// contradict each other, is refused before any pointer in it is followed.
// A stale copy of a released record passes it.
#pragma once

#include "framegrabber/AviHeader.h"

// True when the record's fields are consistent with a record the frame
// reader can use: a message buffer, exactly one back-end (a frame store, or
// a graph with its four interfaces and its frame block), a positive frame
// size whose H x W x 3 double array can be addressed.
bool IsUsableRecord(const AviHeader& record);
