// Frame inflate on libdeflate: whole-buffer decompression of one zlib
// stream, with one decompressor per thread made on the thread's first frame
// and freed when the thread ends, so frames allocate nothing. Only in builds
// that have libdeflate (MOVEX_HAVE_LIBDEFLATE); elsewhere this file is empty.
#include "framegrabber/FrameInflate.h"

#if defined(MOVEX_HAVE_LIBDEFLATE)

#include <libdeflate.h>

#include <cstddef>

namespace {

class ThreadDecompressor {
 public:
  ThreadDecompressor() : decompressor_(libdeflate_alloc_decompressor()) {}
  ~ThreadDecompressor() {
    if (decompressor_ != nullptr) libdeflate_free_decompressor(decompressor_);
  }
  ThreadDecompressor(const ThreadDecompressor&) = delete;
  ThreadDecompressor& operator=(const ThreadDecompressor&) = delete;
  libdeflate_decompressor* get() const { return decompressor_; }

 private:
  libdeflate_decompressor* decompressor_;
};

}  // namespace

bool InflateFrameLibdeflate(const uint8_t* src, uint32_t src_length, uint8_t* dst, uint32_t* dst_length) {
  thread_local ThreadDecompressor decompressor;
  // Out of memory for the decompressor: zlib still gets the frame through.
  if (decompressor.get() == nullptr) return InflateFrameZlib(src, src_length, dst, dst_length);

  size_t produced = 0;
  switch (libdeflate_zlib_decompress(decompressor.get(), src, src_length, dst, *dst_length, &produced)) {
    case LIBDEFLATE_SUCCESS:
      *dst_length = static_cast<uint32_t>(produced);
      return true;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      // More data than fits: the buffer counts as filled, as with zlib.
      return false;
    default:
      // Damaged or cut: libdeflate does not say how far it got. zlib, the
      // reference, inflates it again and gives the count (a rare path).
      return InflateFrameZlib(src, src_length, dst, dst_length);
  }
}

#endif  // MOVEX_HAVE_LIBDEFLATE
