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
  if (count_ == capacity_) {
    int n = GrowArrayCapacity(capacity_);
    if (n < 0) return -1;
    auto* block = static_cast<CBstrPair**>(
        CoTaskMemRealloc(pairs_, sizeof(CBstrPair*) * static_cast<size_t>(n)));
    if (!block) return -1;
    std::memset(block + capacity_, 0, sizeof(CBstrPair*) * (n - capacity_));
    pairs_ = block;
    capacity_ = n;
  }
  ++count_;
  if (!SetAt(count_ - 1, pair)) {
    --count_;
    return -1;
  }
  return count_ - 1;
}

int CBstrPairArray::SetAt(int i, const CBstrPair& pair) {
  if (i < 0 || i >= count_) return 0;
  if (!pairs_[i]) {
    auto* slot = static_cast<CBstrPair*>(CoTaskMemAlloc(sizeof(CBstrPair)));
    if (!slot) return 0;
    *slot = CBstrPair{};
    pairs_[i] = slot;
  }
  bool ok = true;
  BSTR name = CopyBstr(pair.name, ok);
  BSTR value = CopyBstr(pair.value, ok);
  if (!ok) {
    SysFreeString(name);
    SysFreeString(value);
    return 0;
  }
  SysFreeString(pairs_[i]->name);
  SysFreeString(pairs_[i]->value);
  pairs_[i]->name = name;
  pairs_[i]->value = value;
  return 1;
}

const CBstrPair* CBstrPairArray::GetAt(int i) const {
  return i >= 0 && i < count_ ? pairs_[i] : nullptr;
}

void CBstrPairArray::RemoveAll() {
  for (int i = 0; i < capacity_; ++i) {
    if (!pairs_[i]) continue;
    SysFreeString(pairs_[i]->name);
    SysFreeString(pairs_[i]->value);
    CoTaskMemFree(pairs_[i]);
  }
  CoTaskMemFree(pairs_);
  pairs_ = nullptr;
  count_ = capacity_ = 0;
}
