// A stable sort of items by bytes of a 64-bit key, a byte at a time from the lowest (a radix
// sort): linear in the count, where a comparison sort's passes grow with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace support {

// Sorts the n items at `items` by the bytes of key_of(item) that `bytes` marks (bit b: the
// key's byte b, 0 the lowest), equal keys keeping their order. A marked byte that every item
// shares is skipped. `scratch` holds room for n items; the passes go back and forth between
// the two, and the answer is where the sorted items are: `items` or `scratch`.
template <class T, class KeyOf>
T* StableRadixSortRun(T* items, T* scratch, size_t n, unsigned bytes, KeyOf key_of) {
  if (n < 2) return items;
  // Every marked byte counted in one pass over the keys.
  std::array<std::array<size_t, 256>, 8> counts{};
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
    std::swap(items, scratch);
  }
  return items;
}

// The same for the first n items of a buffer (a vector): the two buffers are swapped when the
// sorted items end in `scratch`, so they are in `items` at the end either way.
template <class Buffer, class KeyOf>
void StableRadixSort(Buffer& items, Buffer& scratch, size_t n, unsigned bytes, KeyOf key_of) {
  if (n < 2) return;
  if (StableRadixSortRun(items.data(), scratch.data(), n, bytes, key_of) != items.data())
    items.swap(scratch);
}

}  // namespace support
