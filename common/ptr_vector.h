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

  int GetCount() const { return m_count; }
  int GetCapacity() const { return m_capacity; }
  // Element i, or null out of range.
  T* GetAt(int i) const { return i >= 0 && i < m_count ? m_items[i] : nullptr; }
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
    if (m_count == m_capacity && Grow() == m_count) return -1;
    m_items[m_count] = item;
    return m_count++;
  }
  // Copies item into place i (0..count-1), allocating the element on first use: 1, or 0
  // for a bad index or when memory runs out.
  int SetAt(int i, const T& item) {
    if (i < 0 || i >= m_count) return 0;
    if (m_items[i]) {
      *m_items[i] = item;
    } else {
      m_items[i] = new (std::nothrow) T(item);
      if (!m_items[i]) return 0;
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
    if (i >= m_count) return AddPtr(item);
    if (m_count == m_capacity && Grow() == m_count) return -1;
    std::memmove(m_items + i + 1, m_items + i, sizeof(T*) * (m_count - i));
    m_items[i] = item;
    ++m_count;
    return i;
  }
  // Destroys element i and closes the gap: 1, or 0 for a bad index.
  int RemoveAt(int i) {
    if (i < 0 || i >= m_count) return 0;
    delete DetachAt(i);
    return 1;
  }
  // Takes element i out without destroying it (the caller owns it); null for a bad index.
  T* DetachAt(int i) {
    if (i < 0 || i >= m_count) return nullptr;
    T* item = m_items[i];
    --m_count;
    std::memmove(m_items + i, m_items + i + 1, sizeof(T*) * (m_count - i));
    m_items[m_count] = nullptr;
    return item;
  }
  // Index of the element that is item, or -1.
  int Find(const T* item) const {
    for (int i = 0; i < m_count; ++i)
      if (m_items[i] == item) return i;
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
    if (i < 0 || i >= m_count || j < 0 || j >= m_count) return 0;
    T* t = m_items[i];
    m_items[i] = m_items[j];
    m_items[j] = t;
    return 1;
  }
  // Sets the capacity: n < 0 gives -1; 0 destroys every element and frees the block;
  // below the count the elements from n on are destroyed and count = n; growing adds
  // empty places. When the block cannot be had nothing else changes. Returns the capacity.
  int SetSize(int n) {
    if (n < 0) return -1;
    if (n == m_capacity) return m_capacity;
    for (int i = n; i < m_count; ++i) {
      delete m_items[i];
      m_items[i] = nullptr;
    }
    if (n < m_count) m_count = n;
    if (n == 0) {
      std::free(m_items);
      m_items = nullptr;
      m_capacity = 0;
      return 0;
    }
    Resize(n);
    return m_capacity;
  }
  void RemoveAll() { SetSize(0); }
  // One growth step; returns the new capacity (unchanged when the block cannot grow).
  int Grow() {
    int n = GrowArrayCapacity(m_capacity);
    if (n > 0) Resize(n);
    return m_capacity;
  }

 private:
  void Resize(int n) {
    void* block = std::realloc(m_items, sizeof(T*) * static_cast<size_t>(n));
    if (!block) return;
    m_items = static_cast<T**>(block);
    if (n > m_capacity) std::memset(m_items + m_capacity, 0, sizeof(T*) * (n - m_capacity));
    m_capacity = n;
  }
  void Take(CPtrVector& other) {
    m_items = other.m_items;
    m_count = other.m_count;
    m_capacity = other.m_capacity;
    other.m_items = nullptr;
    other.m_count = other.m_capacity = 0;
  }

  T** m_items = nullptr;
  int m_count = 0;
  int m_capacity = 0;
};
