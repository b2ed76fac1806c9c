// movexRelease(movex_handle): gives back everything a handle from
// movexAttach holds and clears the handle's bytes in place (the data every
// lazy copy of the array shares). A handle that is not live (released
// already, through itself or a copy, reloaded from a file, edited or never
// made by movexAttach) holds nothing to give back: the call then only
// warns, and frees nothing twice.
// The work is done by movexAttach('--release', movex_handle): a graph must
// be torn down by the module whose code it runs, and that module counts
// its open graphs to know when it may be unloaded.
#include <cstring>

#include "opener/HandleArgument.h"
#include "platform/MexApi.h"
#include "platform/MexEntry.h"

extern "C" MOVEX_EXPORT void mexFunction(int nlhs, mxArray*[], int nrhs, const mxArray* prhs[]) {
  AviHeader* record = nullptr;
  if (nrhs == 1 && nlhs == 0) record = RecordBytesOfHandle(prhs[0]);
  if (record == nullptr) {
    RaiseUsage("Incorrect arguments, usage is as follows \n", "%s(movex_handle:movexAttach output)\n",
               "Invalid Movex handle or incorrect inputs.\n");
    return;
  }
  if (!IsLiveRecord(*record)) {
    // The host puts the extension's name before the text.
    mexWarnMsgIdAndTxt("movexRelease:notOpen",
                       "the handle is not open (released already, or not made by movexAttach in this session): "
                       "nothing to release");
    return;
  }
  mxArray* command = mxCreateString("--release");
  mxArray* arguments[2] = {command, const_cast<mxArray*>(prhs[0])};
  // An error there leaves this call too (and the handle as it was).
  mexCallMATLAB(0, nullptr, 2, arguments, "movexAttach");
  mxDestroyArray(command);
  // Whatever copy the call worked on, this array's bytes are cleared too.
  memset(mxGetPr(prhs[0]), 0, mxGetNumberOfElements(prhs[0]) * sizeof(double));
}
