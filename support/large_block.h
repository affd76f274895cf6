// Memory for large buffers that are filled once: anonymous mappings the kernel is asked to
// back with 2 MiB pages, so that filling tens of megabytes takes tens of page faults instead
// of tens of thousands.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace support {

constexpr size_t kHugePageBytes = size_t{2} << 20;

// Asks for 2 MiB pages over the whole huge pages inside [data, data + bytes) that are not
// touched yet. Advice only: nothing changes when the kernel declines.
inline void AdviseHugePages(void* data, size_t bytes) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (first + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t end = (first + bytes) & ~(kHugePageBytes - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// `bytes` rounded up to whole 2 MiB pages (what a large block really maps).
inline size_t LargeBlockLength(size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

// `length` zeroed bytes (a multiple of 2 MiB) starting at a 2 MiB boundary where the address
// space allows it, else wherever the kernel puts them, advised for 2 MiB pages; null when
// nothing can be mapped. An unaligned start or end would be filled through small pages.
inline void* MapAlignedLength(size_t length) {
  constexpr int kProt = PROT_READ | PROT_WRITE;
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
  void* data = nullptr;
  void* wide = length <= SIZE_MAX - kHugePageBytes
                   ? mmap(nullptr, length + kHugePageBytes, kProt, kFlags, -1, 0)
                   : MAP_FAILED;
  if (wide != MAP_FAILED) {
    // Keep the aligned middle; give back the head before it and the tail after it.
    const uintptr_t first = reinterpret_cast<uintptr_t>(wide);
    const uintptr_t begin = (first + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (begin > first) munmap(wide, begin - first);
    const size_t tail = first + kHugePageBytes - begin;
    if (tail) munmap(reinterpret_cast<void*>(begin + length), tail);
    data = reinterpret_cast<void*>(begin);
  } else {
    data = mmap(nullptr, length, kProt, kFlags, -1, 0);
    if (data == MAP_FAILED) return nullptr;
  }
  // Advice only: where the kernel has no 2 MiB pages the block is filled through small ones.
  madvise(data, length, MADV_HUGEPAGE);
  return data;
}

// A zeroed block of at least `bytes`, mapped on its own in whole aligned 2 MiB pages; null
// when memory runs out. Given back by UnmapLargeBlock with the same `bytes`.
inline void* MapLargeBlock(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - kHugePageBytes) return nullptr;
  return MapAlignedLength(LargeBlockLength(bytes));
}

inline void UnmapLargeBlock(void* data, size_t bytes) {
  if (data != nullptr) munmap(data, LargeBlockLength(bytes));
}

}  // namespace support
