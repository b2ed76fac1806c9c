// The NAL units of one H.264 or H.265 access unit held in memory, framed
// by length prefixes (MP4, Matroska) or by start codes (elementary and
// transport streams), and the start codes of MPEG video in general.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The position after the next 00 00 01 XX start code at or after `from`
// whose XX satisfies `wanted`, or 0.
template <typename Wanted>
size_t AfterStartCode(const uint8_t* bytes, size_t size, size_t from, Wanted wanted) {
  // Found by its 01 byte: memchr runs through the bytes between.
  for (size_t i = from + 2; i + 2 <= size;) {
    const void* one = std::memchr(bytes + i, 1, size - 1 - i);
    if (one == nullptr) break;
    i = static_cast<size_t>(static_cast<const uint8_t*>(one) - bytes);
    if (bytes[i - 1] == 0 && bytes[i - 2] == 0 && wanted(bytes[i + 1])) return i + 2;
    ++i;
  }
  return 0;
}

// How a stream frames its units and which coding it is.
struct NalLayout {
  int length_size = -1;  // bytes of each unit's length prefix (1 to 4), 0: start codes, -1: no such stream
  bool hevc = false;     // H.265; else H.264
};

// Calls `visit(header)` with the first byte of each non-empty unit of
// `data` in order, until it returns false (a unit's end is not looked for
// then). False when a length prefix overruns the unit.
template <typename Visit>
bool ForEachNal(const uint8_t* data, size_t size, int length_size, Visit visit) {
  size_t at = 0;
  while (at < size) {
    if (length_size > 0) {
      if (size - at < static_cast<size_t>(length_size)) return false;
      size_t length = 0;
      for (int i = 0; i < length_size; ++i) length = (length << 8) | data[at++];
      if (length > size - at) return false;
      if (length > 0 && !visit(data[at])) return true;
      at += length;
    } else {
      at = AfterStartCode(data, size, at, [](uint8_t) { return true; });
      if (at == 0) break;
      if (!visit(data[at - 1])) return true;
    }
  }
  return true;
}

// Whether a unit's header (its first byte) is that of a coded slice.
inline bool IsSliceNal(uint8_t header, bool hevc) {
  if (hevc) return ((header >> 1) & 0x3f) < 32;
  const int type = header & 0x1f;
  return type >= 1 && type <= 5;
}

// Whether an access unit holds a coded picture: one that holds only an
// access unit delimiter, parameter sets, SEI or filler data becomes none.
inline bool HoldsCodedPicture(const uint8_t* data, size_t size, NalLayout layout) {
  bool slice = false;
  const bool whole = ForEachNal(data, size, layout.length_size, [&](uint8_t header) {
    slice = IsSliceNal(header, layout.hevc);
    return !slice;
  });
  return slice || !whole;  // what cannot be read is left a picture
}
