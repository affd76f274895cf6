// The row set: loading rows into the row store, reading and writing their cells and header
// fields, aggregates, the filter pass, the sort by cached columns and the group rows.
#include "dataset/table/row_set.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <numeric>
#include <span>

#include "dataset/table/cell_bytes.h"
#include "dataset/table/data_table_image.h"
#include "formats/crt_numbers.h"
#include "platform/com/bstr.h"
#include "platform/text/code_page.h"
#include "support/large_buffer.h"
#include "support/radix_sort.h"

namespace {

using cellbytes::Load;

// The text of a text cell, up to its NUL and never beyond the cell.
std::u16string_view CellText(const BYTE* cell, int32_t width) {
  const auto* w = reinterpret_cast<const char16_t*>(cell);
  const size_t units = static_cast<size_t>(std::max(width, 0)) / 2;
  size_t n = 0;
  while (n < units && w[n]) ++n;
  return {w, n};
}
// A directory entry counts in aggregates unless deleted or a group row.
bool Counts(const CRowDirEntry& e) {
  return e.sys_status != CDataTable::kRowDeleted && e.level == 0;
}

}  // namespace

CRowSet::~CRowSet() { store_.Close(); }

const CColumnInfo* CRowSet::DataColumn(int column) const { return table_.Column(column); }

// ---- Loading ----

void CRowSet::AddColumnSize(int32_t) { loading_ = true; }

int CRowSet::PrepareStore() {
  const int columns = table_.CountColumn();
  const int size = table_.RowSize();
  if (!store_.Create(columns, size)) return 0;
  current_.assign(static_cast<size_t>(size), 0);
  read_.assign(static_cast<size_t>(size), 0);
  for (int i = 0; i < columns; ++i) {
    const CColumnInfo* c = table_.Column(i);
    store_.SetColumn(i, {std::u16string(c->id.view()), c->type, c->kind, c->size, c->decimals,
                         c->width, c->offset, c->word1, c->word2});
  }
  store_.SelectCacheColumns();
  return 1;
}

bool CRowSet::EnsureStore() {
  if (loading_ || !store_.IsOpen()) {
    loading_ = false;
    if (store_.IsOpen()) ClearRows();
    if (!PrepareStore()) return false;
  }
  return true;
}

int CRowSet::LoadFromImage(CDataBuffer* buffer, UINT code_page, int32_t part,
                           int32_t continuation) {
  if (!buffer) return 0;
  // A whole image or a first part starts a new spill file.
  if ((part & 0xFFFF) == 0 && continuation == 0 && store_.IsOpen()) ClearRows();
  if (!table_.PrepareImageLoad(*buffer, code_page, part, continuation)) return 0;
  return LoadRows(buffer, code_page);
}

int CRowSet::LoadRows(CDataBuffer* buffer, UINT code_page) {
  if (!EnsureStore()) return 0;
  CDataTableImage::ImageRowLoader loader(table_, *buffer, code_page);
  for (int32_t n = 1; n <= buffer->RowCount(); ++n) {
    table_.last_read_code_ = buffer->ReadRow(n);
    // A row that cannot be read ends the load, as in memory: its values would be wrong.
    if (table_.last_read_code_ < 0) return 0;
    std::fill(current_.begin(), current_.end(), 0);
    loader.Load(current_.data());
    if (!StoreRow(CountRow(), CDataTable::kRowNormal, 0)) return 0;
  }
  return 1;
}

int CRowSet::StoreRow(int position, int status, int level) {
  if (!store_.IsOpen()) return 0;
  const int count = CountRow();
  if (!completed_) {
    // Every new row gets a new record at the end of the file, wherever its entry goes.
    const auto record = static_cast<uint32_t>(store_.DirectorySize());
    if (!store_.WriteRecord(record, current_.data())) return 0;
    CRowDirEntry* e = position >= count
                          ? store_.AppendEntry()
                          : store_.InsertEntry(static_cast<size_t>(store_.Index(position)), record);
    if (!e) return 0;
    e->record = record;
    e->sys_status = static_cast<int16_t>(status);
    e->level = static_cast<int16_t>(level);
    return 1;
  }
  size_t index;
  if (position < count) {
    index = static_cast<size_t>(store_.Index(position));
  } else {
    index = count > 0 ? static_cast<size_t>(store_.Index(count - 1)) + 1 : store_.DirectorySize();
  }
  CRowDirEntry* e = store_.InsertInMemory(index, current_.data(), store_.HasView() ? position : -1);
  e->sys_status = static_cast<int16_t>(status);
  e->level = static_cast<int16_t>(level);
  return 1;
}

int CRowSet::InsertRow(int position, LPCWSTR line, int status, int level) {
  if (!EnsureStore()) return -1;
  position = std::clamp(position, 0, CountRow());
  std::fill(current_.begin(), current_.end(), 0);
  if (line) table_.FillRecord(current_.data(), line);
  const int stored = StoreRow(position, status, level);
  std::fill(current_.begin(), current_.end(), 0);
  return stored ? position : -1;
}

int CRowSet::InsertRowA(int position, UINT code_page, LPCSTR line, int status, int level) {
  if (!line) return InsertRow(position, nullptr, status, level);
  // Read in its code page before it is split, as the table does.
  const std::u16string wide = plat::text::ToUtf16(line, code_page);
  return InsertRow(position, wide.c_str(), status, level);
}

int CRowSet::FinishWrite() {
  if (completed_ || !store_.IsOpen()) return 1;
  completed_ = true;
  return store_.FinishWrite();
}

bool CRowSet::ReloadColumns() {
  if (!store_.Reuse()) return false;
  completed_ = false;
  copies_.clear();
  if (!store_.OpenExisting()) return false;
  table_.ClearAll();
  bool same = true;
  for (const CRowStore::Column& c : store_.Columns()) {
    plat::CComBSTR id(c.id);
    const int index = c.kind == CDataTable::kKindConstant
                          ? table_.AddConstColumn(id, u"")
                          : table_.AddColumn(id, c.type, c.kind, c.size, c.decimals);
    const CColumnInfo* made = table_.Column(index);
    same = same && made &&
           (c.kind == CDataTable::kKindConstant ||
            (made->offset == c.offset && made->width == c.width));
  }
  loading_ = false;
  if (!same || table_.RowSize() != store_.RecordSize()) {
    store_.Close();
    table_.ClearAll();
    return false;
  }
  current_.assign(static_cast<size_t>(store_.RecordSize()), 0);
  read_.assign(current_.size(), 0);
  completed_ = true;
  return true;
}

// ---- Records ----

BYTE* CRowSet::GetRecord(int row) {
  CRowDirEntry* e = store_.Entry(row);
  if (!e) return nullptr;
  if (BYTE* in_memory = store_.InMemory(*e)) return in_memory;
  const uint8_t* record = store_.ReadRecord(e->record);
  if (!record) return nullptr;
  std::memcpy(read_.data(), record, read_.size());
  return read_.data();
}

const BYTE* CRowSet::GetCell(int row, int column) {
  const CColumnInfo* c = DataColumn(column);
  if (!c || c->kind == CDataTable::kKindConstant || c->offset < 0) return nullptr;
  CRowDirEntry* e = store_.Entry(row);
  if (!e) return nullptr;
  if (e->inserted < 0) {
    const CColumnValueCache* cache = store_.Cache(column);
    if (cache && e->record < cache->Count()) return cache->Element(e->record);
  }
  if (BYTE* in_memory = store_.InMemory(*e)) return in_memory + c->offset;
  // Straight from the store's record cache: valid until the store reads again.
  const uint8_t* record = store_.ReadRecord(e->record);
  return record ? record + c->offset : nullptr;
}

void CRowSet::PutRecord(int row, const BYTE* record) {
  CRowDirEntry* e = store_.Entry(row);
  if (!e) return;
  if (BYTE* in_memory = store_.InMemory(*e)) {
    if (in_memory != record) std::memcpy(in_memory, record, read_.size());
    return;
  }
  store_.WriteRecord(e->record, record);
}

BYTE* CRowSet::CopyOf(const CRowDirEntry& e) {
  if (e.link == 0 || e.link > copies_.size()) return nullptr;
  return copies_[e.link - 1].get();
}

void CRowSet::BeginRowEdit(CRowDirEntry& e, const BYTE* record) {
  auto copy = std::make_unique<BYTE[]>(read_.size());
  std::memcpy(copy.get(), record, read_.size());
  copies_.push_back(std::move(copy));
  e.link = static_cast<uint32_t>(copies_.size());
  e.sys_status = CDataTable::kRowUpdated;
}

void CRowSet::EndRowEdit(CRowDirEntry& e) {
  if (e.link && e.link <= copies_.size()) copies_[e.link - 1].reset();
  e.link = 0;
  e.sys_status = CDataTable::kRowNormal;
}

// ---- Header fields ----

int CRowSet::SysStatus(int row) const {
  const CRowDirEntry* e = store_.Entry(row);
  return e ? e->sys_status : 0;
}
int CRowSet::UserStatus(int row) const {
  const CRowDirEntry* e = store_.Entry(row);
  return e ? e->user_status : 0;
}
int CRowSet::RowLevel(int row) const {
  const CRowDirEntry* e = store_.Entry(row);
  return e ? e->level : 0;
}
int CRowSet::RowMark(int row) const {
  const CRowDirEntry* e = store_.Entry(row);
  return e ? e->mark : 0;
}

int CRowSet::RowStatus(int row) const {
  const CRowDirEntry* e = store_.Entry(row);
  if (!e) return 0;
  const int s = e->sys_status, u = e->user_status;
  if (u == 1 && (s == CDataTable::kRowNormal || s == CDataTable::kRowUpdated)) return 1;
  if (u == 2 && (s == CDataTable::kRowNormal || s == CDataTable::kRowInserted ||
                 s == CDataTable::kRowUpdated)) {
    return 2;
  }
  return s;
}

int CRowSet::SetRowMark(int row, int value) {
  CRowDirEntry* e = store_.Entry(row);
  if (!e) return 0;
  e->mark = value == 1 ? 1 : 0;
  if (value == 1) last_marked_ = row;
  return 1;
}

int CRowSet::MarkRows(int first, int last) {
  int marked = 0;
  for (int r = std::max(first, 0); r <= last && r < CountRow(); ++r) {
    CRowDirEntry* e = store_.Entry(r);
    if (e->mark == 0) {
      e->mark = 1;
      ++marked;
    }
  }
  return marked;
}

// Every mark is cleared, not only the last one set.
int CRowSet::ClearAllMark() {
  for (CRowDirEntry& e : store_.Directory()) e.mark = 0;
  last_marked_ = -1;
  return 0;
}

int CRowSet::RWStatus(int row, int column) const {
  const CColumnInfo* c = DataColumn(column);
  const CRowDirEntry* e = store_.Entry(row);
  if (!c || !e || c->kind == CDataTable::kKindConstant || e->sys_status == CDataTable::kRowGroup) {
    return 0;
  }
  if (c->kind == CDataTable::kKindKeyValue || c->kind == CDataTable::kKindSequence) {
    return e->sys_status == CDataTable::kRowInserted;
  }
  return e->sys_status != CDataTable::kRowDeleted;
}

int CRowSet::RealCount(int first, int end) const {
  int n = 0;
  for (int r = std::max(first, 0); r < end && r < CountRow(); ++r) {
    const CRowDirEntry* e = store_.Entry(r);
    n += e->level == 0 && e->sys_status != CDataTable::kRowDeleted;
  }
  return n;
}

int CRowSet::RemoveGroupRows() { return store_.RemoveInserted(); }

int CRowSet::ClearRows() {
  completed_ = false;
  store_.Close();
  copies_.clear();
  last_marked_ = -1;
  saved_first_ = 0;
  saved_count_ = -1;
  return 1;
}

// ---- Cells ----

int CRowSet::GetValue(int row, int column, VARIANT* value) {
  const CColumnInfo* c = DataColumn(column);
  if (!c || !value || row < 0 || row >= CountRow()) return 0;
  if (c->kind == CDataTable::kKindConstant) return table_.GetConstValue(column, value);
  const BYTE* cell = GetCell(row, column);
  if (!cell) {
    VariantClear(value);
    return 0;
  }
  // A 64-bit value stays 64 bits wide.
  table_.CellValue(*c, cell, value);
  return 1;
}

int CRowSet::GetString(int row, int column, BSTR* text) {
  const CColumnInfo* c = DataColumn(column);
  if (!c || !text) return 0;
  if (c->kind == CDataTable::kKindConstant) return table_.GetConstString(column, text);
  const BYTE* cell = GetCell(row, column);
  if (!cell) return 0;
  SysFreeString(*text);
  *text = SysAllocString(table_.FormatCellBytes(*c, cell));
  return 1;
}

// A row's values before its edit: its pre-edit copy, else its record.
const BYTE* CRowSet::OrgRecord(int row) {
  CRowDirEntry* e = store_.Entry(row);
  if (!e) return nullptr;
  const BYTE* copy = CopyOf(*e);
  return copy ? copy : GetRecord(row);
}

int CRowSet::GetOrgValue(int row, int column, VARIANT* value) {
  const CColumnInfo* c = DataColumn(column);
  if (!c || !value) return 0;
  if (c->kind == CDataTable::kKindConstant) return table_.GetConstValue(column, value);
  const BYTE* record = OrgRecord(row);
  if (!record) return 0;
  table_.CellValue(*c, record + c->offset, value);
  return 1;
}

int CRowSet::GetOrgString(int row, int column, BSTR* text) {
  const CColumnInfo* c = DataColumn(column);
  if (!c || !text) return 0;
  if (c->kind == CDataTable::kKindConstant) return table_.GetConstString(column, text);
  const BYTE* record = OrgRecord(row);
  if (!record) return 0;
  SysFreeString(*text);
  *text = SysAllocString(table_.FormatCell(record, column));
  return 1;
}

int CRowSet::ValueRow(int column, LPCWSTR text) {
  const CColumnInfo* c = DataColumn(column);
  if (!c) return -1;
  const std::u16string_view wanted = text ? text : u"";
  for (int r = 0; r < CountRow(); ++r) {
    const WCHAR* cell_text = nullptr;
    if (c->kind == CDataTable::kKindConstant) {
      cell_text = table_.ConstText(column);
    } else if (const BYTE* cell = GetCell(r, column)) {
      cell_text = table_.FormatCellBytes(*c, cell);
    }
    if (cell_text && std::u16string_view(cell_text) == wanted) return r;
  }
  return -1;
}

int CRowSet::CheckWrite(int row, int column, int track) {
  const CColumnInfo* c = DataColumn(column);
  if (!c) return CDataTable::kWriteBadColumn;
  if (c->kind == CDataTable::kKindConstant) return CDataTable::kWriteConstant;
  const CRowDirEntry* e = store_.Entry(row);
  if (!e) return CDataTable::kWriteBadRow;
  if (track) {
    if (e->sys_status == CDataTable::kRowGroup) return CDataTable::kWriteGroupRow;
    if ((c->kind == CDataTable::kKindKeyValue || c->kind == CDataTable::kKindSequence) &&
        e->sys_status != CDataTable::kRowInserted) {
      return CDataTable::kWriteKeyRefused;
    }
  }
  return 0;
}

// Stores through `store` into the row's record and keeps the pre-edit copy in step, as the
// table does with its rows; then writes the record back.
template <typename Write>
int CRowSet::TrackedWrite(int row, int column, int track, Write store) {
  if (int refused = CheckWrite(row, column, track)) return refused;
  BYTE* record = GetRecord(row);
  if (!record) return kWriteNoRecord;
  CRowDirEntry* e = store_.Entry(row);
  int result;
  if (!track || e->sys_status == CDataTable::kRowInserted) {
    result = store(record);
  } else if (e->sys_status == CDataTable::kRowNormal) {
    const std::vector<BYTE> before(record, record + read_.size());
    result = store(record);
    if (result == CDataTable::kWriteChanged && table_.CompareRows(before.data(), record) != 0) {
      BeginRowEdit(*e, before.data());
    }
  } else if (e->sys_status == CDataTable::kRowUpdated) {
    result = store(record);
    const BYTE* copy = CopyOf(*e);
    if (copy && table_.CompareRows(record, copy) == 0) EndRowEdit(*e);
  } else {
    return CDataTable::kWriteNoCell;
  }
  PutRecord(row, record);
  return result;
}

int CRowSet::SetString(int row, int column, LPCWSTR text, int track) {
  return TrackedWrite(row, column, track,
                      [&](BYTE* r) { return table_.WriteCellText(r, column, text); });
}

int CRowSet::SetStringA(int row, int column, UINT code_page, LPCSTR text, int track) {
  return TrackedWrite(row, column, track,
                      [&](BYTE* r) { return table_.WriteCellA(r, column, code_page, text); });
}

// The value is converted to the column's type by the table's typed cell writers, so no value
// is written wider than its cell.
int CRowSet::SetValue(int row, int column, const VARIANT* value, int track) {
  if (int refused = CheckWrite(row, column, track)) return refused;
  if (!value) return 0;
  BYTE* record = GetRecord(row);
  if (!record) return kWriteNoRecord;
  switch (value->vt) {
    case VT_I2:
      table_.WriteCellInt(record, column, value->iVal);
      break;
    case VT_I4:
    case VT_INT:
      table_.WriteCellInt(record, column, value->lVal);
      break;
    case VT_R4:
      table_.WriteCellDouble(record, column, value->fltVal);
      break;
    case VT_R8:
      table_.WriteCellDouble(record, column, value->dblVal);
      break;
    case VT_I8:
      table_.WriteCellInt64(record, column, value->llVal);
      break;
    case VT_BSTR:
      table_.WriteCellText(record, column, value->bstrVal);
      break;
    default:
      return 0;
  }
  PutRecord(row, record);
  return 1;
}

// ---- Aggregates ----

namespace {

// The records of a pass over many rows, read from the store a block at a time.
class RecordBlocks {
 public:
  static constexpr size_t kBlockBytes = size_t{1} << 20;
  explicit RecordBlocks(CRowStore& store)
      : store_(store),
        size_(static_cast<size_t>(store.RecordSize())),
        capacity_(size_ ? std::max<size_t>(kBlockBytes / size_, 1) : 0) {}
  // The record's bytes, valid until the next call; null when it cannot be read.
  const uint8_t* Get(uint32_t record) {
    if (record < first_ || record - first_ >= held_) {
      if (!capacity_) return nullptr;
      if (block_.empty()) block_.resize(capacity_ * size_);
      first_ = record;
      held_ = store_.ReadRecords(record, capacity_, block_.data());
      if (!held_) return nullptr;
    }
    return block_.data() + (record - first_) * size_;
  }

 private:
  CRowStore& store_;
  size_t size_;
  size_t capacity_;
  std::vector<uint8_t> block_;
  uint32_t first_ = 0;
  size_t held_ = 0;
};

}  // namespace

// A column that is not cached is read from the records a block at a time.
int CRowSet::Sum(int column, int first, int end, VARIANT* value) {
  if (!Ready()) return 0;
  const CColumnInfo* c = DataColumn(column);
  const bool blocks =
      c && c->kind != CDataTable::kKindConstant && c->offset >= 0 && !store_.Cache(column);
  RecordBlocks records(store_);
  return table_.SumCells(column, first, std::min(end, CountRow()), value,
                         [&](int r) -> const BYTE* {
                           const CRowDirEntry* e = store_.Entry(r);
                           if (!e || !Counts(*e)) return nullptr;
                           if (blocks && e->inserted < 0) {
                             if (const uint8_t* record = records.Get(e->record))
                               return record + c->offset;
                           }
                           return GetCell(r, column);
                         });
}

int CRowSet::Max(int column, int first, int end, VARIANT* value) {
  if (!Ready()) return 0;
  return table_.ExtremeCells(
      column, first, std::min(end, CountRow()), value, 1,
      [&](int r) -> const BYTE* {
        const CRowDirEntry* e = store_.Entry(r);
        return e && Counts(*e) ? GetCell(r, column) : nullptr;
      },
      [&](int r) -> const BYTE* { return store_.Entry(r) ? GetCell(r, column) : nullptr; });
}

int CRowSet::Min(int column, int first, int end, VARIANT* value) {
  if (!Ready()) return 0;
  return table_.ExtremeCells(
      column, first, std::min(end, CountRow()), value, -1,
      [&](int r) -> const BYTE* {
        const CRowDirEntry* e = store_.Entry(r);
        return e && Counts(*e) ? GetCell(r, column) : nullptr;
      },
      [&](int r) -> const BYTE* { return store_.Entry(r) ? GetCell(r, column) : nullptr; });
}

// ---- Filter ----

void CRowSet::ClearFilter() {
  expression_.clear();
  has_expression_ = false;
  store_.ClearView();
}

int CRowSet::FetchFilterValue(int row, FilterToken* column, FilterValue* value) {
  if (column->column < 0) column->column = store_.ColumnIndex(column->text);
  const CColumnInfo* c = DataColumn(column->column);
  const BYTE* cell = GetCell(row, column->column);
  if (!c || !cell) return -1;
  switch (c->type) {
    case CDataTable::kTypeInt:
      *value = {false, false, {}, static_cast<double>(Load<int32_t>(cell))};
      break;
    case CDataTable::kTypeBigInt:
      *value = {false, false, {}, static_cast<double>(Load<int64_t>(cell))};
      break;
    case CDataTable::kTypeDecimal:
      *value = {false, false, {}, Load<double>(cell)};
      break;
    default:
      *value = {true, true, CellText(cell, c->width), 0.0};
      break;
  }
  return 0;
}

int CRowSet::ApplyFilter() {
  if (!Ready()) return 0;
  if (has_expression_) filter_.Compile(expression_);
  store_.ClearView();
  const int rows = CountRow();
  for (int r = 0; r < rows; ++r) {
    bool keep = false;
    if (has_expression_) {
      double result = 0.0;
      if (filter_.Evaluate(this, r, &result) != CFilterExpression::kOk) {
        // With messages on the pass stops at the failing row; without, the row is dropped.
        if (filter_messages_) {
          if (owner_) owner_->ShowFilterError(filter_.Message());
          break;
        }
      } else {
        keep = result != 0.0;
      }
    } else {
      keep = owner_ && owner_->FilterRow(r + 1);
    }
    if (keep) {
      ShowRow(r);
    } else {
      HideRow(r);
    }
  }
  store_.BuildView();
  return 0;
}

// ---- Sort ----

namespace {

struct SortKey {
  const CColumnValueCache* cache;
  int32_t type;
  int32_t direction;
};

int CompareKey(const SortKey& k, uint32_t a, uint32_t b) {
  const BYTE* x = k.cache->Element(a);
  const BYTE* y = k.cache->Element(b);
  switch (k.type) {
    case CDataTable::kTypeDecimal: {
      const double p = Load<double>(x), q = Load<double>(y);
      return (p > q) - (p < q);
    }
    case CDataTable::kTypeBigInt: {
      const int64_t p = Load<int64_t>(x), q = Load<int64_t>(y);
      return (p > q) - (p < q);
    }
    case CDataTable::kTypeInt: {
      const int32_t p = Load<int32_t>(x), q = Load<int32_t>(y);
      return (p > q) - (p < q);
    }
    default: {
      const std::u16string_view p = CellText(x, k.cache->element_size);
      const std::u16string_view q = CellText(y, k.cache->element_size);
      return p.compare(q) < 0 ? -1 : (p == q ? 0 : 1);
    }
  }
}

// A key as an unsigned 64-bit number that orders as the key does: numbers by value (signs
// and the double's layout folded); a text by its first four code units, which only orders
// texts by their beginnings. A descending key is inverted.
uint64_t KeyBitsOf(const SortKey& k, const BYTE* x) {
  uint64_t p = 0;
  switch (k.type) {
    case CDataTable::kTypeDecimal: {
      const uint64_t b = Load<uint64_t>(x);
      p = (b >> 63) ? ~b : b | (uint64_t{1} << 63);
      break;
    }
    case CDataTable::kTypeBigInt:
      p = Load<uint64_t>(x) ^ (uint64_t{1} << 63);
      break;
    case CDataTable::kTypeInt:
      p = uint64_t{Load<uint32_t>(x) ^ 0x80000000u} << 32;
      break;
    default: {
      const std::u16string_view t = CellText(x, k.cache->element_size);
      for (size_t i = 0; i < 4; ++i) p = p << 16 | (i < t.size() ? t[i] : 0);
      break;
    }
  }
  return k.direction < 0 ? ~p : p;
}

uint64_t KeyBits(const SortKey& k, uint32_t record) {
  return KeyBitsOf(k, k.cache->Element(record));
}

// Calls visit(record, key bits) for the records 0..n-1 in order, walking the cache's blocks.
template <typename Visit>
void ForEachKey(const SortKey& k, size_t n, Visit visit) {
  const auto size = static_cast<size_t>(k.cache->element_size);
  for (size_t from = 0; from < n; from += CColumnValueCache::kChunk) {
    const BYTE* x = k.cache->Element(static_cast<uint32_t>(from));
    const size_t to = std::min(n, from + CColumnValueCache::kChunk);
    for (size_t r = from; r < to; ++r, x += size) visit(static_cast<uint32_t>(r), KeyBitsOf(k, x));
  }
}

// Whether a key's upper 32 bits, with its lower 32 bits compared after them, order exactly as
// the comparison of the key does: a number whose value the 64 bits hold in full and which is
// not a NaN (a NaN compares equal to every number; an infinity shares its upper half with
// NaNs). A text's four code units are only its beginning.
bool LowerHalfDecides(const SortKey& k, uint32_t upper) {
  switch (k.type) {
    case CDataTable::kTypeBigInt:
      return true;
    case CDataTable::kTypeDecimal: {
      // The exponent's bits, as they stand in the folded form for either sign.
      const uint32_t bits = k.direction < 0 ? ~upper : upper;
      const uint32_t exponent = ((bits >> 31) ? bits : ~bits) >> 20 & 0x7ff;
      return exponent != 0x7ff;
    }
    default:
      return false;
  }
}

// Buckets up to this long are sorted by insertion.
constexpr size_t kInsertionRun = 32;

void InsertionSort(uint64_t* a, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    const uint64_t v = a[i];
    size_t j = i;
    for (; j > 0 && a[j - 1] > v; --j) a[j] = a[j - 1];
    a[j] = v;
  }
}

// Sorts numbers below 2^bits in place: a radix sort from the highest of those bits, 8 at a
// time, one counting pass and one pass of swaps per digit, a digit that every number shares
// skipped, short buckets finished by insertion. No memory beyond the counts, where a sort
// from the lowest digit would take a second array of the numbers; wider digits would take
// fewer passes, but the swaps' writes would then spread over more places than caches hold.
void RadixSort(uint64_t* a, size_t n, int bits) {
  while (n > kInsertionRun && bits > 0) {
    const int width = std::min(bits, 8);
    const int shift = bits - width;
    const uint64_t mask = (uint64_t{1} << width) - 1;
    std::array<size_t, 256> count{};
    for (size_t i = 0; i < n; ++i) ++count[(a[i] >> shift) & mask];
    if (count[(a[0] >> shift) & mask] == n) {
      bits = shift;
      continue;
    }
    std::array<size_t, 256> head, end;
    size_t sum = 0;
    for (size_t b = 0; b <= mask; ++b) {
      head[b] = sum;
      sum += count[b];
      end[b] = sum;
    }
    for (size_t b = 0; b <= mask; ++b) {
      while (head[b] < end[b]) {
        uint64_t v = a[head[b]];
        size_t d = (v >> shift) & mask;
        while (d != b) {
          std::swap(v, a[head[d]++]);
          d = (v >> shift) & mask;
        }
        a[head[b]++] = v;
      }
    }
    size_t first = 0;
    for (size_t b = 0; b <= mask; ++b) {
      if (count[b] > 1) RadixSort(a + first, count[b], shift);
      first += count[b];
    }
    return;
  }
  if (bits > 0) InsertionSort(a, n);
}

// A directory entry as six 32-bit words, so that a permutation can move one word at a time.
constexpr size_t kEntryWords = sizeof(CRowDirEntry) / sizeof(uint32_t);
static_assert(kEntryWords * sizeof(uint32_t) == sizeof(CRowDirEntry));
uint32_t EntryWord(const CRowDirEntry& e, size_t w) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(&e) + w * sizeof v, sizeof v);
  return v;
}
void SetEntryWord(CRowDirEntry& e, size_t w, uint32_t v) {
  std::memcpy(reinterpret_cast<char*>(&e) + w * sizeof v, &v, sizeof v);
}
constexpr size_t kRecordWord = offsetof(CRowDirEntry, record) / sizeof(uint32_t);

struct LargeFree {
  size_t bytes;
  void operator()(uint64_t* data) const { support::LargeFree(data, bytes); }
};

// Makes entry k the old entry order[k] (its lower half) a word at a time: each word in which
// the entries differ is gathered into the upper halves of `order`, then stored in directory
// order. Reads that do not wait on one another, and no second directory. With `identity`
// (entry k held record k) the new record numbers are the old indices themselves.
void MoveEntries(std::deque<CRowDirEntry>& dir, std::span<uint64_t> order, unsigned differ,
                 bool identity) {
  for (size_t w = 0; w < kEntryWords; ++w) {
    if (!(differ >> w & 1)) continue;
    if (w == kRecordWord && identity) {
      // Entry k's record is its old index.
      size_t k = 0;
      for (CRowDirEntry& e : dir) e.record = static_cast<uint32_t>(order[k++]);
      continue;
    }
    for (uint64_t& r : order) {
      const auto index = static_cast<uint32_t>(r);
      r = uint64_t{EntryWord(dir[index], w)} << 32 | index;
    }
    size_t k = 0;
    for (CRowDirEntry& e : dir) SetEntryWord(e, w, static_cast<uint32_t>(order[k++] >> 32));
  }
}

// A key with its record, in the buffers of the fresh-load sort.
struct KeyedRecord {
  uint64_t key;
  uint32_t record;
};

// Sorts a bucket's keys, each with its record, as the full sort orders them: by the upper
// halves a byte at a time from the lowest that differs (stable, so equal halves keep their
// file order), then each run of an equal upper half by the lower halves where those decide,
// else by the full comparison. `moved` is scratch of the same size.
template <typename Buffer, typename Full>
void SortBucket(Buffer& items, Buffer& moved, size_t m, uint64_t differ, const SortKey& key,
                const Full& full) {
  // By the upper halves, a byte at a time from the lowest, the bytes in which no keys differ
  // left out.
  unsigned upper_bytes = 0;
  for (int b = 4; b < 8; ++b) {
    if ((differ >> (8 * b)) & 0xff) upper_bytes |= 1u << b;
  }
  support::StableRadixSort(items, moved, m, upper_bytes,
                           [](const KeyedRecord& r) { return r.key; });
  for (size_t i = 0; i < m;) {
    const uint64_t upper = items[i].key >> 32;
    size_t j = i + 1;
    bool equal = true;
    for (; j < m && (items[j].key >> 32) == upper; ++j)
      equal = equal && items[j].key == items[i].key;
    KeyedRecord* run = items.data() + i;
    const size_t length = j - i;
    i = j;
    if (equal) continue;
    if (LowerHalfDecides(key, static_cast<uint32_t>(upper))) {
      std::stable_sort(run, run + length,
                       [](const KeyedRecord& x, const KeyedRecord& y) { return x.key < y.key; });
    } else {
      std::sort(run, run + length, [&](const KeyedRecord& x, const KeyedRecord& y) {
        return full(x.record, y.record);
      });
    }
  }
}

// The sort of a directory fresh from a load: entry k holds record k and every other word
// is the same in all entries, so the sorted order is only a matter of record numbers. A
// single number key, read from the cache in file order:
//   1. the least and the greatest key;
//   2. how many keys fall in each of 65536 equal ranges of that span, and whether a range's
//      keys are all equal; neighbouring ranges are then joined into buckets of about n / 1024
//      keys (a range holding more stays a bucket of its own);
//   3. each record, with its key in the two words after the record number, written to the
//      next entry of its bucket: the buckets in key order, each in file order;
//   4. each bucket whose keys differ gathered with its keys into a small buffer, sorted there
//      by the keys' upper halves (a radix sort from the lowest digit, which keeps the file
//      order of equal halves), runs of an equal upper half finished by the lower halves as
//      the full sort does, and written back.
// The two borrowed words get back their common value. -1 (nothing changed) when a bucket
// too large for a small buffer would need sorting: the full sort takes those keys.
template <typename Full>
int SortFreshDirectory(std::deque<CRowDirEntry>& dir, const SortKey& key, const Full& full) {
  constexpr size_t kMaxBucket = size_t{1} << 20;
  constexpr int kFineBits = 16;
  const size_t n = dir.size();
  if (n < 2 || key.cache->Count() < n) return -1;
  uint64_t least = UINT64_MAX, most = 0;
  ForEachKey(key, n, [&](uint32_t, uint64_t k) {
    least = std::min(least, k);
    most = std::max(most, k);
  });
  if (least == most) return 0;  // every key equal: file order is the order
  // Fine ranges of the span, counted, then joined into buckets of about n / 1024 keys.
  const int shift = std::max(static_cast<int>(std::bit_width(most - least)) - kFineBits, 0);
  const size_t fine = static_cast<size_t>((most - least) >> shift) + 1;
  std::vector<size_t> fine_count(fine, 0);
  std::vector<uint64_t> first_key(fine, 0);
  std::vector<uint8_t> fine_mixed(fine, 0);
  ForEachKey(key, n, [&](uint32_t, uint64_t k) {
    const auto f = static_cast<size_t>((k - least) >> shift);
    if (fine_count[f]++ == 0) {
      first_key[f] = k;
    } else if (k != first_key[f]) {
      fine_mixed[f] = 1;
    }
  });
  const size_t target = std::max<size_t>(n / 1024, 4096);
  std::vector<uint32_t> bucket_of(fine);
  std::vector<size_t> count;
  std::vector<uint8_t> mixed;
  for (size_t f = 0, held = 0; f < fine; ++f) {
    if (count.empty() || (fine_count[f] && held + fine_count[f] > target)) {
      count.push_back(0);
      mixed.push_back(0);
      held = 0;
    }
    if (fine_count[f]) {
      // Two fine ranges with keys in one bucket: its keys differ.
      mixed.back() |= fine_mixed[f] | (held > 0);
      held += fine_count[f];
      count.back() += fine_count[f];
    }
    bucket_of[f] = static_cast<uint32_t>(count.size() - 1);
  }
  std::vector<uint64_t>().swap(first_key);
  const size_t buckets = count.size();
  size_t largest = 0;
  for (size_t b = 0; b < buckets; ++b)
    if (mixed[b]) largest = std::max(largest, count[b]);
  if (largest > kMaxBucket) return -1;
  std::vector<KeyedRecord, support::LargeAllocator<KeyedRecord>> items(largest), moved(largest);
  // The key goes in the two words after the record number.
  constexpr size_t kKeyWord = kRecordWord + 1;
  static_assert(kKeyWord + 1 < kEntryWords);
  const uint32_t common_low = EntryWord(dir.front(), kKeyWord);
  const uint32_t common_high = EntryWord(dir.front(), kKeyWord + 1);
  std::vector<size_t> next(buckets);
  size_t sum = 0;
  for (size_t b = 0; b < buckets; ++b) {
    next[b] = sum;
    sum += count[b];
  }
  ForEachKey(key, n, [&](uint32_t r, uint64_t k) {
    CRowDirEntry& e = dir[next[bucket_of[static_cast<size_t>((k - least) >> shift)]]++];
    e.record = r;
    SetEntryWord(e, kKeyWord, static_cast<uint32_t>(k));
    SetEntryWord(e, kKeyWord + 1, static_cast<uint32_t>(k >> 32));
  });
  auto entry = dir.begin();
  for (size_t b = 0; b < buckets; ++b) {
    const size_t m = count[b];
    if (mixed[b]) {
      auto from = entry;
      uint64_t differ = 0;
      for (size_t i = 0; i < m; ++i, ++from) {
        items[i] = {uint64_t{EntryWord(*from, kKeyWord + 1)} << 32 | EntryWord(*from, kKeyWord),
                    from->record};
        differ |= items[i].key ^ items[0].key;
      }
      SortBucket(items, moved, m, differ, key, full);
      for (size_t i = 0; i < m; ++i) (entry + static_cast<ptrdiff_t>(i))->record = items[i].record;
    }
    for (size_t i = 0; i < m; ++i, ++entry) {
      SetEntryWord(*entry, kKeyWord, common_low);
      SetEntryWord(*entry, kKeyWord + 1, common_high);
    }
  }
  size_t k = 0;
  for (const CRowDirEntry& e : dir)
    if (e.record != k++) return 1;
  return 0;
}

}  // namespace

// Only cached columns take part; whole directory entries move, so a row keeps its status,
// mark, level and pre-edit copy.
int CRowSet::Sort() {
  if (!Ready()) return 0;
  RemoveGroupRows();
  std::vector<SortKey> keys;
  for (int i = 0; i < table_.CountIndex(); ++i) {
    BSTR id = nullptr;
    int32_t direction = 1;
    table_.GetIndex(i, &id, &direction);
    const int column = store_.ColumnIndex(plat::BstrView(id));
    SysFreeString(id);
    const CColumnValueCache* cache = column < 0 ? nullptr : store_.Cache(column);
    if (!cache) continue;
    keys.push_back(
        {cache, store_.Columns()[static_cast<size_t>(column)].type, direction < 0 ? -1 : 1});
  }
  if (keys.empty()) return 0;
  std::deque<CRowDirEntry>& dir = store_.Directory();
  const bool view = store_.HasView();
  const std::vector<uint32_t>& shown = store_.View();
  const size_t n = view ? shown.size() : dir.size();
  // One pass over the directory: whether every entry holds its own record number, and which
  // words of the entries differ from the first entry's (only those move when entries move).
  bool identity = true;
  unsigned differ = 0;
  if (!dir.empty()) {
    const CRowDirEntry& front = dir.front();
    uint32_t k = 0;
    for (const CRowDirEntry& e : dir) {
      identity = identity && e.record == k++;
      if (view) continue;
      for (size_t w = 0; w < kEntryWords; ++w)
        differ |= unsigned{EntryWord(e, w) != EntryWord(front, w)} << w;
    }
  }
  const SortKey& first = keys.front();
  if (!view && identity && !(differ & ~(1u << kRecordWord)) && keys.size() == 1 &&
      (first.type == CDataTable::kTypeDecimal || first.type == CDataTable::kTypeBigInt ||
       first.type == CDataTable::kTypeInt)) {
    auto full_records = [&](uint32_t a, uint32_t b) {
      if (const int d = CompareKey(first, a, b)) return d * first.direction < 0;
      return a < b;
    };
    const int fresh = SortFreshDirectory(dir, first, full_records);
    if (fresh >= 0) return fresh;
  }
  // Each entry: the first key's upper 32 bits, less their least value, above the record
  // number (in as few bits as the records need). Sorting these numbers orders by that half of
  // the key, then by record. Each run of an equal half is then finished by the lower half
  // where that decides (nothing moves when the lower halves are equal too), else by the full
  // comparison. Equal keys keep the order of their records. The numbers live in a block of
  // their own, which tens of megabytes fill through few page faults.
  const size_t bytes = n * sizeof(uint64_t);
  std::unique_ptr<uint64_t, LargeFree> block(static_cast<uint64_t*>(support::LargeAllocate(bytes)),
                                             LargeFree{bytes});
  if (!block) return 0;
  const std::span<uint64_t> order(block.get(), n);
  if (view) {
    for (size_t k = 0; k < n; ++k) order[k] = dir[shown[k]].record;
  } else if (identity) {
    std::iota(order.begin(), order.end(), uint64_t{0});
  } else {
    size_t k = 0;
    for (const CRowDirEntry& e : dir) order[k++] = e.record;
  }
  // Records not in file order are read from the cache in no order: each a few turns ahead.
  constexpr size_t kAhead = 16;
  uint32_t least = UINT32_MAX, most = 0;
  for (size_t k = 0; k < n; ++k) {
    if (!identity && k + kAhead < n)
      __builtin_prefetch(first.cache->Element(static_cast<uint32_t>(order[k + kAhead])));
    const auto record = static_cast<uint32_t>(order[k]);
    const auto upper = static_cast<uint32_t>(KeyBits(first, record) >> 32);
    least = std::min(least, upper);
    most = std::max(most, upper);
    order[k] = uint64_t{upper} << 32 | record;
  }
  const int record_bits =
      static_cast<int>(std::bit_width(dir.empty() ? size_t{0} : dir.size() - 1));
  const uint64_t record_mask = (uint64_t{1} << record_bits) - 1;
  for (uint64_t& r : order)
    r = uint64_t{static_cast<uint32_t>(r >> 32) - least} << record_bits | (r & record_mask);
  RadixSort(order.data(), n, record_bits + static_cast<int>(std::bit_width(most - least)));
  auto full = [&](uint64_t x, uint64_t y) {
    const auto a = static_cast<uint32_t>(x & record_mask),
               b = static_cast<uint32_t>(y & record_mask);
    for (const SortKey& k : keys) {
      if (const int d = CompareKey(k, a, b)) return d * k.direction < 0;
    }
    return a < b;
  };
  // A 32-bit number key is whole in the upper half: its runs are ties, already in order.
  const bool whole = keys.size() == 1 && first.type == CDataTable::kTypeInt;
  for (size_t i = 0; i < n && !whole;) {
    const uint64_t relative = order[i] >> record_bits;
    size_t j = i + 1;
    while (j < n && (order[j] >> record_bits) == relative) ++j;
    uint64_t* run = order.data() + i;
    const size_t length = j - i;
    const size_t run_start = i;
    i = j;
    if (length == 1) continue;
    const auto upper = static_cast<uint32_t>(relative) + least;
    if (keys.size() > 1 || !LowerHalfDecides(first, upper)) {
      std::sort(run, run + length, full);
      continue;
    }
    // The lower halves; the runs' records lie in the cache in no order, so each is fetched a
    // few turns ahead.
    bool equal = true;
    uint32_t lower0 = 0;
    for (size_t t = 0; t < length; ++t) {
      if (run_start + t + kAhead < n)
        __builtin_prefetch(
            first.cache->Element(static_cast<uint32_t>(run[t + kAhead] & record_mask)));
      const auto lower =
          static_cast<uint32_t>(KeyBits(first, static_cast<uint32_t>(run[t] & record_mask)));
      if (t == 0) lower0 = lower;
      equal = equal && lower == lower0;
    }
    if (equal) continue;
    // By the lower half above the record number, then back to the common form.
    for (size_t t = 0; t < length; ++t) {
      const auto record = static_cast<uint32_t>(run[t] & record_mask);
      run[t] = KeyBits(first, record) << 32 | record;
    }
    RadixSort(run, length, 64);
    for (size_t t = 0; t < length; ++t) run[t] = relative << record_bits | (run[t] & record_mask);
  }
  // Back from record numbers to directory indices (file rows only: group rows were dropped).
  std::vector<uint32_t> index_of;
  if (!identity) {
    index_of.resize(dir.size());
    for (size_t k = 0; k < dir.size(); ++k) index_of[dir[k].record] = static_cast<uint32_t>(k);
  }
  for (uint64_t& r : order) {
    const auto record = static_cast<uint32_t>(r & record_mask);
    r = identity ? record : index_of[record];
  }
  std::vector<uint32_t>().swap(index_of);
  if (view) {
    bool same = true;
    for (size_t k = 0; k < n && same; ++k) same = order[k] == shown[k];
    if (same) return 0;
    for (size_t k = 0; k < n; ++k) store_.View()[k] = static_cast<uint32_t>(order[k]);
    return 1;
  }
  bool moved = false;
  for (size_t k = 0; k < n && !moved; ++k) moved = order[k] != k;
  if (!moved) return 0;
  MoveEntries(dir, order, differ, identity);
  return 1;
}

// ---- Positions and range ----

int CRowSet::RowRecordNumber(int row) {
  const int index = store_.Index(row);
  if (index < 0) return 0;
  const CRowDirEntry& e = *store_.EntryAt(static_cast<size_t>(index));
  return e.inserted >= 0 ? index : static_cast<int>(e.record);
}

int CRowSet::RowOfRecord(int record) {
  for (int r = 0; r < CountRow(); ++r)
    if (RowRecordNumber(r) == record) return r;
  return 0;
}

void CRowSet::OpenFullRange() {
  store_.GetRange(&saved_first_, &saved_count_);
  store_.SetRange(0, -1);
}

void CRowSet::RestoreRange() { store_.SetRange(saved_first_, saved_count_); }

// ---- Group rows ----

int CRowSet::BuildSubsum(const std::vector<CSubsumItem>& items) {
  return BuildGroups(items, false, {});
}

int CRowSet::BuildSubsumInView(const std::vector<CSubsumItem>& items,
                               std::u16string_view total_text) {
  BuildGroups(items, true, total_text);
  return 0;
}

// Each group item k ends its group at row r when the texts of items 0..k differ between r and
// the next data row (or r is the last): the group row of the innermost ended group comes
// first. Sums are kept per group level while the rows are walked once.
int CRowSet::BuildGroups(const std::vector<CSubsumItem>& items, bool in_view,
                         std::u16string_view total_text) {
  if (!Ready() || items.empty()) return 0;
  const size_t size = read_.size();
  auto usable = [&](const CSubsumItem& item) {
    const CColumnInfo* c = DataColumn(item.column);
    return c && c->kind != CDataTable::kKindConstant && c->offset >= 0;
  };
  std::vector<const CSubsumItem*> groups;
  for (const CSubsumItem& item : items) {
    if (item.level > 0 && item.level < kGrandTotalLevel && DataColumn(item.column)) {
      groups.push_back(&item);
    }
  }
  std::vector<int> sum_columns;
  for (int c = 0; c < table_.CountColumn(); ++c) {
    const CColumnInfo* col = DataColumn(c);
    if (col->kind == CDataTable::kKindConstant || !CDataTable::IsNumberType(col->type) ||
        col->offset < 0)
      continue;
    if (std::any_of(items.begin(), items.end(),
                    [&](const CSubsumItem& i) { return i.column == c; })) {
      continue;
    }
    sum_columns.push_back(c);
  }
  struct Acc {
    int64_t whole = 0;
    double total = 0.0;
  };
  std::vector<std::vector<Acc>> sums(groups.size() + 1, std::vector<Acc>(sum_columns.size()));
  auto write_sums = [&](BYTE* record, std::vector<Acc>& acc) {
    for (size_t s = 0; s < sum_columns.size(); ++s) {
      const int c = sum_columns[s];
      if (DataColumn(c)->type == CDataTable::kTypeDecimal) {
        table_.WriteCellDouble(record, c, acc[s].total);
      } else {
        table_.WriteCellInt64(record, c, acc[s].whole);
      }
      acc[s] = Acc{};
    }
  };
  auto is_data = [&](int r) {
    const CRowDirEntry* e = store_.Entry(r);
    return e && !(e->sys_status == CDataTable::kRowGroup && e->level > 0);
  };
  auto texts = [&](int r) {
    std::vector<std::u16string> out;
    for (const CSubsumItem* g : groups) {
      const BYTE* cell = GetCell(r, g->column);
      out.emplace_back(cell ? table_.FormatCellBytes(*DataColumn(g->column), cell) : u"");
    }
    return out;
  };
  std::vector<CRowStore::Placement> placed;
  const int rows = CountRow();
  int r = 0;
  while (r < rows && !is_data(r)) ++r;
  std::vector<std::u16string> current = r < rows ? texts(r) : std::vector<std::u16string>{};
  int last = 0;
  while (r < rows) {
    for (size_t s = 0; s < sum_columns.size(); ++s) {
      const BYTE* cell = GetCell(r, sum_columns[s]);
      if (!cell || !Counts(*store_.Entry(r))) continue;
      const int32_t type = DataColumn(sum_columns[s])->type;
      for (std::vector<Acc>& acc : sums) {
        if (type == CDataTable::kTypeInt) acc[s].whole += Load<int32_t>(cell);
        if (type == CDataTable::kTypeBigInt) acc[s].whole += Load<int64_t>(cell);
        if (type == CDataTable::kTypeDecimal) acc[s].total += Load<double>(cell);
      }
    }
    int next = r + 1;
    while (next < rows && !is_data(next)) ++next;
    std::vector<std::u16string> following =
        next < rows ? texts(next) : std::vector<std::u16string>{};
    size_t broken = 0;  // the outermost group that ends at r
    if (next < rows) {
      broken = groups.size();
      for (size_t g = 0; g < groups.size(); ++g) {
        if (current[g] != following[g]) {
          broken = g;
          break;
        }
      }
    }
    const int64_t index = store_.Index(r);
    for (size_t g = groups.size(); g-- > broken;) {
      auto record = std::make_unique<uint8_t[]>(size);
      const BYTE* source = GetRecord(r);
      for (size_t k = 0; k <= g && source; ++k) {
        if (!usable(*groups[k])) continue;
        const CColumnInfo* c = DataColumn(groups[k]->column);
        std::memcpy(record.get() + c->offset, source + c->offset, static_cast<size_t>(c->width));
      }
      write_sums(record.get(), sums[g]);
      placed.push_back({index, in_view ? r : CRowStore::kNotInView, std::move(record),
                        CDataTable::kRowGroup, static_cast<int16_t>(groups[g]->level)});
    }
    last = r;
    r = next;
    current = std::move(following);
  }
  if (in_view && items.front().level >= kGrandTotalLevel) {
    auto record = std::make_unique<uint8_t[]>(size);
    for (const CSubsumItem& item : items) {
      if (!usable(item)) continue;
      const int32_t type = DataColumn(item.column)->type;
      if (type != CDataTable::kTypeString && type != CDataTable::kTypeChar) continue;
      const std::u16string text(total_text);
      table_.WriteCellText(record.get(), item.column, text.c_str());
    }
    write_sums(record.get(), sums.back());
    const int64_t after = rows > 0 ? store_.Index(rows - 1) : -1;
    placed.push_back({after, rows - 1, std::move(record), CDataTable::kRowGroup,
                      static_cast<int16_t>(kGrandTotalLevel)});
  }
  store_.PlaceInMemory(placed);
  return last;
}
