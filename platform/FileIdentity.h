// Whether two paths name one existing file, however they are spelled
// (relative, "./", another separator run, a hard or symbolic link).
#pragma once

bool IsSameExistingFile(const char* a, const char* b);
