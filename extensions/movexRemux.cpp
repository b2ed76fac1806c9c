// movexRemux(input_video, output_avi): converts a video the media engine can
// play into an uncompressed AVI file. Checks its two text arguments, builds
// the conversion record, runs it to completion, tears it down and puts the
// written file in place; raises a MATLAB error when the set-up failed or
// the conversion did not complete, and the output is then left as it was.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framegrabber/AviHeader.h"
#include "platform/EngineError.h"
#include "platform/Interrupt.h"
#include "platform/MexApi.h"
#include "platform/MexEntry.h"

namespace {

enum class Outcome { kBadInput, kSetupFailed, kFailed, kCompleted };

// Error texts are cut to this many bytes, their NUL included.
constexpr size_t kErrorTextBound = 2 * kNameBufferSize + 1024;

// A path argument as a narrow string: 2n + 11 bytes for n columns, of which
// mxGetString may fill 2n + 1. False if it could not be fetched whole.
bool FetchPath(const mxArray* argument, std::vector<char>* path) {
  const size_t columns = mxGetN(argument);
  path->assign(2 * columns + 11, '\0');
  return mxGetString(argument, path->data(), static_cast<mwSize>(2 * columns + 1)) == 0;
}

// Keeps the error of a conversion whose result is not in place: why, in
// the engine's words where it gave them (its detail goes to the standard
// error stream). A completed run got that far and then could not be
// renamed. Raised once everything the conversion held is freed.
void DescribeFailure(ConversionRun run, const EngineError& engine, int rename_error, const char* input,
                     const char* output) {
  std::string why;
  if (run == ConversionRun::kInterrupted) {
    why = "was interrupted";
  } else if (run == ConversionRun::kCompleted) {
    why = "completed, but its result could not be renamed to the output file";
    if (rename_error != 0) why += std::string(" (") + strerror(rename_error) + ")";
  } else {
    why = "failed: the media engine stopped with an error";
    if (!engine.message.empty()) why += " (" + engine.message + ")";
  }
  if (run == ConversionRun::kFailed && !engine.detail.empty()) {
    fprintf(stderr, "movexRemux: the media engine's detail: %s\n", engine.detail.c_str());
  }
  KeepErrorText(kErrorTextBound, "Conversion of '%s' %s, so the output file '%s' is left as it was.", input,
                why.c_str(), output);
}

// One whole conversion; everything it allocates is gone when it returns.
Outcome Convert(const mxArray* input_argument, const mxArray* output_argument) {
  std::vector<char> input, output;
  if (!FetchPath(input_argument, &input) || !FetchPath(output_argument, &output)) return Outcome::kBadInput;

  AviHeader* record = new AviHeader{};
  record->OpenForConversion(input.data(), output.data());
  const bool ready = record->graph_ready != 0;
  const ConversionRun run = ready ? record->RunToCompletion() : ConversionRun::kFailed;
  const EngineError engine = LatestEngineError(record->media_event);
  const bool placed = record->FinishConversion(ready && run == ConversionRun::kCompleted);
  const int rename_error = errno;
  delete record;

  if (!ready) {
    // The error raised keeps its fixed text; why, in the engine's words,
    // goes beside it.
    if (!engine.message.empty()) fprintf(stderr, "movexRemux: the media engine: %s\n", engine.message.c_str());
    return Outcome::kSetupFailed;
  }
  if (placed) return Outcome::kCompleted;
  DescribeFailure(run, engine, rename_error, input.data(), output.data());
  return Outcome::kFailed;
}

}  // namespace

extern "C" MOVEX_EXPORT void mexFunction(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  SetInterruptCheck(&HostInterruptPending);
  Outcome outcome = Outcome::kBadInput;
  if (nrhs >= 2 && mxGetClassID(prhs[0]) == mxCHAR_CLASS && mxGetClassID(prhs[1]) == mxCHAR_CLASS) {
    outcome = Convert(prhs[0], prhs[1]);
  }
  switch (outcome) {
    case Outcome::kBadInput:
      RaiseUsage("Incorrect input arguments, usage is as follows \n",
                 "%s (<Input video file : string>, <Output Avi file : string>)\n", "Incorrect inputs");
      break;
    case Outcome::kSetupFailed:
      mexErrMsgTxt("Error in setting up conversion filter graph.\n");
      break;
    case Outcome::kFailed:
      RaiseKeptError();
      break;
    case Outcome::kCompleted:
      break;
  }
}
