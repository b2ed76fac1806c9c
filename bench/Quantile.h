// The q-quantile of timing samples, linearly interpolated between the two
// nearest ranks; the standalone peer programs print median and spread by it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

inline double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(at);
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}
