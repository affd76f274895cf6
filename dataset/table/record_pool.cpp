// The data table's record pool. Under AddressSanitizer a freed record is poisoned until it
// is handed out again, so a record used after its row went is still caught.
#include "dataset/table/record_pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/large_block.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PLEXO_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define PLEXO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define PLEXO_POISON(p, n) ((void)(p), (void)(n))
#define PLEXO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

CRecordPool::CRecordPool(size_t record_size)
    : record_size_(record_size), stride_((record_size + kAlign - 1) / kAlign * kAlign) {
  if (stride_ == 0) stride_ = kAlign;
}

CRecordPool::~CRecordPool() { Clear(); }

CRecordPool::CRecordPool(CRecordPool&& other) noexcept { *this = std::move(other); }

CRecordPool& CRecordPool::operator=(CRecordPool&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  record_size_ = other.record_size_;
  stride_ = other.stride_;
  per_block_ = other.per_block_;
  used_ = other.used_;
  live_ = other.live_;
  held_bytes_ = other.held_bytes_;
  blocks_ = std::move(other.blocks_);
  free_ = std::move(other.free_);
  other.blocks_.clear();
  other.free_.clear();
  other.live_ = 0;
  other.used_ = other.per_block_ = other.held_bytes_ = 0;
  return *this;
}

bool CRecordPool::AddBlock(size_t records) {
  Block block;
  if (records) {
    // Fresh mapped pages read as zeros.
    const size_t bytes = records * stride_;
    if (void* data = support::MapLargeBlock(bytes)) block = {static_cast<BYTE*>(data), bytes, true};
    if (!block.data) return false;
  } else if (held_bytes_ >= kLargeAfter && stride_ <= kLargeBlockBytes) {
    if (void* data = support::MapLargeBlock(kLargeBlockBytes))
      block = {static_cast<BYTE*>(data), kLargeBlockBytes, true};
  }
  if (!block.data) {
    const size_t count = stride_ < kBlockBytes ? kBlockBytes / stride_ : 1;
    // Zeroed by the allocator, which knows when fresh pages need no clearing.
    block.data = static_cast<BYTE*>(std::calloc(count, stride_));
    if (!block.data) return false;
    block.bytes = count * stride_;
  }
  PLEXO_POISON(block.data, block.bytes);
  blocks_.push_back(block);
  held_bytes_ += block.bytes;
  per_block_ = block.bytes / stride_;
  used_ = 0;
  return true;
}

bool CRecordPool::Reserve(size_t count) {
  const size_t room = free_.size() + (per_block_ - used_);
  if (count <= room) return true;
  const size_t more = count - free_.size();
  if (more > SIZE_MAX / stride_) return false;
  if (more * stride_ < kLargeReserve) return true;
  // What is left of the last block stays unused: part of a small heap block, or mapped pages
  // never touched.
  return AddBlock(more);
}

BYTE* CRecordPool::Alloc() {
  BYTE* record = nullptr;
  if (!free_.empty()) {
    record = free_.back();
    free_.pop_back();
  } else {
    if (used_ == per_block_ && !AddBlock()) return nullptr;
    record = blocks_.back().data + stride_ * used_++;
    PLEXO_UNPOISON(record, record_size_);
    ++live_;
    return record;
  }
  PLEXO_UNPOISON(record, record_size_);
  std::memset(record, 0, record_size_);  // a record used before
  ++live_;
  return record;
}

void CRecordPool::Free(BYTE* record) {
  if (!record) return;
  PLEXO_POISON(record, record_size_);
  free_.push_back(record);
  --live_;
}

void CRecordPool::Clear() {
  for (const Block& block : blocks_) {
    PLEXO_UNPOISON(block.data, block.bytes);
    if (block.mapped) {
      support::UnmapLargeBlock(block.data, block.bytes);
    } else {
      std::free(block.data);
    }
  }
  blocks_.clear();
  free_.clear();
  live_ = 0;
  used_ = per_block_ = held_bytes_ = 0;
}

bool CRecordPool::Absorb(CRecordPool&& other) {
  if (this == &other || other.record_size_ != record_size_) return false;
  if (blocks_.empty()) {
    *this = std::move(other);
    return true;
  }
  // The other blocks go before the last one, which Alloc goes on carving; what the other
  // pool had not handed out of its own last block stays unused.
  blocks_.insert(blocks_.end() - 1, other.blocks_.begin(), other.blocks_.end());
  free_.insert(free_.end(), other.free_.begin(), other.free_.end());
  live_ += other.live_;
  held_bytes_ += other.held_bytes_;
  other.blocks_.clear();
  other.free_.clear();
  other.live_ = 0;
  other.used_ = other.per_block_ = other.held_bytes_ = 0;
  return true;
}
