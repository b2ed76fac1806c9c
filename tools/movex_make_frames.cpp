// Writes self-identifying raw RGB frames (see tests/support/FrameId.h) to
// standard output, for scripts/make-test-video to encode.
// Usage: movex_make_frames COUNT WIDTH HEIGHT
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/FrameId.h"

// Checks the three arguments, then draws each frame into one reused buffer and writes it out
// whole, with no header or separator between frames. Exit code 2 means bad arguments, 1 a failed
// write.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: movex_make_frames COUNT WIDTH HEIGHT\n");
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  const long width = std::strtol(argv[2], nullptr, 10);
  const long height = std::strtol(argv[3], nullptr, 10);
  if (count < 0 || count > 65535 || width < 2 || width > 8192 || height < 2 || height > 8192) {
    std::fprintf(stderr, "movex_make_frames: COUNT must be 0..65535, WIDTH and HEIGHT 2..8192\n");
    return 2;
  }
  // Three bytes per pixel, so 640 by 480 takes 921,600 bytes.
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
  for (long k = 0; k < count; ++k) {
    frame_id::DrawFrame(static_cast<int>(k), static_cast<int>(width), static_cast<int>(height), frame.data());
    if (std::fwrite(frame.data(), frame.size(), 1, stdout) != 1) {
      std::fprintf(stderr, "movex_make_frames: write failed at frame %ld\n", k);
      return 1;
    }
  }
  // Buffered bytes may fail only when flushed, so success is decided here.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
