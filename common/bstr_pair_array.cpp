// CBstrPairArray: pairs in task-allocator memory, each holding its own BSTR copies.
#include "common/bstr_pair_array.h"

#include <cstring>

#include "common/array_growth.h"
#include "platform/com/bstr.h"

namespace {

// A copy that keeps a null BSTR null. Sets ok to false when memory runs out.
BSTR CopyBstr(BSTR text, bool& ok) {
  if (!text) return nullptr;
  BSTR copy = SysAllocStringLen(text, SysStringLen(text));
  if (!copy) ok = false;
  return copy;
}

}  // namespace

int CBstrPairArray::Add(const CBstrPair& pair) {
  if (m_count == m_capacity) {
    int n = GrowArrayCapacity(m_capacity);
    if (n < 0) return -1;
    auto* block = static_cast<CBstrPair**>(
        CoTaskMemRealloc(m_pairs, sizeof(CBstrPair*) * static_cast<size_t>(n)));
    if (!block) return -1;
    std::memset(block + m_capacity, 0, sizeof(CBstrPair*) * (n - m_capacity));
    m_pairs = block;
    m_capacity = n;
  }
  ++m_count;
  if (!SetAt(m_count - 1, pair)) {
    --m_count;
    return -1;
  }
  return m_count - 1;
}

int CBstrPairArray::SetAt(int i, const CBstrPair& pair) {
  if (i < 0 || i >= m_count) return 0;
  if (!m_pairs[i]) {
    auto* slot = static_cast<CBstrPair*>(CoTaskMemAlloc(sizeof(CBstrPair)));
    if (!slot) return 0;
    *slot = CBstrPair{};
    m_pairs[i] = slot;
  }
  bool ok = true;
  BSTR name = CopyBstr(pair.name, ok);
  BSTR value = CopyBstr(pair.value, ok);
  if (!ok) {
    SysFreeString(name);
    SysFreeString(value);
    return 0;
  }
  SysFreeString(m_pairs[i]->name);
  SysFreeString(m_pairs[i]->value);
  m_pairs[i]->name = name;
  m_pairs[i]->value = value;
  return 1;
}

const CBstrPair* CBstrPairArray::GetAt(int i) const {
  return i >= 0 && i < m_count ? m_pairs[i] : nullptr;
}

void CBstrPairArray::RemoveAll() {
  for (int i = 0; i < m_capacity; ++i) {
    if (!m_pairs[i]) continue;
    SysFreeString(m_pairs[i]->name);
    SysFreeString(m_pairs[i]->value);
    CoTaskMemFree(m_pairs[i]);
  }
  CoTaskMemFree(m_pairs);
  m_pairs = nullptr;
  m_count = m_capacity = 0;
}
