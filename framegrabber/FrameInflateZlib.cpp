// Frame inflate on zlib: one uncompress call straight into the destination.
// uncompress sets up and discards its inflate state on every call.
#include <zlib.h>

#include "framegrabber/FrameInflate.h"

bool InflateFrameZlib(const uint8_t* src, uint32_t src_length, uint8_t* dst, uint32_t* dst_length) {
  uLongf produced = *dst_length;
  const int status = uncompress(dst, &produced, src, src_length);
  *dst_length = static_cast<uint32_t>(produced);
  return status == Z_OK;
}
