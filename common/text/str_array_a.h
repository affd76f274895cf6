// CStrArrayA: the narrow twin of CStrArray in the report's and transaction control's build,
// with the same operations over narrow entries; comparisons are StrCmpA's (bytes as signed
// characters, null sorting as an empty text).
#pragma once

#include "common/str_array.h"
#include "platform/com/types.h"

class CStrArrayA {
 public:
  int SetCapacity(int n) { return array_.SetCapacity(n); }
  int Grow() { return array_.Grow(); }
  void RemoveAll() { array_.RemoveAll(); }
  int SetAt(int i, LPCSTR text) { return array_.SetAtA(i, text); }
  int Add(LPCSTR text) { return array_.AddA(text); }
  int AddUnique(LPCSTR text);
  int Find(LPCSTR text) const;
  int RemoveAt(int i) { return array_.RemoveAt(i); }
  int Remove(LPCSTR text);
  int SetSize(int n) { return array_.SetSize(n); }
  int SetCount(int n) { return array_.SetSize(n); }
  int AddSorted(LPCSTR text);
  int Swap(int i, int j) { return array_.Swap(i, j); }
  int InsertAt(int i, LPCSTR text) { return array_.InsertAtA(i, text); }
  int Move(int from, int to) { return array_.Move(from, to); }
  void Compact() { array_.Compact(); }

  int GetCount() const { return array_.GetCount(); }
  int GetCapacity() const { return array_.GetCapacity(); }
  LPSTR GetAt(int i) const { return array_.GetAtA(i); }
  LPSTR operator[](int i) const { return GetAt(i); }
  LPSTR GetFirst() const { return GetAt(0); }
  LPSTR GetLast() const { return GetAt(GetCount() - 1); }
  void* const* GetData() const { return array_.GetData(); }

  // The array underneath, for the shared splitters.
  CStrArray& Entries() { return array_; }

 private:
  CStrArray array_;
};
