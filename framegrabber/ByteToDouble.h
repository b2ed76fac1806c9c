// The byte -> double copy that turns a delivered frame into the host's
// double array: element i of dst = byte i of src, as 0.0 to 255.0.
#pragma once

#include <cstddef>
#include <cstdint>

// dst and src must not overlap.
void BytesToDoubles(const uint8_t* src, double* dst, size_t n);

// The same, one element at a time: the reference.
void BytesToDoublesReference(const uint8_t* src, double* dst, size_t n);
