// The growth rule that every growable array of the control helpers shares: a full array
// grows by 4 entries while small, by 16 up to 64 and by a quarter of itself beyond that,
// so capacities run 0, 4, 8, 12, 28, 44, 60, 76, 95, ...
#pragma once

#include <climits>

// The capacity after one growth step, or -1 when it would pass INT_MAX.
inline int GrowArrayCapacity(int capacity) {
  int step = capacity > 64 ? capacity / 4 : (capacity < 9 ? 4 : 16);
  if (capacity < 0 || capacity > INT_MAX - step) return -1;
  return capacity + step;
}
