/*
 * Passes the text through "%s", so percent signs print literally.
 */
#include "platform/Console.h"
#include "platform/MexApi.h"

void ConsolePrint(const char* text) { mexPrintf("%s", text); }
