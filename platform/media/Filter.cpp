/*
 * Supplies what the filters of a graph have in common: COM identity, pins, names and the links
 * between pins. Two walks run along those links. Questions about the stream go upstream, from a
 * filter's first input to the filter that feeds it, while building goes downstream, from an output
 * to the filter it feeds. Both rely on the two ends of a link naming each other, so links are made
 * and broken through LinkPins and UnlinkPin.
 */
#include "platform/media/Filter.h"

#include <algorithm>
#include <cwchar>

#include "platform/WidePath.h"
#include "platform/media/PipelineBuilder.h"
#include "platform/media/SnapshotEnumerator.h"

namespace {

// Snapshot of a filter's pins, each held (and so the filter) while it lives.
using PinEnumerator = SnapshotEnumerator<IEnumPins, IPin, PinImpl, IID_IEnumPins>;

void CopyName(const std::wstring& name, WCHAR* out) {
  // Long names are cut to leave room for the terminator, which the zero fill provides; the fill
  // also leaves no stale characters behind the name.
  const size_t n = std::min(name.size(), static_cast<size_t>(kMaxFilterName - 1));
  std::wmemset(out, L'\0', kMaxFilterName);
  std::wmemcpy(out, name.data(), n);
}

}  // namespace

bool IsVideo(MediaKind kind) {
  return kind == MediaKind::kCodedVideo || kind == MediaKind::kRawVideo || kind == MediaKind::kRgb24Video;
}
bool IsRawVideo(MediaKind kind) { return kind == MediaKind::kRawVideo || kind == MediaKind::kRgb24Video; }

// ---- pins ----

STDMETHODIMP PinImpl::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *object = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) PinImpl::AddRef() { return filter_->AddRef(); }
// This can be the filter's last reference, and the filter owns its pins, so the pin must not be
// used after it.
STDMETHODIMP_(ULONG) PinImpl::Release() { return filter_->Release(); }

STDMETHODIMP PinImpl::ConnectedTo(IPin** peer) {
  if (peer == nullptr) return E_POINTER;
  *peer = peer_;
  // The caller's pointer has already been set to null in this case.
  if (peer_ == nullptr) return VFW_E_NOT_CONNECTED;
  peer_->AddRef();
  return S_OK;
}

STDMETHODIMP PinImpl::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

MediaKind PinImpl::OutputMedia() const {
  return direction_ == PINDIR_OUTPUT ? filter_->OutputMedia(this) : MediaKind::kNone;
}

void LinkPins(PinImpl* output, PinImpl* input) {
  output->set_peer(input);
  input->set_peer(output);
  // Called last, so the filter sees a complete link: it can ask upstream about the stream, and
  // FirstFreePin no longer offers this pin.
  input->filter()->InputConnected(input);
}

void UnlinkPin(PinImpl* pin) {
  PinImpl* peer = pin->peer();
  // The other side is cleared while this pin still knows it. An unconnected pin is left as it was.
  if (peer != nullptr) peer->set_peer(nullptr);
  pin->set_peer(nullptr);
}

PinImpl* AsOurPin(IPin* pin) { return pin != nullptr ? dynamic_cast<PinImpl*>(pin) : nullptr; }
FilterBase* AsOurFilter(IBaseFilter* filter) {
  return filter != nullptr ? dynamic_cast<FilterBase*>(filter) : nullptr;
}

// ---- filters ----

FilterBase::FilterBase(FilterKind kind, std::wstring default_name)
    : kind_(kind), default_name_(default_name), name_(std::move(default_name)) {}

STDMETHODIMP FilterBase::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IUnknown is answered with the IBaseFilter pointer. A derived filter with further interfaces
  // passes this request on to here, so that a filter has one identity whichever interface is
  // asked.
  if (iid == IID_IUnknown || iid == IID_IBaseFilter || iid == IID_IMediaFilter) {
    *object = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP FilterBase::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  *pins = new PinEnumerator(pins_.begin(), pins_.end());
  return S_OK;
}

STDMETHODIMP FilterBase::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  CopyName(name_, info->achName);
  info->pGraph = graph_ != nullptr ? graph_->graph_interface() : nullptr;
  // The caller receives its own reference to the graph and has to release it.
  if (info->pGraph != nullptr) info->pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP FilterBase::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  // A null graph means leaving: the link is dropped and, with a null name, the default name
  // returns. A graph of another origin is refused, but by then the old graph is already forgotten,
  // while the name is kept.
  graph_ = graph != nullptr ? dynamic_cast<GraphOfFilters*>(graph) : nullptr;
  if (graph != nullptr && graph_ == nullptr) return E_INVALIDARG;
  name_ = name != nullptr ? std::wstring(name) : default_name_;
  return S_OK;
}

PinImpl* FilterBase::AddPin(PIN_DIRECTION direction, std::wstring name) {
  int index = 0;
  // Inputs and outputs are numbered separately: after one output and two inputs, the next input
  // gets index 2.
  for (const auto& pin : pins_)
    if (pin->direction() == direction) ++index;
  // Each pin is allocated on its own, so pointers to it, including its peer's, stay valid when the
  // vector grows.
  pins_.push_back(std::make_unique<PinImpl>(this, direction, std::move(name), index));
  return pins_.back().get();
}

PinImpl* FilterBase::Pin(PIN_DIRECTION direction, int index) const {
  for (const auto& pin : pins_)
    if (pin->direction() == direction && pin->index() == index) return pin.get();
  return nullptr;
}

PinImpl* FilterBase::FirstFreePin(PIN_DIRECTION direction) const {
  for (const auto& pin : pins_)
    if (pin->direction() == direction && pin->peer() == nullptr) return pin.get();
  return nullptr;
}

bool FilterBase::Accepts(const PinImpl*, MediaKind, const PinImpl*) const { return false; }
MediaKind FilterBase::OutputMedia(const PinImpl*) const { return MediaKind::kNone; }
// By default a filter passes on the stream of its first input, so a question crosses a chain of
// such filters until one answers for itself or has nothing connected, which gives null.
const StreamInfo* FilterBase::StreamAt(const PinImpl*) const { return UpstreamStream(); }

const StreamInfo* FilterBase::UpstreamStream() const {
  const PinImpl* input = Pin(PINDIR_INPUT, 0);
  if (input == nullptr || input->peer() == nullptr) return nullptr;
  return input->peer()->filter()->StreamAt(input->peer());
}

GstPad* FilterBase::BuildPart(PinImpl*, PipelineBuilder& builder) {
  builder.Fail(VFW_E_CANNOT_CONNECT);
  return nullptr;
}

GstPad* BuildWhatIsFed(PinImpl* output, PipelineBuilder& builder) {
  // Once a build has failed, nothing further downstream is added.
  if (builder.failed()) return nullptr;
  PinImpl* input = output->peer();
  // An output without a peer still needs somewhere to send its data: GStreamer reports an unlinked
  // source pad as a flow error.
  if (input == nullptr) return AddFakesink(builder, false);
  return input->filter()->BuildPart(input, builder);
}

MediaKind FilterBase::UpstreamMedia() const {
  const PinImpl* input = Pin(PINDIR_INPUT, 0);
  if (input == nullptr || input->peer() == nullptr) return MediaKind::kNone;
  // Asks the feeding filter what that particular output gives, since outputs of one filter can
  // differ.
  return input->peer()->OutputMedia();
}

bool WidePathToBytes(LPCWSTR path, std::string* bytes) {
  if (path == nullptr || path[0] == L'\0') return false;
  return NarrowPath(path, bytes);
}
