// CStrArray: the growable array of strings that the controls keep their lists in. Each
// entry is the array's own task-allocator copy (null for a null or empty text); the entry
// block grows by the shared growth rule. An array holds wide texts, or narrow texts when
// filled through the ...A operations, never both.
#pragma once

#include "platform/com/types.h"

class CStrArray {
 public:
  CStrArray() = default;
  ~CStrArray() { SetCapacity(0); }
  CStrArray(const CStrArray&) = delete;
  CStrArray& operator=(const CStrArray&) = delete;
  CStrArray(CStrArray&& other) noexcept;
  CStrArray& operator=(CStrArray&& other) noexcept;

  // n < 0: -1. 0 frees everything. Below the count the entries from n on are freed.
  // Growing zeroes the new slots; when the block cannot be had nothing changes.
  // Returns the capacity.
  int SetCapacity(int n);
  // One growth step; returns the new capacity (unchanged when the block cannot grow).
  int Grow();
  void Empty() { SetCapacity(0); }
  void RemoveAll() { SetCapacity(0); }

  // Replace entry i (0..count-1) by a copy of text: 1, or 0 for a bad index.
  int SetAt(int i, LPCWSTR text);
  int SetAtA(int i, LPCSTR text);
  // Append a copy; returns its index, or -1 when the block cannot grow.
  int Add(LPCWSTR text);
  int AddA(LPCSTR text);
  // Index of the first entry equal to text (StrCmpW), else Add.
  int AddUnique(LPCWSTR text);
  // Index of the first entry equal to text (StrCmpW, case-sensitive), or -1.
  int Find(LPCWSTR text) const;
  // Frees entry i and closes the gap: 1, or 0 for a bad index.
  int RemoveAt(int i);
  // Find, then RemoveAt; returns the former index or -1.
  int Remove(LPCWSTR text);

  // n < 0: -1. Below the count the entries from n on are freed; above it the new entries
  // are null (the capacity grows to n when smaller). Returns the count.
  int SetSize(int n);
  int SetCount(int n) { return SetSize(n); }
  // Index of an entry equal to text (StrCmpW), else inserts a copy before the first entry
  // that compares greater (or appends) and returns its index.
  int AddSorted(LPCWSTR text);
  // i < 0: -1; at or beyond the count: appends. Else inserts a copy at i; returns the index.
  int InsertAt(int i, LPCWSTR text) { return InsertEntry(i, StrDupWide(text)); }
  int InsertAtA(int i, LPCSTR text) { return InsertEntry(i, StrDupNarrow(text)); }
  // Exchanges two entries: 1 (also for i = j), 0 for a bad index.
  int Swap(int i, int j);
  // Moves entry from to place to (at or beyond the count, or below 0: the last place):
  // 1, or 0 for a bad from.
  int Move(int from, int to);
  // Removes every null entry, keeping the order of the others.
  void Compact();
  LPWSTR GetFirst() const { return GetAt(0); }
  LPWSTR GetLast() const { return GetAt(count_ - 1); }
  void* const* GetData() const { return entries_; }

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  // Entry i, or null out of range (and for an entry stored from an empty text).
  LPWSTR GetAt(int i) const { return static_cast<LPWSTR>(Entry(i)); }
  LPWSTR operator[](int i) const { return GetAt(i); }
  LPSTR GetAtA(int i) const { return static_cast<LPSTR>(Entry(i)); }

 private:
  void* Entry(int i) const { return i >= 0 && i < count_ ? entries_[i] : nullptr; }
  int AddEntry(void* copy);
  int InsertEntry(int i, void* copy);
  static void* StrDupWide(LPCWSTR text);
  static void* StrDupNarrow(LPCSTR text);

  void** entries_ = nullptr;  // task allocator
  int count_ = 0;
  int capacity_ = 0;
};
