// Time per frame of the stored fetch path: ReadFrame + GetFrame (Planar),
// and the same plus the byte -> double copy the extension makes, on
// 1600 x 1200 RGB and 10-bit Bayer stores of a smooth image with mild
// noise at zlib level 6. Prints the median and the spread of many runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "TestSupport.h"
#include "framegrabber/AviHeader.h"

namespace {

constexpr int32_t kWidth = 1600;
constexpr int32_t kHeight = 1200;
constexpr int kFrames = 8;
constexpr int kRuns = 40;

Bytes RgbFrame(int n, std::mt19937& noise) {
  Bytes frame(static_cast<size_t>(kWidth) * kHeight * 3);
  std::uniform_int_distribution<int> jitter(-3, 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        const int smooth = (x * (c + 1) / 13 + y / 7 + n * 5) % 220 + 16;
        frame[3 * (static_cast<size_t>(y) * kWidth + x) + c] = static_cast<uint8_t>(smooth + jitter(noise));
      }
  return frame;
}

Bytes BayerFrame(int n, std::mt19937& noise) {
  std::vector<uint16_t> samples(static_cast<size_t>(kWidth) * kHeight);
  std::uniform_int_distribution<int> jitter(-6, 6);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      samples[static_cast<size_t>(y) * kWidth + x] =
          static_cast<uint16_t>((x / 3 + y / 5 + n * 11) % 900 + 60 + jitter(noise));
  return SampleBytes(samples);
}

void Report(const char* name, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  printf("%-34s median %7.2f ms   min %7.2f   max %7.2f   (%zu runs)\n", name, ms[ms.size() / 2], ms.front(),
         ms.back(), ms.size());
}

void Measure(const char* name, bool bayer) {
  std::mt19937 noise(1234);
  std::vector<Bytes> packed;
  for (int n = 0; n < kFrames; ++n) packed.push_back(Deflate(bayer ? BayerFrame(n, noise) : RgbFrame(n, noise), 6));
  TestStore store(kWidth, kHeight, bayer, packed);

  AviHeader record{};
  record.vid_header = &store.reader();
  record.width = kWidth;
  record.height = kHeight;
  record.pixel_layout = Planar;
  char message[kMessageBufferSize];
  record.message_buffer = message;

  const size_t n = static_cast<size_t>(kWidth) * kHeight * 3;
  std::vector<double> pixmap(n);  // reused, as a host would reuse an array
  std::vector<double> fetch_ms, with_copy_ms;
  std::mt19937 order(99);
  for (int run = 0; run < kRuns; ++run) {
    const int frame = static_cast<int>(order() % kFrames);
    const auto t0 = std::chrono::steady_clock::now();
    if (record.GetFrame(frame) != FrameFetch::kDelivered) {
      fprintf(stderr, "frame %d not delivered\n", frame);
      return;
    }
    const auto t1 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < n; ++i) pixmap[i] = record.frame_buffer[i];
    const auto t2 = std::chrono::steady_clock::now();
    fetch_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    with_copy_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
  }
  Report((std::string(name) + " ReadFrame+GetFrame").c_str(), fetch_ms);
  Report((std::string(name) + " + double copy").c_str(), with_copy_ms);
  delete[] record.frame_buffer;
}

}  // namespace

int main() {
  printf("1600 x 1200, zlib level 6, random frame order, one thread\n");
  Measure("RGB", false);
  Measure("Bayer", true);
  return 0;
}
