// The fetch path allocates nothing after the first frame: ReadFrame (seek,
// read, inflate, demosaic), GetFrame's rearrangement and the byte -> double
// copy, over every frame kind and pixel layout. Every heap allocation of
// the process is counted: through malloc itself, or through the
// sanitizer's allocation hook under AddressSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <vector>

#include "TestSupport.h"
#include "framegrabber/AviHeader.h"
#include "framegrabber/ByteToDouble.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
void CountAllocation(const volatile void*, size_t) { ++g_allocations; }
void IgnoreFree(const volatile void*) {}
const int g_hooks_installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
}  // namespace
#else
// glibc lets a program replace malloc and friends; these count and hand on
// to glibc's own allocator, so operator new, stdio and libraries are all
// counted.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
  ++g_allocations;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  ++g_allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  ++g_allocations;
  return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
  ++g_allocations;
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  ++g_allocations;
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
  ++g_allocations;
  *block = __libc_memalign(alignment, size);
  return *block != nullptr ? 0 : 12;  // ENOMEM
}
void free(void* block) { __libc_free(block); }
}
#endif

namespace {

constexpr int32_t kWidth = 322;  // odd tile count, not a multiple of 16
constexpr int32_t kHeight = 241;

Bytes Frame(size_t n, int seed) {
  std::mt19937 rng(static_cast<unsigned>(seed));
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i / 5) % 180 + rng() % 7);
  return b;
}

TEST(FetchPath, AllocatesNothingAfterTheFirstFrame) {
  // The counter must see this process's allocations at all.
  const long probe = g_allocations.load();
  delete new std::vector<int>(100, 1);
  ASSERT_GT(g_allocations.load(), probe) << "allocation counting does not work";

  for (bool bayer : {false, true}) {
    for (int32_t layout : {Planar, Rgb, Bgr}) {
      SCOPED_TRACE(std::string(bayer ? "Bayer" : "RGB") + ", layout " + std::to_string(layout));
      const size_t raw_size = static_cast<size_t>(kWidth) * kHeight * (bayer ? 2 : 3);
      // Frame 2 is empty; frame 3, the last, runs to the end of the file.
      TestStore store(kWidth, kHeight, bayer,
                      {Deflate(Frame(raw_size, 1)), Deflate(Frame(raw_size, 2), 1), Bytes{},
                       Deflate(Frame(raw_size, 4), 9)});
      AviHeader record{};
      record.vid_header = &store.reader();
      record.width = kWidth;
      record.height = kHeight;
      record.pixel_layout = layout;
      std::vector<char> message(kMessageBufferSize);
      record.message_buffer = message.data();
      std::vector<double> pixmap(static_cast<size_t>(kWidth) * kHeight * 3);  // the host's reused array

      ASSERT_EQ(record.GetFrame(0), FrameFetch::kDelivered);
      BytesToDoubles(record.frame_buffer, pixmap.data(), pixmap.size());

      const int order[] = {1, 3, 2, 0, 3, 3, 1, 2, 0, 1};
      bool all_delivered = true;
      const long before = g_allocations.load();
      for (int frame : order) {
        all_delivered = all_delivered && record.GetFrame(frame) == FrameFetch::kDelivered;
        BytesToDoubles(record.frame_buffer, pixmap.data(), pixmap.size());
      }
      const long allocations = g_allocations.load() - before;
      EXPECT_TRUE(all_delivered);
      EXPECT_EQ(allocations, 0);
      delete[] record.frame_buffer;
    }
  }
}

}  // namespace
