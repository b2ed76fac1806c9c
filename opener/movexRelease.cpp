// movexRelease(movex_handle): gives back everything a handle from
// movexAttach holds and clears the handle's bytes in place. The array's
// data is shared by every copy of the handle, so a copy is cleared too and
// a later movexGrab or movexRelease on any of them takes the usage path.
#include <cstring>

#include "extensions/HandleCheck.h"
#include "opener/RecordRelease.h"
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
  ReleaseRecord(record);
  memset(mxGetPr(prhs[0]), 0, mxGetNumberOfElements(prhs[0]) * sizeof(double));
}
