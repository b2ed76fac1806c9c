// The MATLAB console of the unit tests: what the core prints (the
// conversion's progress lines) is kept here for the test to check.
#pragma once

#include <string>

std::string& Printed();
