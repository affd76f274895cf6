// The fixed-size record array.
#include "runtime/base/record_array.h"

#include <cstdint>
#include <cstring>

#include "platform/com/bstr.h"

namespace {

// Block size for a capacity, or 0 when it does not fit.
size_t BlockSize(int capacity, int record_size) {
  if (capacity <= 0 || record_size <= 0) return 0;
  uint64_t bytes = static_cast<uint64_t>(capacity) * static_cast<uint64_t>(record_size);
  return bytes > (1ull << 31) ? 0 : static_cast<size_t>(bytes);
}

}  // namespace

CRecordArray::~CRecordArray() { CoTaskMemFree(data_); }

int CRecordArray::Init(int record_size, int initial_capacity, int growth_step) {
  record_size_ = record_size;
  growth_step_ = growth_step;
  capacity_ = initial_capacity;
  count_ = 0;
  CoTaskMemFree(data_);
  data_ = nullptr;
  size_t bytes = BlockSize(capacity_, record_size_);
  if (bytes == 0) {
    capacity_ = 0;
    return 0;
  }
  data_ = static_cast<unsigned char*>(CoTaskMemAlloc(bytes));
  if (!data_) capacity_ = 0;
  return data_ ? 1 : 0;
}

int CRecordArray::Add(const void* record) {
  if (!data_ || !record) return 0;
  if (count_ + 1 >= capacity_) {
    if (growth_step_ <= 0) return 0;
    size_t bytes = BlockSize(capacity_ + growth_step_, record_size_);
    if (bytes == 0) return 0;
    auto* grown = static_cast<unsigned char*>(CoTaskMemRealloc(data_, bytes));
    if (!grown) return 0;
    data_ = grown;
    capacity_ += growth_step_;
  }
  std::memcpy(data_ + static_cast<size_t>(count_) * static_cast<size_t>(record_size_), record,
              static_cast<size_t>(record_size_));
  ++count_;
  return 1;
}

void* CRecordArray::GetAt(int index) const {
  if (!data_ || index < 0 || index >= count_) return nullptr;
  return data_ + static_cast<size_t>(index) * static_cast<size_t>(record_size_);
}
