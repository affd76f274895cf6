// A stable sort of items by bytes of a 64-bit key, a byte at a time from the lowest (a radix
// sort): linear in the count, where a comparison sort's passes grow with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace support {

// Sorts the first n items of `items` by the bytes of key_of(item) that `bytes` marks (bit b:
// the key's byte b, 0 the lowest), equal keys keeping their order. A marked byte that every
// item shares is skipped. `scratch` holds at least n items; the two buffers are swapped
// between passes, so the sorted items are in `items` at the end either way.
template <class Buffer, class KeyOf>
void StableRadixSort(Buffer& items, Buffer& scratch, size_t n, unsigned bytes, KeyOf key_of) {
  if (n < 2) return;
  // Every marked byte counted in one pass over the keys.
  std::vector<std::array<size_t, 256>> counts(8);
  for (auto& c : counts) c.fill(0);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = key_of(items[i]);
    for (int b = 0; b < 8; ++b) {
      if (bytes >> b & 1) ++counts[b][(key >> (8 * b)) & 0xff];
    }
  }
  for (int b = 0; b < 8; ++b) {
    if (!(bytes >> b & 1)) continue;
    std::array<size_t, 256>& at = counts[b];
    const int shift = 8 * b;
    if (at[(key_of(items[0]) >> shift) & 0xff] == n) continue;  // one value
    size_t sum = 0;
    for (size_t& c : at) {
      const size_t here = c;
      c = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) scratch[at[(key_of(items[i]) >> shift) & 0xff]++] = items[i];
    items.swap(scratch);
  }
}

}  // namespace support
