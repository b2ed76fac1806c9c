// The layer's record of the engine's latest failure (GStreamer's error
// message and its debug text), written from streaming threads.
#include "platform/EngineError.h"

#include <mutex>

namespace {
std::mutex latest_mutex;
EngineError latest;
}  // namespace

void RecordEngineError(const std::string& message, const std::string& detail) {
  std::lock_guard<std::mutex> lock(latest_mutex);
  latest.message = message;
  latest.detail = detail;
}

void ForgetEngineError() { RecordEngineError(std::string(), std::string()); }

EngineError LatestEngineError(IMediaEvent*) {
  std::lock_guard<std::mutex> lock(latest_mutex);
  return latest;
}
