#include "platform/media/DemuxerView.h"

#include <algorithm>
#include <cstdint>
#include <vector>


namespace {

// Bytes shown at `offset` in place of the file's.
struct Overlay {
  uint64_t offset;
  std::vector<uint8_t> bytes;
};

// Every buffer the source hands out, pulled (the demuxer's random access)
// or pushed, gets the overlay's bytes where it covers them.
GstPadProbeReturn OnFileBytes(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const auto* overlay = static_cast<const Overlay*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  const uint64_t start = (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_PULL) ? GST_PAD_PROBE_INFO_OFFSET(info)
                                                                                    : GST_BUFFER_OFFSET(buffer);
  const uint64_t size = gst_buffer_get_size(buffer);
  const uint64_t end = overlay->offset + overlay->bytes.size();
  if (start == GST_BUFFER_OFFSET_NONE || start >= end || overlay->offset >= start + size) return GST_PAD_PROBE_OK;
  const uint64_t from = std::max(start, overlay->offset);
  const uint64_t to = std::min(start + size, end);
  buffer = gst_buffer_make_writable(buffer);
  gst_buffer_fill(buffer, from - start, overlay->bytes.data() + (from - overlay->offset), to - from);
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  return GST_PAD_PROBE_OK;
}

}  // namespace

Mp4DemuxerView DemuxerViewOf(const std::string& path) {
  Mp4DemuxerView view;
  ReadMp4DemuxerView(path, &view);  // left as it is when the file is no MP4 the reader knows
  return view;
}

void ShowFileToDemuxer(GstElement* source, const Mp4DemuxerView& view) {
  if (view.duration.empty()) return;
  GstPad* pad = gst_element_get_static_pad(source, "src");
  if (pad == nullptr) return;
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, OnFileBytes, new Overlay{view.duration_offset, view.duration},
                    [](gpointer data) { delete static_cast<Overlay*>(data); });
  gst_object_unref(pad);
}
