// Checked size arithmetic: sums and products of lengths that come from outside input, which
// must fail instead of wrapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace support {

// *out = a + b; false when the sum does not fit in T.
template <class T>
bool CheckedAdd(T a, T b, T* out) {
  static_assert(std::is_integral_v<T>);
  return !__builtin_add_overflow(a, b, out);
}
// *out = a * b; false when the product does not fit in T.
template <class T>
bool CheckedMul(T a, T b, T* out) {
  static_assert(std::is_integral_v<T>);
  return !__builtin_mul_overflow(a, b, out);
}
// True when offset + length stays within size (no wrap).
constexpr bool FitsWithin(size_t offset, size_t length, size_t size) {
  return offset <= size && length <= size - offset;
}
// The value narrowed to T, or false when it does not fit.
template <class T, class U>
bool CheckedCast(U value, T* out) {
  static_assert(std::is_integral_v<T> && std::is_integral_v<U>);
  if (!std::in_range<T>(value)) return false;
  *out = static_cast<T>(value);
  return true;
}

}  // namespace support
