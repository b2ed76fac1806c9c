/*
 * Keeps the list of filters in a graph, with one reference held for each, and answers for the
 * graph's COM interfaces. Adding, removing and destroying first discard the runner's pipeline,
 * which was built from the old list. Filters made elsewhere enter through AddFilter and those made
 * inside through AddNew, and both end in Add, which settles the name and takes the graph's
 * reference. Remove and the destructor undo this in reverse: links first, then membership, then
 * the reference.
 */
#include "platform/media/FilterGraph.h"

#include <new>

#include "platform/media/SnapshotEnumerator.h"

namespace {

constexpr HRESULT kDuplicateName = 0x0004022D;  // the Windows code for a renamed filter

// Newest first: the filter met right after "Video Renderer" feeds it.
using FilterEnumerator = SnapshotEnumerator<IEnumFilters, IBaseFilter, FilterBase, IID_IEnumFilters>;

}  // namespace

FilterGraph::FilterGraph() : runner_(filters_) { SetGraphOfFilters(static_cast<IGraphBuilder*>(this)); }

// All pins are unlinked in a loop of their own, while every filter is still referenced. With a
// single loop, a release could destroy a filter whose pins a later one is still linked to.
FilterGraph::~FilterGraph() {
  TopologyChanged();
  for (FilterBase* filter : filters_) {
    for (const auto& pin : filter->pins()) UnlinkPin(pin.get());
  }
  for (FilterBase* filter : filters_) {
    filter->JoinFilterGraph(nullptr, nullptr);
    filter->Release();
  }
}

STDMETHODIMP FilterGraph::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IUnknown is answered through the IGraphBuilder base because COM compares objects by that
  // pointer, so it must be the same on each request.
  if (iid == IID_IUnknown || iid == IID_IGraphBuilder || iid == IID_IFilterGraph) {
    *object = static_cast<IGraphBuilder*>(this);
  } else if (iid == IID_IMediaControl) {
    *object = static_cast<IMediaControl*>(this);
  } else if (iid == IID_IMediaEvent) {
    *object = static_cast<IMediaEvent*>(this);
  } else if (iid == IID_IMediaSeeking) {
    *object = static_cast<IMediaSeeking*>(this);
  } else if (iid == IID_IMediaFilter) {
    *object = static_cast<IMediaFilter*>(this);
  } else if (iid == IID_IGraphDiagnostics) {
    *object = static_cast<IGraphDiagnostics*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// ---- filters ----

bool FilterGraph::Contains(const FilterBase* filter) const {
  for (const FilterBase* f : filters_)
    if (f == filter) return true;
  return false;
}

// Tries numbered suffixes from 1 until one is free: with "Mux" and "Mux 0001" present, a further
// "Mux" becomes "Mux 0002".
std::wstring FilterGraph::UniqueName(const std::wstring& wanted) const {
  auto taken = [&](const std::wstring& name) {
    for (const FilterBase* f : filters_)
      if (f->name() == name) return true;
    return false;
  };
  if (!taken(wanted)) return wanted;
  for (int n = 1;; ++n) {
    wchar_t suffix[16];
    swprintf(suffix, 16, L" %04d", n);
    if (!taken(wanted + suffix)) return wanted + suffix;
  }
}

HRESULT FilterGraph::Add(FilterBase* filter, const std::wstring& wanted) {
  if (filter->graph() != nullptr) return E_INVALIDARG;
  const std::wstring name = UniqueName(wanted.substr(0, kMaxFilterName - 1));
  TopologyChanged();
  filter->AddRef();
  filter->JoinFilterGraph(this, name.c_str());
  filters_.push_back(filter);
  // The duplicate code has its top bit clear, so it passes SUCCEEDED and AddNew keeps a renamed
  // filter. A name shortened above also differs from the wanted one and gets this code.
  return name == wanted ? S_OK : kDuplicateName;
}

// Takes over the caller's reference: after Add only the graph's own remains, and if Add refuses,
// the filter is let go and must not be used.
FilterBase* FilterGraph::AddNew(FilterBase* filter) {
  if (filter == nullptr) return nullptr;
  const HRESULT hr = Add(filter, filter->default_name());
  filter->Release();
  return SUCCEEDED(hr) ? filter : nullptr;
}

// The filter must be in the list, as RemoveFilter checks, or the last line would release a
// reference the graph never took. That release comes last because it may destroy the filter.
void FilterGraph::Remove(FilterBase* filter) {
  TopologyChanged();
  for (const auto& pin : filter->pins()) UnlinkPin(pin.get());
  for (size_t i = 0; i < filters_.size(); ++i) {
    if (filters_[i] == filter) {
      filters_.erase(filters_.begin() + static_cast<long>(i));
      break;
    }
  }
  filter->JoinFilterGraph(nullptr, nullptr);
  filter->Release();
}

STDMETHODIMP FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  FilterBase* ours = AsOurFilter(filter);
  if (filter == nullptr) return E_POINTER;
  if (ours == nullptr) return E_INVALIDARG;
  return Add(ours, name != nullptr ? std::wstring(name) : ours->default_name());
}

STDMETHODIMP FilterGraph::RemoveFilter(IBaseFilter* filter) {
  FilterBase* ours = AsOurFilter(filter);
  if (ours == nullptr || !Contains(ours)) return VFW_E_NOT_FOUND;
  Remove(ours);
  return S_OK;
}

STDMETHODIMP FilterGraph::EnumFilters(IEnumFilters** filters) {
  if (filters == nullptr) return E_POINTER;
  *filters = new (std::nothrow) FilterEnumerator(filters_.rbegin(), filters_.rend());
  return *filters != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP FilterGraph::ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::Disconnect(IPin*) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::GetState(LONG, OAFilterState*) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::GetState(DWORD, FILTER_STATE*) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::GetTimeFormat(GUID*) { return E_NOTIMPL; }

STDMETHODIMP FilterGraph::GetFailure(EngineError* failure) {
  if (failure == nullptr) return E_POINTER;
  *failure = runner_.completion().Failure();
  return S_OK;
}

HRESULT CreateFilterGraph(REFIID iid, void** object) {
  FilterGraph* graph = new (std::nothrow) FilterGraph();
  if (graph == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = graph->QueryInterface(iid, object);
  // Drops the creating reference. On success the one from QueryInterface keeps the graph alive;
  // for an unsupported interface this destroys it.
  graph->Release();
  return hr;
}
