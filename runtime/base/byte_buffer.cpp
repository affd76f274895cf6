// The byte buffer object: its record, block and growth. Sizes are 32-bit and checked
// before they are added to; the maximum limits the bytes in use.
#include "runtime/base/byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/com/bstr.h"

namespace {

// Two NUL bytes always follow the content, whichever append wrote last.
constexpr uint32_t kTerminatorBytes = 2;
constexpr uint64_t kMaxBlock = std::numeric_limits<uint32_t>::max();

uint32_t NonNegative(int v) { return static_cast<uint32_t>(std::max(v, 0)); }

}  // namespace

int CByteBuffer::Init(int growth_step, int maximum, int first_size) {
  if (!record_) {
    record_ = static_cast<Record*>(CoTaskMemAlloc(sizeof(Record)));
    if (!record_) return 0;
    std::memset(record_, 0, sizeof(Record));
  }
  Reset(growth_step, maximum, first_size);
  initialized_ = true;
  return 1;
}

int CByteBuffer::Reset(int growth_step, int maximum, int first_size) {
  if (!record_) return 0;
  CoTaskMemFree(record_->data);
  record_->data = nullptr;
  record_->used = 0;
  record_->capacity = 0;
  record_->growth_step = NonNegative(growth_step);
  record_->maximum = NonNegative(maximum);
  record_->first_size = first_size > 0 ? static_cast<uint32_t>(first_size) : record_->growth_step;
  return 1;
}

int CByteBuffer::Append(const void* bytes, uint32_t n) {
  Record* r = record_;
  if (r->maximum != 0 && uint64_t{r->used} + n > r->maximum) return 0;
  if (!r->data) {
    uint64_t cap = std::max(r->first_size, n);
    if (cap + kTerminatorBytes > kMaxBlock) return 0;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(cap + kTerminatorBytes));
    if (!block) return 0;
    r->data = block;
    r->capacity = static_cast<uint32_t>(cap);
    r->used = 0;
  } else if (r->capacity - r->used < n) {
    uint64_t cap = uint64_t{r->capacity} + std::max(r->growth_step, n);
    if (cap + kTerminatorBytes > kMaxBlock) return 0;
    auto* block = static_cast<BYTE*>(CoTaskMemRealloc(r->data, cap + kTerminatorBytes));
    if (!block) return 0;  // the old block and content stay
    r->data = block;
    r->capacity = static_cast<uint32_t>(cap);
  }
  if (n > 0) std::memcpy(r->data + r->used, bytes, n);
  r->used += n;
  r->data[r->used] = 0;
  r->data[r->used + 1] = 0;
  return 1;
}

int CByteBuffer::AppendBytes(const void* bytes, int count) {
  if (!record_ || !bytes || count < 0) return 0;
  return Append(bytes, static_cast<uint32_t>(count));
}

int CByteBuffer::AppendWide(const WCHAR* text, int char_count) {
  if (!record_ || !text || char_count < 0) return 0;
  return Append(text, static_cast<uint32_t>(char_count) * 2u);
}

BYTE* CByteBuffer::GetData(uint32_t* used) {
  if (used) *used = record_ ? record_->used : 0;
  if (!record_) return nullptr;
  if (record_->used == 0 && record_->data) {
    std::memset(record_->data, 0, size_t{record_->capacity} + kTerminatorBytes);
  }
  return record_->data;
}

int CByteBuffer::Clear() {
  if (!record_) return 0;
  if (record_->data) std::memset(record_->data, 0, size_t{record_->used} + kTerminatorBytes);
  record_->used = 0;
  return 1;
}

void CByteBuffer::Free() {
  if (record_) {
    CoTaskMemFree(record_->data);
    CoTaskMemFree(record_);
    record_ = nullptr;
  }
  initialized_ = false;
}

uint32_t CByteBuffer::Capacity() const { return record_ ? record_->capacity : 0; }
