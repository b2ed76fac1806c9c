// movexRelease(movex_handle): gives back everything a handle from
// movexAttach holds and clears the handle's bytes in place. The array's
// data is shared by every copy of the handle, so a copy is cleared too and
// a later movexGrab or movexRelease on any of them takes the usage path.
// The work is done by movexAttach('--release', movex_handle): a graph must
// be torn down by the module whose code it runs, and that module counts
// its open graphs to know when it may be unloaded.
#include <cstring>

#include "extensions/HandleCheck.h"
#include "platform/MexApi.h"

extern "C" MOVEX_EXPORT void mexFunction(int nlhs, mxArray*[], int nrhs, const mxArray* prhs[]) {
  AviHeader* record = nullptr;
  if (nrhs == 1 && nlhs == 0) record = RecordOfHandle(prhs[0]);
  if (record == nullptr) {
    mexPrintf("Incorrect arguments, usage is as follows \n");
    mexPrintf("%s(movex_handle:movexAttach output)\n", mexFunctionName());
    mexErrMsgTxt("Invalid Movex handle or incorrect inputs.\n");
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
