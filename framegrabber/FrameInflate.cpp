// Frame inflate: picks the inflater of this build. zlib is the reference
// and the Windows build's; libdeflate is the fast one on Linux.
#include "framegrabber/FrameInflate.h"

bool InflateFrame(const uint8_t* src, uint32_t src_length, uint8_t* dst, uint32_t* dst_length) {
#if defined(MOVEX_HAVE_LIBDEFLATE)
  return InflateFrameLibdeflate(src, src_length, dst, dst_length);
#else
  return InflateFrameZlib(src, src_length, dst, dst_length);
#endif
}
