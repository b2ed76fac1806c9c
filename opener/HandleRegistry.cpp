// Live records by their back-end's address (the frame store reader or the
// graph: each live record owns its own), each with a copy of its bytes
// that a handle must match in full. One lock: the host calls from its own
// thread, but nothing here relies on that.
#include "opener/HandleRegistry.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct RecordBytes {
  unsigned char bytes[sizeof(AviHeader)];
};

struct Registry {
  std::mutex lock;
  std::unordered_map<uintptr_t, RecordBytes> live;
};

// Never destroyed: a module's code that runs while the process ends must
// still find it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

uintptr_t KeyOf(const AviHeader& record) {
  return record.vid_header != nullptr ? reinterpret_cast<uintptr_t>(record.vid_header)
                                      : reinterpret_cast<uintptr_t>(record.graph_builder);
}

// The entry whose bytes are exactly `record`'s, or end(). Caller holds the lock.
std::unordered_map<uintptr_t, RecordBytes>::iterator Find(Registry& registry, const AviHeader* record) {
  const auto entry = registry.live.find(KeyOf(*record));
  if (entry == registry.live.end() || memcmp(entry->second.bytes, record, sizeof(AviHeader)) != 0) {
    return registry.live.end();
  }
  return entry;
}

}  // namespace

bool MovexRegisterRecord(const AviHeader* record) {
  const uintptr_t key = KeyOf(*record);
  if (key == 0) return false;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  RecordBytes copy;
  memcpy(copy.bytes, record, sizeof(AviHeader));
  try {
    return registry.live.emplace(key, copy).second;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool MovexIsLiveRecord(const AviHeader* bytes) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  return Find(registry, bytes) != registry.live.end();
}

bool MovexUnregisterRecord(const AviHeader* bytes) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  const auto entry = Find(registry, bytes);
  if (entry == registry.live.end()) return false;
  registry.live.erase(entry);
  return true;
}

size_t MovexLiveRecordCount() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  return registry.live.size();
}
