// frame_pixmap = movexGrab(movex_handle, frame_number): one frame of an
// opened video as an H x W x 3 double array of byte values 0 to 255.
// Checks the arguments and the handle, range-checks the frame number, lets
// the record fetch the frame and copies its bytes into the result.
#include <cinttypes>
#include <cstdint>

#include "framegrabber/AviHeader.h"
#include "framegrabber/ByteToDouble.h"
#include "framegrabber/VidHeader.h"
#include "opener/HandleArgument.h"
#include "platform/AllocatorTuning.h"
#include "platform/Interrupt.h"
#include "platform/MexApi.h"
#include "platform/MexEntry.h"

namespace {

// Error texts are cut to this many bytes, their NUL included.
constexpr size_t kErrorTextBound = kNameBufferSize + 256;

// Both errors leave the call: raising one does not return.
void Usage() {
  RaiseUsage("Incorrect number of either input or ouptut arguments or incorrect data type for inputs, usage is as "
             "follows \n",
             "[frame_pixmap:double HxWx3] = %s(movex_handle:movexAttach output, frame_number:double)\n",
             "Invalid Movex handle or incorrect inputs.\n");
}

void FrameFailed(const AviHeader& record, int64_t frame) {
  if (record.vid_header != nullptr) {
    RaiseError(kErrorTextBound, "cannot read frame %" PRId64 " of '%s'\n", frame, record.vid_header->file_name);
  } else if (record.message_buffer != nullptr && record.message_buffer[0] != '\0') {
    // The media layer's reason, as the frame fetch took it from the graph.
    RaiseError(kErrorTextBound, "cannot read frame %" PRId64 " of the video: %s\n", frame, record.message_buffer);
  } else {
    RaiseError(kErrorTextBound, "cannot read frame %" PRId64 " of the video\n", frame);
  }
}

}  // namespace

extern "C" MOVEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  SetInterruptCheck(&HostInterruptPending);
  if (nrhs != 2 || nlhs != 1 || mxGetClassID(prhs[1]) != mxDOUBLE_CLASS || mxGetClassID(prhs[0]) != mxDOUBLE_CLASS ||
      mxGetNumberOfElements(prhs[0]) < kHandleMinElements) {
    Usage();
    return;
  }
  // Beyond the element count: bytes that cannot be a record are refused
  // before any pointer in them is followed; an empty frame number has no
  // first element to read.
  AviHeader* record = RecordOfHandle(prhs[0]);
  if (record == nullptr || mxGetNumberOfElements(prhs[1]) == 0) {
    Usage();
    return;
  }

  const int64_t frame = IndexOfArgument(prhs[1]);
  if (frame > record->num_frames || frame < 0) {
    mexPrintf("movexGrab: input frame number should be in [0, #frames] \n");
    plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
    return;
  }

  const size_t count = static_cast<size_t>(record->width) * static_cast<size_t>(record->height) * 3;
  TuneAllocatorForArray(count * sizeof(double));
  // Left uninitialised: BytesToDoubles writes every element before the
  // array is returned, and every other path destroys it. The host's zero
  // fill of a frame-sized array would cost as much as the copy itself.
  const mwSize dims[3] = {static_cast<mwSize>(record->height), static_cast<mwSize>(record->width), 3};
  mxArray* pixmap = mxCreateUninitNumericArray(3, dims, mxDOUBLE_CLASS, mxREAL);
  double* out = mxGetPr(pixmap);

  switch (record->GetFrame(frame)) {
    case FrameFetch::kDelivered:
      break;
    case FrameFetch::kRejected:
      // The store has said why; the caller gets no stale frame.
      mxDestroyArray(pixmap);
      plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
      return;
    case FrameFetch::kFailed:
      mxDestroyArray(pixmap);
      FrameFailed(*record, frame);
      return;
    case FrameFetch::kInterrupted:
      mxDestroyArray(pixmap);
      RaiseError(kErrorTextBound, "reading frame %" PRId64 " was interrupted\n", frame);
      return;
  }

  BytesToDoubles(record->frame_buffer, out, count);
  plhs[0] = pixmap;
}
