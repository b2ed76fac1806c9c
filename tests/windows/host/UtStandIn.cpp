// A stand-in for the two interrupt functions of MATLAB's libut.dll: a
// pending-interrupt flag that the host raises (Ctrl-C in a real session)
// and an extension reads and clears. Loaded only when a script asks, so
// that every other run shows the extensions working without it.
extern "C" {

static bool pending = false;

__declspec(dllexport) bool utIsInterruptPending(void) { return pending; }

__declspec(dllexport) bool utSetInterruptPending(bool value) {
  const bool was = pending;
  pending = value;
  return was;
}

}  // extern "C"
