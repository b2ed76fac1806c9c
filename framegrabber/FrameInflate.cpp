// Frame inflate on zlib: one uncompress call straight into the destination.
#include "framegrabber/FrameInflate.h"

#include <zlib.h>

bool InflateFrame(const uint8_t* src, uint32_t src_length, uint8_t* dst, uint32_t* dst_length) {
  uLongf produced = *dst_length;
  int status = uncompress(dst, &produced, src, src_length);
  *dst_length = static_cast<uint32_t>(produced);
  return status == Z_OK;
}

uint64_t InflateSourceBound(uint32_t raw_size) { return compressBound(raw_size); }
