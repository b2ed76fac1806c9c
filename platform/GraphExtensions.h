// This system's own additions to the graph interfaces of MediaGraph.h,
// which keep their Windows shape: an event code of the application range
// and the Linux media layer's account of a graph's failure.
#pragma once

#include "platform/EngineError.h"
#include "platform/MediaGraph.h"

// A graph that seeks for every frame completed without handing its sample
// to the grabber (past the end, or the sought frame never came). The
// application range starts at 0x8000.
constexpr LONG EC_COMPLETE_WITHOUT_SAMPLE = 0x8001;

// Answered by the Linux media layer's graph (the Windows engine has none);
// read only through LatestEngineError.
class IGraphDiagnostics : public IUnknown {
 public:
  // The graph's account of its latest failure (texts empty when none).
  virtual HRESULT STDMETHODCALLTYPE GetFailure(EngineError* failure) = 0;

 protected:
  ~IGraphDiagnostics() = default;
};
extern const IID IID_IGraphDiagnostics;
