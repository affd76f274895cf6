// Row records of one size carved from blocks: a table of many rows makes one allocation per
// block of records, not one per row. A freed record is kept for the table's next one; the
// blocks go all at once (Clear, or with the pool). Records are zeroed when handed out and
// aligned as the task allocator aligns its blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/com/types.h"

class CRecordPool {
 public:
  explicit CRecordPool(size_t record_size = 0);
  ~CRecordPool();
  CRecordPool(CRecordPool&& other) noexcept;
  CRecordPool& operator=(CRecordPool&& other) noexcept;

  size_t RecordSize() const { return record_size_; }
  // Records handed out and not freed.
  size_t Live() const { return live_; }
  // A zeroed record; null when memory runs out.
  BYTE* Alloc();
  // Makes room for `count` more records: from kLargeReserve bytes on in one block mapped in
  // 2 MiB pages, so that a table that knows its row count takes its records in one mapping
  // (a few page faults where the usual blocks would take one per 4 KiB); fewer records are
  // left to the usual blocks, which reuse the heap. False when memory runs out (Alloc then
  // takes blocks as it goes).
  bool Reserve(size_t count);
  void Free(BYTE* record);
  // Every record goes, and every block with it.
  void Clear();
  // Takes over the blocks and records of a pool of the same record size, whose records stay
  // where they are; the other pool is left empty. False (nothing moved) for another size.
  bool Absorb(CRecordPool&& other);

 private:
  // Small blocks stay below the allocator's mapping threshold, so that a table filled
  // again reuses the heap instead of faulting in fresh pages. Once a table holds more than
  // kLargeAfter bytes of records its blocks are large ones mapped in 2 MiB pages: a table of
  // a million rows then faults its records in a hundred times, not tens of thousands.
  static constexpr size_t kBlockBytes = size_t{64} << 10;
  static constexpr size_t kLargeBlockBytes = size_t{8} << 20;
  static constexpr size_t kLargeAfter = size_t{8} << 20;
  static constexpr size_t kLargeReserve = size_t{2} << 20;
  static constexpr size_t kAlign = 16;

  struct Block {
    BYTE* data = nullptr;
    size_t bytes = 0;
    bool mapped = false;
  };
  // A block of the usual size, or a mapped one for `records` records of kLargeReserve bytes
  // or more.
  bool AddBlock(size_t records = 0);

  size_t record_size_ = 0;
  size_t stride_ = 0;
  size_t per_block_ = 0;  // records in the last block
  size_t used_ = 0;       // records taken from the last block
  size_t live_ = 0;
  size_t held_bytes_ = 0;
  std::vector<Block> blocks_;
  std::vector<BYTE*> free_;
};
