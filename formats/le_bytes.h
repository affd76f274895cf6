// Little-endian reads at an offset of a byte view that never reach past its end: a field that
// does not fit reads as zero, so a short record keeps its defaults instead of reading on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace formats {

inline uint8_t LeU8(std::span<const uint8_t> b, size_t at) { return at < b.size() ? b[at] : 0; }

inline uint16_t LeU16(std::span<const uint8_t> b, size_t at) {
  if (at > b.size() || b.size() - at < 2) return 0;
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline uint32_t LeU32(std::span<const uint8_t> b, size_t at) {
  if (at > b.size() || b.size() - at < 4) return 0;
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline double LeF64(std::span<const uint8_t> b, size_t at) {
  if (at > b.size() || b.size() - at < 8) return 0.0;
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[at + i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace formats
