// The registry of live video source records, one per process. movexAttach
// registers each record it makes and unregisters it when it gives the
// record back; movexGrab and movexRelease ask before they follow any
// pointer in a handle. A handle is live only while its bytes are exactly
// those of a registered record, so a stale copy, a handle reloaded from a
// file, or an edited or forged one is never followed.
//
// It lives in a shared library of its own (libmovex_handles.so, beside the
// modules, found through their $ORIGIN run path) because the modules keep
// their own code hidden from each other: a registry linked into each of
// them would be one registry per module. The library is never unloaded
// (linked -z nodelete), so clearing every module keeps the records known.
#pragma once

#include <cstddef>

#include "framegrabber/AviHeader.h"

#define MOVEX_HANDLES_API extern "C" __attribute__((visibility("default")))

// Registers the record whose bytes are at `record` (the handle's data).
// False when it has no back-end to tell it by, or one like it is live.
MOVEX_HANDLES_API bool MovexRegisterRecord(const AviHeader* record);

// True when the bytes at `bytes` are exactly those of a live record.
MOVEX_HANDLES_API bool MovexIsLiveRecord(const AviHeader* bytes);

// Unregisters the live record with exactly these bytes; false when there
// is none (released already, or never made here).
MOVEX_HANDLES_API bool MovexUnregisterRecord(const AviHeader* bytes);

// Records registered and not yet unregistered.
MOVEX_HANDLES_API size_t MovexLiveRecordCount();
