// pixmap = movexBenchZeros(height, width): a zero H x W x 3 double array,
// made the way movexGrab makes its result. The peer of the Octave grab
// row: what any extension returning a frame-sized array costs the host.
#include "platform/MexApi.h"

extern "C" MOVEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nlhs != 1 || nrhs != 2) {
    mexErrMsgTxt("usage: pixmap = movexBenchZeros(height, width)\n");
    return;
  }
  const mwSize dims[3] = {static_cast<mwSize>(mxGetScalar(prhs[0])), static_cast<mwSize>(mxGetScalar(prhs[1])), 3};
  plhs[0] = mxCreateNumericArray(3, dims, mxDOUBLE_CLASS, mxREAL);
}
