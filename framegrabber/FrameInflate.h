// The one place frames are inflated, so the inflater can change here alone.
#pragma once

#include <cstdint>

// Inflates one complete zlib stream of src_length bytes into dst, which
// holds *dst_length bytes. On return *dst_length is the number of bytes
// produced. True only when the stream was complete and intact and fitted.
//
// Uses libdeflate where the build has it (MOVEX_HAVE_LIBDEFLATE), zlib
// elsewhere (the Windows build). Allocates nothing per call with
// libdeflate: each thread keeps one decompressor, made on its first frame.
bool InflateFrame(const uint8_t* src, uint32_t src_length, uint8_t* dst, uint32_t* dst_length);

// The inflaters behind InflateFrame, each with InflateFrame's contract, so
// tests can hold them against each other. A stream that would inflate to
// more than *dst_length bytes leaves *dst_length unchanged (the buffer was
// filled); for a damaged or cut stream it is the count zlib produced
// before the fault, from either inflater.
bool InflateFrameZlib(const uint8_t* src, uint32_t src_length, uint8_t* dst, uint32_t* dst_length);
#if defined(MOVEX_HAVE_LIBDEFLATE)
bool InflateFrameLibdeflate(const uint8_t* src, uint32_t src_length, uint8_t* dst, uint32_t* dst_length);
#endif
