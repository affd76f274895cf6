// An index over a fixed table of names looked up with A-Z folded: the rows by the length of
// their name and its first character folded, in table order. A name is compared only with the
// few rows that can equal it, and the first matching row is the one a walk over the whole
// table would find. Names equal under A-Z folding fall in one bucket.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/ascii.h"

namespace support {

template <class Row>
class FoldedNameIndex {
 public:
  // The table must outlive the index. Each row's `name` converts to std::u16string_view.
  template <size_t N>
  explicit FoldedNameIndex(const Row (&table)[N]) : table_(table) {
    static_assert(N < 0x10000);
    for (size_t i = 0; i < N; ++i) {
      rows_[Bucket(std::u16string_view(table[i].name))].push_back(static_cast<uint16_t>(i));
    }
  }

  // The first row, in table order, whose name equals `name` under A-Z folding and that
  // `accept` takes; null when none.
  template <class Accept>
  const Row* Find(std::u16string_view name, Accept accept) const {
    for (uint16_t i : rows_[Bucket(name)]) {
      const Row& row = table_[i];
      if (accept(row) && SameFolded(std::u16string_view(row.name), name)) return &row;
    }
    return nullptr;
  }
  const Row* Find(std::u16string_view name) const {
    return Find(name, [](const Row&) { return true; });
  }

 private:
  static constexpr size_t kBuckets = 1024;
  // EqualNoCaseAscii of a row's name and a name of the same bucket (so of its length), which
  // folds only characters that differ: a name mostly comes written as the table writes it, so
  // four characters at a time are compared as they are until two differ.
  static bool SameFolded(std::u16string_view row, std::u16string_view name) {
    const size_t n = row.size();
    if (n != name.size()) return false;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      uint64_t a = 0, b = 0;
      std::memcpy(&a, row.data() + i, sizeof a);
      std::memcpy(&b, name.data() + i, sizeof b);
      if (a != b) break;
    }
    for (; i < n; ++i) {
      if (row[i] != name[i] && Fold(row[i]) != Fold(name[i])) return false;
    }
    return true;
  }
  static size_t Bucket(std::u16string_view name) {
    if (name.empty()) return 0;
    return std::min<size_t>(name.size(), 31) << 5 | (Fold(name[0]) & 31);
  }

  const Row* table_;
  std::array<std::vector<uint16_t>, kBuckets> rows_;
};

}  // namespace support
