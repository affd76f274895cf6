// The row store: the spill file's records, value caches, column table and trailer; the
// directory, record caches, view and in-memory rows.
#include "dataset/table/row_store.h"

#include <algorithm>
#include <cstring>

#include "support/ascii.h"
#include "support/byte_cursor.h"
#include "support/checked.h"
#include "support/endian.h"

// ---- Record cache ----

void CRecordCache::Size(size_t records, size_t record_size) {
  record_size_ = std::max<size_t>(record_size, 1);
  capacity_ = std::max<size_t>(1, std::min(records, kMaxBytes / record_size_));
  block_.assign(capacity_ * record_size_, 0);
  held_ = 0;
  first_ = 0;
}

// ---- Value cache ----

void CColumnValueCache::Resize(size_t count) {
  if (count <= count_) return;
  const size_t size = static_cast<size_t>(element_size);
  while (chunks_.size() * kChunk < count) {
    chunks_.push_back(std::make_unique<uint8_t[]>(kChunk * size));  // zeroed
  }
  count_ = count;
}

// ---- Configuration ----

CRowStore::~CRowStore() { Close(); }

void CRowStore::SetFileName(std::u16string_view name, bool name_set) {
  file_name_ = name;
  name_set_ = name_set;
}

namespace {
std::u16string Lower(std::u16string_view id) {
  std::u16string out(id);
  for (char16_t& c : out) c = support::Fold(c);
  return out;
}
}  // namespace

int CRowStore::AddCacheColumn(std::u16string_view id) {
  std::u16string key = Lower(id);
  if (std::find(cache_ids_.begin(), cache_ids_.end(), key) != cache_ids_.end()) return 0;
  cache_ids_.push_back(std::move(key));
  return 1;
}

int CRowStore::RemoveCacheColumn(std::u16string_view id) {
  auto it = std::find(cache_ids_.begin(), cache_ids_.end(), Lower(id));
  if (it == cache_ids_.end()) return 0;
  cache_ids_.erase(it);
  return 1;
}

void CRowStore::SetRange(int first, int count) {
  range_first_ = std::max(first, 0);
  range_count_ = count < 0 || static_cast<size_t>(count) > directory_.size() ? -1 : count;
}

// ---- Lifecycle ----

bool CRowStore::BuildPath() {
  const std::string folder = CSpillFile::BuildFolder(folder_);
  const std::string path = CSpillFile::BuildFileName(folder, file_name_);
  file_.SetPath(path);
  return !path.empty();
}

bool CRowStore::PrepareFile(CSpillFile::Disposition disposition) {
  if (!BuildPath()) return false;
  // An old spill file of the name goes first; any other file of the name makes this fail.
  if (disposition == CSpillFile::Disposition::kCreateNew) file_.Delete();
  return file_.Open(disposition);
}

int CRowStore::Create(int columns, int record_size) {
  if (columns < 0 || record_size < 0 || static_cast<uint32_t>(columns) > kMaxColumns) return 0;
  trailer_.mark = kMark;
  columns_.resize(static_cast<size_t>(columns));
  column_count_ = static_cast<size_t>(columns);
  record_size_ = static_cast<size_t>(record_size);
  if (file_.IsOpen()) return 1;
  write_cache_.Size(kWriteCacheRecords, record_size_);
  read_cache_.Size(kReadCacheRecords, record_size_);
  const auto disposition =
      reuse_ ? CSpillFile::Disposition::kOpenExisting : CSpillFile::Disposition::kCreateNew;
  if (!PrepareFile(disposition)) {
    Close();
    return 0;
  }
  return 1;
}

void CRowStore::SetColumn(int index, const Column& column) {
  if (index < 0 || static_cast<size_t>(index) >= columns_.size()) return;
  columns_[static_cast<size_t>(index)] = column;
}

void CRowStore::SelectCacheColumns() {
  value_caches_.clear();
  for (const std::u16string& id : cache_ids_) {
    const int c = ColumnIndex(id);
    if (c < 0) continue;
    const Column& col = columns_[static_cast<size_t>(c)];
    // Only a cell that lies inside the record can be cached.
    if (col.width <= 0 || col.offset < 0 ||
        !support::FitsWithin(static_cast<size_t>(col.offset), static_cast<size_t>(col.width),
                             record_size_)) {
      continue;
    }
    if (Cache(c)) continue;
    CColumnValueCache node;
    node.column = c;
    node.element_size = col.width;
    value_caches_.push_back(std::move(node));
  }
}

const CColumnValueCache* CRowStore::Cache(int column) const {
  for (const CColumnValueCache& n : value_caches_)
    if (n.column == column) return &n;
  return nullptr;
}

std::vector<uint8_t> CRowStore::ColumnTableBytes() const {
  std::vector<uint8_t> out(columns_.size() * kColumnEntrySize, 0);
  for (size_t i = 0; i < columns_.size(); ++i) {
    uint8_t* p = out.data() + i * kColumnEntrySize;
    const std::u16string& id = columns_[i].id;
    const size_t n = std::min<size_t>(id.size(), kColumnIdBytes / 2 - 1);
    for (size_t k = 0; k < n; ++k) support::StoreLE16(p + 2 * k, id[k]);
    const Column& c = columns_[i];
    const int32_t words[8] = {c.type,  c.kind,   c.size,  c.decimals,
                              c.width, c.offset, c.word1, c.word2};
    for (int w = 0; w < 8; ++w)
      support::StoreLE32(p + kColumnIdBytes + 4 * w, static_cast<uint32_t>(words[w]));
  }
  return out;
}

std::vector<uint8_t> CRowStore::TrailerBytes(const Trailer& t) {
  std::vector<uint8_t> out;
  for (uint32_t w : {t.mark, t.rows, t.columns, t.record_size, t.blocks, t.reserved})
    support::AppendLE32(out, w);
  support::AppendLE64(out, t.first_block);
  return out;
}

int CRowStore::FinishWrite() {
  if (loaded_from_file_) {
    active_ = true;
    return 1;
  }
  if (!file_.IsOpen()) return 0;
  bool ok = FlushWriteCache();
  const uint64_t rows = directory_.size();
  uint64_t p = rows * record_size_;
  trailer_.mark = kMark;
  trailer_.rows = static_cast<uint32_t>(rows);
  trailer_.columns = static_cast<uint32_t>(column_count_);
  trailer_.record_size = static_cast<uint32_t>(record_size_);
  trailer_.blocks = static_cast<uint32_t>(value_caches_.size());
  trailer_.reserved = 0;
  trailer_.first_block = p;
  auto put = [&](const void* data, size_t n) {
    if (n && file_.Write(data, n, p) != static_cast<int64_t>(n)) ok = false;
    p += n;
  };
  for (CColumnValueCache& node : value_caches_) {
    node.Resize(rows);
    uint8_t head[kBlockHeadSize] = {};
    support::StoreLE32(head, static_cast<uint32_t>(node.column));
    support::StoreLE32(head + 4, static_cast<uint32_t>(node.element_size));
    support::StoreLE32(head + 8, static_cast<uint32_t>(rows));
    put(head, sizeof head);
    node.ForEachBlock([&](const uint8_t* bytes, size_t n) {
      put(bytes, n);
      return true;
    });
  }
  const std::vector<uint8_t> table = ColumnTableBytes();
  put(table.data(), table.size());
  const std::vector<uint8_t> trailer = TrailerBytes(trailer_);
  put(trailer.data(), trailer.size());
  // A reused file may have been longer: it must end with this trailer.
  ok = ok && file_.Truncate(p + CSpillFile::kHeaderSize) && file_.Sync();
  if (!ok) write_failed_ = true;
  file_records_ = rows;
  active_ = true;
  return ok ? 1 : 0;
}

bool CRowStore::ReadColumnTable(const std::vector<uint8_t>& bytes) {
  support::ByteCursor in(bytes.data(), bytes.size());
  for (Column& c : columns_) {
    std::span<const uint8_t> id;
    if (!in.Take(kColumnIdBytes, &id)) return false;
    c.id.clear();
    for (size_t k = 0; k + 1 < kColumnIdBytes; k += 2) {
      const char16_t ch = static_cast<char16_t>(support::LoadLE16(id.data() + k));
      if (!ch) break;
      c.id += ch;
    }
    int32_t* words[8] = {&c.type,  &c.kind,   &c.size,  &c.decimals,
                         &c.width, &c.offset, &c.word1, &c.word2};
    for (int32_t* w : words) {
      uint32_t v;
      if (!in.ReadLE32(&v)) return false;
      *w = static_cast<int32_t>(v);
    }
  }
  return true;
}

bool CRowStore::ReadValueCaches(uint64_t table_offset) {
  uint64_t at = trailer_.first_block + CSpillFile::kHeaderSize;
  for (uint32_t b = 0; b < trailer_.blocks; ++b) {
    uint8_t head[kBlockHeadSize];
    if (at + kBlockHeadSize > table_offset ||
        file_.ReadAt(head, sizeof head, at) != static_cast<int64_t>(sizeof head)) {
      return false;
    }
    at += kBlockHeadSize;
    CColumnValueCache node;
    node.column = static_cast<int32_t>(support::LoadLE32(head));
    node.element_size = static_cast<int32_t>(support::LoadLE32(head + 4));
    const uint64_t count = support::LoadLE32(head + 8);
    if (node.column < 0 || static_cast<size_t>(node.column) >= columns_.size()) return false;
    const Column& col = columns_[static_cast<size_t>(node.column)];
    if (node.element_size != col.width || node.element_size <= 0 || col.offset < 0 ||
        !support::FitsWithin(static_cast<size_t>(col.offset), static_cast<size_t>(col.width),
                             record_size_) ||
        count > trailer_.rows) {
      return false;
    }
    const uint64_t bytes = count * static_cast<uint64_t>(node.element_size);
    if (bytes > table_offset - at) return false;
    node.Resize(count);
    bool read = node.ForEachBlock([&](uint8_t* block, size_t n) {
      if (file_.ReadAt(block, n, at) != static_cast<int64_t>(n)) return false;
      at += n;
      return true;
    });
    if (!read) return false;
    node.Resize(trailer_.rows);
    if (!Cache(node.column)) value_caches_.push_back(std::move(node));
  }
  return true;
}

int CRowStore::OpenExisting() {
  Close();
  auto fail = [&] {
    Close();
    return 0;
  };
  if (!PrepareFile(CSpillFile::Disposition::kOpenExisting)) return fail();
  const int64_t size = file_.Size();
  if (size < static_cast<int64_t>(CSpillFile::kHeaderSize + kTrailerSize)) return fail();
  const uint64_t usize = static_cast<uint64_t>(size);
  uint8_t raw[kTrailerSize];
  if (file_.ReadAt(raw, sizeof raw, usize - kTrailerSize) != static_cast<int64_t>(kTrailerSize)) {
    return fail();
  }
  Trailer t;
  t.mark = support::LoadLE32(raw);
  t.rows = support::LoadLE32(raw + 4);
  t.columns = support::LoadLE32(raw + 8);
  t.record_size = support::LoadLE32(raw + 12);
  t.blocks = support::LoadLE32(raw + 16);
  t.reserved = support::LoadLE32(raw + 20);
  t.first_block = support::LoadLE64(raw + 24);
  if (t.mark != kMark || t.columns > kMaxColumns || t.rows > static_cast<uint32_t>(INT32_MAX)) {
    return fail();
  }
  // Every part the trailer names must lie inside the file, in order.
  const uint64_t body = usize - CSpillFile::kHeaderSize - kTrailerSize;
  const uint64_t table_bytes = uint64_t{t.columns} * kColumnEntrySize;
  uint64_t records = 0;
  if (table_bytes > body || !support::CheckedMul<uint64_t>(t.rows, t.record_size, &records) ||
      records > t.first_block || t.first_block > body - table_bytes ||
      (t.rows > 0 && t.record_size < kRecordHeaderSize) ||
      t.record_size > kRecordHeaderSize + uint64_t{t.columns} * kMaxCellWidth) {
    return fail();
  }
  if (!Create(static_cast<int>(t.columns), static_cast<int>(t.record_size))) return fail();
  trailer_ = t;
  write_cache_.Size(kWriteCacheRecords, record_size_);
  read_cache_.Size(kReadCacheRecords, record_size_);
  directory_.assign(t.rows, CRowDirEntry{});
  for (uint32_t i = 0; i < t.rows; ++i) directory_[i].record = i;
  const uint64_t table_offset = usize - kTrailerSize - table_bytes;
  std::vector<uint8_t> table(static_cast<size_t>(table_bytes));
  if (file_.ReadAt(table.data(), table.size(), table_offset) != static_cast<int64_t>(table_bytes) ||
      !ReadColumnTable(table) || !ReadValueCaches(table_offset)) {
    return fail();
  }
  file_records_ = t.rows;
  loaded_from_file_ = true;
  active_ = true;
  return 1;
}

void CRowStore::Close() {
  if (file_.IsOpen() && active_ && reuse_) FlushWriteCache();
  trailer_ = Trailer{};
  columns_.clear();
  std::deque<CRowDirEntry>().swap(directory_);
  value_caches_.clear();
  inserted_.clear();
  live_inserted_ = 0;
  std::vector<uint32_t>().swap(view_);
  hidden_ = 0;
  has_view_ = false;
  if (!reuse_) file_.Delete();
  file_.Close();
  loaded_from_file_ = active_ = write_failed_ = false;
  write_cache_.Release();
  read_cache_.Release();
  file_records_ = 0;
  column_count_ = record_size_ = 0;
}

bool CRowStore::CacheValid() {
  if (!reuse_ || file_.IsOpen()) return false;
  if (!BuildPath() || !file_.Open(CSpillFile::Disposition::kOpenExisting)) return false;
  const int64_t size = file_.Size();
  bool valid = false;
  if (size >= static_cast<int64_t>(CSpillFile::kHeaderSize + kTrailerSize)) {
    uint8_t mark[4];
    valid = file_.ReadAt(mark, 4, static_cast<uint64_t>(size) - kTrailerSize) == 4 &&
            support::LoadLE32(mark) == kMark;
  }
  file_.Close();
  return valid;
}

// ---- Rows ----

CRowDirEntry* CRowStore::AppendEntry() {
  if (directory_.size() >= static_cast<size_t>(INT32_MAX)) return nullptr;
  CRowDirEntry& e = directory_.emplace_back();
  e.record = static_cast<uint32_t>(directory_.size() - 1);
  return &e;
}

CRowDirEntry* CRowStore::InsertEntry(size_t index, uint32_t record) {
  if (directory_.size() >= static_cast<size_t>(INT32_MAX)) return nullptr;
  index = std::min(index, directory_.size());
  CRowDirEntry e;
  e.record = record;
  return &*directory_.insert(directory_.begin() + static_cast<ptrdiff_t>(index), e);
}

void CRowStore::UpdateValueCaches(uint32_t record, const uint8_t* bytes) {
  for (CColumnValueCache& node : value_caches_) {
    const size_t size = static_cast<size_t>(node.element_size);
    node.Resize(static_cast<size_t>(record) + 1);
    std::memcpy(node.Element(record), bytes + columns_[static_cast<size_t>(node.column)].offset,
                size);
  }
}

bool CRowStore::FlushWriteCache() {
  CRecordCache& w = write_cache_;
  if (!w.held_) return true;
  const size_t bytes = w.held_ * record_size_;
  const bool ok =
      file_.Write(w.block_.data(), bytes, w.first_ * record_size_) == static_cast<int64_t>(bytes);
  if (!ok) write_failed_ = true;
  file_records_ = std::max<uint64_t>(file_records_, w.first_ + w.held_);
  w.held_ = 0;
  return ok;
}

bool CRowStore::WriteRecord(uint32_t record, const uint8_t* bytes) {
  if (!file_.IsOpen() || record_size_ == 0) return false;
  UpdateValueCaches(record, bytes);
  if (read_cache_.Holds(record)) std::memcpy(read_cache_.Slot(record), bytes, record_size_);
  CRecordCache& w = write_cache_;
  if (w.Holds(record)) {
    std::memcpy(w.Slot(record), bytes, record_size_);
    return true;
  }
  // Records in sequence gather in the cache; any other goes to its own place at once.
  const bool in_sequence = w.held_ == 0 || record == w.first_ + w.held_;
  if (!in_sequence || w.held_ == w.capacity_) {
    if (!FlushWriteCache()) return false;
  }
  if (!in_sequence || active_) {
    const bool ok = file_.Write(bytes, record_size_, uint64_t{record} * record_size_) ==
                    static_cast<int64_t>(record_size_);
    if (!ok) write_failed_ = true;
    file_records_ = std::max<uint64_t>(file_records_, uint64_t{record} + 1);
    return ok;
  }
  if (w.held_ == 0) w.first_ = record;
  std::memcpy(w.Slot(record), bytes, record_size_);
  ++w.held_;
  return true;
}

const uint8_t* CRowStore::ReadRecord(uint32_t record) {
  if (!file_.IsOpen() || record_size_ == 0) return nullptr;
  if (write_cache_.Holds(record)) return write_cache_.Slot(record);
  if (read_cache_.Holds(record)) return read_cache_.Slot(record);
  if (record >= file_records_) return nullptr;
  CRecordCache& r = read_cache_;
  const size_t records =
      static_cast<size_t>(std::min<uint64_t>(r.capacity_, file_records_ - record));
  const int64_t got =
      file_.Read(r.block_.data(), records * record_size_, uint64_t{record} * record_size_);
  r.held_ = got > 0 ? static_cast<size_t>(got) / record_size_ : 0;
  r.first_ = record;
  if (!r.held_) return nullptr;
  return r.Slot(record);
}

size_t CRowStore::ReadRecords(uint32_t record, size_t count, uint8_t* out) {
  if (!file_.IsOpen() || record_size_ == 0) return 0;
  size_t read = 0;
  if (record < file_records_) {
    const auto want = static_cast<size_t>(std::min<uint64_t>(count, file_records_ - record));
    const int64_t got = file_.Read(out, want * record_size_, uint64_t{record} * record_size_);
    read = got > 0 ? static_cast<size_t>(got) / record_size_ : 0;
  }
  // The write cache holds records newer than the file's, some beyond its end: they are laid
  // over what was read or follow it, as far as no record is missing in between.
  const CRecordCache& w = write_cache_;
  for (uint64_t r = std::max<uint64_t>(record, w.first_);
       r < uint64_t{record} + count && w.Holds(r) && r <= record + read; ++r) {
    std::memcpy(out + (r - record) * record_size_, w.block_.data() + (r - w.first_) * record_size_,
                record_size_);
    read = std::max(read, static_cast<size_t>(r - record + 1));
  }
  return read;
}

// ---- In-memory rows ----

CRowDirEntry* CRowStore::InsertInMemory(size_t index, const uint8_t* record, int view_position) {
  index = std::min(index, directory_.size());
  auto copy = std::make_unique<uint8_t[]>(record_size_);
  if (record) std::memcpy(copy.get(), record, record_size_);
  inserted_.push_back(std::move(copy));
  ++live_inserted_;
  CRowDirEntry e;
  e.inserted = static_cast<int32_t>(inserted_.size() - 1);
  e.record = static_cast<uint32_t>(index);
  directory_.insert(directory_.begin() + static_cast<ptrdiff_t>(index), e);
  if (has_view_) {
    for (uint32_t& v : view_)
      if (v >= index) ++v;
    if (view_position >= 0) {
      const size_t at = std::min(static_cast<size_t>(view_position), view_.size());
      view_.insert(view_.begin() + static_cast<ptrdiff_t>(at), static_cast<uint32_t>(index));
    }
  }
  return &directory_[index];
}

void CRowStore::PlaceInMemory(std::vector<Placement>& rows) {
  if (rows.empty()) return;
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Placement& a, const Placement& b) { return a.after < b.after; });
  const size_t n = directory_.size(), m = rows.size();
  // How many placements go before directory index i (those placed after an earlier index).
  auto shift = [&](int64_t i) {
    return static_cast<size_t>(
        std::lower_bound(rows.begin(), rows.end(), i,
                         [](const Placement& p, int64_t v) { return p.after < v; }) -
        rows.begin());
  };
  if (has_view_) {
    for (uint32_t& v : view_) v = static_cast<uint32_t>(v + shift(v));
  }
  directory_.resize(n + m);
  size_t j = n + m;
  size_t p = m;
  for (int64_t i = static_cast<int64_t>(n) - 1; i >= -1; --i) {
    while (p > 0 && rows[p - 1].after == i) {
      --p;
      CRowDirEntry e;
      e.sys_status = rows[p].status;
      e.level = rows[p].level;
      inserted_.push_back(std::move(rows[p].record));
      ++live_inserted_;
      e.inserted = static_cast<int32_t>(inserted_.size() - 1);
      e.record = static_cast<uint32_t>(j - 1);
      directory_[--j] = e;
      rows[p].new_index = j;
    }
    if (i >= 0) directory_[--j] = directory_[static_cast<size_t>(i)];
  }
  if (!has_view_) return;
  // The placed rows that belong to the view follow their view positions.
  std::vector<const Placement*> in_view;
  for (const Placement& r : rows)
    if (r.after_view != kNotInView) in_view.push_back(&r);
  std::stable_sort(in_view.begin(), in_view.end(), [](const Placement* a, const Placement* b) {
    return a->after_view < b->after_view;
  });
  std::vector<uint32_t> view;
  view.reserve(view_.size() + in_view.size());
  size_t q = 0;
  for (int64_t v = -1; v < static_cast<int64_t>(view_.size()); ++v) {
    if (v >= 0) view.push_back(view_[static_cast<size_t>(v)]);
    while (q < in_view.size() && in_view[q]->after_view <= v)
      view.push_back(static_cast<uint32_t>(in_view[q++]->new_index));
  }
  while (q < in_view.size()) view.push_back(static_cast<uint32_t>(in_view[q++]->new_index));
  view_.swap(view);
}

int CRowStore::RemoveInserted() {
  if (!live_inserted_) {
    inserted_.clear();
    return 0;
  }
  std::vector<uint32_t> removed;
  size_t out = 0;
  for (size_t i = 0; i < directory_.size(); ++i) {
    if (directory_[i].inserted >= 0) {
      removed.push_back(static_cast<uint32_t>(i));
      continue;
    }
    directory_[out++] = directory_[i];
  }
  directory_.resize(out);
  if (has_view_) {
    size_t kept = 0;
    for (uint32_t v : view_) {
      auto it = std::lower_bound(removed.begin(), removed.end(), v);
      if (it != removed.end() && *it == v) continue;
      view_[kept++] = static_cast<uint32_t>(v - (it - removed.begin()));
    }
    view_.resize(kept);
  }
  inserted_.clear();
  live_inserted_ = 0;
  return static_cast<int>(removed.size());
}

// ---- View ----

void CRowStore::SetViewFlag(int position, uint8_t flag) {
  if (CRowDirEntry* e = Entry(position)) e->view = flag;
}

void CRowStore::ClearView() {
  for (CRowDirEntry& e : directory_) e.view = 0;
  std::vector<uint32_t>().swap(view_);
  hidden_ = 0;
  has_view_ = false;
}

void CRowStore::BuildView() {
  view_.clear();
  hidden_ = 0;
  for (size_t i = 0; i < directory_.size(); ++i) {
    if (directory_[i].view == 1) {
      view_.push_back(static_cast<uint32_t>(i));
    } else {
      ++hidden_;
    }
  }
  has_view_ = true;
}

int CRowStore::ColumnIndex(std::u16string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (support::StartsWithNoCaseAscii(columns_[i].id, name)) return static_cast<int>(i);
  }
  return -1;
}
