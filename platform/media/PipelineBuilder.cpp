// The builder through which each filter builds its part of the pipeline,
// and the set-ups that several parts share.
#include "platform/media/PipelineBuilder.h"

#include <algorithm>

#include "platform/Crt.h"
#include "platform/media/Completion.h"
#include "platform/media/GstSupport.h"

// One counted sink: its end of stream completes the graph.
struct SinkWatch {
  Completion* completion = nullptr;
  int index = 0;
};

namespace {

GstPadProbeReturn OnSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* watch = static_cast<SinkWatch*>(data);
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) watch->completion->NoteEndOfStream(watch->index, true);
  if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) watch->completion->NoteEndOfStream(watch->index, false);
  return GST_PAD_PROBE_OK;
}

}  // namespace

PipelineBuilder::PipelineBuilder(GstElement* pipeline, Completion* completion, const GraphUse* use)
    : pipeline_(pipeline), completion_(completion), use_(use) {}

PipelineBuilder::~PipelineBuilder() = default;

GstElement* PipelineBuilder::Add(const char* factory) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (element == nullptr) {
    Fail(VFW_E_CANNOT_RENDER);
    return nullptr;
  }
  gst_bin_add(GST_BIN(pipeline_), element);
  return element;
}

GstPad* PipelineBuilder::AddCountedSink(GstElement* sink) {
  if (sink == nullptr) return nullptr;
  auto watch = std::make_unique<SinkWatch>();
  watch->completion = completion_;
  watch->index = completion_->AddSink();
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    OnSinkEvent, watch.get(), nullptr);
  watches_.push_back(std::move(watch));
  return pad;
}

void PipelineBuilder::Fail(HRESULT why) {
  if (failed_) return;
  failed_ = true;
  failure_ = why;
}

PipelinePart* PipelineBuilder::Keep(const void* owner, std::unique_ptr<PipelinePart> part) {
  parts_.push_back(std::move(part));
  part_of_[owner] = parts_.back().get();
  return parts_.back().get();
}

PipelinePart* PipelineBuilder::PartOf(const void* owner) const {
  const auto found = part_of_.find(owner);
  return found != part_of_.end() ? found->second : nullptr;
}

bool PipelineBuilder::WritesFiles() const {
  return std::any_of(parts_.begin(), parts_.end(), [](const auto& part) { return part->WritesFile(); });
}

GstPad* AddFakesink(PipelineBuilder& builder, bool counted) {
  GstElement* sink = builder.Add("fakesink");
  if (sink == nullptr) return nullptr;
  UnsyncFakesink(sink, counted);
  return counted ? builder.AddCountedSink(sink) : gst_element_get_static_pad(sink, "sink");
}

GstElement* AddConverter(PipelineBuilder& builder, bool bgr, GstElement** format) {
  GstElement* convert = builder.Add("videoconvert");
  *format = builder.Add("capsfilter");
  if (convert == nullptr || *format == nullptr) return nullptr;
  // The colour conversion runs on several threads (each takes a band of
  // rows; the result is the same bytes): measured in bench/README.md.
  g_object_set(convert, "n-threads", MediaThreads(), nullptr);
  if (bgr) {
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
    g_object_set(*format, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  gst_element_link(convert, *format);
  return convert;
}

bool LinkOrFail(PipelineBuilder& builder, GstElement* from, GstPad* to) {
  bool linked = false;
  if (from != nullptr && to != nullptr) {
    GstPad* pad = gst_element_get_static_pad(from, "src");
    linked = gst_pad_link(pad, to) == GST_PAD_LINK_OK;
    gst_object_unref(pad);
  }
  if (to != nullptr) gst_object_unref(to);
  if (!linked) builder.Fail(VFW_E_CANNOT_CONNECT);
  return !builder.failed();
}

// A frame-threaded decoder finishes a frame per thread at each flushing
// seek: four cost a random grab less than one per core, and a conversion
// is no faster with more (bench/README.md). On fewer cores, one per core.
int MediaThreads() { return static_cast<int>(std::min<size_t>(AvailableProcessors(), 4)); }
