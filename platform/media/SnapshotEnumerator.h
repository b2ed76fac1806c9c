// An enumerator over the items a collection held when the enumerator was
// made (the pins of a filter, the filters of a graph). It holds a reference
// on every item until it dies, so later changes to the collection cannot
// leave it pointing at released objects.
#pragma once

#include <vector>

#include "platform/media/LayerObject.h"

// Enumerator: the interface (IEnumPins); Handed: what Next hands out
// (IPin); Item: what is held (a layer class implementing Handed).
template <class Enumerator, class Handed, class Item, const IID& kEnumeratorIid>
class SnapshotEnumerator final : public Enumerator, public LayerObject {
 public:
  template <class Iterator>
  SnapshotEnumerator(Iterator first, Iterator last) {
    for (; first != last; ++first) {
      Item* item = &**first;
      item->AddRef();
      items_.push_back(item);
    }
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == kEnumeratorIid) {
      *object = static_cast<Enumerator*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  MOVEX_LAYER_REFCOUNT

  STDMETHODIMP Next(ULONG count, Handed** out, ULONG* fetched) override {
    if (out == nullptr) return E_POINTER;
    if (count > 1 && fetched == nullptr) return E_POINTER;
    ULONG n = 0;
    while (n < count && next_ < items_.size()) {
      out[n] = items_[next_++];
      out[n]->AddRef();
      ++n;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  ~SnapshotEnumerator() override {
    for (Item* item : items_) item->Release();
  }
  std::vector<Item*> items_;
  size_t next_ = 0;
};
