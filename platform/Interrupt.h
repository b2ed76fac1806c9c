// Ctrl-C in the host: the core's long waits (a conversion, a graph-backed
// grab) ask between short waits whether the user wants the call stopped.
// The extensions install the host's check (HostInterruptPending, in
// InterruptHost.cpp) when they are called; without one nothing interrupts
// (unit tests install their own, tools none).
#pragma once

using InterruptCheck = bool (*)();

// Installs `check` (null: nothing interrupts).
void SetInterruptCheck(InterruptCheck check);

// True once when the user interrupted: the request is taken, since the
// caller then ends its call with an error of its own.
bool InterruptRequested();

// The host's own check: Octave's pending-interrupt state, or on Windows
// MATLAB's utIsInterruptPending, looked up at run time in libut so that a
// module loads where it is missing. Defined only in the extensions.
bool HostInterruptPending();
