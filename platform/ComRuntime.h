// Linux COM runtime: the per-thread initialisation count, the class
// registry behind CoCreateInstance and the count of live layer objects.
// The media layer registers its classes here (its CoInitialize does, in
// media/ClassRegistry.cpp); tests read the live count.
#pragma once

#include "platform/Com.h"

#if !defined(_WIN32)

// Creates an object of one class and queries it for `iid`.
using ClassFactory = HRESULT (*)(REFIID iid, void** object);

// Registers (or replaces) the factory of `clsid`. Not thread-safe: done
// once, before the first CoCreateInstance.
void RegisterComClass(REFCLSID clsid, ClassFactory factory);

// Counts one initialisation of the current thread, as CoInitialize
// answers it: S_OK for the first, S_FALSE for the others.
HRESULT CountComInitialisation();

// Every layer object calls these from its constructor and destructor.
void NoteLayerObjectCreated();
void NoteLayerObjectDestroyed();

// The current thread's initialisation count (tests).
int ComInitCount();

#endif
