// The engine's reason on Linux: what the media layer's graph kept of its
// failure (its own account, GStreamer's error message and debug text).
#include "platform/EngineError.h"

#if !defined(_WIN32)

#include "platform/GraphExtensions.h"

EngineError LatestEngineError(IMediaEvent* events) {
  EngineError error;
  IGraphDiagnostics* diagnostics = nullptr;
  if (events == nullptr ||
      FAILED(events->QueryInterface(IID_IGraphDiagnostics, reinterpret_cast<void**>(&diagnostics))) ||
      diagnostics == nullptr) {
    return error;
  }
  diagnostics->GetFailure(&error);
  diagnostics->Release();
  return error;
}

#endif
