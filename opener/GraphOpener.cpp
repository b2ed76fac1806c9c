// Graph opener: builds source -> sample grabber (RGB24, one-shot, no
// buffered samples, BufferCB) -> null renderer on one file, reads the
// connected frame format and the stream's length, then hands the graph and
// the callback to the record. Until that hand-over everything lives in
// GraphParts, whose destruction gives it back in the teardown's order.
#include "opener/GraphOpener.h"

#include <cinttypes>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "framegrabber/CSampleGrabberCB.h"
#include "framegrabber/Filters.h"
#include "platform/ComRef.h"
#include "platform/Crt.h"
#include "platform/WidePath.h"
#include "platform/media/GrabbedVideoFormat.h"

namespace {

constexpr double kMediaTimeUnitsPerSecond = 10000000.0;

// What the opener has built so far. The graph's interfaces go before the
// callback (the grabber may still call it until the graph is gone), COM
// closes last.
struct GraphParts {
  bool com_open = false;
  ComRef<IGraphBuilder> graph;
  ComRef<IMediaControl> control;
  ComRef<IMediaEvent> event;
  ComRef<IMediaSeeking> seeking;
  ComRef<IMediaFilter> filter;
  std::unique_ptr<CSampleGrabberCB> callback;
  EngineError* engine = nullptr;  // given the graph's reason if it goes unused

  GraphParts() = default;
  GraphParts(const GraphParts&) = delete;
  GraphParts& operator=(const GraphParts&) = delete;
  ~GraphParts() {
    // A graph the record did not take failed: what the engine said of it
    // is read before it goes.
    if (engine != nullptr && event) *engine = LatestEngineError(event.get());
    control.Reset();
    event.Reset();
    seeking.Reset();
    filter.Reset();
    graph.Reset();
    callback.reset();
    if (com_open) CoUninitialize();
  }
};

// The stream as the grabber's connection describes it.
struct VideoFormat {
  int32_t width = 0;
  int32_t height = 0;
  REFERENCE_TIME time_per_frame = 0;  // 100 ns units
  double mean_rate = 0;  // frames per second over the length, where the stream states no rate
};

std::string WithCode(const char* text, HRESULT hr) {
  char code[32];
  BoundedFormat(code, sizeof code, " (error 0x%08" PRIX32 ")", static_cast<uint32_t>(hr));
  return text + std::string(code);
}

// Connects the first output of `source` that the grabber accepts (its
// video stream; audio and undecodable streams are refused by the grabber).
bool ConnectVideoOutput(IGraphBuilder* graph, IBaseFilter* source, IPin* grabber_input) {
  for (int index = 1;; ++index) {
    ComRef<IPin> output(FindPinByIndex(source, PINDIR_OUTPUT, index));
    if (!output) return false;
    if (SUCCEEDED(graph->Connect(output.get(), grabber_input))) return true;
  }
}

// Source, grabber and null renderer in the graph, connected; the grabber
// set up except for its callback, which needs the frame size first.
std::string BuildChain(const char* path, GraphParts* parts, ComRef<ISampleGrabber>* grabber) {
  const size_t length = strlen(path) + 1;
  std::vector<wchar_t> wide(length);
  if (!WidenPath(path, wide.data(), wide.size())) return "its name is not valid UTF-8";

  ComRef<IBaseFilter> source;
  HRESULT hr = parts->graph->AddSourceFilter(wide.data(), nullptr, source.Receive());
  if (FAILED(hr)) return WithCode("the media engine cannot open it", hr);

  ComRef<IBaseFilter> grab, null;
  hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, grab.ReceiveVoid());
  if (FAILED(hr) || !grab) return WithCode("cannot create the sample grabber", hr);
  hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, null.ReceiveVoid());
  if (FAILED(hr) || !null) return WithCode("cannot create the null renderer", hr);
  hr = grab->QueryInterface(IID_ISampleGrabber, grabber->ReceiveVoid());
  if (FAILED(hr)) return WithCode("the sample grabber has no ISampleGrabber", hr);

  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_RGB24;
  if (FAILED(hr = (*grabber)->SetMediaType(&type))) return WithCode("the sample grabber refuses RGB24", hr);
  if (FAILED(hr = parts->graph->AddFilter(grab.get(), L"Sample Grabber")) ||
      FAILED(hr = parts->graph->AddFilter(null.get(), L"Null Renderer"))) {
    return WithCode("cannot add the grabber to the graph", hr);
  }

  ComRef<IPin> grab_in(FindPinByIndex(grab.get(), PINDIR_INPUT, 1));
  ComRef<IPin> grab_out(FindPinByIndex(grab.get(), PINDIR_OUTPUT, 1));
  ComRef<IPin> null_in(FindPinByIndex(null.get(), PINDIR_INPUT, 1));
  if (!grab_in || !grab_out || !null_in) return "the grabber or renderer lacks its pins";
  if (!ConnectVideoOutput(parts->graph.get(), source.get(), grab_in.get())) {
    const std::string missing = LatestEngineError(parts->event.get()).account;
    return missing.empty() ? "it holds no video stream that the media engine can decode" : missing;
  }
  if (FAILED(hr = parts->graph->Connect(grab_out.get(), null_in.get()))) {
    return WithCode("cannot connect the null renderer", hr);
  }
  if (FAILED(hr = (*grabber)->SetOneShot(TRUE)) || FAILED(hr = (*grabber)->SetBufferSamples(FALSE))) {
    return WithCode("cannot set the sample grabber to one-shot", hr);
  }
  return std::string();
}

std::string ReadFormat(ISampleGrabber* grabber, VideoFormat* format) {
  AM_MEDIA_TYPE connected{};
  const HRESULT hr = grabber->GetConnectedMediaType(&connected);
  if (FAILED(hr)) return WithCode("the video stream's format is unknown", hr);
  if (connected.formattype == FORMAT_VideoInfo && connected.pbFormat != nullptr &&
      connected.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    VIDEOINFOHEADER info;
    memcpy(&info, connected.pbFormat, sizeof info);
    format->width = info.bmiHeader.biWidth;
    // Positive for bottom-up rows, which the callback reads either way.
    format->height = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;
    format->time_per_frame = info.AvgTimePerFrame;
  }
  FreeMediaType(connected);
  if (format->width <= 0 || format->height <= 0) return "the video stream does not tell its frame size";
  // The frame (and movexGrab's H x W x 3 doubles) must stay addressable.
  const uint64_t bytes = 3 * static_cast<uint64_t>(format->width) * static_cast<uint64_t>(format->height);
  if (bytes > UINT32_MAX || bytes > SIZE_MAX / sizeof(double)) return "its frames are too large";
  return std::string();
}

// Frames in the video, and the graph left seeking by frame number: the
// media layer counts the frames of the video stream itself (its frame
// index), so that frame k is the k-th frame whatever the container's
// timestamps. An engine that cannot count frames is asked for the length
// in media time over the frame time, and the graph seeks in media time.
std::string CountFrames(IMediaEvent* events, IMediaSeeking* seeking, VideoFormat* format, int64_t* frames,
                        GUID* time_format) {
  LONGLONG duration = -1;
  if (seeking->SetTimeFormat(&TIME_FORMAT_FRAME) == S_OK && seeking->GetDuration(&duration) == S_OK &&
      duration > 0) {
    *frames = duration;
    *time_format = TIME_FORMAT_FRAME;
    // A stream without a nominal rate (variable frame rate) gets its mean.
    LONGLONG length = -1;
    if (format->time_per_frame <= 0 && seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME) == S_OK &&
        seeking->GetDuration(&length) == S_OK && length > 0) {
      format->time_per_frame = length / duration;
      format->mean_rate = static_cast<double>(duration) * kMediaTimeUnitsPerSecond / static_cast<double>(length);
    }
    seeking->SetTimeFormat(&TIME_FORMAT_FRAME);
    if (format->time_per_frame <= 0) return "the video stream does not tell its frame rate";
    return std::string();
  }
  const std::string why = LatestEngineError(events).account;
  if (!why.empty()) return why;
  if (format->time_per_frame <= 0) return "the video stream does not tell its frame rate";
  const HRESULT hr = seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  if (FAILED(hr)) return WithCode("the graph cannot seek in media time", hr);
  *time_format = TIME_FORMAT_MEDIA_TIME;
  if (seeking->GetDuration(&duration) != S_OK || duration <= 0) return "the video's length is unknown";
  *frames = (duration + format->time_per_frame / 2) / format->time_per_frame;
  if (*frames <= 0) return "the video holds no frames";
  return std::string();
}

}  // namespace

bool OpenMediaGraph(const char* path, int32_t pixel_layout, AviHeader* record, std::string* why,
                    EngineError* engine) {
  GraphParts parts;
  parts.engine = engine;
  CoInitialize(nullptr);
  parts.com_open = true;

  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IGraphBuilder, parts.graph.ReceiveVoid());
  if (FAILED(hr) || !parts.graph) {
    *why = WithCode("cannot create a filter graph", hr);
    return false;
  }
  parts.graph->QueryInterface(IID_IMediaControl, parts.control.ReceiveVoid());
  parts.graph->QueryInterface(IID_IMediaEvent, parts.event.ReceiveVoid());
  parts.graph->QueryInterface(IID_IMediaSeeking, parts.seeking.ReceiveVoid());
  parts.graph->QueryInterface(IID_IMediaFilter, parts.filter.ReceiveVoid());
  if (!parts.control || !parts.event || !parts.seeking || !parts.filter) {
    *why = "the filter graph lacks its control, event or seeking interface";
    return false;
  }

  VideoFormat format;
  int64_t frames = 0;
  GUID time_format = TIME_FORMAT_MEDIA_TIME;
  try {
    ComRef<ISampleGrabber> grabber;
    *why = BuildChain(path, &parts, &grabber);
    if (why->empty()) *why = ReadFormat(grabber.get(), &format);
    if (why->empty()) *why = CountFrames(parts.event.get(), parts.seeking.get(), &format, &frames, &time_format);
    if (!why->empty()) return false;

    const size_t bytes = 3 * static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
    // Zeroed: a layout that delivers nothing gives black, never stale bytes.
    parts.callback.reset(new CSampleGrabberCB(format.width, format.height, new uint8_t[bytes](), pixel_layout,
                                              parts.control.get()));
    if (FAILED(hr = grabber->SetCallback(parts.callback.get(), 1))) {
      *why = WithCode("the sample grabber refuses its callback", hr);
      return false;
    }
    // InitDefaults's text buffers, then the graph's fields; from the
    // buffers on nothing can fail.
    record->InitDefaults();
  } catch (const std::bad_alloc&) {
    *why = "not enough memory for its frame buffer";
    return false;
  }

  record->graph_builder = parts.graph.Detach();
  record->media_control = parts.control.Detach();
  record->media_event = parts.event.Detach();
  record->media_seeking = parts.seeking.Detach();
  record->media_filter = parts.filter.Detach();
  record->time_format = time_format;
  record->pixel_layout = pixel_layout;
  record->num_frames = frames;
  record->width = format.width;
  record->height = format.height;
  // The connection carries the rate in whole 100 ns per frame (30 frames/s
  // as 30.00003): the stream's own rate where the layer knows it, else the
  // mean over the length.
  GrabbedVideoFormat stored;
  if (DescribeGrabbedVideo(record->graph_builder, &stored) && stored.fps_numerator > 0) {
    record->frame_rate = static_cast<double>(stored.fps_numerator) / stored.fps_denominator;
  } else if (format.mean_rate > 0) {
    record->frame_rate = format.mean_rate;
  } else {
    record->frame_rate = kMediaTimeUnitsPerSecond / static_cast<double>(format.time_per_frame);
  }
  record->grabber_cb = parts.callback.release();
  record->frame_buffer = record->grabber_cb->buffer;
  parts.com_open = false;  // the record's teardown uninitialises
  return true;
}
