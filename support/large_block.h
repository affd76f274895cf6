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

// A zeroed block of `bytes`, mapped on its own; null when memory runs out.
inline void* MapLargeBlock(size_t bytes) {
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return nullptr;
  madvise(data, bytes, MADV_HUGEPAGE);
  return data;
}

inline void UnmapLargeBlock(void* data, size_t bytes) {
  if (data != nullptr) munmap(data, bytes);
}

}  // namespace support
