// The engine's reason on Linux: what the media layer's graph kept of its
// failure (GStreamer's error message and its debug text).
#include "platform/EngineError.h"

EngineError LatestEngineError(IMediaEvent* events) {
  EngineError error;
  IGraphDiagnostics* diagnostics = nullptr;
  if (events == nullptr ||
      FAILED(events->QueryInterface(IID_IGraphDiagnostics, reinterpret_cast<void**>(&diagnostics))) ||
      diagnostics == nullptr) {
    return error;
  }
  char message[1024], detail[4096];
  if (diagnostics->GetEngineError(message, sizeof message, detail, sizeof detail) == S_OK) {
    error.message = message;
    error.detail = detail;
  }
  diagnostics->Release();
  return error;
}
