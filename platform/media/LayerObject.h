// Reference counting shared by every object of the media layer: the count
// starts at one for the creator, the object deletes itself at its last
// Release, and the process-wide live-object count (tests) follows it.
#pragma once

#include <atomic>

#include "platform/ComRuntime.h"

class LayerObject {
 public:
  LayerObject() { NoteLayerObjectCreated(); }
  LayerObject(const LayerObject&) = delete;
  LayerObject& operator=(const LayerObject&) = delete;

 protected:
  virtual ~LayerObject() { NoteLayerObjectDestroyed(); }

  ULONG AddRefObject() { return ++references_; }
  ULONG ReleaseObject() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// Defines AddRef and Release of a class that derives from LayerObject.
#define MOVEX_LAYER_REFCOUNT                                      \
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefObject(); } \
  STDMETHODIMP_(ULONG) Release() override { return ReleaseObject(); }
