// Recognising a movex handle: a double array whose bytes could be a video
// source record. A record made by the opener always passes; a zero-filled or
// released array, or one whose fields contradict each other, fails before
// any of its pointers is followed. It cannot tell a stale copy of a record
// that was released through another array from a live one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framegrabber/AviHeader.h"
#include "platform/MexApi.h"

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

// The record held by `handle`: a real, full double array of at least
// kHandleMinElements elements whose bytes pass IsUsableRecord. Null when
// the array cannot be a handle.
inline AviHeader* RecordOfHandle(const mxArray* handle) {
  // A complex or sparse array's data is not one block of the array's bytes.
  if (mxGetClassID(handle) != mxDOUBLE_CLASS || mxIsComplex(handle) || mxIsSparse(handle)) return nullptr;
  if (mxGetNumberOfElements(handle) < kHandleMinElements) return nullptr;
  AviHeader* record = reinterpret_cast<AviHeader*>(mxGetPr(handle));
  return IsUsableRecord(*record) ? record : nullptr;
}
