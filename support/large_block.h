// Memory for large buffers that are filled once: anonymous mappings the kernel is asked to
// back with 2 MiB pages, so that filling tens of megabytes takes tens of page faults instead
// of tens of thousands.
#pragma once

#include <malloc.h>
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

// The allocator of a program that builds one large page and then ends: blocks up to 32 MiB
// come from the heap, and the heap is not trimmed below 64 MiB, so that a block made after
// another has gone reuses the pages that one faulted in instead of starting on fresh ones
// (which, trimmed back or unmapped after each, every one of them would).
inline void KeepHeapWhole() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// `bytes` rounded up to whole 2 MiB pages (what a large block really maps).
inline size_t LargeBlockLength(size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

// Advises a mapping at a 2 MiB boundary whose first `used` of `length` bytes are to be filled:
// 2 MiB pages over the whole 2 MiB pages of those bytes, 4 KiB pages over the rest, so that a
// block of 2.3 MiB holds 2.3 MiB once filled, not the 4 MiB of two whole pages. The two parts
// are two regions to the kernel, which moves or resizes a mapping only as one region:
// JoinHugePageAdvice makes them one again first.
inline void AdviseFilledPart(void* data, size_t length, size_t used) {
  const size_t whole = used < length ? used & ~(kHugePageBytes - 1) : length;
  if (whole < length) {
    // One page is made while the mapping is still one region of small pages, so that both
    // regions share the kernel's record of its pages and can be one again.
    madvise(data, length, MADV_NOHUGEPAGE);
    static_cast<volatile char*>(data)[whole] = 0;
  }
  if (whole > 0) madvise(data, whole, MADV_HUGEPAGE);
}

// The whole mapping advised for 2 MiB pages again, one region (pages already there stay as
// they are); before it is moved or resized.
inline void JoinHugePageAdvice(void* data, size_t length) {
  madvise(data, length, MADV_HUGEPAGE);
}

// `length` zeroed bytes (a multiple of 2 MiB) starting at a 2 MiB boundary where the address
// space allows it, else wherever the kernel puts them, advised as AdviseFilledPart tells for
// `used` bytes (all of them by default); null when nothing can be mapped. An unaligned start
// or end would be filled through small pages.
inline void* MapAlignedLength(size_t length, size_t used = SIZE_MAX) {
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
  AdviseFilledPart(data, length, used);
  return data;
}

// A zeroed block of at least `bytes`, mapped on its own in whole aligned 2 MiB pages, of which
// only those that `bytes` fill whole are advised for 2 MiB pages; null when memory runs out.
// Given back by UnmapLargeBlock with the same `bytes`.
inline void* MapLargeBlock(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - kHugePageBytes) return nullptr;
  return MapAlignedLength(LargeBlockLength(bytes), bytes);
}

inline void UnmapLargeBlock(void* data, size_t bytes) {
  if (data != nullptr) munmap(data, LargeBlockLength(bytes));
}

}  // namespace support
