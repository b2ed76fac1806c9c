// The classes CoCreateInstance makes on Linux: the filter graph manager,
// the filters the core inserts by class identifier, the sample grabber and
// the null renderer.
#include <new>

#include "platform/ComRuntime.h"
#include "platform/media/FilterGraph.h"
#include "platform/media/SampleGrabber.h"
#include "platform/media/StandardFilters.h"

namespace {

HRESULT CreateColour(REFIID iid, void** object) { return CreateStandardFilter(FilterKind::kColour, iid, object); }
HRESULT CreateAviMux(REFIID iid, void** object) { return CreateStandardFilter(FilterKind::kAviMux, iid, object); }
HRESULT CreateFileWriter(REFIID iid, void** object) {
  return CreateStandardFilter(FilterKind::kFileWriter, iid, object);
}
HRESULT CreateNullRenderer(REFIID iid, void** object) {
  return CreateStandardFilter(FilterKind::kNullRenderer, iid, object);
}
HRESULT CreateSampleGrabber(REFIID iid, void** object) {
  SampleGrabberFilter* grabber = new (std::nothrow) SampleGrabberFilter();
  if (grabber == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = grabber->QueryInterface(iid, object);
  // Drops the reference held since creation: after a successful QueryInterface the caller's is the
  // only one left, and after a failed one the grabber is freed.
  grabber->Release();
  return hr;
}

void RegisterBuiltInComClasses() {
  RegisterComClass(CLSID_FilterGraph, CreateFilterGraph);
  RegisterComClass(CLSID_Colour, CreateColour);
  RegisterComClass(CLSID_AviDest, CreateAviMux);
  RegisterComClass(CLSID_FileWriter, CreateFileWriter);
  RegisterComClass(CLSID_SampleGrabber, CreateSampleGrabber);
  RegisterComClass(CLSID_NullRenderer, CreateNullRenderer);
}

}  // namespace

HRESULT CoInitialize(LPVOID) {
  // A static local is initialised on the first call only, by one thread while any others wait, so
  // the classes are registered once however often CoInitialize runs. The comma operator gives the
  // void call a value to store. Later calls go straight to CountComInitialisation.
  static const bool registered = (RegisterBuiltInComClasses(), true);
  (void)registered;
  return CountComInitialisation();
}
