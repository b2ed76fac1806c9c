// [movex_handle, info] = movexAttach(file[, pixel_layout]): opens a video
// for movexGrab and returns its handle, a 1 x kHandleMinElements double row
// whose bytes are the video source record, and, when asked for, a struct
// of what the video holds (VideoInfo.h). pixel_layout (default 0, Planar;
// 1 Rgb, 2 Bgr) is the byte order movexGrab delivers frames in. A frame
// store is read directly; any other file gets a media graph.
//
// The module also gives handles back: movexRelease forwards to
// movexAttach('--release', movex_handle), so that a graph is torn down by
// the code that built it (the media layer and the callback's vtable live
// here). While a graph handle is open the module stays locked in memory
// (mexLock), so clearing functions cannot unload the code a live graph
// calls. movexAttach('--live-objects') answers [media layer objects alive,
// COM initialisations on this thread], for leak checks in tests.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "framegrabber/AviHeader.h"
#include "opener/GraphOpener.h"
#include "opener/HandleArgument.h"
#include "opener/HandleRegistry.h"
#include "opener/RecordRelease.h"
#include "platform/media/ResourceLimits.h"
#include "opener/StoreOpener.h"
#include "opener/VideoInfo.h"
#include "platform/ComRuntime.h"
#include "platform/EngineError.h"
#include "platform/Interrupt.h"
#include "platform/OutputFile.h"
#include "platform/MexApi.h"
#include "platform/MexEntry.h"

namespace {

// Error texts are cut to this many bytes, their NUL included.
constexpr size_t kErrorTextBound = kNameBufferSize + 512;

constexpr const char* kReleaseCommand = "--release";
constexpr const char* kLiveObjectsCommand = "--live-objects";

// Graph handles made here and not yet released; the module is locked
// while this is positive.
long open_graphs = 0;

constexpr const char* kUsage =
    "usage: [movex_handle, info] = movexAttach(file[, pixel_layout]), pixel_layout an integer "
    "(0 Planar, 1 Rgb, 2 Bgr; default 0)";

// Empty text with the record filled, or the error to raise.
std::string Attach(int nlhs, int nrhs, const mxArray* prhs[], AviHeader* record) {
  int32_t layout = Planar;
  if (nlhs > 2 || nrhs < 1 || nrhs > 2 || mxGetClassID(prhs[0]) != mxCHAR_CLASS ||
      (nrhs == 2 && !IntegerOfArgument(prhs[1], &layout))) {
    return kUsage;
  }
  // Any other layout would deliver nothing: every frame black.
  if (layout != Planar && layout != Rgb && layout != Bgr) {
    return "pixel_layout " + std::to_string(layout) + " is not one of 0 (Planar), 1 (Rgb), 2 (Bgr)";
  }
  const std::string file = TextOfArgument(prhs[0]);
  if (file.empty()) return kUsage;

  // Judged before anything opens it: opening a named pipe would wait for
  // a writer, a device may never end.
  const PathKind kind = KindOfPath(file.c_str());
  if (kind != PathKind::kAbsent && kind != PathKind::kRegular) {
    return "cannot open '" + file + "': it is " + DescribePathKind(kind) + ", not a regular file";
  }
  std::string why;
  if (IsFrameStoreFile(file.c_str())) {
    if (!OpenFrameStore(file.c_str(), layout, record, &why)) return "'" + file + "' is not a usable frame store: " + why;
    return std::string();
  }
  FILE* probe = fopen(file.c_str(), "rb");
  if (probe == nullptr) return "cannot open '" + file + "': " + strerror(errno);
  fclose(probe);
  EngineError engine;
  if (!OpenMediaGraph(file.c_str(), layout, record, &why, &engine)) {
    // The engine reports a descriptor or thread limit as a file it cannot
    // play: the limit is the reason to give.
    const std::string limit = ResourceLimitReached();
    if (!limit.empty()) return "cannot play '" + file + "': " + limit;
    // The engine's own reason, where it gave one; its detail is for
    // whoever debugs the engine.
    if (!engine.message.empty()) why += " (the media engine: " + engine.message + ")";
    if (!engine.detail.empty()) fprintf(stderr, "movexAttach: the media engine's detail: %s\n", engine.detail.c_str());
    return "cannot play '" + file + "': " + why;
  }
  return std::string();
}

bool IsCommand(const mxArray* argument, const char* command) {
  return mxGetClassID(argument) == mxCHAR_CLASS && TextOfArgument(argument) == command;
}

// movexAttach('--release', h): what movexRelease does, run here. Empty
// text when done, else the error to raise.
std::string Release(int nlhs, int nrhs, const mxArray* prhs[]) {
  AviHeader* record = nlhs == 0 && nrhs == 2 ? RecordOfHandle(prhs[1]) : nullptr;
  if (record == nullptr) return "Invalid Movex handle or incorrect inputs.";
  const bool graph = record->graph_builder != nullptr;
  MovexUnregisterRecord(record);
  ReleaseRecord(record);
  memset(mxGetPr(prhs[1]), 0, mxGetNumberOfElements(prhs[1]) * sizeof(double));
  if (graph && open_graphs > 0 && --open_graphs == 0) mexUnlock();
  return std::string();
}

}  // namespace

extern "C" MOVEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // Counting the frames of a file without an index reads all of it.
  SetInterruptCheck(&HostInterruptPending);
  std::string fault;
  if (nrhs >= 1 && IsCommand(prhs[0], kReleaseCommand)) {
    fault = Release(nlhs, nrhs, prhs);
  } else if (nrhs == 1 && nlhs <= 3 && IsCommand(prhs[0], kLiveObjectsCommand)) {
    plhs[0] = mxCreateDoubleScalar(static_cast<double>(MediaLayerLiveObjects()));
    if (nlhs >= 2) plhs[1] = mxCreateDoubleScalar(ComInitCount());
    if (nlhs == 3) plhs[2] = mxCreateDoubleScalar(static_cast<double>(MovexLiveRecordCount()));
    return;
  } else {
    AviHeader record{};
    fault = Attach(nlhs, nrhs, prhs, &record);
    if (fault.empty()) {
      // The record lives in the handle's data from here on: movexGrab uses
      // it in place, movexRelease gives it back.
      mxArray* handle = mxCreateDoubleMatrix(1, kHandleMinElements, mxREAL);
      memcpy(mxGetPr(handle), &record, sizeof record);
      if (MovexRegisterRecord(reinterpret_cast<const AviHeader*>(mxGetPr(handle)))) {
        if (record.graph_builder != nullptr && open_graphs++ == 0) mexLock();
        plhs[0] = handle;
        if (nlhs == 2) plhs[1] = MakeVideoInfo(prhs[0], record);
        return;
      }
      // Out of memory for the registry's entry: a handle nothing would
      // accept must not hold the video.
      mxDestroyArray(handle);
      ReleaseRecord(&record);
      fault = "not enough memory to register the new handle";
    }
  }
  if (!fault.empty()) RaiseError(kErrorTextBound, "%s\n", fault.c_str());
}
