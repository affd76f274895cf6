// What the buffer image's writer and readers share: the image's words read back, the short
// copy and the value buffer store, and a row's index entry. In line where they are used: a
// row's read and write call them per value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/buffer_image.h"

namespace buffer_image {

inline constexpr BYTE kMark = 0xFF;

inline uint32_t GetBE32(const BYTE* at) {
  return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
}

inline int32_t GetI32(const BYTE* at) { return static_cast<int32_t>(GetBE32(at)); }

// Copies `n` bytes; short values (most cells) by two overlapping words in place of a call,
// the word found in two or three tests. Each pair of words is loaded before it is stored.
inline void CopySmall(BYTE* to, const BYTE* from, size_t n) {
  auto pair = [&](auto word) {
    constexpr size_t w = sizeof word;
    decltype(word) head, tail;
    std::memcpy(&head, from, w);
    std::memcpy(&tail, from + n - w, w);
    std::memcpy(to, &head, w);
    std::memcpy(to + n - w, &tail, w);
  };
  // Sixteen bytes in one register, as the compilers this builds with lay out the type.
  typedef uint8_t Word16 __attribute__((vector_size(16)));
  if (n <= 16) {
    if (n >= 8) {
      pair(uint64_t{});
    } else if (n >= 4) {
      pair(uint32_t{});
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
  } else if (n <= 32) {
    pair(Word16{});
  } else if (n <= 64) {
    Word16 a, b, c, d;
    std::memcpy(&a, from, 16);
    std::memcpy(&b, from + 16, 16);
    std::memcpy(&c, from + n - 32, 16);
    std::memcpy(&d, from + n - 16, 16);
    std::memcpy(to, &a, 16);
    std::memcpy(to + 16, &b, 16);
    std::memcpy(to + n - 32, &c, 16);
    std::memcpy(to + n - 16, &d, 16);
  } else {
    std::memcpy(to, from, n);
  }
}

// Stores bytes in a column's value buffer and keeps two zero bytes behind them.
// A value buffer always has room for the widest number, whatever the value in it.
inline constexpr size_t kMinValueBytes = 8;

// Three zero bytes, so that even a value of odd length ends in a whole UTF-16 NUL.
inline void StoreValue(CBufferColumn& column, const void* data, size_t length,
                       int32_t value_length) {
  if (column.value.size() < std::max(length + 3, kMinValueBytes)) {
    column.value.resize(std::max(length + 3, kMinValueBytes));
  }
  if (length) std::memcpy(column.value.data(), data, length);
  std::memset(column.value.data() + length, 0, 3);
  column.value_length = value_length;
}

}  // namespace buffer_image

inline CDataBuffer::IndexEntry CDataBuffer::Entry(size_t i) const {
  const BYTE* at = IndexBytes() + kIndexEntrySize * i;
  return {buffer_image::GetBE32(at), buffer_image::GetBE32(at + 4)};
}
