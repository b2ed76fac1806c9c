// The host's interrupt flag, for the extensions only (the core reaches it
// through SetInterruptCheck).
#include "platform/Interrupt.h"

#if defined(_WIN32)
#include <windows.h>

namespace {
using IsPending = bool (*)();
using SetPending = bool (*)(bool);

// libut is part of every MATLAB session; it is looked up, not imported, so
// that a module also loads in a host without it.
struct UtFunctions {
  IsPending is_pending = nullptr;
  SetPending set_pending = nullptr;
  UtFunctions() {
    HMODULE ut = GetModuleHandleA("libut.dll");
    if (ut == nullptr) return;
    is_pending = reinterpret_cast<IsPending>(reinterpret_cast<void*>(GetProcAddress(ut, "utIsInterruptPending")));
    set_pending = reinterpret_cast<SetPending>(reinterpret_cast<void*>(GetProcAddress(ut, "utSetInterruptPending")));
  }
};
}  // namespace

bool HostInterruptPending() {
  static const UtFunctions ut;
  if (ut.is_pending == nullptr || !ut.is_pending()) return false;
  if (ut.set_pending != nullptr) ut.set_pending(false);
  return true;
}

#else
#include <octave/quit.h>

// Positive while an interrupt is pending; the interpreter would act on it
// at its next check, after the call's own error has been raised.
bool HostInterruptPending() {
  if (octave_interrupt_state <= 0) return false;
  octave_interrupt_state = 0;
  return true;
}
#endif
