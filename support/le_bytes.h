// Little-endian reads at an offset of a byte view that never reach past its end: a field that
// does not fit reads as zero, so a short record keeps its defaults instead of reading on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "support/endian.h"

namespace support {

inline uint8_t LeU8(std::span<const uint8_t> b, size_t at) { return at < b.size() ? b[at] : 0; }

inline uint16_t LeU16(std::span<const uint8_t> b, size_t at) {
  if (at > b.size() || b.size() - at < 2) return 0;
  return support::LoadLE16(b.data() + at);
}

inline uint32_t LeU32(std::span<const uint8_t> b, size_t at) {
  if (at > b.size() || b.size() - at < 4) return 0;
  return support::LoadLE32(b.data() + at);
}

inline double LeF64(std::span<const uint8_t> b, size_t at) {
  if (at > b.size() || b.size() - at < 8) return 0.0;
  const uint64_t bits = support::LoadLE64(b.data() + at);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace support
