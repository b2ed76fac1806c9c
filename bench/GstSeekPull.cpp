// The peer of a random-access graph-backed movexGrab: GStreamer used
// directly, "filesrc ! decodebin ! videoconvert ! video/x-raw,format=RGB !
// appsink", paused; for each frame an accurate flushing seek to the middle
// of the frame and a pull of the prerolled sample. Every frame's number is
// checked (drawn by scripts/make-test-video) before the times are printed.
// Usage: gst_seek_pull FILE FPS FRAME...   prints each frame's time, ms
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/FrameId.h"

namespace {

// The frame number drawn in a pulled RGB sample (rows may be padded).
int FrameIdOf(GstSample* sample) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return -1;
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return -1;
  const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
  const int id = frame_id::DecodeFrame(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                       [&](int x, int y, int c) { return map.data[y * stride + 3 * x + c]; });
  gst_buffer_unmap(buffer, &map);
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: gst_seek_pull FILE FPS FRAME...\n");
    return 2;
  }
  gst_init(nullptr, nullptr);
  const double fps = std::atof(argv[2]);
  std::vector<int> frames;
  for (int i = 3; i < argc; ++i) frames.push_back(std::atoi(argv[i]));

  gchar* uri_path = g_strescape(argv[1], nullptr);
  const std::string description = std::string("filesrc location=\"") + uri_path +
                                  "\" ! decodebin ! videoconvert ! video/x-raw,format=RGB ! appsink name=sink sync=false";
  g_free(uri_path);
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr) {
    std::fprintf(stderr, "gst_seek_pull: %s\n", error != nullptr ? error->message : "cannot build the pipeline");
    return 1;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (gst_element_get_state(pipeline, nullptr, nullptr, 30 * GST_SECOND) == GST_STATE_CHANGE_FAILURE) {
    std::fprintf(stderr, "gst_seek_pull: cannot preroll %s\n", argv[1]);
    return 1;
  }

  std::vector<double> times;
  int status = 0;
  for (int frame : frames) {
    const auto start = std::chrono::steady_clock::now();
    const gint64 position = static_cast<gint64>((frame + 0.5) / fps * GST_SECOND);
    gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), position);
    GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 30 * GST_SECOND);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    const int id = sample != nullptr ? FrameIdOf(sample) : -1;
    if (sample != nullptr) gst_sample_unref(sample);
    if (id != frame) {
      std::fprintf(stderr, "gst_seek_pull: asked for frame %d, got %d\n", frame, id);
      status = 1;
    }
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  if (status == 0) {
    for (double t : times) std::printf("%.3f ", t);
    std::printf("\n");
  }
  return status;
}
