#include "platform/media/SampleGrabber.h"

#include <cstdlib>
#include <cstring>

#include "platform/media/DecodedColours.h"
#include "platform/media/GrabberTap.h"
#include "platform/media/PipelineBuilder.h"

SampleGrabberFilter::SampleGrabberFilter() : FilterBase(FilterKind::kSampleGrabber, L"SampleGrabber") {
  AddPin(PINDIR_INPUT, L"Input");
  AddPin(PINDIR_OUTPUT, L"Output");
}

SampleGrabberFilter::~SampleGrabberFilter() = default;

STDMETHODIMP SampleGrabberFilter::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_ISampleGrabber) {
    *object = static_cast<ISampleGrabber*>(this);
    AddRef();
    return S_OK;
  }
  return FilterBase::QueryInterface(iid, object);
}

STDMETHODIMP SampleGrabberFilter::SetOneShot(BOOL one_shot) {
  settings_.SetOneShot(one_shot != FALSE);
  return S_OK;
}

// Video only; RGB24 is the one subtype converted to and delivered (frames
// as decoded, the null subtype, are asked for by nobody).
STDMETHODIMP SampleGrabberFilter::SetMediaType(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  if (type->majortype != MEDIATYPE_Video) return E_INVALIDARG;
  const GUID none{};
  if (type->subtype == none) return E_NOTIMPL;
  if (type->subtype != MEDIASUBTYPE_RGB24) return E_INVALIDARG;
  settings_.SetRgb24(true);
  return S_OK;
}

STDMETHODIMP SampleGrabberFilter::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  std::memset(type, 0, sizeof(*type));
  const PinImpl* input = Pin(PINDIR_INPUT, 0);
  if (input->peer() == nullptr) return VFW_E_NOT_CONNECTED;
  const StreamInfo* stream = StreamAt(Pin(PINDIR_OUTPUT, 0));
  if (stream == nullptr || !stream->video) return VFW_E_NOT_CONNECTED;

  auto* info = static_cast<VIDEOINFOHEADER*>(std::calloc(1, sizeof(VIDEOINFOHEADER)));
  if (info == nullptr) return E_OUTOFMEMORY;
  const LONG width = stream->width;
  const LONG height = stream->height;
  info->rcSource = RECT{0, 0, width, height};
  info->rcTarget = info->rcSource;
  if (stream->fps_numerator > 0) {
    // 100 ns units, rounded to nearest.
    info->AvgTimePerFrame = (10000000LL * stream->fps_denominator + stream->fps_numerator / 2) /
                            stream->fps_numerator;
  }
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;  // positive: bottom-up rows
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 24;
  info->bmiHeader.biSizeImage = static_cast<DWORD>(3 * width * height);
  if (info->AvgTimePerFrame > 0) {
    info->dwBitRate = static_cast<DWORD>(
        static_cast<double>(info->bmiHeader.biSizeImage) * 8.0 * 1e7 / static_cast<double>(info->AvgTimePerFrame));
  }

  type->majortype = MEDIATYPE_Video;
  type->subtype = MEDIASUBTYPE_RGB24;
  type->bFixedSizeSamples = TRUE;
  type->bTemporalCompression = FALSE;
  type->lSampleSize = info->bmiHeader.biSizeImage;
  type->formattype = FORMAT_VideoInfo;
  type->cbFormat = sizeof(VIDEOINFOHEADER);
  type->pbFormat = reinterpret_cast<BYTE*>(info);
  return S_OK;
}

// Samples are never kept: nothing in this system reads them back.
STDMETHODIMP SampleGrabberFilter::SetBufferSamples(BOOL buffer_samples) {
  return buffer_samples ? E_NOTIMPL : S_OK;
}

// BufferCB only: nobody asks for SampleCB.
STDMETHODIMP SampleGrabberFilter::SetCallback(ISampleGrabberCB* callback, LONG which) {
  if (which == 0) return E_NOTIMPL;
  if (which != 1) return E_INVALIDARG;
  settings_.SetCallback(callback);
  return S_OK;
}

STDMETHODIMP SampleGrabberFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  if (graph == nullptr) SetCallback(nullptr, 1);
  return FilterBase::JoinFilterGraph(graph, name);
}

bool SampleGrabberFilter::Accepts(const PinImpl*, MediaKind media, const PinImpl*) const {
  return IsRawVideo(media);
}

MediaKind SampleGrabberFilter::OutputMedia(const PinImpl*) const {
  const MediaKind upstream = UpstreamMedia();
  if (upstream == MediaKind::kNone) return MediaKind::kNone;
  return settings_.Rgb24() ? MediaKind::kRgb24Video : upstream;
}

// The grabber converts on the decoder's thread, without a queue of its
// own: there a seek delivers its one frame.
GstPad* SampleGrabberFilter::BuildPart(PinImpl*, PipelineBuilder& builder) {
  PinImpl* out = Pin(PINDIR_OUTPUT, 0);
  GstElement* format = nullptr;
  const bool rgb24 = OutputMedia(out) == MediaKind::kRgb24Video;
  GstElement* convert = AddConverter(builder, rgb24, &format);
  if (builder.failed()) return nullptr;
  // Planar YUV pass the engine's converter as decoded: the tap converts
  // them in the reference decoder's colours (DecodedColours.h).
  if (rgb24) {
    GstCaps* caps = GrabberFormatCaps();
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  const StreamInfo* stream = StreamAt(out);
  auto tap = std::make_unique<GrabberTap>(&settings_, &builder.completion(), stream != nullptr ? stream->width : 0,
                                          stream != nullptr ? stream->height : 0);
  tap->Watch(convert, format);
  if (stream != nullptr) tap->UseColours(ColoursOfStream(*stream));
  builder.AddTap(tap.get());
  builder.Keep(this, std::move(tap));
  // A grabber with nothing behind it still ends its stream somewhere
  // that counts, so a seek past the end completes.
  GstPad* next = out->peer() == nullptr ? AddFakesink(builder, true) : BuildWhatIsFed(out, builder);
  if (!LinkOrFail(builder, format, next)) return nullptr;
  return gst_element_get_static_pad(convert, "sink");
}

void FreeMediaType(AM_MEDIA_TYPE& type) {
  std::free(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk != nullptr) {
    type.pUnk->Release();
    type.pUnk = nullptr;
  }
}
