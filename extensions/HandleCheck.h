// Recognising a movex handle before any pointer in it is followed. Where
// the opener's registry is linked (MOVEX_HANDLE_REGISTRY: every build of
// ours with the opener), a handle is a record only while its bytes are
// exactly those of a record the opener made and has not given back, so a
// stale copy, a reloaded, edited or forged handle is refused. Without it
// (the Windows build, whose opener is outside this system) the bytes must
// at least be consistent with a record: a zero-filled or released array,
// or one whose fields contradict each other, is refused; a stale copy of a
// released record is not recognised there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framegrabber/AviHeader.h"
#include "platform/MexApi.h"

#if defined(MOVEX_HANDLE_REGISTRY)
#include "opener/HandleRegistry.h"
#endif

// True when the record's fields are consistent with a record the frame
// reader can use: a message buffer, exactly one back-end (a frame store, or
// a graph with its four interfaces and its frame block), a positive frame
// size whose H x W x 3 double array can be addressed.
inline bool IsUsableRecord(const AviHeader& record) {
  if (record.message_buffer == nullptr) return false;
  const bool graph_complete = record.graph_builder != nullptr && record.media_control != nullptr &&
                              record.media_event != nullptr && record.media_seeking != nullptr &&
                              record.frame_buffer != nullptr;
  const bool stored = record.vid_header != nullptr;
  if (stored == (record.graph_builder != nullptr)) return false;
  if (!stored && !graph_complete) return false;
  if (record.width <= 0 || record.height <= 0) return false;
  // Width and height are below 2^31, so this product cannot wrap.
  const uint64_t elements = static_cast<uint64_t>(record.width) * static_cast<uint64_t>(record.height) * 3;
  return elements <= static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(double);
}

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
