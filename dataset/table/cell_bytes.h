// The bytes of a number cell in a row record: unaligned loads and stores, and the store that
// leaves a cell alone when it already holds the value (its result tells which).
#pragma once

#include <cstring>

#include "platform/com/types.h"

namespace cellbytes {

template <typename T>
T Load(const BYTE* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

template <typename T>
void Put(BYTE* at, T v) {
  std::memcpy(at, &v, sizeof v);
}

// 1 when the value was stored, 0 when the cell already held it (compared as values, so a
// stored 0.0 stays when -0.0 comes, and a NaN is always stored).
template <typename T>
int StoreNumber(BYTE* cell, T v) {
  if (Load<T>(cell) == v) return 0;
  Put(cell, v);
  return 1;
}

}  // namespace cellbytes
