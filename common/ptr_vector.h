// CPtrVector: the growable array of owned element pointers that the controls keep their
// records in (columns, header cells, tag items, plain integers). The entry block lives in
// the run time's heap and grows by the shared growth rule; every element is owned by the
// vector and destroyed with it, unless it is detached first.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/array_growth.h"

template <typename T>
class CPtrVector {
 public:
  CPtrVector() = default;
  ~CPtrVector() { SetSize(0); }
  CPtrVector(const CPtrVector&) = delete;
  CPtrVector& operator=(const CPtrVector&) = delete;
  CPtrVector(CPtrVector&& other) noexcept { Take(other); }
  CPtrVector& operator=(CPtrVector&& other) noexcept {
    if (this != &other) {
      SetSize(0);
      Take(other);
    }
    return *this;
  }

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  // Element i, or null out of range.
  T* GetAt(int i) const { return i >= 0 && i < count_ ? items_[i] : nullptr; }
  T* operator[](int i) const { return GetAt(i); }

  // Appends a new copy of item; returns its index, or -1 when memory runs out.
  int Add(const T& item) {
    T* copy = new (std::nothrow) T(item);
    if (!copy) return -1;
    int i = AddPtr(copy);
    if (i < 0) delete copy;
    return i;
  }
  // Appends item and takes ownership of it; returns its index, or -1 when the block
  // cannot grow (the caller then keeps item).
  int AddPtr(T* item) {
    if (count_ == capacity_ && Grow() == count_) return -1;
    items_[count_] = item;
    return count_++;
  }
  // Copies item into place i (0..count-1), allocating the element on first use: 1, or 0
  // for a bad index or when memory runs out.
  int SetAt(int i, const T& item) {
    if (i < 0 || i >= count_) return 0;
    if (items_[i]) {
      *items_[i] = item;
    } else {
      items_[i] = new (std::nothrow) T(item);
      if (!items_[i]) return 0;
    }
    return 1;
  }
  // Inserts a copy of item at i, moving the later elements up: i, the appended index when
  // i is at or past the count, -1 for i < 0 or when memory runs out.
  int InsertAt(int i, const T& item) {
    if (i < 0) return -1;
    T* copy = new (std::nothrow) T(item);
    if (!copy) return -1;
    int at = InsertPtrAt(i, copy);
    if (at < 0) delete copy;
    return at;
  }
  // The same, taking ownership of item.
  int InsertPtrAt(int i, T* item) {
    if (i < 0) return -1;
    if (i >= count_) return AddPtr(item);
    if (count_ == capacity_ && Grow() == count_) return -1;
    std::memmove(items_ + i + 1, items_ + i, sizeof(T*) * (count_ - i));
    items_[i] = item;
    ++count_;
    return i;
  }
  // Destroys element i and closes the gap: 1, or 0 for a bad index.
  int RemoveAt(int i) {
    if (i < 0 || i >= count_) return 0;
    delete DetachAt(i);
    return 1;
  }
  // Takes element i out without destroying it (the caller owns it); null for a bad index.
  T* DetachAt(int i) {
    if (i < 0 || i >= count_) return nullptr;
    T* item = items_[i];
    --count_;
    std::memmove(items_ + i, items_ + i + 1, sizeof(T*) * (count_ - i));
    items_[count_] = nullptr;
    return item;
  }
  // Index of the element that is item, or -1.
  int Find(const T* item) const {
    for (int i = 0; i < count_; ++i)
      if (items_[i] == item) return i;
    return -1;
  }
  // Takes item out without destroying it; returns its former index or -1.
  int Detach(const T* item) {
    int i = Find(item);
    if (i >= 0) DetachAt(i);
    return i;
  }
  // Exchanges two places: 1, or 0 when either index is bad.
  int Swap(int i, int j) {
    if (i < 0 || i >= count_ || j < 0 || j >= count_) return 0;
    T* t = items_[i];
    items_[i] = items_[j];
    items_[j] = t;
    return 1;
  }
  // Sets the capacity: n < 0 gives -1; 0 destroys every element and frees the block;
  // below the count the elements from n on are destroyed and count = n; growing adds
  // empty places. When the block cannot be had nothing else changes. Returns the capacity.
  int SetSize(int n) {
    if (n < 0) return -1;
    if (n == capacity_) return capacity_;
    for (int i = n; i < count_; ++i) {
      delete items_[i];
      items_[i] = nullptr;
    }
    if (n < count_) count_ = n;
    if (n == 0) {
      std::free(items_);
      items_ = nullptr;
      capacity_ = 0;
      return 0;
    }
    Resize(n);
    return capacity_;
  }
  void RemoveAll() { SetSize(0); }
  // One growth step; returns the new capacity (unchanged when the block cannot grow).
  int Grow() {
    int n = GrowArrayCapacity(capacity_);
    if (n > 0) Resize(n);
    return capacity_;
  }

 private:
  void Resize(int n) {
    void* block = std::realloc(items_, sizeof(T*) * static_cast<size_t>(n));
    if (!block) return;
    items_ = static_cast<T**>(block);
    if (n > capacity_) std::memset(items_ + capacity_, 0, sizeof(T*) * (n - capacity_));
    capacity_ = n;
  }
  void Take(CPtrVector& other) {
    items_ = other.items_;
    count_ = other.count_;
    capacity_ = other.capacity_;
    other.items_ = nullptr;
    other.count_ = other.capacity_ = 0;
  }

  T** items_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};
