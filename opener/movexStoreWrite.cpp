// movexStoreWrite(file, frames[, empty_frames]): writes a frame store.
// frames is H x W x 3 x N uint8 (an RGB store) or H x W x N uint16 (a Bayer
// store, sample (y, x) of frame n is frames(y+1, x+1, n+1)); empty_frames
// lists 0-based frame numbers stored as empty (read back as black).
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "opener/FrameStoreWriter.h"
#include "platform/MexApi.h"
#include "platform/MexEntry.h"

namespace {

// Error texts are cut to this many bytes, their NUL included.
constexpr size_t kErrorTextBound = 4096;

constexpr const char* kUsage =
    "usage: movexStoreWrite(file, frames[, empty_frames]) with frames H x W x 3 x N uint8 (RGB) or H x W x N "
    "uint16 (Bayer samples), empty_frames a vector of 0-based frame numbers";

struct Request {
  std::string path;
  StoreShape shape{};
  std::vector<bool> empty_frames;
  const void* data = nullptr;
};

// Checks the arguments into `request`; empty text when they are usable.
std::string ReadRequest(int nrhs, const mxArray* prhs[], Request* request) {
  if (nrhs < 2 || nrhs > 3 || mxGetClassID(prhs[0]) != mxCHAR_CLASS) return kUsage;
  request->path = TextOfArgument(prhs[0]);
  if (request->path.empty()) return "the file name is empty or not a character row";

  const mxArray* frames = prhs[1];
  const mwSize ndims = mxGetNumberOfDimensions(frames);
  const mwSize* dims = mxGetDimensions(frames);
  const mxClassID type = mxGetClassID(frames);
  if (mxIsComplex(frames) || mxIsSparse(frames)) return kUsage;
  uint64_t count;
  if (type == mxUINT8_CLASS && (ndims == 3 || ndims == 4) && dims[2] == 3) {
    request->shape.kind = StoreKind::kRgb8;
    count = ndims == 4 ? dims[3] : 1;
  } else if (type == mxUINT16_CLASS && ndims <= 3) {
    request->shape.kind = StoreKind::kBayer16;
    count = ndims == 3 ? dims[2] : 1;
  } else {
    return kUsage;
  }
  if (dims[0] > INT32_MAX || dims[1] > INT32_MAX || count > INT32_MAX) return "the frames are too large";
  request->shape.height = static_cast<int32_t>(dims[0]);
  request->shape.width = static_cast<int32_t>(dims[1]);
  request->shape.frame_count = static_cast<int32_t>(count);
  const std::string shape_fault = CheckStoreShape(request->shape);
  if (!shape_fault.empty()) return shape_fault;
  request->data = mxGetData(frames);

  request->empty_frames.assign(count, false);
  if (nrhs == 3) {
    const mxArray* empty = prhs[2];
    if (!mxIsNumeric(empty) || mxIsComplex(empty) || mxIsSparse(empty) ||
        (mxGetNumberOfElements(empty) > 0 && mxGetM(empty) != 1 && mxGetN(empty) != 1)) {
      return "empty_frames must be a vector of frame numbers";
    }
    const size_t n = mxGetNumberOfElements(empty);
    // Any numeric class: read each value through a double copy.
    mxArray* values = nullptr;
    const double* numbers = nullptr;
    if (mxGetClassID(empty) == mxDOUBLE_CLASS) {
      numbers = mxGetPr(empty);
    } else {
      mxArray* in[1] = {const_cast<mxArray*>(empty)};
      if (mexCallMATLAB(1, &values, 1, in, "double") != 0) return "empty_frames must be a vector of frame numbers";
      numbers = mxGetPr(values);
    }
    std::string fault;
    for (size_t i = 0; i < n && fault.empty(); ++i) {
      const double frame = numbers[i];
      if (!(frame >= 0 && frame < static_cast<double>(count)) || std::floor(frame) != frame) {
        fault = KeepErrorText(kErrorTextBound, "empty frame number %g is not one of the frames 0 to %lld", frame,
                              static_cast<long long>(count) - 1);
      } else {
        request->empty_frames[static_cast<size_t>(frame)] = true;
      }
    }
    if (values != nullptr) mxDestroyArray(values);
    if (!fault.empty()) return fault;
  }
  return std::string();
}

// Frame n of the Octave array as the store's raw bytes: interleaved RGB or
// little-endian 16-bit samples, rows top to bottom.
void FillFrame(const Request& request, int32_t n, uint8_t* raw) {
  const size_t w = static_cast<size_t>(request.shape.width);
  const size_t h = static_cast<size_t>(request.shape.height);
  if (request.shape.kind == StoreKind::kRgb8) {
    const uint8_t* frame = static_cast<const uint8_t*>(request.data) + static_cast<size_t>(n) * w * h * 3;
    for (size_t c = 0; c < 3; ++c)
      for (size_t x = 0; x < w; ++x)
        for (size_t y = 0; y < h; ++y) raw[3 * (y * w + x) + c] = frame[(c * w + x) * h + y];
  } else {
    const uint16_t* frame = static_cast<const uint16_t*>(request.data) + static_cast<size_t>(n) * w * h;
    for (size_t x = 0; x < w; ++x)
      for (size_t y = 0; y < h; ++y) {
        const uint16_t sample = frame[x * h + y];
        raw[2 * (y * w + x)] = static_cast<uint8_t>(sample & 0xff);
        raw[2 * (y * w + x) + 1] = static_cast<uint8_t>(sample >> 8);
      }
  }
}

// Empty text on success, else the error to raise.
std::string Write(int nlhs, int nrhs, const mxArray* prhs[]) {
  if (nlhs > 0) return kUsage;
  Request request;
  std::string fault = ReadRequest(nrhs, prhs, &request);
  if (!fault.empty()) return fault;
  try {
    const FrameSource source = [&request](int32_t n, uint8_t* raw) { FillFrame(request, n, raw); };
    if (!WriteFrameStore(request.path, request.shape, request.empty_frames, source, &fault)) return fault;
  } catch (const std::bad_alloc&) {
    return "not enough memory to write '" + request.path + "'";
  }
  return std::string();
}

}  // namespace

extern "C" MOVEX_EXPORT void mexFunction(int nlhs, mxArray*[], int nrhs, const mxArray* prhs[]) {
  const std::string fault = Write(nlhs, nrhs, prhs);
  if (!fault.empty()) RaiseError(kErrorTextBound, "%s\n", fault.c_str());
}
