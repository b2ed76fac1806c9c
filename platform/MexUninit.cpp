// mxCreateUninitNumericArray on Windows (both targets): MATLAB exports it only in
// recent releases, and an extension that imported it would not load in an
// older one. It is looked up in libmx.dll when the extension loads (libmx
// is loaded before it, as one of its imports); without it the arrays come
// from mxCreateNumericArray, zero-filled, which costs the fill and nothing
// else.
#if defined(_WIN32)

#include <windows.h>

#include "platform/MexApi.h"

namespace {

using CreateUninit = mxArray* (*)(mwSize, const mwSize*, mxClassID, mxComplexity);

CreateUninit FindCreateUninit() {
  HMODULE libmx = GetModuleHandleA("libmx.dll");
  if (libmx == nullptr) return nullptr;
  // Through a plain function pointer type: FARPROC's own signature is none.
  return reinterpret_cast<CreateUninit>(
      reinterpret_cast<void (*)()>(GetProcAddress(libmx, "mxCreateUninitNumericArray_730")));
}

const CreateUninit create_uninit = FindCreateUninit();

}  // namespace

mxArray* mxCreateUninitNumericArray(mwSize ndim, const mwSize* dims, mxClassID class_id, mxComplexity complexity) {
  if (create_uninit != nullptr) return create_uninit(ndim, dims, class_id, complexity);
  return mxCreateNumericArray(ndim, dims, class_id, complexity);
}

#endif  // _WIN32
