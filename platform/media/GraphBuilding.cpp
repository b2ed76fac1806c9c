// Graph building of FilterGraph: source filters, direct and intelligent
// connections, and Render, which adds the decoding chain and a renderer
// behind a pin in downstream order (so the filter enumerated right after
// a renderer is the one that feeds it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "platform/EngineError.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/LivePipelines.h"
#include "platform/media/SourceFilter.h"
#include "platform/media/StandardFilters.h"

namespace {

constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT kInvalidDirection = static_cast<HRESULT>(0x80040208u);
constexpr int kMaxInsertedFilters = 4;

}  // namespace

HRESULT FilterGraph::CheckPins(IPin* output, IPin* input, PinImpl** out, PinImpl** in) const {
  *out = AsOurPin(output);
  *in = AsOurPin(input);
  if (output == nullptr || input == nullptr) return E_POINTER;
  if (*out == nullptr || *in == nullptr) return E_INVALIDARG;
  if ((*out)->filter()->graph() != this || (*in)->filter()->graph() != this) return VFW_E_NOT_IN_GRAPH;
  if ((*out)->direction() != PINDIR_OUTPUT || (*in)->direction() != PINDIR_INPUT) return kInvalidDirection;
  if ((*out)->peer() != nullptr || (*in)->peer() != nullptr) return VFW_E_ALREADY_CONNECTED;
  return S_OK;
}

STDMETHODIMP FilterGraph::Connect(IPin* output, IPin* input) {
  PinImpl *out = nullptr, *in = nullptr;
  const HRESULT hr = CheckPins(output, input, &out, &in);
  if (FAILED(hr)) return hr;
  return ConnectSmart(out, in, 0);
}

// Connects directly when the input takes the output's media, else through
// a demultiplexer, a decoder or a colour space converter, each tried in
// turn and taken out again when it leads nowhere.
HRESULT FilterGraph::ConnectSmart(PinImpl* out, PinImpl* in, int depth) {
  const MediaKind media = out->OutputMedia();
  if (media == MediaKind::kNone) return VFW_E_CANNOT_CONNECT;
  if (in->filter()->Accepts(in, media, out)) {
    TopologyChanged();
    LinkPins(out, in);
    return S_OK;
  }
  if (depth >= kMaxInsertedFilters) return VFW_E_CANNOT_CONNECT;

  FilterBase* middle = nullptr;
  switch (media) {
    case MediaKind::kFile:
      middle = new (std::nothrow) DemuxFilter();
      break;
    case MediaKind::kCodedVideo:
    case MediaKind::kCodedAudio:
      middle = new (std::nothrow) DecoderFilter(media == MediaKind::kCodedVideo);
      break;
    case MediaKind::kRawVideo:
      middle = new (std::nothrow) ColourFilter();
      break;
    default:
      return VFW_E_CANNOT_CONNECT;
  }
  PinImpl* middle_in = middle != nullptr ? middle->Pin(PINDIR_INPUT, 0) : nullptr;
  if (middle_in == nullptr || !middle->Accepts(middle_in, media, out)) {
    if (middle != nullptr) middle->Release();
    return VFW_E_CANNOT_CONNECT;
  }
  if (AddNew(middle) == nullptr) return VFW_E_CANNOT_CONNECT;
  LinkPins(out, middle_in);
  for (const auto& pin : middle->pins()) {
    if (pin->direction() != PINDIR_OUTPUT || pin->peer() != nullptr) continue;
    if (SUCCEEDED(ConnectSmart(pin.get(), in, depth + 1))) return S_OK;
  }
  Remove(middle);
  return VFW_E_CANNOT_CONNECT;
}

STDMETHODIMP FilterGraph::Render(IPin* output) {
  PinImpl* out = AsOurPin(output);
  if (output == nullptr) return E_POINTER;
  if (out == nullptr) return E_INVALIDARG;
  if (out->filter()->graph() != this) return VFW_E_NOT_IN_GRAPH;
  if (out->direction() != PINDIR_OUTPUT) return kInvalidDirection;
  return RenderPin(out, 0);
}

// S_OK when everything behind `out` reached a renderer, the partial code
// when a file had streams nobody can decode, a failure when nothing did.
HRESULT FilterGraph::RenderPin(PinImpl* out, int depth) {
  if (out->peer() != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (depth >= kMaxInsertedFilters) return VFW_E_CANNOT_RENDER;
  const MediaKind media = out->OutputMedia();
  switch (media) {
    case MediaKind::kFile: {
      FilterBase* demux = AddNew(new (std::nothrow) DemuxFilter());
      if (demux == nullptr) return E_OUTOFMEMORY;
      LinkPins(out, demux->Pin(PINDIR_INPUT, 0));
      int streams = 0, rendered = 0;
      for (int i = 0; demux->Pin(PINDIR_OUTPUT, i) != nullptr; ++i) {
        ++streams;
        if (RenderPin(demux->Pin(PINDIR_OUTPUT, i), depth + 1) == S_OK) ++rendered;
      }
      if (rendered == 0) {
        Remove(demux);
        return VFW_E_UNSUPPORTED_STREAM;
      }
      return rendered == streams ? S_OK : VFW_S_PARTIAL_RENDER;
    }
    case MediaKind::kCodedVideo:
    case MediaKind::kCodedAudio: {
      const StreamInfo* stream = out->filter()->StreamAt(out);
      if (stream == nullptr || !stream->decodable) return VFW_E_CANNOT_RENDER;
      FilterBase* decoder = AddNew(new (std::nothrow) DecoderFilter(media == MediaKind::kCodedVideo));
      if (decoder == nullptr) return E_OUTOFMEMORY;
      LinkPins(out, decoder->Pin(PINDIR_INPUT, 0));
      const HRESULT hr = RenderPin(decoder->Pin(PINDIR_OUTPUT, 0), depth + 1);
      if (FAILED(hr)) Remove(decoder);
      return hr;
    }
    case MediaKind::kRawVideo:
    case MediaKind::kRgb24Video:
    case MediaKind::kRawAudio: {
      const FilterKind kind = media == MediaKind::kRawAudio ? FilterKind::kAudioRenderer : FilterKind::kVideoRenderer;
      FilterBase* renderer = AddNew(new (std::nothrow) RendererFilter(kind));
      if (renderer == nullptr) return E_OUTOFMEMORY;
      LinkPins(out, renderer->Pin(PINDIR_INPUT, 0));
      return S_OK;
    }
    default:
      return VFW_E_CANNOT_RENDER;
  }
}

namespace {

// Whether `path` is a regular file this process can read, asked once of
// the file itself: S_OK, or the Windows code of why not. Not blocking, so
// a named pipe without a writer is refused, not waited on.
HRESULT OpenableFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const bool absent = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP;
    return absent ? kFileNotFound : kAccessDenied;
  }
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular ? S_OK : kAccessDenied;
}

}  // namespace

// A file that cannot be opened fails here; what it holds is known from
// the probe, so Render and Connect can judge its streams at once.
STDMETHODIMP FilterGraph::AddSourceFilter(LPCWSTR file_name, LPCWSTR filter_name, IBaseFilter** filter) {
  if (filter == nullptr) return E_POINTER;
  *filter = nullptr;
  std::string path;
  if (!WidePathToBytes(file_name, &path)) return E_INVALIDARG;
  const HRESULT openable = OpenableFile(path);
  if (FAILED(openable)) return openable;

  // The probe builds a pipeline: idle ones of other graphs go first (an
  // open is a use of the process's engine, as a grab is).
  live_pipelines::ParkBefore(nullptr);
  SourceInfo info = ProbeSource(path);
  EngineError probed;
  probed.message = info.error;
  probed.detail = info.error_detail;
  runner_.completion().NoteSource(info.missing, probed);
  SourceFilter* source = new (std::nothrow) SourceFilter(path, std::move(info));
  if (source == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = Add(source, filter_name != nullptr ? std::wstring(filter_name) : std::wstring(file_name));
  if (FAILED(hr)) {
    source->Release();
    return hr;
  }
  *filter = source;  // the creation reference goes to the caller
  return hr;
}
