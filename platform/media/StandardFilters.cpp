#include "platform/media/StandardFilters.h"

#include <new>

#include "platform/WidePath.h"
#include "platform/media/AviIndex.h"
#include "platform/media/MkvIndex.h"
#include "platform/media/Mp4Index.h"
#include "platform/media/PipelineBuilder.h"

// ---- source ----

SourceFilter::SourceFilter(std::string path, SourceInfo info)
    : FilterBase(FilterKind::kSource, L"File Source"), path_(std::move(path)), info_(std::move(info)) {
  AddPin(PINDIR_OUTPUT, L"Output");
}

FrameIndex& SourceFilter::VideoIndex() {
  if (!indexed_) {
    indexed_ = true;
    const StreamInfo* video = nullptr;
    for (const StreamInfo& s : info_.streams)
      if (video == nullptr && s.video && s.decodable) video = &s;
    // The container's own tables where it has them; else the demuxing pass.
    if (video != nullptr && (IndexFromMp4(path_, &index_) || IndexFromAvi(path_, &index_) || IndexFromMkv(path_, &index_))) {
      // Its error says whether the reading was interrupted or the file refused.
    } else if (video != nullptr) {
      index_ = BuildFrameIndex(path_, video->stream_id);
    } else {
      index_.error = "the file holds no decodable video stream";
    }
  }
  return index_;
}

MediaKind SourceFilter::OutputMedia(const PinImpl*) const { return MediaKind::kFile; }

// ---- demultiplexer ----

DemuxFilter::DemuxFilter() : FilterBase(FilterKind::kDemux, L"Demultiplexer") { AddPin(PINDIR_INPUT, L"Input"); }

bool DemuxFilter::Accepts(const PinImpl*, MediaKind media, const PinImpl* from) const {
  return media == MediaKind::kFile && from->filter()->kind() == FilterKind::kSource;
}

const SourceFilter* DemuxFilter::source() const {
  const PinImpl* input = Pin(PINDIR_INPUT, 0);
  if (input == nullptr || input->peer() == nullptr) return nullptr;
  return static_cast<const SourceFilter*>(input->peer()->filter());
}

void DemuxFilter::InputConnected(PinImpl*) {
  if (Pin(PINDIR_OUTPUT, 0) != nullptr || source() == nullptr) return;
  int videos = 0, audios = 0, others = 0;
  for (const StreamInfo& s : source()->info().streams) {
    const bool audio = !s.video && s.caps.rfind("audio/", 0) == 0;
    std::wstring name = s.video ? L"Video" : audio ? L"Audio" : L"Stream";
    const int n = s.video ? ++videos : audio ? ++audios : ++others;
    if (n > 1) name += L" " + std::to_wstring(n);
    AddPin(PINDIR_OUTPUT, name);
  }
}

const StreamInfo* DemuxFilter::StreamAt(const PinImpl* pin) const {
  const SourceFilter* s = source();
  if (s == nullptr || pin->index() >= static_cast<int>(s->info().streams.size())) return nullptr;
  return &s->info().streams[pin->index()];
}

MediaKind DemuxFilter::OutputMedia(const PinImpl* pin) const {
  const StreamInfo* s = StreamAt(pin);
  if (s == nullptr) return MediaKind::kNone;
  if (s->video) return MediaKind::kCodedVideo;
  if (s->caps.rfind("audio/", 0) == 0) return MediaKind::kCodedAudio;
  return MediaKind::kNone;
}

// ---- decoders ----

DecoderFilter::DecoderFilter(bool video)
    : FilterBase(video ? FilterKind::kVideoDecoder : FilterKind::kAudioDecoder,
                 video ? L"Video Decoder" : L"Audio Decoder"),
      video_(video) {
  AddPin(PINDIR_INPUT, L"Input");
  AddPin(PINDIR_OUTPUT, L"Output");
}

bool DecoderFilter::Accepts(const PinImpl*, MediaKind media, const PinImpl* from) const {
  if (media != (video_ ? MediaKind::kCodedVideo : MediaKind::kCodedAudio)) return false;
  const StreamInfo* s = from->filter()->StreamAt(from);
  return s != nullptr && s->decodable;
}

MediaKind DecoderFilter::OutputMedia(const PinImpl*) const {
  if (UpstreamMedia() == MediaKind::kNone) return MediaKind::kNone;
  return video_ ? MediaKind::kRawVideo : MediaKind::kRawAudio;
}

GstPad* DecoderFilter::BuildPart(PinImpl*, PipelineBuilder& builder) { return builder.Link(Pin(PINDIR_OUTPUT, 0)); }

// ---- renderers ----

namespace {
const wchar_t* RendererName(FilterKind kind) {
  switch (kind) {
    case FilterKind::kVideoRenderer:
      return L"Video Renderer";
    case FilterKind::kAudioRenderer:
      return L"Audio Renderer";
    default:
      return L"Null Renderer";
  }
}
}  // namespace

RendererFilter::RendererFilter(FilterKind kind) : FilterBase(kind, RendererName(kind)) {
  AddPin(PINDIR_INPUT, L"Input");
}

bool RendererFilter::Accepts(const PinImpl*, MediaKind media, const PinImpl*) const {
  switch (kind()) {
    case FilterKind::kVideoRenderer:
      return IsRawVideo(media);
    case FilterKind::kAudioRenderer:
      return media == MediaKind::kRawAudio;
    default:
      return media != MediaKind::kNone && media != MediaKind::kFile;
  }
}

GstPad* RendererFilter::BuildPart(PinImpl*, PipelineBuilder& builder) { return AddFakesink(builder, true); }

// ---- colour space converter ----

ColourFilter::ColourFilter() : FilterBase(FilterKind::kColour, L"Color Space Converter") {
  AddPin(PINDIR_INPUT, L"Input");
  AddPin(PINDIR_OUTPUT, L"XForm Out");
}

bool ColourFilter::Accepts(const PinImpl*, MediaKind media, const PinImpl*) const { return IsRawVideo(media); }

MediaKind ColourFilter::OutputMedia(const PinImpl*) const {
  return UpstreamMedia() == MediaKind::kNone ? MediaKind::kNone : MediaKind::kRgb24Video;
}

// The conversion's colour converter starts a thread of its own: decoding
// then runs beside conversion, muxing and writing instead of taking turns
// with them (bench/README.md).
GstPad* ColourFilter::BuildPart(PinImpl*, PipelineBuilder& builder) {
  GstElement* decoupler = builder.Add("queue");
  GstElement* format = nullptr;
  GstElement* convert = AddConverter(builder, true, &format);
  if (builder.failed()) return nullptr;
  gst_element_link(decoupler, convert);
  if (!LinkOrFail(builder, format, builder.Link(Pin(PINDIR_OUTPUT, 0)))) return nullptr;
  return gst_element_get_static_pad(decoupler, "sink");
}

// ---- AVI multiplexer ----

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

// ---- file writer ----

FileWriterFilter::FileWriterFilter() : FilterBase(FilterKind::kFileWriter, L"File writer") {
  AddPin(PINDIR_INPUT, L"in");
}

STDMETHODIMP FileWriterFilter::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IFileSinkFilter || iid == IID_IFileSinkFilter2) {
    *object = static_cast<IFileSinkFilter2*>(this);
    AddRef();
    return S_OK;
  }
  return FilterBase::QueryInterface(iid, object);
}

STDMETHODIMP FileWriterFilter::SetFileName(LPCOLESTR file_name, const AM_MEDIA_TYPE*) {
  std::string bytes;
  if (!WidePathToBytes(file_name, &bytes)) return E_INVALIDARG;
  path_ = bytes;
  return S_OK;
}

STDMETHODIMP FileWriterFilter::SetMode(DWORD flags) {
  if ((flags & ~AM_FILE_OVERWRITE) != 0) return E_INVALIDARG;
  mode_ = flags;
  return S_OK;
}

bool FileWriterFilter::Accepts(const PinImpl*, MediaKind media, const PinImpl*) const {
  return media == MediaKind::kAviStream;
}

// ---- creation ----

bool WidePathToBytes(LPCWSTR path, std::string* bytes) {
  if (path == nullptr || path[0] == L'\0') return false;
  return NarrowPath(path, bytes);
}

HRESULT CreateStandardFilter(FilterKind kind, REFIID iid, void** object) {
  FilterBase* filter = nullptr;
  switch (kind) {
    case FilterKind::kVideoRenderer:
    case FilterKind::kAudioRenderer:
    case FilterKind::kNullRenderer:
      filter = new (std::nothrow) RendererFilter(kind);
      break;
    case FilterKind::kColour:
      filter = new (std::nothrow) ColourFilter();
      break;
    case FilterKind::kAviMux:
      filter = new (std::nothrow) AviMuxFilter();
      break;
    case FilterKind::kFileWriter:
      filter = new (std::nothrow) FileWriterFilter();
      break;
    default:
      return REGDB_E_CLASSNOTREG;
  }
  if (filter == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = filter->QueryInterface(iid, object);
  filter->Release();
  return hr;
}
