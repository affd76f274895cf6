// CStrArray: entry block and entries in task-allocator memory, grown by the shared rule.
#include "common/str_array.h"

#include <cstring>
#include <utility>

#include "common/array_growth.h"
#include "common/wide_string.h"
#include "platform/com/bstr.h"

CStrArray::CStrArray(CStrArray&& other) noexcept
    : entries_(std::exchange(other.entries_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

CStrArray& CStrArray::operator=(CStrArray&& other) noexcept {
  if (this != &other) {
    SetCapacity(0);
    entries_ = std::exchange(other.entries_, nullptr);
    count_ = std::exchange(other.count_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

int CStrArray::SetCapacity(int n) {
  if (n < 0) return -1;
  if (n == capacity_) return capacity_;
  if (n == 0) {
    for (int i = 0; i < count_; ++i) CoTaskMemFree(entries_[i]);
    CoTaskMemFree(entries_);
    entries_ = nullptr;
    count_ = capacity_ = 0;
    return 0;
  }
  void** block = nullptr;
  if (n < count_) {
    // The entries beyond n go first, so that a block that cannot shrink still holds no
    // freed strings.
    for (int i = n; i < count_; ++i) {
      CoTaskMemFree(entries_[i]);
      entries_[i] = nullptr;
    }
    count_ = n;
  }
  block = static_cast<void**>(CoTaskMemRealloc(entries_, sizeof(void*) * static_cast<size_t>(n)));
  if (!block) return capacity_;
  if (n > capacity_) std::memset(block + capacity_, 0, sizeof(void*) * (n - capacity_));
  entries_ = block;
  capacity_ = n;
  return capacity_;
}

int CStrArray::Grow() {
  int n = GrowArrayCapacity(capacity_);
  return n > 0 ? SetCapacity(n) : capacity_;
}

int CStrArray::SetAt(int i, LPCWSTR text) {
  if (i < 0 || i >= count_) return 0;
  CoTaskMemFree(entries_[i]);
  entries_[i] = StrDupW(text);
  return 1;
}

int CStrArray::SetAtA(int i, LPCSTR text) {
  if (i < 0 || i >= count_) return 0;
  CoTaskMemFree(entries_[i]);
  entries_[i] = StrDupA(text);
  return 1;
}

int CStrArray::AddEntry(void* copy) {
  if (count_ == capacity_ && Grow() == count_) {
    CoTaskMemFree(copy);
    return -1;
  }
  entries_[count_] = copy;
  return count_++;
}

int CStrArray::Add(LPCWSTR text) { return AddEntry(StrDupW(text)); }
int CStrArray::AddA(LPCSTR text) { return AddEntry(StrDupA(text)); }

int CStrArray::AddUnique(LPCWSTR text) {
  int i = Find(text);
  return i >= 0 ? i : Add(text);
}

int CStrArray::Find(LPCWSTR text) const {
  for (int i = 0; i < count_; ++i)
    if (StrCmpW(static_cast<LPCWSTR>(entries_[i]), text) == 0) return i;
  return -1;
}

int CStrArray::RemoveAt(int i) {
  if (i < 0 || i >= count_) return 0;
  CoTaskMemFree(entries_[i]);
  --count_;
  std::memmove(entries_ + i, entries_ + i + 1, sizeof(void*) * (count_ - i));
  entries_[count_] = nullptr;
  return 1;
}

int CStrArray::Remove(LPCWSTR text) {
  int i = Find(text);
  if (i >= 0) RemoveAt(i);
  return i;
}

void* CStrArray::StrDupWide(LPCWSTR text) { return StrDupW(text); }
void* CStrArray::StrDupNarrow(LPCSTR text) { return StrDupA(text); }

int CStrArray::SetSize(int n) {
  if (n < 0) return -1;
  if (n < count_) {
    for (int i = n; i < count_; ++i) {
      CoTaskMemFree(entries_[i]);
      entries_[i] = nullptr;
    }
  } else if (n > capacity_ && SetCapacity(n) < n) {
    return count_;  // the block cannot grow: nothing changes
  }
  count_ = n;
  return count_;
}

int CStrArray::InsertEntry(int i, void* copy) {
  if (i < 0) {
    CoTaskMemFree(copy);
    return -1;
  }
  if (i >= count_) return AddEntry(copy);
  if (count_ == capacity_ && Grow() == count_) {
    CoTaskMemFree(copy);
    return -1;
  }
  std::memmove(entries_ + i + 1, entries_ + i, sizeof(void*) * (count_ - i));
  entries_[i] = copy;
  ++count_;
  return i;
}

int CStrArray::AddSorted(LPCWSTR text) {
  for (int i = 0; i < count_; ++i) {
    const int order = StrCmpW(static_cast<LPCWSTR>(entries_[i]), text);
    if (order == 0) return i;
    if (order > 0) return InsertAt(i, text);
  }
  return Add(text);
}

int CStrArray::Swap(int i, int j) {
  if (i == j) return 1;
  if (i < 0 || j < 0 || i >= count_ || j >= count_) return 0;
  std::swap(entries_[i], entries_[j]);
  return 1;
}

int CStrArray::Move(int from, int to) {
  if (from == to) return 1;
  if (from < 0 || from >= count_) return 0;
  if (to < 0 || to >= count_) to = count_ - 1;
  void* entry = entries_[from];
  if (from < to) {
    std::memmove(entries_ + from, entries_ + from + 1, sizeof(void*) * (to - from));
  } else {
    std::memmove(entries_ + to + 1, entries_ + to, sizeof(void*) * (from - to));
  }
  entries_[to] = entry;
  return 1;
}

void CStrArray::Compact() {
  int kept = 0;
  for (int i = 0; i < count_; ++i) {
    if (entries_[i]) entries_[kept++] = entries_[i];
  }
  for (int i = kept; i < count_; ++i) entries_[i] = nullptr;
  count_ = kept;
}
