// The row store of Huge mode: row records in a spill file, an in-memory directory of 24 bytes
// per row, a write cache and a read cache of records, per-column value caches for sorting and
// filtering, the view that a filter leaves, and the rows inserted after the file was completed.
// A completed file ends with its value caches, column table and trailer, so that a later
// session configured for reuse can reopen it without loading the data again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/table/spill_file.h"

// One row of the directory (in memory only, native layout).
struct CRowDirEntry {
  int16_t sys_status = 0;
  int16_t user_status = 0;
  uint32_t link = 0;  // pre-edit copy: 0 none, else the row set's 1-based copy number
  int16_t mark = 0;
  int16_t level = 0;
  uint32_t record = 0;    // record number in the spill file
  int32_t inserted = -1;  // the in-memory record of a row inserted after completion, or -1
  uint8_t view = 0;       // 1 puts the row into the view
  uint8_t unused[3] = {};
};
static_assert(sizeof(CRowDirEntry) == 24);

// A block of records that mirrors the file region starting at record `first`.
class CRecordCache {
 public:
  static constexpr size_t kMaxBytes = 40000000;
  // Capacity `records`, reduced so that it holds at most kMaxBytes, at least one record.
  void Size(size_t records, size_t record_size);
  size_t Capacity() const { return capacity_; }
  size_t Held() const { return held_; }
  uint64_t First() const { return first_; }
  bool Holds(uint64_t record) const { return record >= first_ && record < first_ + held_; }
  uint8_t* Slot(uint64_t record) { return block_.data() + (record - first_) * record_size_; }
  void Clear() { held_ = 0; }
  void Release() {
    std::vector<uint8_t>().swap(block_);
    capacity_ = held_ = 0;
  }

 private:
  friend class CRowStore;
  std::vector<uint8_t> block_;
  size_t capacity_ = 0;
  size_t record_size_ = 0;
  size_t held_ = 0;
  uint64_t first_ = 0;
};

// The cell bytes of one column for every record, element i belonging to record i. Kept in
// blocks of kChunk elements, so that growing never copies what is already held.
class CColumnValueCache {
 public:
  static constexpr uint32_t kChunkBits = 16;
  static constexpr uint32_t kChunk = 1u << kChunkBits;

  int32_t column = -1;
  int32_t element_size = 0;

  size_t Count() const { return count_; }
  // Grows to hold `count` elements (new ones zeroed); never shrinks.
  void Resize(size_t count);
  const uint8_t* Element(uint32_t record) const {
    return chunks_[record >> kChunkBits].get() +
           static_cast<size_t>(record & (kChunk - 1)) * static_cast<size_t>(element_size);
  }
  uint8_t* Element(uint32_t record) {
    return chunks_[record >> kChunkBits].get() +
           static_cast<size_t>(record & (kChunk - 1)) * static_cast<size_t>(element_size);
  }
  // Calls visit(bytes, length) for the elements 0..Count()-1 in order, a block at a time.
  template <typename Visit>
  bool ForEachBlock(Visit visit) {
    size_t left = count_;
    for (const auto& chunk : chunks_) {
      if (!left) break;
      const size_t n = std::min<size_t>(left, kChunk);
      if (!visit(chunk.get(), n * static_cast<size_t>(element_size))) return false;
      left -= n;
    }
    return true;
  }

 private:
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  size_t count_ = 0;
};

class CRowStore {
 public:
  // Spill-file layout (integers little-endian; offsets are file offsets):
  //   offset          size     content
  //   0               13       header "_\_DATAFRAME\"
  //   13              R x S    row records, record n at 13 + n x S
  //   13 + R x S      varies   value-cache blocks: a 28-byte head (column index, element
  //                            size, element count, 16 zero bytes), then count x size bytes
  //   after blocks    C x 288  column table: id as UTF-16 in 256 bytes (NUL-terminated, at
  //                            most 127 characters), then type, kind, size, decimals, width,
  //                            offset and the two further words, 32 bits each
  //   end - 32        32       trailer: mark 0x6F212B3D, R, C, S, block count, 0, the first
  //                            block's offset minus 13 as 64 bits (low word, high word)
  static constexpr uint32_t kMark = 0x6F212B3D;
  static constexpr size_t kTrailerSize = 32;
  static constexpr size_t kColumnEntrySize = 288;
  static constexpr size_t kColumnIdBytes = 256;
  static constexpr size_t kBlockHeadSize = 28;
  static constexpr size_t kWriteCacheRecords = 8000;
  static constexpr size_t kReadCacheRecords = 200;
  // Bounds on what a reopened file may claim, so that a damaged file cannot make the store
  // allocate without limit: at most this many columns, no more rows than the file holds, and
  // no record wider than its columns can be laid out (a 12-byte row header and at most the
  // widest cell a table lays out, a text of 6,144 characters, per column).
  static constexpr uint32_t kMaxColumns = 4096;
  static constexpr size_t kRecordHeaderSize = 12;
  static constexpr size_t kMaxCellWidth = 12292;

  struct Column {
    std::u16string id;
    int32_t type = 0, kind = 0, size = 0, decimals = 0, width = 0, offset = 0, word1 = 0, word2 = 0;
  };
  struct Trailer {
    uint32_t mark = 0, rows = 0, columns = 0, record_size = 0, blocks = 0, reserved = 0;
    uint64_t first_block = 0;  // minus the header
  };

  CRowStore() = default;
  ~CRowStore();
  CRowStore(const CRowStore&) = delete;
  CRowStore& operator=(const CRowStore&) = delete;

  // ---- Configuration ----
  void SetFileName(std::u16string_view name, bool name_set);
  bool NameSet() const { return name_set_; }
  void SetPath(std::u16string_view folder) { folder_ = folder; }
  void SetReuse(bool reuse) { reuse_ = reuse; }
  bool Reuse() const { return reuse_; }
  // The id is lower-cased first; 1 when the list changed.
  int AddCacheColumn(std::u16string_view id);
  int RemoveCacheColumn(std::u16string_view id);
  const std::vector<std::u16string>& CacheColumns() const { return cache_ids_; }
  void SetRange(int first, int count);
  void GetRange(int* first, int* count) const {
    *first = range_first_;
    *count = range_count_;
  }

  // ---- Lifecycle ----
  // Opens (reuse) or recreates the spill file and sizes the caches; 1, or 0 after closing.
  int Create(int columns, int record_size);
  void SetColumn(int index, const Column& column);
  const std::vector<Column>& Columns() const { return columns_; }
  void SelectCacheColumns();
  // Writes the value caches, column table and trailer (unless reopened) and makes the store
  // active; 0 when a write failed.
  int FinishWrite();
  int OpenExisting();
  void Close();
  // True when the reuse flag is set and the named file ends with a completion trailer; a
  // missing file is created with its header only.
  bool CacheValid();
  bool IsOpen() const { return file_.IsOpen(); }
  bool Active() const { return active_; }
  bool WriteFailed() const { return write_failed_; }
  const std::string& Path() const { return file_.Path(); }
  const CRecordCache& WriteCache() const { return write_cache_; }
  const CRecordCache& ReadCache() const { return read_cache_; }
  int RecordSize() const { return static_cast<int>(record_size_); }

  // ---- Rows ----
  // Appends a directory entry for the next record (while writing); none on failure.
  CRowDirEntry* AppendEntry();
  // Inserts an entry for a file record before the directory index (while writing).
  CRowDirEntry* InsertEntry(size_t index, uint32_t record);
  // Rows seen by callers: the view when there is one, else the row range. Inline, as every
  // read of a cell asks it.
  int CountRow() const {
    if (has_view_) return static_cast<int>(view_.size());
    if (hidden_) return 0;
    const int rows = static_cast<int>(directory_.size());
    const int first = std::min(range_first_, rows);
    if (range_count_ >= 0 && first + range_count_ < rows) return range_count_;
    return rows - first;
  }
  // The directory index behind a position, or -1.
  int Index(int position) const {
    if (position < 0 || position >= CountRow()) return -1;
    if (has_view_) return static_cast<int>(view_[static_cast<size_t>(position)]);
    return std::min(range_first_, static_cast<int>(directory_.size())) + position;
  }
  CRowDirEntry* Entry(int position) {
    const int i = Index(position);
    return i < 0 ? nullptr : &directory_[static_cast<size_t>(i)];
  }
  const CRowDirEntry* Entry(int position) const {
    const int i = Index(position);
    return i < 0 ? nullptr : &directory_[static_cast<size_t>(i)];
  }
  CRowDirEntry* EntryAt(size_t index) { return &directory_[index]; }
  size_t DirectorySize() const { return directory_.size(); }
  // Writes a record at its own record number (through the write cache when in sequence);
  // false on a write error.
  bool WriteRecord(uint32_t record, const uint8_t* bytes);
  // Reads up to `count` records from `record` on into `out` (room for `count` records)
  // straight from the file, with any the write cache still holds laid over them; how many.
  // For passes over many records, which the record caches would read 200 at a time.
  size_t ReadRecords(uint32_t record, size_t count, uint8_t* out);
  // Reads a record; null when it cannot be read. The bytes stay valid until the next read
  // or write of the store.
  const uint8_t* ReadRecord(uint32_t record);
  const CColumnValueCache* Cache(int column) const;

  // ---- In-memory records (rows inserted after completion, group rows) ----
  uint8_t* InMemory(const CRowDirEntry& e) {
    return e.inserted < 0 ? nullptr : inserted_[static_cast<size_t>(e.inserted)].get();
  }
  // Inserts an entry with an in-memory copy of the record (or a zeroed one) before the
  // directory index (the end when beyond), keeping the view in step when `view_position` is
  // given (>= 0). The new entry.
  CRowDirEntry* InsertInMemory(size_t index, const uint8_t* record, int view_position);
  // Places entries with in-memory records: each pair is (directory index to insert after, or
  // -1 for the front; record). One pass over the directory and the view.
  struct Placement {
    int64_t after;       // directory index, -1 for the front
    int64_t after_view;  // view position to follow (-1 the front), or kNotInView
    std::unique_ptr<uint8_t[]> record;
    int16_t status;
    int16_t level;
    size_t new_index = 0;
  };
  static constexpr int64_t kNotInView = -2;
  void PlaceInMemory(std::vector<Placement>& rows);
  // Drops every entry with an in-memory record from the directory and the view; how many.
  int RemoveInserted();
  int InsertedCount() const { return static_cast<int>(live_inserted_); }

  // ---- View ----
  void SetViewFlag(int position, uint8_t flag);
  void ClearView();
  void BuildView();
  bool HasView() const { return has_view_; }
  int ViewCount() const { return static_cast<int>(view_.size()); }
  int HiddenCount() const { return static_cast<int>(hidden_); }
  std::vector<uint32_t>& View() { return view_; }
  std::deque<CRowDirEntry>& Directory() { return directory_; }

  // The first column whose id begins with the name (ASCII case ignored), or -1.
  int ColumnIndex(std::u16string_view name) const;

  // Serialised pieces of the file, for writing and for tests.
  std::vector<uint8_t> ColumnTableBytes() const;
  static std::vector<uint8_t> TrailerBytes(const Trailer& t);

 private:
  bool FlushWriteCache();
  bool PrepareFile(CSpillFile::Disposition disposition);
  bool BuildPath();
  void UpdateValueCaches(uint32_t record, const uint8_t* bytes);
  bool ReadColumnTable(const std::vector<uint8_t>& bytes);
  bool ReadValueCaches(uint64_t size);

  Trailer trailer_;
  std::vector<Column> columns_;
  std::deque<CRowDirEntry> directory_;  // blocks: growing never copies the whole directory
  std::vector<CColumnValueCache> value_caches_;
  CRecordCache write_cache_;
  CRecordCache read_cache_;
  CSpillFile file_;
  size_t column_count_ = 0;
  size_t record_size_ = 0;
  uint64_t file_records_ = 0;  // records that have reached the file
  bool loaded_from_file_ = false;
  bool active_ = false;
  bool write_failed_ = false;
  std::u16string file_name_;
  std::u16string folder_;
  bool name_set_ = false;
  bool reuse_ = false;
  std::vector<std::u16string> cache_ids_;
  int range_first_ = 0;
  int range_count_ = -1;
  std::vector<std::unique_ptr<uint8_t[]>> inserted_;
  size_t live_inserted_ = 0;
  std::vector<uint32_t> view_;  // directory indices
  size_t hidden_ = 0;
  bool has_view_ = false;
};
