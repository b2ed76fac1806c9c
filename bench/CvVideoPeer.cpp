// The OpenCV peer of graph-backed movexGrab (bench/graph-cv-bench,
// bench/graph-read-bench):
//   cv_video_peer random FILE K1 K2 ...  per frame: set CAP_PROP_POS_FRAMES
//       to K, read; after checking every frame's number
//       (tests/support/FrameId.h) against K prints each read's time, ms.
//   cv_video_peer read FILE COUNT  frame 0, then frames 1 .. COUNT-1 by
//       read() in order; prints each of those reads' time, ms.
//   cv_video_peer open FILE  the time of opening plus the first read, ms.
#include <opencv2/videoio.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/FrameId.h"

namespace {

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void PrintTimes(const std::vector<double>& times) {
  for (double t : times) std::printf("%.3f ", t);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cv_video_peer random FILE K... | read FILE COUNT | open FILE\n");
    return 2;
  }
  const std::string mode = argv[1];
  const auto opened = std::chrono::steady_clock::now();
  cv::VideoCapture capture(argv[2]);
  cv::Mat frame;
  if (!capture.isOpened() || !capture.read(frame)) {
    std::fprintf(stderr, "cv_video_peer: cannot read %s\n", argv[2]);
    return 1;
  }
  if (mode == "open") {
    std::printf("%.3f\n", Ms(opened));
    return 0;
  }
  std::vector<double> times;
  if (mode == "read") {
    const int count = argc > 3 ? std::atoi(argv[3]) : 0;
    for (int k = 1; k < count; ++k) {
      const auto start = std::chrono::steady_clock::now();
      if (!capture.read(frame)) {
        std::fprintf(stderr, "cv_video_peer: cannot read frame %d of %s\n", k, argv[2]);
        return 1;
      }
      times.push_back(Ms(start));
    }
    PrintTimes(times);
    return 0;
  }
  std::vector<int> wanted, got;
  for (int i = 3; i < argc; ++i) {
    const int k = std::atoi(argv[i]);
    const auto start = std::chrono::steady_clock::now();
    capture.set(cv::CAP_PROP_POS_FRAMES, k);
    if (!capture.read(frame)) {
      std::fprintf(stderr, "cv_video_peer: cannot read frame %d\n", k);
      return 1;
    }
    times.push_back(Ms(start));
    wanted.push_back(k);
    got.push_back(frame_id::DecodeInterleaved(frame.data, frame.cols, frame.rows));  // BGR: channels averaged
  }
  if (wanted != got) {
    for (size_t i = 0; i < wanted.size(); ++i)
      if (wanted[i] != got[i]) std::fprintf(stderr, "cv_video_peer: asked for frame %d, got %d\n", wanted[i], got[i]);
    return 1;
  }
  PrintTimes(times);
  return 0;
}
