#include "platform/media/AviMuxFilter.h"

#include <gst/video/video.h>

#include <cstring>
#include <vector>

#include "platform/Crt.h"
#include "platform/media/Completion.h"
#include "platform/media/PipelineBuilder.h"

AviMuxFilter::AviMuxFilter() : FilterBase(FilterKind::kAviMux, L"AVI Mux") {
  AddPin(PINDIR_OUTPUT, L"AVI Out");
  AddPin(PINDIR_INPUT, L"Input 01");
}

bool AviMuxFilter::Accepts(const PinImpl*, MediaKind media, const PinImpl*) const {
  return IsRawVideo(media) || media == MediaKind::kRawAudio;
}

MediaKind AviMuxFilter::OutputMedia(const PinImpl*) const { return MediaKind::kAviStream; }

void AviMuxFilter::InputConnected(PinImpl*) {
  if (FirstFreePin(PINDIR_INPUT) != nullptr) return;
  int inputs = 0;
  for (const auto& pin : pins())
    if (pin->direction() == PINDIR_INPUT) ++inputs;
  wchar_t name[16];
  swprintf(name, 16, L"Input %02d", inputs + 1);
  AddPin(PINDIR_INPUT, name);
}

namespace {

constexpr guint kMuxQueuePictures = 3;

// The picture of one video stream going into the multiplexer: an AVI
// names its frames' size and rate once, in its header, so a stream that
// changes either mid-way cannot be written faithfully. Rows are padded to
// whole words in the file; the converter leaves some of that padding
// unwritten, so it is zeroed here (else the file would carry whatever the
// memory held before, different from run to run).
struct ShapeWatch {
  Completion* completion = nullptr;
  bool known = false;
  int width = 0, height = 0, fps_numerator = 0, fps_denominator = 1;
  GstVideoInfo info;
  bool padded = false;  // rows longer than their pixels
};

struct MuxPart final : PipelinePart {
  explicit MuxPart(GstElement* element) : mux(element) {}
  GstElement* mux;  // owned by the pipeline
  std::vector<std::unique_ptr<ShapeWatch>> shapes;
};

void ZeroRowPadding(const ShapeWatch& shape, GstPadProbeInfo* info) {
  GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &shape.info, buffer, GST_MAP_WRITE)) return;
  const size_t row = static_cast<size_t>(GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, 0)) * GST_VIDEO_FRAME_WIDTH(&frame);
  const size_t stride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
  auto* pixels = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  for (int y = 0; y < GST_VIDEO_FRAME_HEIGHT(&frame); ++y) std::memset(pixels + stride * y + row, 0, stride - row);
  gst_video_frame_unmap(&frame);
}

// The first shape is taken as the file's; a later one that differs is a
// failure, described in *text (false when the shape is the same).
bool ShapeChanged(ShapeWatch* shape, GstCaps* caps, char* text, size_t size) {
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  int width = 0, height = 0, numerator = 0, denominator = 1;
  gst_structure_get_int(s, "width", &width);
  gst_structure_get_int(s, "height", &height);
  gst_structure_get_fraction(s, "framerate", &numerator, &denominator);
  if (!shape->known) {
    shape->known = true;
    shape->width = width;
    shape->height = height;
    shape->fps_numerator = numerator;
    shape->fps_denominator = denominator;
    shape->padded = gst_video_info_from_caps(&shape->info, caps) && GST_VIDEO_INFO_N_PLANES(&shape->info) == 1 &&
                    GST_VIDEO_INFO_PLANE_STRIDE(&shape->info, 0) >
                        GST_VIDEO_INFO_COMP_PSTRIDE(&shape->info, 0) * GST_VIDEO_INFO_WIDTH(&shape->info);
    return false;
  }
  if (width != shape->width || height != shape->height) {
    BoundedFormat(text, size,
                  "the video changes its picture size mid-stream, from %dx%d to %dx%d, and an AVI file holds "
                  "pictures of one size",
                  shape->width, shape->height, width, height);
    return true;
  }
  if (static_cast<int64_t>(numerator) * shape->fps_denominator !=
      static_cast<int64_t>(shape->fps_numerator) * denominator) {
    BoundedFormat(text, size,
                  "the video changes its frame rate mid-stream, from %d/%d to %d/%d frames per second, and an AVI "
                  "file holds one rate",
                  shape->fps_numerator, shape->fps_denominator, numerator, denominator);
    return true;
  }
  return false;
}

GstPadProbeReturn OnMuxedPicture(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* shape = static_cast<ShapeWatch*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    if (shape->padded) ZeroRowPadding(*shape, info);
    return GST_PAD_PROBE_OK;
  }
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  if (caps == nullptr || gst_caps_get_size(caps) == 0) return GST_PAD_PROBE_OK;
  char text[256];
  if (!ShapeChanged(shape, caps, text, sizeof text)) return GST_PAD_PROBE_OK;
  shape->completion->NoteError(text);
  // The multiplexer never sees the new shape: nothing more is written.
  return GST_PAD_PROBE_DROP;
}

// The multiplexer of this pipeline, with what it feeds built behind it.
MuxPart* MuxOf(AviMuxFilter* filter, PipelineBuilder& builder) {
  if (PipelinePart* part = builder.PartOf(filter)) return static_cast<MuxPart*>(part);
  GstElement* mux = builder.Add("avimux");
  if (mux == nullptr) return nullptr;
  auto* part = static_cast<MuxPart*>(builder.Keep(filter, std::make_unique<MuxPart>(mux)));
  if (!LinkOrFail(builder, mux, BuildWhatIsFed(filter->Pin(PINDIR_OUTPUT, 0), builder))) return nullptr;
  return part;
}

}  // namespace

GstPad* AviMuxFilter::BuildPart(PinImpl* input, PipelineBuilder& builder) {
  MuxPart* part = MuxOf(this, builder);
  if (part == nullptr) return nullptr;
  const bool video = IsVideo(input->peer()->OutputMedia());
  // Pictures reach the multiplexer through a queue: muxing and writing get
  // a thread of their own, beside the colour conversion (bench/README.md).
  // Three pictures decouple the threads as well as the default's 10 MB and
  // keep less memory in the host.
  GstElement* decoupler = video ? builder.Add("queue") : nullptr;
  GstElement* convert = builder.Add(video ? "videoconvert" : "audioconvert");
  if (builder.failed()) return nullptr;
  if (decoupler != nullptr) {
    g_object_set(decoupler, "max-size-buffers", kMuxQueuePictures, "max-size-bytes", 0u, "max-size-time",
                 static_cast<guint64>(0), nullptr);
    gst_element_link(decoupler, convert);
  }
  GstPad* mux_pad = gst_element_request_pad_simple(part->mux, video ? "video_%u" : "audio_%u");
  GstPad* convert_src = gst_element_get_static_pad(convert, "src");
  const bool linked = mux_pad != nullptr && gst_pad_link(convert_src, mux_pad) == GST_PAD_LINK_OK;
  gst_object_unref(convert_src);
  if (mux_pad != nullptr) gst_object_unref(mux_pad);
  if (!linked) {
    builder.Fail(VFW_E_CANNOT_CONNECT);
    return nullptr;
  }
  GstPad* entry = gst_element_get_static_pad(decoupler != nullptr ? decoupler : convert, "sink");
  if (video) {
    auto shape = std::make_unique<ShapeWatch>();
    shape->completion = &builder.completion();
    gst_pad_add_probe(entry, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      OnMuxedPicture, shape.get(), nullptr);
    part->shapes.push_back(std::move(shape));
  }
  return entry;
}
