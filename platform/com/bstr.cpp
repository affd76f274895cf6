// BSTR strings and the task allocator over the C heap, with live-block counters; large task
// blocks (large_task_block.h) come from the same heap and counter.
#include "platform/com/bstr.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/large_task_block.h"
#include "support/large_block.h"

namespace {

std::atomic<long> g_task_blocks{0};
std::atomic<long> g_bstrs{0};

// Longest BSTR in bytes: the prefix is 32 bits, and prefix plus terminator must fit.
constexpr size_t kMaxBstrBytes = std::numeric_limits<uint32_t>::max() - 8;

BSTR AllocBytes(const void* src, size_t bytes) {
  if (bytes > kMaxBstrBytes) return nullptr;
  auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  uint32_t len = static_cast<uint32_t>(bytes);
  std::memcpy(block, &len, sizeof len);
  char* text = block + sizeof(uint32_t);
  if (src) {
    std::memcpy(text, src, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  // Terminator: two NUL bytes after the text (three when the byte length is odd, so
  // that the character view is terminated too).
  text[bytes] = 0;
  text[bytes + 1] = 0;
  g_bstrs.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<BSTR>(text);
}

size_t Wcslen(const OLECHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

void* CoTaskMemAlloc(SIZE_T size) {
  void* p = std::malloc(size ? size : 1);
  if (p) g_task_blocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* plat::TaskMemAllocLarge(SIZE_T size) {
  if (size < support::kHugePageBytes) return CoTaskMemAlloc(size);
  // An ordinary heap block (CoTaskMemFree frees it), rounded up to whole 2 MiB pages so that
  // its last page is a whole one too. A block this large is mapped on its own; where the heap
  // keeps it among others, the advice only changes how their pages are filled.
  const size_t length = support::LargeBlockLength(size);
  void* p = nullptr;
  if (length < size || posix_memalign(&p, support::kHugePageBytes, length) != 0) return nullptr;
  madvise(p, length, MADV_HUGEPAGE);
  g_task_blocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* CoTaskMemRealloc(void* block, SIZE_T size) {
  if (!block) return CoTaskMemAlloc(size);
  if (size == 0) {
    CoTaskMemFree(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

void CoTaskMemFree(void* block) {
  if (!block) return;
  g_task_blocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(Wcslen(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return AllocBytes(text, static_cast<size_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return AllocBytes(bytes, length); }

BOOL SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  BSTR fresh = SysAllocString(text);
  if (text && !fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target) return FALSE;
  BSTR fresh = SysAllocStringLen(text, length);
  if (!fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t len;
  std::memcpy(&len, reinterpret_cast<const char*>(text) - sizeof(uint32_t), sizeof len);
  return len;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

void SysFreeString(BSTR text) {
  if (!text) return;
  g_bstrs.fetch_sub(1, std::memory_order_relaxed);
  std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

namespace plat {

long LiveTaskMemBlocks() { return g_task_blocks.load(std::memory_order_relaxed); }
long LiveBstrs() { return g_bstrs.load(std::memory_order_relaxed); }

BSTR AllocBstr(std::u16string_view text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

std::u16string_view BstrView(BSTR text) {
  return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

}  // namespace plat
