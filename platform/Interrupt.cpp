/*
 * Holds the installed check in an atomic pointer that InterruptRequested loads once, then tests
 * and calls.
 */
#include "platform/Interrupt.h"

#include <atomic>

namespace {
std::atomic<InterruptCheck> installed_check{nullptr};
}  // namespace

void SetInterruptCheck(InterruptCheck check) { installed_check.store(check); }

bool InterruptRequested() {
  const InterruptCheck check = installed_check.load();
  return check != nullptr && check();
}
