// The logical filters of the media layer: a filter with named pins, its
// connections and its place in a graph. Here a filter says which media its
// pins take and give; when the graph runs, each kind builds its own part
// of the pipeline through a PipelineBuilder (PipelineBuilder.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/MediaGraph.h"
#include "platform/media/LayerObject.h"
#include "platform/media/SourceProbe.h"

class FilterBase;
class PipelineBuilder;
typedef struct _GstPad GstPad;

// The graph a filter has joined, as its filters see it: the graph's interface.
class GraphOfFilters {
 public:
  IFilterGraph* graph_interface() const { return graph_interface_; }

 protected:
  GraphOfFilters() = default;
  ~GraphOfFilters() = default;
  void SetGraphOfFilters(IFilterGraph* graph) { graph_interface_ = graph; }

 private:
  IFilterGraph* graph_interface_ = nullptr;
};

enum class FilterKind {
  kSource,        // one file; output: the file's bytes
  kDemux,         // input: file bytes; one output per stream
  kVideoDecoder,  // coded video in, raw video out
  kAudioDecoder,  // coded audio in, raw audio out
  kVideoRenderer,
  kAudioRenderer,
  kNullRenderer,
  kColour,  // raw video in, 24-bit RGB out
  kAviMux,  // one more input whenever the last free one is connected
  kFileWriter,
  kSampleGrabber,
};

enum class MediaKind { kNone, kFile, kCodedVideo, kCodedAudio, kRawVideo, kRgb24Video, kRawAudio, kAviStream };

bool IsVideo(MediaKind kind);
bool IsRawVideo(MediaKind kind);

// A pin counts its references on its filter, so a caller's pin keeps the
// filter alive. The peer link holds no reference: the graph breaks every
// link before a filter leaves it.
class PinImpl final : public IPin {
 public:
  PinImpl(FilterBase* filter, PIN_DIRECTION direction, std::wstring name, int index)
      : filter_(filter), direction_(direction), name_(std::move(name)), index_(index) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // Neither the core nor the opener disconnects a pin or asks its info.
  STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
  STDMETHODIMP ConnectedTo(IPin** peer) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;

  FilterBase* filter() const { return filter_; }
  PIN_DIRECTION direction() const { return direction_; }
  int index() const { return index_; }  // among the pins of its direction
  PinImpl* peer() const { return peer_; }
  void set_peer(PinImpl* peer) { peer_ = peer; }
  // Media this output pin gives (None for input pins and unfed outputs).
  MediaKind OutputMedia() const;

 private:
  FilterBase* filter_;
  PIN_DIRECTION direction_;
  std::wstring name_;
  int index_;
  PinImpl* peer_ = nullptr;
};

// Links two pins (no checks). Unlink breaks a link from either side.
void LinkPins(PinImpl* output, PinImpl* input);
void UnlinkPin(PinImpl* pin);

// Our pin behind an IPin pointer, or null for a pin of another origin.
PinImpl* AsOurPin(IPin* pin);

class FilterBase : public IBaseFilter, public LayerObject {
 public:
  FilterBase(FilterKind kind, std::wstring default_name);

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  MOVEX_LAYER_REFCOUNT
  // A filter runs with its graph: neither the core nor the opener asks it
  // to on its own (the Windows shape stays).
  STDMETHODIMP Stop() override { return E_NOTIMPL; }
  STDMETHODIMP Pause() override { return E_NOTIMPL; }
  STDMETHODIMP Run(REFERENCE_TIME) override { return E_NOTIMPL; }
  STDMETHODIMP GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

  FilterKind kind() const { return kind_; }
  const std::wstring& name() const { return name_; }
  const std::wstring& default_name() const { return default_name_; }
  GraphOfFilters* graph() const { return graph_; }
  const std::vector<std::unique_ptr<PinImpl>>& pins() const { return pins_; }
  PinImpl* Pin(PIN_DIRECTION direction, int index) const;
  PinImpl* FirstFreePin(PIN_DIRECTION direction) const;

  // Whether input pin `pin` takes `media` arriving from `from`.
  virtual bool Accepts(const PinImpl* pin, MediaKind media, const PinImpl* from) const;
  // Media given by output pin `pin`.
  virtual MediaKind OutputMedia(const PinImpl* pin) const;
  // The source stream that reaches output pin `pin`, or null.
  virtual const StreamInfo* StreamAt(const PinImpl* pin) const;
  // Called after one of this filter's input pins was connected.
  virtual void InputConnected(PinImpl*) {}

  // Builds this filter's part of the pipeline for its input pin `input`: a
  // new reference to the pad that takes the input's data, or null when
  // the build failed. A filter that takes no input fails the build.
  virtual GstPad* BuildPart(PinImpl* input, PipelineBuilder& builder);
  // Builds the part that this filter starts itself (a source's file); a
  // filter fed by others starts none.
  virtual void BuildBranch(PipelineBuilder&) {}

 protected:
  ~FilterBase() override = default;
  PinImpl* AddPin(PIN_DIRECTION direction, std::wstring name);
  // The stream that reaches the first input pin, or null.
  const StreamInfo* UpstreamStream() const;
  MediaKind UpstreamMedia() const;

 private:
  FilterKind kind_;
  std::wstring default_name_;
  std::wstring name_;
  GraphOfFilters* graph_ = nullptr;  // weak: the graph holds the reference
  std::vector<std::unique_ptr<PinImpl>> pins_;
};

// Our filter behind an IBaseFilter pointer, or null.
FilterBase* AsOurFilter(IBaseFilter* filter);

// Has what `output` feeds build its part of the pipeline (a sink that
// counts for nothing when it feeds nothing): a new reference to the pad
// that takes `output`'s data, or null when the build failed.
GstPad* BuildWhatIsFed(PinImpl* output, PipelineBuilder& builder);

// The bytes of a wide path as the file system takes them: the inverse of
// WidenPath, which made it. False for a null, empty or unconvertible path.
bool WidePathToBytes(LPCWSTR path, std::string* bytes);
