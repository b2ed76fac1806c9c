// Stored frame fetch against its floor, on 1600 x 1200 stores at zlib
// level 6: ReadFrame + GetFrame (Planar) + the byte -> double copy into a
// reused array, against the fastest inflater available (libdeflate) on the
// same stream in memory plus one straight byte -> double pass over the same
// array. Checks the delivered frame before it times anything.
#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "framegrabber/AviHeader.h"
#include "framegrabber/ByteToDouble.h"
#include "framegrabber/DemosaicBayerReference.h"
#include "framegrabber/Rearrange.h"
#include "framegrabber/WorkerPool.h"
#include "tests/support/TestStore.h"

namespace {

constexpr int kFrames = 8;
constexpr int kRepeats = 41;

bool Measure(bool bayer) {
  std::vector<Bytes> raw, packed;
  for (int n = 0; n < kFrames; ++n) {
    raw.push_back(bayer ? BenchBayerFrame(n) : BenchRgbFrame(n));
    packed.push_back(Deflate(raw.back(), 6));
  }
  TestStore store(kBenchWidth, kBenchHeight, bayer, packed);
  AviHeader record{};
  record.vid_header = &store.reader();
  record.width = kBenchWidth;
  record.height = kBenchHeight;
  record.pixel_layout = Planar;
  std::vector<char> message(kMessageBufferSize);
  record.message_buffer = message.data();

  const size_t n = static_cast<size_t>(kBenchWidth) * kBenchHeight * 3;
  std::vector<double> pixmap(n);  // reused, as a host reuses an array

  // The check: frame 3 as the references make it.
  {
    Bytes rgb(n), planar(n);
    if (bayer) {
      DemosaicBayerReference(raw[3].data(), rgb.data(), kBenchWidth, kBenchHeight);
    } else {
      rgb = raw[3];
    }
    RearrangePlanarReference(rgb.data(), planar.data(), kBenchWidth, kBenchHeight);
    if (record.GetFrame(3) != FrameFetch::kDelivered) return false;
    BytesToDoubles(record.frame_buffer, pixmap.data(), n);
    for (size_t i = 0; i < n; ++i)
      if (pixmap[i] != planar[i]) {
        fprintf(stderr, "fetch_bench: %s frame differs from the reference at %zu\n", bayer ? "Bayer" : "RGB", i);
        return false;
      }
  }

  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  Bytes inflated(raw[0].size()), floor_bytes(n);
  bool delivered = true;
  const int order[kFrames] = {5, 2, 7, 0, 3, 6, 1, 4};
  const Timings t = MeasurePair(
      kRepeats,
      [&](int r) {
        delivered = delivered && record.GetFrame(order[r % kFrames]) == FrameFetch::kDelivered;
        BytesToDoubles(record.frame_buffer, pixmap.data(), n);
      },
      [&](int r) {
        const Bytes& stream = packed[static_cast<size_t>(order[r % kFrames])];
        size_t produced = 0;
        delivered = delivered && libdeflate_zlib_decompress(decompressor, stream.data(), stream.size(),
                                                            inflated.data(), inflated.size(),
                                                            &produced) == LIBDEFLATE_SUCCESS;
        // The RGB floor passes over the inflated frame itself; the Bayer
        // floor over a frame-sized block (its samples are fewer bytes). One
        // straight pass: on one thread.
        LimitBandWorkers(1);
        BytesToDoubles(bayer ? floor_bytes.data() : inflated.data(), pixmap.data(), n);
        LimitBandWorkers(0);
      });
  libdeflate_free_decompressor(decompressor);
  delete[] record.frame_buffer;
  if (!delivered) {
    fprintf(stderr, "fetch_bench: a frame was not delivered\n");
    return false;
  }
  PrintRow(bayer ? "Bayer frame fetch" : "RGB frame fetch", t, bayer ? 1.5 : 1.3,
           "libdeflate inflate + byte->double pass");
  return true;
}

}  // namespace

int main() {
  const bool ok = Measure(false) && Measure(true);
  return ok ? 0 : 1;
}
