// Large blocks as 2 MiB-aligned mappings advised for 2 MiB pages. Each mapping is recorded
// with its length, so that freeing and growing know a mapping from a heap block whatever the
// size asked for (a block the kernel would not map lives in the heap). Few blocks are this
// large at a time, so the record is a short list under a lock.
#include "support/large_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "support/large_block.h"

namespace support {
namespace {

struct Mapping {
  void* data;
  size_t length;
};

struct Mappings {
  std::mutex lock;
  std::vector<Mapping> list;
  size_t bytes = 0;
};

Mappings& Registry() {
  static Mappings* mappings = new Mappings;  // never destroyed: blocks may outlive statics
  return *mappings;
}

std::atomic<bool> g_fail_mappings{false};

size_t MappingLength(size_t bytes) { return LargeBlockLength(bytes); }

void* MapAligned(size_t length, size_t used) {
  if (g_fail_mappings.load(std::memory_order_relaxed)) return nullptr;
  return MapAlignedLength(length, used);
}

void Record(void* data, size_t length) {
  Mappings& m = Registry();
  std::lock_guard<std::mutex> hold(m.lock);
  m.list.push_back({data, length});
  m.bytes += length;
}

// The length of the mapping at `data`, removed from the record; 0 when `data` is no mapping.
size_t Forget(void* data) {
  Mappings& m = Registry();
  std::lock_guard<std::mutex> hold(m.lock);
  auto it = std::find_if(m.list.begin(), m.list.end(),
                         [data](const Mapping& b) { return b.data == data; });
  if (it == m.list.end()) return 0;
  const size_t length = it->length;
  m.bytes -= length;
  *it = m.list.back();
  m.list.pop_back();
  return length;
}

// Grows or shrinks the mapping at `data` to `length`, in place or by moving its pages to a
// 2 MiB boundary; null when it cannot (the mapping is then as it was). A mapping that has
// grown is advised for 2 MiB pages over all of it.
void* Remap(void* data, size_t old_length, size_t length) {
  if (length < old_length) {
    munmap(static_cast<char*>(data) + length, old_length - length);
    return data;
  }
  if (g_fail_mappings.load(std::memory_order_relaxed)) return nullptr;
  JoinHugePageAdvice(data, old_length);
  if (mremap(data, old_length, length, 0) != MAP_FAILED) return data;
  if (void* target = MapAligned(length, length)) {
    // The move replaces the reserved range; the pages keep their advice.
    void* moved = mremap(data, old_length, length, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved != MAP_FAILED) return moved;
    munmap(target, length);
  }
  void* moved = mremap(data, old_length, length, MREMAP_MAYMOVE);
  return moved == MAP_FAILED ? nullptr : moved;
}

}  // namespace

void* LargeAllocate(size_t bytes) {
  if (bytes >= kLargeBufferMinBytes) {
    const size_t length = MappingLength(bytes);
    if (length >= bytes) {
      if (void* data = MapAligned(length, bytes)) {
        Record(data, length);
        return data;
      }
    }
  }
  return std::malloc(bytes ? bytes : 1);
}

void* LargeReallocate(void* data, size_t old_bytes, size_t new_bytes) {
  if (!data) return LargeAllocate(new_bytes);
  const size_t old_length = old_bytes >= kLargeBufferMinBytes ? Forget(data) : 0;
  if (old_length) {
    const size_t length = MappingLength(new_bytes);
    if (new_bytes >= kLargeBufferMinBytes && length >= new_bytes) {
      if (void* moved = Remap(data, old_length, length)) {
        Record(moved, length);
        return moved;
      }
    }
    Record(data, old_length);  // still a mapping: the copy below frees it
  } else if (old_bytes < kLargeBufferMinBytes && new_bytes < kLargeBufferMinBytes) {
    return std::realloc(data, new_bytes ? new_bytes : 1);
  }
  void* moved = LargeAllocate(new_bytes);
  if (!moved) return nullptr;
  std::memcpy(moved, data, std::min(old_bytes, new_bytes));
  LargeFree(data, old_bytes);
  return moved;
}

void LargeFree(void* data, size_t bytes) noexcept {
  if (!data) return;
  const size_t length = bytes >= kLargeBufferMinBytes ? Forget(data) : 0;
  if (length) {
    munmap(data, length);
  } else {
    std::free(data);
  }
}

size_t LargeMappedBytes() noexcept {
  Mappings& m = Registry();
  std::lock_guard<std::mutex> hold(m.lock);
  return m.bytes;
}

std::string TransparentHugePageMode() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  std::getline(in, line);
  const size_t open = line.find('['), close = line.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return "unknown";
  return line.substr(open + 1, close - open - 1);
}

void SetLargeMappingsFailForTesting(bool fail) noexcept {
  g_fail_mappings.store(fail, std::memory_order_relaxed);
}


void LargeBytes::Release() {
  LargeFree(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

bool LargeBytes::MovePagesTo(void* to, size_t length) {
  if (!data_ || length == 0 || capacity_ < kLargeBufferMinBytes) return false;
  const size_t mapped = Forget(data_);
  if (!mapped) return false;
  if (length <= mapped) JoinHugePageAdvice(data_, mapped);
  if (length > mapped || g_fail_mappings.load(std::memory_order_relaxed) ||
      mremap(data_, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, to) == MAP_FAILED) {
    Record(data_, mapped);
    return false;
  }
  if (mapped > length) munmap(data_ + length, mapped - length);
  data_ = nullptr;
  size_ = capacity_ = 0;
  return true;
}

bool LargeBytes::Reserve(size_t count) {
  if (count <= capacity_) return true;
  void* moved = LargeReallocate(data_, capacity_, count);
  if (!moved) return false;
  data_ = static_cast<uint8_t*>(moved);
  capacity_ = count;
  return true;
}

bool LargeBytes::Grow(size_t count) {
  if (size_ + count < size_) return false;
  // Geometric growth (by half) keeps appending linear and the spare room moderate.
  return Reserve(std::max<size_t>({size_ + count, capacity_ * 3 / 2, 1024}));
}

bool LargeBytes::Append(const void* bytes, size_t count) {
  if (count == 0) return true;
  uint8_t* at = Extend(count);
  if (!at) return false;
  std::memcpy(at, bytes, count);
  return true;
}

void LargeBytes::EraseFront(size_t count) {
  count = std::min(count, size_);
  if (count < size_) std::memmove(data_, data_ + count, size_ - count);
  size_ -= count;
}

}  // namespace support
