// The one MATLAB console call the core makes (the conversion's progress
// line). Extensions link the MEX implementation; unit tests link their own.
#pragma once

void ConsolePrint(const char* text);
