// CBstrPairArray: a growable array of name/value pairs of BSTRs (the grid's column property
// page keeps its properties in one). The array owns its pairs and their strings.
#pragma once

#include "platform/com/types.h"

struct CBstrPair {
  BSTR name = nullptr;
  BSTR value = nullptr;
};

class CBstrPairArray {
 public:
  CBstrPairArray() = default;
  ~CBstrPairArray() { RemoveAll(); }
  CBstrPairArray(const CBstrPairArray&) = delete;
  CBstrPairArray& operator=(const CBstrPairArray&) = delete;

  // Appends a copy of both strings; returns the new index, or -1 when memory runs out.
  int Add(const CBstrPair& pair);
  // Replaces pair i (0..count-1) by copies of both strings: 1, or 0 for a bad index or when
  // memory runs out (pair i then keeps its old strings).
  int SetAt(int i, const CBstrPair& pair);
  // Pair i, or null out of range.
  const CBstrPair* GetAt(int i) const;
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  void RemoveAll();

 private:
  CBstrPair** pairs_ = nullptr;  // task allocator
  int count_ = 0;
  int capacity_ = 0;
};
