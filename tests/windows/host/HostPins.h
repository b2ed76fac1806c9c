// Pin lookup of the test host's hand-built graphs. Unlike the core's
// FindUnconnectedPin it answers with an HRESULT, so a step probe can print
// why no pin came (the enumeration failed, or none was free).
#pragma once

#include "platform/ComRef.h"
#include "platform/MediaGraph.h"

// The first pin of `filter` in `direction` that is not connected yet.
inline HRESULT FreePin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** found) {
  *found = nullptr;
  ComRef<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(pins.Receive());
  if (FAILED(hr)) return hr;
  ComRef<IPin> pin;
  while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
    PIN_DIRECTION pin_direction;
    pin->QueryDirection(&pin_direction);
    ComRef<IPin> peer;
    pin->ConnectedTo(peer.Receive());
    if (pin_direction == direction && !peer) {
      *found = pin.Detach();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}
