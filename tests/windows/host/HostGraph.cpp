// Graph handles of the opener stand-in, on the real DirectShow: file
// source -> AVI splitter -> sample grabber (24-bit RGB, one sample per run,
// BufferCB = the record's CSampleGrabberCB) -> null renderer. Every pin is
// connected by hand (ConnectDirect): intelligent connection and Render
// want a display under Wine. No reference clock, so frames are not paced.
// The record and the callback get the opener's control and event
// and seeking interfaces (OpenerGraphControl.h), which let each fetch
// complete under Wine with exactly the sought frame.
#include <cmath>
#include <cstring>

#include "framegrabber/CSampleGrabberCB.h"
#include "platform/ComRef.h"
#include "tests/windows/host/HostPins.h"
#include "tests/windows/host/OpenerGraphControl.h"
#include "tests/windows/host/HostOpener.h"

namespace {

std::string Hex(HRESULT hr) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

// Connects the first free output of `from` to the first free input of `to`.
HRESULT Link(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to, const AM_MEDIA_TYPE* type) {
  ComRef<IPin> out;
  ComRef<IPin> in;
  HRESULT hr = FreePin(from, PINDIR_OUTPUT, out.Receive());
  if (FAILED(hr)) return hr;
  hr = FreePin(to, PINDIR_INPUT, in.Receive());
  if (FAILED(hr)) return hr;
  return graph->ConnectDirect(out.get(), in.get(), type);
}

HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name, IBaseFilter** filter) {
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
  if (FAILED(hr)) return hr;
  return graph->AddFilter(*filter, name);
}

bool Failed(HRESULT hr, const char* step, std::string* why) {
  if (SUCCEEDED(hr)) return false;
  *why = std::string(step) + " failed: " + Hex(hr);
  return true;
}

}  // namespace

bool OpenGraphRecord(const char* path, int32_t pixel_layout, AviHeader* record, std::string* why) {
  std::memset(static_cast<void*>(record), 0, sizeof(AviHeader));
  record->InitDefaults();
  // The record's teardown uninitialises COM once it holds a graph.
  CoInitialize(nullptr);

  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&record->graph_builder));
  if (Failed(hr, "CoCreateInstance(FilterGraph)", why)) {
    record->graph_builder = nullptr;
    CoUninitialize();
    return false;
  }
  IGraphBuilder* graph = record->graph_builder;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&record->media_control));
  graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&record->media_event));
  graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&record->media_seeking));
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&record->media_filter));
  if (record->media_control == nullptr || record->media_event == nullptr || record->media_seeking == nullptr ||
      record->media_filter == nullptr) {
    *why = "graph interfaces missing";
    return false;
  }

  wchar_t wide_path[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide_path, MAX_PATH) == 0) {
    *why = "path does not convert";
    return false;
  }
  ComRef<IBaseFilter> source;
  ComRef<IBaseFilter> splitter;
  ComRef<IBaseFilter> grabber_filter;
  ComRef<IBaseFilter> renderer;
  ComRef<ISampleGrabber> grabber;
  hr = graph->AddSourceFilter(wide_path, L"Source", source.Receive());
  if (Failed(hr, "AddSourceFilter", why)) return false;
  if (Failed(AddFilter(graph, CLSID_AviSplitter, L"Splitter", splitter.Receive()), "AVI splitter", why)) return false;
  if (Failed(AddFilter(graph, CLSID_SampleGrabber, L"Grabber", grabber_filter.Receive()), "sample grabber", why))
    return false;
  if (Failed(AddFilter(graph, CLSID_NullRenderer, L"Null Renderer", renderer.Receive()), "null renderer", why))
    return false;
  hr = grabber_filter->QueryInterface(IID_ISampleGrabber, grabber.ReceiveVoid());
  if (Failed(hr, "ISampleGrabber", why)) return false;

  AM_MEDIA_TYPE wanted;
  std::memset(&wanted, 0, sizeof wanted);
  wanted.majortype = MEDIATYPE_Video;
  wanted.subtype = MEDIASUBTYPE_RGB24;
  wanted.formattype = FORMAT_VideoInfo;
  if (Failed(grabber->SetMediaType(&wanted), "SetMediaType", why)) return false;

  if (Failed(Link(graph, source.get(), splitter.get(), nullptr), "source -> splitter", why)) return false;
  if (Failed(Link(graph, splitter.get(), grabber_filter.get(), nullptr), "splitter -> grabber", why)) return false;
  if (Failed(Link(graph, grabber_filter.get(), renderer.get(), nullptr), "grabber -> renderer", why)) return false;

  AM_MEDIA_TYPE connected;
  std::memset(&connected, 0, sizeof connected);
  if (Failed(grabber->GetConnectedMediaType(&connected), "GetConnectedMediaType", why)) return false;
  bool video_info = connected.formattype == FORMAT_VideoInfo && connected.cbFormat >= sizeof(VIDEOINFOHEADER) &&
                    connected.pbFormat != nullptr;
  VIDEOINFOHEADER info;
  if (video_info) std::memcpy(&info, connected.pbFormat, sizeof info);
  if (connected.pbFormat != nullptr) CoTaskMemFree(connected.pbFormat);
  if (connected.pUnk != nullptr) connected.pUnk->Release();
  if (!video_info || info.bmiHeader.biBitCount != 24 || info.AvgTimePerFrame <= 0) {
    *why = "the grabber's connection is not 24-bit video with a frame duration";
    return false;
  }

  // One frame per fetch: the record's seeking ends the stream right after
  // the sought frame (OpenerGraphControl.h).
  grabber->SetOneShot(FALSE);
  OpenerGraphInterfaces opener;
  MakeOpenerGraphControl(record->media_control, record->media_event, record->media_seeking, info.AvgTimePerFrame,
                         &opener);
  record->media_control->Release();
  record->media_event->Release();
  record->media_seeking->Release();
  record->media_control = opener.control;
  record->media_event = opener.event;
  record->media_seeking = opener.seeking;
  grabber->SetBufferSamples(FALSE);
  record->media_filter->SetSyncSource(nullptr);

  // DirectShow pads 24-bit rows to whole 4-byte words; the callback reads
  // rows of exactly 3 x width bytes, so only such widths can be delivered.
  if ((3 * info.bmiHeader.biWidth) % 4 != 0) {
    *why = "24-bit rows of width " + std::to_string(info.bmiHeader.biWidth) + " carry padding";
    return false;
  }
  record->width = info.bmiHeader.biWidth;
  record->height = std::abs(info.bmiHeader.biHeight);
  record->frame_rate = 10000000.0 / static_cast<double>(info.AvgTimePerFrame);
  record->time_format = TIME_FORMAT_MEDIA_TIME;
  record->pixel_layout = pixel_layout;
  LONGLONG duration = 0;
  record->media_seeking->GetDuration(&duration);
  record->num_frames = static_cast<int64_t>(std::llround(static_cast<double>(duration) / info.AvgTimePerFrame));

  uint8_t* buffer = new uint8_t[static_cast<size_t>(record->width) * static_cast<size_t>(record->height) * 3]();
  record->grabber_cb = new CSampleGrabberCB(record->width, record->height, buffer, pixel_layout,
                                            record->media_control);
  record->frame_buffer = buffer;
  if (Failed(grabber->SetCallback(record->grabber_cb, 1), "SetCallback", why)) return false;
  return true;
}
