// The received bytes of a reply.
#include "dataset/io/receive_buffer.h"

#include <algorithm>
#include <cstring>

#include "support/large_buffer.h"

CReceiveBuffer::~CReceiveBuffer() { Release(); }

void CReceiveBuffer::Release() {
  support::LargeFree(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

bool CReceiveBuffer::Reserve(size_t count) {
  if (count <= capacity_) return true;
  void* moved = support::LargeReallocate(data_, capacity_, count);
  if (!moved) return false;
  data_ = static_cast<uint8_t*>(moved);
  capacity_ = count;
  return true;
}

bool CReceiveBuffer::Append(const void* bytes, size_t count) {
  if (count == 0) return true;
  if (count > capacity_ - size_) {
    // Doubling, so that a reply received in many chunks is moved a few times only.
    const size_t want = std::max(size_ + count, capacity_ < SIZE_MAX / 2 ? capacity_ * 2 : 0);
    if (size_ + count < size_ || !Reserve(std::max<size_t>(want, 4096))) return false;
  }
  std::memcpy(data_ + size_, bytes, count);
  size_ += count;
  return true;
}

void CReceiveBuffer::EraseFront(size_t count) {
  count = std::min(count, size_);
  if (count < size_) std::memmove(data_, data_ + count, size_ - count);
  size_ -= count;
}
