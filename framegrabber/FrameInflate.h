// The one place frames are inflated, so the inflater can change here alone.
#pragma once

#include <cstdint>

// Inflates one complete zlib stream of src_length bytes into dst, which
// holds *dst_length bytes. On return *dst_length is the number of bytes
// produced. True only when the stream was complete and intact and fitted.
bool InflateFrame(const uint8_t* src, uint32_t src_length, uint8_t* dst, uint32_t* dst_length);

// The largest compressed size of a frame of raw_size bytes.
uint64_t InflateSourceBound(uint32_t raw_size);
