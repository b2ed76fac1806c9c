/*
 * Gathers printed text in one string that outlives each test.
 */
#include "CapturedConsole.h"

#include "platform/Console.h"

std::string& Printed() {
  static std::string printed;
  return printed;
}

void ConsolePrint(const char* text) { Printed() += text; }
