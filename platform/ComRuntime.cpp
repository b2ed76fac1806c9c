/*
 * Maps class identifiers to factories in one process-wide table, from which CoCreateInstance makes
 * its objects. Each thread keeps its own initialisation count, and creation is refused while that
 * count is zero. Live objects are counted apart from this, in one atomic shared by all threads.
 */
#include "platform/ComRuntime.h"

#if !defined(_WIN32)

#include <atomic>
#include <vector>

namespace {

struct Registration {
  CLSID clsid;
  ClassFactory factory;
};

std::vector<Registration>& Registry() {
  static std::vector<Registration> registry;
  return registry;
}

std::atomic<long> live_objects{0};
thread_local int init_count = 0;

}  // namespace

void RegisterComClass(REFCLSID clsid, ClassFactory factory) {
  for (Registration& r : Registry()) {
    if (r.clsid == clsid) {
      r.factory = factory;
      return;
    }
  }
  Registry().push_back({clsid, factory});
}

void NoteLayerObjectCreated() { ++live_objects; }
void NoteLayerObjectDestroyed() { --live_objects; }
long MediaLayerLiveObjects() { return live_objects.load(); }
int ComInitCount() { return init_count; }

// The count before the increment decides: 0 gives S_OK, 1 or more gives S_FALSE.
HRESULT CountComInitialisation() { return init_count++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Stops at zero: from -1, the next initialisation would only reach 0 and creation would still be
  // refused.
  if (init_count > 0) --init_count;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return E_NOINTERFACE;  // no aggregation
  if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
  if (init_count == 0) return CO_E_NOTINITIALIZED;
  for (const Registration& r : Registry()) {
    if (r.clsid == clsid) return r.factory(iid, object);
  }
  return REGDB_E_CLASSNOTREG;
}

#endif
