// For tests that register their own classes: a COM runtime without the
// media layer's built-in classes.
#include "platform/ComRuntime.h"

void RegisterBuiltInComClasses() {}
