// Fuzz target: the fast demosaic against its reference, bit for bit, on
// arbitrary frame sizes from 1 x 1 up and arbitrary samples. Both write into
// buffers of exactly the frame's size, so a read or write outside the frame
// is caught by the address sanitizer. Sizes that are not positive must write
// nothing.
//
// Input: width (2 bytes), height (1 byte: the low six bits; bit 6 keeps
// the demosaic to SSE2, bit 7 asks for the planar copy too, checked against
// the planar reference), then the samples, repeated to fill the frame.
// Width 1600 (the other colour filter pattern) is reached from the width
// field's top value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framegrabber/DemosaicBayer.h"
#include "framegrabber/DemosaicBayerReference.h"
#include "framegrabber/Rearrange.h"

namespace {

constexpr size_t kMaxSamples = 1u << 12;

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "demosaic: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t width_field = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8;
  int32_t width = width_field == 0xFFFF ? 1600 : static_cast<int32_t>(width_field % 1700) + 1;
  int32_t height = static_cast<int32_t>(data[2] % 64) + 1;
  const bool sse2_only = (data[2] & 0x40) != 0;
  const bool with_planar = (data[2] & 0x80) != 0;
  if (static_cast<size_t>(width) * static_cast<size_t>(height) > kMaxSamples) {
    height = static_cast<int32_t>(kMaxSamples / static_cast<size_t>(width));
  }
  data += 3;
  size -= 3;

  const size_t samples = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> raw(2 * samples);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = size > 0 ? data[i % size] : 0;
  // Heap blocks of exactly the frame's size (no slack for a stray access).
  std::unique_ptr<uint8_t[]> input(new uint8_t[raw.size()]);
  memcpy(input.get(), raw.data(), raw.size());
  std::unique_ptr<uint8_t[]> fast(new uint8_t[3 * samples]);
  std::unique_ptr<uint8_t[]> reference(new uint8_t[3 * samples]);
  memset(fast.get(), 0xA5, 3 * samples);
  memset(reference.get(), 0x5A, 3 * samples);

  std::unique_ptr<uint8_t[]> planar(with_planar ? new uint8_t[3 * samples] : nullptr);
  AllowDemosaicAvx2(!sse2_only);
  DemosaicBayer(input.get(), fast.get(), width, height, planar.get());
  AllowDemosaicAvx2(true);
  DemosaicBayerReference(input.get(), reference.get(), width, height);
  if (with_planar) {
    std::unique_ptr<uint8_t[]> planar_reference(new uint8_t[3 * samples]);
    RearrangePlanarReference(reference.get(), planar_reference.get(), width, height);
    Check(memcmp(planar.get(), planar_reference.get(), 3 * samples) == 0, "the planar copy differs from the reference");
  }
  if (memcmp(fast.get(), reference.get(), 3 * samples) != 0) {
    for (size_t i = 0; i < 3 * samples; ++i) {
      if (fast[i] != reference[i]) {
        fprintf(stderr, "demosaic: %d x %d: byte %zu (y %zu, x %zu, colour %zu) is %u, reference %u\n", width, height,
                i, i / 3 / static_cast<size_t>(width), i / 3 % static_cast<size_t>(width), i % 3, fast[i],
                reference[i]);
        break;
      }
    }
    abort();
  }

  // Not positive in either dimension: nothing written.
  const int32_t bad_sizes[][2] = {{0, height}, {width, 0}, {-width, height}, {width, -height}};
  for (const auto& bad : bad_sizes) {
    DemosaicBayer(input.get(), fast.get(), bad[0], bad[1]);
    Check(memcmp(fast.get(), reference.get(), 3 * samples) == 0, "a size that is not positive wrote bytes");
  }
  return 0;
}
