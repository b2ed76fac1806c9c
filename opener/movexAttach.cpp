// movex_handle = movexAttach(file[, pixel_layout]): opens a video for
// movexGrab and returns its handle, a 1 x kHandleMinElements double row
// whose bytes are the video source record. pixel_layout (default 0,
// Planar; 1 Rgb, 2 Bgr) is the byte order movexGrab delivers frames in.
// Frame stores are opened here; other video files are refused for now.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "framegrabber/AviHeader.h"
#include "opener/StoreOpener.h"
#include "platform/Crt.h"
#include "platform/MexApi.h"

namespace {

// Raising an error does not return: its text must outlive the call.
char error_text[kNameBufferSize + 512];

constexpr const char* kUsage = "usage: movex_handle = movexAttach(file[, pixel_layout]), pixel_layout an integer "
                               "(0 Planar, 1 Rgb, 2 Bgr; default 0)";

bool ReadLayout(const mxArray* argument, int32_t* layout) {
  if (!mxIsNumeric(argument) || mxIsComplex(argument) || mxIsSparse(argument) ||
      mxGetNumberOfElements(argument) != 1) {
    return false;
  }
  const double value = mxGetScalar(argument);
  if (!(value >= INT32_MIN && value <= INT32_MAX) || std::floor(value) != value) return false;
  *layout = static_cast<int32_t>(value);
  return true;
}

// Empty text with the record filled, or the error to raise.
std::string Attach(int nlhs, int nrhs, const mxArray* prhs[], AviHeader* record) {
  int32_t layout = Planar;
  if (nlhs > 1 || nrhs < 1 || nrhs > 2 || mxGetClassID(prhs[0]) != mxCHAR_CLASS ||
      (nrhs == 2 && !ReadLayout(prhs[1], &layout))) {
    return kUsage;
  }
  char* path = mxArrayToString(prhs[0]);
  const std::string file = path != nullptr ? path : "";
  mxFree(path);
  if (file.empty()) return kUsage;

  std::string why;
  if (!IsFrameStoreFile(file.c_str())) {
    FILE* probe = fopen(file.c_str(), "rb");
    if (probe == nullptr) return "cannot open '" + file + "': " + strerror(errno);
    fclose(probe);
    return "'" + file + "' is not a frame store (other video files cannot be opened yet)";
  }
  if (!OpenFrameStore(file.c_str(), layout, record, &why)) return "'" + file + "' is not a usable frame store: " + why;
  return std::string();
}

}  // namespace

extern "C" MOVEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  AviHeader record{};
  const std::string fault = Attach(nlhs, nrhs, prhs, &record);
  if (!fault.empty()) {
    BoundedFormat(error_text, sizeof error_text, "%s\n", fault.c_str());
    mexErrMsgTxt(error_text);
    return;
  }
  // The record lives in the handle's data from here on: movexGrab uses it
  // in place, movexRelease gives it back.
  plhs[0] = mxCreateDoubleMatrix(1, kHandleMinElements, mxREAL);
  memcpy(mxGetPr(plhs[0]), &record, sizeof record);
}
