// A handle as an entry's argument (movexGrab, movexRelease, movexAttach's
// release): recognising a movex handle before any pointer in it is
// followed. Where the opener's registry is linked (MOVEX_HANDLE_REGISTRY:
// every build of ours with the opener), a handle is a record only while its
// bytes are exactly those of a record the opener made and has not given
// back, so a stale copy, a reloaded, edited or forged handle is refused.
// Without it (the Windows build, whose opener is outside this system) the
// bytes must at least be consistent with a record (framegrabber/RecordCheck.h).
#pragma once

#include "framegrabber/AviHeader.h"
#include "platform/MexApi.h"

#if defined(MOVEX_HANDLE_REGISTRY)
#include "opener/HandleRegistry.h"
#else
#include "framegrabber/RecordCheck.h"
#endif

// The bytes of `handle` read as a record, without judging them: null unless
// the array is a real, full double array of at least kHandleMinElements.
inline AviHeader* RecordBytesOfHandle(const mxArray* handle) {
  // A complex or sparse array's data is not one block of the array's bytes.
  if (mxGetClassID(handle) != mxDOUBLE_CLASS || mxIsComplex(handle) || mxIsSparse(handle)) return nullptr;
  if (mxGetNumberOfElements(handle) < kHandleMinElements) return nullptr;
  return reinterpret_cast<AviHeader*>(mxGetPr(handle));
}

// True when a record's bytes may be followed: a live record of the
// registry, or, without one, bytes consistent with a record.
inline bool IsLiveRecord(const AviHeader& record) {
#if defined(MOVEX_HANDLE_REGISTRY)
  return MovexIsLiveRecord(&record);
#else
  return IsUsableRecord(record);
#endif
}

// The record held by `handle`, or null when the array is not a live handle.
inline AviHeader* RecordOfHandle(const mxArray* handle) {
  AviHeader* record = RecordBytesOfHandle(handle);
  return record != nullptr && IsLiveRecord(*record) ? record : nullptr;
}
