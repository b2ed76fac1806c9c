// The demosaic alone on one thread against OpenCV's edge-aware Bayer
// conversion (COLOR_BayerBG2RGB_EA) on the same 16-bit 1600 x 1200 frame,
// OpenCV held to one thread. Checks ours against the reference first.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "framegrabber/DemosaicBayer.h"
#include "framegrabber/DemosaicBayerReference.h"
#include "framegrabber/WorkerPool.h"

int main() {
  constexpr int kRepeats = 41;
  const std::vector<uint8_t> raw = BenchBayerFrame(0);
  const size_t n = static_cast<size_t>(kBenchWidth) * kBenchHeight * 3;
  std::vector<uint8_t> ours(n), reference(n);
  DemosaicBayer(raw.data(), ours.data(), kBenchWidth, kBenchHeight);
  DemosaicBayerReference(raw.data(), reference.data(), kBenchWidth, kBenchHeight);
  if (ours != reference) {
    fprintf(stderr, "demosaic_bench: DemosaicBayer differs from the reference\n");
    return 1;
  }

  cv::setNumThreads(1);
  LimitBandWorkers(1);  // the row compares one thread with one thread
  // OpenCV reads native 16-bit samples: the same bytes on a little-endian host.
  std::vector<uint16_t> samples(static_cast<size_t>(kBenchWidth) * kBenchHeight);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  const cv::Mat bayer(kBenchHeight, kBenchWidth, CV_16UC1, samples.data());
  cv::Mat rgb;
  const Timings t = MeasurePair(
      kRepeats, [&](int) { DemosaicBayer(raw.data(), ours.data(), kBenchWidth, kBenchHeight); },
      [&](int) { cv::cvtColor(bayer, rgb, cv::COLOR_BayerBG2RGB_EA); });
  if (rgb.rows != kBenchHeight || rgb.cols != kBenchWidth || rgb.type() != CV_16UC3) {
    fprintf(stderr, "demosaic_bench: OpenCV gave no 16-bit RGB frame\n");
    return 1;
  }
  PrintRow("demosaic", t, 0.6, "OpenCV " CV_VERSION " cvtColor BayerBG2RGB_EA, 1 thread");
  return 0;
}
