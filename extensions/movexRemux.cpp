// movexRemux(input_video, output_avi): converts a video the media engine can
// play into an uncompressed AVI file. Checks its two text arguments, builds
// the conversion record, runs it to completion and tears it down; raises a
// MATLAB error when the set-up failed or the conversion did not complete.
#include <cstdio>
#include <vector>

#include "framegrabber/AviHeader.h"
#include "platform/Crt.h"
#include "platform/MexApi.h"

namespace {

enum class Outcome { kBadInput, kSetupFailed, kFailed, kCompleted };

// Raising an error does not return, so its text must not live in a buffer
// that the call still has to free.
char error_text[2 * kNameBufferSize + 256];

// A path argument as a narrow string: 2n + 11 bytes for n columns, of which
// mxGetString may fill 2n + 1. False if it could not be fetched whole.
bool FetchPath(const mxArray* argument, std::vector<char>* path) {
  const size_t columns = mxGetN(argument);
  path->assign(2 * columns + 11, '\0');
  return mxGetString(argument, path->data(), static_cast<mwSize>(2 * columns + 1)) == 0;
}

// One whole conversion; everything it allocates is gone when it returns.
Outcome Convert(const mxArray* input_argument, const mxArray* output_argument) {
  std::vector<char> input, output;
  if (!FetchPath(input_argument, &input) || !FetchPath(output_argument, &output)) return Outcome::kBadInput;

  AviHeader* record = new AviHeader{};
  record->OpenForConversion(input.data(), output.data());
  Outcome outcome = Outcome::kSetupFailed;
  if (record->graph_ready) outcome = record->RunToCompletion() ? Outcome::kCompleted : Outcome::kFailed;
  record->Teardown();
  delete record;

  if (outcome == Outcome::kFailed) {
    BoundedFormat(error_text, sizeof error_text,
                  "Conversion of '%s' failed: the media engine stopped with an error, so the output file '%s' is "
                  "incomplete.",
                  input.data(), output.data());
  }
  return outcome;
}

}  // namespace

extern "C" MOVEX_EXPORT void mexFunction(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  Outcome outcome = Outcome::kBadInput;
  if (nrhs >= 2 && mxGetClassID(prhs[0]) == mxCHAR_CLASS && mxGetClassID(prhs[1]) == mxCHAR_CLASS) {
    outcome = Convert(prhs[0], prhs[1]);
  }
  switch (outcome) {
    case Outcome::kBadInput:
      mexPrintf("Incorrect input arguments, usage is as follows \n");
      mexPrintf("%s (<Input video file : string>, <Output Avi file : string>)\n", mexFunctionName());
      mexErrMsgTxt("Incorrect inputs");
      break;
    case Outcome::kSetupFailed:
      mexErrMsgTxt("Error in setting up conversion filter graph.\n");
      break;
    case Outcome::kFailed:
      mexErrMsgTxt(error_text);
      break;
    case Outcome::kCompleted:
      break;
  }
}
