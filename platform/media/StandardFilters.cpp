/*
 * Decides which media the demultiplexer, decoders, renderers and colour converter take and give,
 * and builds their parts of the pipeline. The streams found in the source become the
 * demultiplexer's output pins when its input is connected, and a decoder looks its stream up
 * through the pin offered to it. Parts are built from the far end back: a decoder or converter
 * first asks for the part its output feeds, and a renderer ends that chain with a sink. Each
 * BuildPart returns the pad that the part before it has to link to.
 */
#include "platform/media/StandardFilters.h"

#include <new>

#include "platform/media/AviMuxFilter.h"
#include "platform/media/FileWriterFilter.h"
#include "platform/media/PipelineBuilder.h"
#include "platform/media/SourceFilter.h"

// ---- demultiplexer ----

DemuxFilter::DemuxFilter() : FilterBase(FilterKind::kDemux, L"Demultiplexer") { AddPin(PINDIR_INPUT, L"Input"); }

// The check for a source filter is what makes the cast in source() valid, so the two must change
// together.
bool DemuxFilter::Accepts(const PinImpl*, MediaKind media, const PinImpl* from) const {
  return media == MediaKind::kFile && from->filter()->kind() == FilterKind::kSource;
}

// Null while the input is unconnected; the callers here test for that.
const SourceFilter* DemuxFilter::source() const {
  const PinImpl* input = Pin(PINDIR_INPUT, 0);
  if (input == nullptr || input->peer() == nullptr) return nullptr;
  return static_cast<const SourceFilter*>(input->peer()->filter());
}

// Pins are added in stream order, one for each stream whether decodable or not, because StreamAt
// uses the pin index as the stream index. If outputs already exist they are kept, so a second
// connection adds no duplicates.
void DemuxFilter::InputConnected(PinImpl*) {
  if (Pin(PINDIR_OUTPUT, 0) != nullptr || source() == nullptr) return;
  int videos = 0, audios = 0, others = 0;
  for (const StreamInfo& s : source()->info().streams) {
    // rfind with position 0 tests for a prefix only.
    const bool audio = !s.video && s.caps.rfind("audio/", 0) == 0;
    std::wstring name = s.video ? L"Video" : audio ? L"Audio" : L"Stream";
    const int n = s.video ? ++videos : audio ? ++audios : ++others;
    // The first of a kind has no number: one video and two audio streams give "Video", "Audio" and
    // "Audio 2".
    if (n > 1) name += L" " + std::to_wstring(n);
    AddPin(PINDIR_OUTPUT, name);
  }
}

const StreamInfo* DemuxFilter::StreamAt(const PinImpl* pin) const {
  const SourceFilter* s = source();
  // Existing pins are not rebuilt for a new source, so an index may lie past its streams. The
  // pointer returned leads into the source filter's own info.
  if (s == nullptr || pin->index() >= static_cast<int>(s->info().streams.size())) return nullptr;
  return &s->info().streams[pin->index()];
}

MediaKind DemuxFilter::OutputMedia(const PinImpl* pin) const {
  const StreamInfo* s = StreamAt(pin);
  if (s == nullptr) return MediaKind::kNone;
  if (s->video) return MediaKind::kCodedVideo;
  if (s->caps.rfind("audio/", 0) == 0) return MediaKind::kCodedAudio;
  // A stream that is neither video nor audio has a pin but offers no media, so no filter here
  // accepts it.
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
  // Streams the probe found no decoder for also have pins; this keeps them from being connected to
  // a decoder.
  return s != nullptr && s->decodable;
}

MediaKind DecoderFilter::OutputMedia(const PinImpl*) const {
  if (UpstreamMedia() == MediaKind::kNone) return MediaKind::kNone;
  return video_ ? MediaKind::kRawVideo : MediaKind::kRawAudio;
}

GstPad* DecoderFilter::BuildPart(PinImpl*, PipelineBuilder& builder) {
  return BuildWhatIsFed(Pin(PINDIR_OUTPUT, 0), builder);
}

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
      // The null renderer takes coded as well as raw streams, but not a whole file.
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
  // Checked before the new elements are linked, as either may not have been made.
  if (builder.failed()) return nullptr;
  gst_element_link(decoupler, convert);
  // The chain runs from the queue through the converter to `format`, its last element, and on to
  // the part fed by the output pin.
  if (!LinkOrFail(builder, format, BuildWhatIsFed(Pin(PINDIR_OUTPUT, 0), builder))) return nullptr;
  // The pad carries a reference that passes to the caller.
  return gst_element_get_static_pad(decoupler, "sink");
}

// ---- creation ----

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
      // Source, demultiplexer and decoder kinds end here too.
      return REGDB_E_CLASSNOTREG;
  }
  if (filter == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = filter->QueryInterface(iid, object);
  // Drops the reference held since creation: after a successful query the caller's is the only one
  // left, after a failed one the filter is destroyed.
  filter->Release();
  return hr;
}
