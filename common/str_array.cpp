// CStrArray: entry block and entries in task-allocator memory, grown by the shared rule.
#include "common/str_array.h"

#include <cstring>
#include <utility>

#include "common/array_growth.h"
#include "common/wide_string.h"
#include "platform/com/bstr.h"

CStrArray::CStrArray(CStrArray&& other) noexcept
    : m_entries(std::exchange(other.m_entries, nullptr)),
      m_count(std::exchange(other.m_count, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

CStrArray& CStrArray::operator=(CStrArray&& other) noexcept {
  if (this != &other) {
    SetCapacity(0);
    m_entries = std::exchange(other.m_entries, nullptr);
    m_count = std::exchange(other.m_count, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
  }
  return *this;
}

int CStrArray::SetCapacity(int n) {
  if (n < 0) return -1;
  if (n == m_capacity) return m_capacity;
  if (n == 0) {
    for (int i = 0; i < m_count; ++i) CoTaskMemFree(m_entries[i]);
    CoTaskMemFree(m_entries);
    m_entries = nullptr;
    m_count = m_capacity = 0;
    return 0;
  }
  void** block = nullptr;
  if (n < m_count) {
    // The entries beyond n go first, so that a block that cannot shrink still holds no
    // freed strings.
    for (int i = n; i < m_count; ++i) {
      CoTaskMemFree(m_entries[i]);
      m_entries[i] = nullptr;
    }
    m_count = n;
  }
  block = static_cast<void**>(CoTaskMemRealloc(m_entries, sizeof(void*) * static_cast<size_t>(n)));
  if (!block) return m_capacity;
  if (n > m_capacity) std::memset(block + m_capacity, 0, sizeof(void*) * (n - m_capacity));
  m_entries = block;
  m_capacity = n;
  return m_capacity;
}

int CStrArray::Grow() {
  int n = GrowArrayCapacity(m_capacity);
  return n > 0 ? SetCapacity(n) : m_capacity;
}

int CStrArray::SetAt(int i, LPCWSTR text) {
  if (i < 0 || i >= m_count) return 0;
  CoTaskMemFree(m_entries[i]);
  m_entries[i] = StrDupW(text);
  return 1;
}

int CStrArray::SetAtA(int i, LPCSTR text) {
  if (i < 0 || i >= m_count) return 0;
  CoTaskMemFree(m_entries[i]);
  m_entries[i] = StrDupA(text);
  return 1;
}

int CStrArray::AddEntry(void* copy) {
  if (m_count == m_capacity && Grow() == m_count) {
    CoTaskMemFree(copy);
    return -1;
  }
  m_entries[m_count] = copy;
  return m_count++;
}

int CStrArray::Add(LPCWSTR text) { return AddEntry(StrDupW(text)); }
int CStrArray::AddA(LPCSTR text) { return AddEntry(StrDupA(text)); }

int CStrArray::AddUnique(LPCWSTR text) {
  int i = Find(text);
  return i >= 0 ? i : Add(text);
}

int CStrArray::Find(LPCWSTR text) const {
  for (int i = 0; i < m_count; ++i)
    if (StrCmpW(static_cast<LPCWSTR>(m_entries[i]), text) == 0) return i;
  return -1;
}

int CStrArray::RemoveAt(int i) {
  if (i < 0 || i >= m_count) return 0;
  CoTaskMemFree(m_entries[i]);
  --m_count;
  std::memmove(m_entries + i, m_entries + i + 1, sizeof(void*) * (m_count - i));
  m_entries[m_count] = nullptr;
  return 1;
}

int CStrArray::Remove(LPCWSTR text) {
  int i = Find(text);
  if (i >= 0) RemoveAt(i);
  return i;
}
