// Memory for large buffers that are filled soon after they are taken (a downloaded text, a
// buffer image): from 2 MiB on, a mapping of its own aligned to 2 MiB and advised for 2 MiB
// pages, so that filling it costs tens of page faults instead of tens of thousands, and that
// grows by moving its pages instead of copying them. Smaller blocks, and any block the kernel
// will not map, come from the ordinary heap: the caller sees no difference but the speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "support/large_block.h"

namespace support {

// From this size on a block is mapped on its own (one 2 MiB page).
constexpr size_t kLargeBufferMinBytes = kHugePageBytes;

// A block of at least `bytes` (not zeroed); null when memory runs out. 0 bytes gives a
// block of its own too.
void* LargeAllocate(size_t bytes);

// The block `data` of `old_bytes` as one of `new_bytes`, its first min(old, new) bytes kept;
// null (the old block untouched) when memory runs out. A null `data` allocates.
void* LargeReallocate(void* data, size_t old_bytes, size_t new_bytes);

// Frees a block of LargeAllocate or LargeReallocate given with the size it was asked for.
void LargeFree(void* data, size_t bytes) noexcept;

// The bytes now held in mappings of this allocator, for benchmarks that count memory by the
// heap's own figures (which do not see these mappings).
size_t LargeMappedBytes() noexcept;

// The machine's transparent huge page mode ("always", "madvise", "never"), or "unknown":
// without "always" or "madvise" large blocks are filled through ordinary pages.
std::string TransparentHugePageMode();

// For tests: while true, every mapping fails as when the kernel has no room, so that the
// fallback to the heap is taken.
void SetLargeMappingsFailForTesting(bool fail) noexcept;

// A standard allocator over the above, for containers that may hold a large text or table.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() noexcept = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    void* data = LargeAllocate(n * sizeof(T));
    if (!data) throw std::bad_alloc();
    return static_cast<T*>(data);
  }
  void deallocate(T* data, size_t n) noexcept { LargeFree(data, n * sizeof(T)); }
  friend bool operator==(const LargeAllocator&, const LargeAllocator&) noexcept { return true; }
};

// A growable run of bytes over the blocks above: room grows geometrically, and once large it
// grows by moving its pages rather than copying what it holds. Every growth reports running
// out of memory instead of throwing.
class LargeBytes {
 public:
  LargeBytes() = default;
  ~LargeBytes() { Release(); }
  LargeBytes(const LargeBytes&) = delete;
  LargeBytes& operator=(const LargeBytes&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }

  // Adds `count` bytes (their content unset) at the end; null when memory runs out.
  uint8_t* Extend(size_t count) {
    if (count > capacity_ - size_ && !Grow(count)) return nullptr;
    uint8_t* at = data_ + size_;
    size_ += count;
    return at;
  }
  // Adds the bytes at the end; false (nothing added) when memory runs out.
  bool Append(const void* bytes, size_t count);
  // Makes room for `count` bytes in all; false when memory runs out.
  bool Reserve(size_t count);
  // Keeps the first `size` bytes (no more than there are).
  void Truncate(size_t size) { size_ = size < size_ ? size : size_; }
  // Drops the first `count` bytes.
  void EraseFront(size_t count);
  void clear() { size_ = 0; }
  // Clears and gives the room back.
  void Release();
  // Moves the pages of the first `length` bytes of a mapped run (length a whole number of
  // pages) to `to`, a page boundary inside writable private memory the caller owns with room
  // for all of them, in place of the pages there, and gives the rest of the room back: the
  // run is then empty. False, the run and `to` untouched, when the run is not a mapping of
  // its own or the pages do not move.
  bool MovePagesTo(void* to, size_t length);

 private:
  bool Grow(size_t count);  // room for `count` more bytes

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A UTF-16 text whose storage may be large.
using LargeU16String =
    std::basic_string<char16_t, std::char_traits<char16_t>, LargeAllocator<char16_t>>;

}  // namespace support
