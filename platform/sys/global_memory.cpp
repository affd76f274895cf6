// Global memory: a locked table from handle to byte vector. Handles are never reused, so
// a stale handle is recognised as unknown rather than reaching another block.
#include "platform/sys/global_memory.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct Table {
  std::mutex mutex;
  std::map<uintptr_t, std::vector<BYTE>> blocks;
  uintptr_t next = 0x1000;
};

Table& GetTable() {
  static Table table;
  return table;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
  if (bytes > kGlobalMemoryMaxBytes) return nullptr;
  Table& t = GetTable();
  std::lock_guard lock(t.mutex);
  uintptr_t key = t.next;
  t.next += 16;
  // At least one byte, so that a lock of an empty block still gives an address.
  t.blocks[key].assign(bytes ? bytes : 1, 0);
  t.blocks[key].resize(bytes);
  return reinterpret_cast<HGLOBAL>(key);
}

HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT) {
  if (bytes > kGlobalMemoryMaxBytes) return nullptr;
  Table& t = GetTable();
  std::lock_guard lock(t.mutex);
  auto it = t.blocks.find(reinterpret_cast<uintptr_t>(block));
  if (it == t.blocks.end()) return nullptr;
  it->second.resize(bytes, 0);
  return block;
}

LPVOID GlobalLock(HGLOBAL block) {
  Table& t = GetTable();
  std::lock_guard lock(t.mutex);
  auto it = t.blocks.find(reinterpret_cast<uintptr_t>(block));
  if (it == t.blocks.end()) return nullptr;
  if (it->second.capacity() == 0) it->second.reserve(1);
  return it->second.data();
}

BOOL GlobalUnlock(HGLOBAL) { return FALSE; }  // FALSE: no lock count left, as after the last

SIZE_T GlobalSize(HGLOBAL block) {
  Table& t = GetTable();
  std::lock_guard lock(t.mutex);
  auto it = t.blocks.find(reinterpret_cast<uintptr_t>(block));
  return it == t.blocks.end() ? 0 : it->second.size();
}

HGLOBAL GlobalFree(HGLOBAL block) {
  Table& t = GetTable();
  std::lock_guard lock(t.mutex);
  return t.blocks.erase(reinterpret_cast<uintptr_t>(block)) ? nullptr : block;
}

namespace plat {
long LiveGlobalBlocks() {
  Table& t = GetTable();
  std::lock_guard lock(t.mutex);
  return static_cast<long>(t.blocks.size());
}
}  // namespace plat
