// Rows of the data table: making them from lines, their status header, pre-edit copies that
// let the dataset send only its changes and undo them, deletion, undo and the moves between
// the row list, the filtered list and the shadow list.
#include <algorithm>
#include <climits>
#include <cstring>

#include "common/split.h"
#include "common/str_array.h"
#include "common/wide_string.h"
#include "dataset/table/code_page_text.h"
#include "dataset/table/data_table.h"

namespace {

void EraseAt(std::vector<BYTE*>& list, int i) { list.erase(list.begin() + i); }

void EraseRecord(std::vector<BYTE*>& list, const BYTE* record) {
  auto it = std::find(list.begin(), list.end(), record);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// ---- Records and links ----

BYTE* CDataTable::AllocRecord() {
  const size_t size = static_cast<size_t>(std::max(row_size_, 0));
  if (records_.RecordSize() != size) {
    if (records_.Live() != 0) return nullptr;  // records of another size: GrowRecords moves them
    records_ = CRecordPool(size);
  }
  return records_.Alloc();
}

// Frees a record that has left every list. A row still paired with a pre-edit copy takes
// the copy with it.
void CDataTable::FreeRecord(BYTE* record) {
  if (!record) return;
  ReleaseCopy(record);
  records_.Free(record);
}

BYTE* CDataTable::CopyOf(const BYTE* row) const {
  uint32_t link = Header(row)->link;
  if (!link || link > links_.size() || links_[link - 1].row != row) return nullptr;
  return links_[link - 1].copy;
}

// Makes the pre-edit copy of a row of status 0 and marks the row updated.
void CDataTable::BeginRowEdit(BYTE* row) {
  BYTE* copy = AllocRecord();
  if (!copy) return;
  std::memcpy(copy, row, static_cast<size_t>(row_size_));
  uint32_t link;
  if (!free_links_.empty()) {
    link = free_links_.back();
    free_links_.pop_back();
    links_[link - 1] = {row, copy};
  } else {
    links_.push_back({row, copy});
    link = static_cast<uint32_t>(links_.size());
  }
  Header(row)->link = link;
  Header(copy)->link = link;
  shadow_.push_back(copy);
  Header(row)->sys_status = kRowUpdated;
}

// Unpairs a row from its copy and frees the copy; the row keeps its current cells and
// goes back to status 0.
void CDataTable::EndRowEdit(BYTE* row) {
  ReleaseCopy(row);
  Header(row)->sys_status = kRowNormal;
}

void CDataTable::ReleaseCopy(BYTE* row) {
  uint32_t link = Header(row)->link;
  if (link && link <= links_.size() && links_[link - 1].row == row) {
    BYTE* copy = links_[link - 1].copy;
    EraseRecord(shadow_, copy);
    records_.Free(copy);
    links_[link - 1] = {};
    free_links_.push_back(link);
  }
  Header(row)->link = 0;
}

// The whole record, header included, comes back from the copy; the copy is freed and the
// row keeps the header the copy was made with, without a link.
void CDataTable::RestoreFromCopy(BYTE* row) {
  BYTE* copy = CopyOf(row);
  if (!copy) return;
  ForgetMarked();  // the copy's mark comes back with its cells
  std::memcpy(row, copy, static_cast<size_t>(row_size_));
  ReleaseCopy(row);
}

// Unpairs a row from its copy without freeing the copy, which stays in the shadow list.
BYTE* CDataTable::DetachCopy(BYTE* row) {
  BYTE* copy = CopyOf(row);
  if (!copy) return nullptr;
  uint32_t link = Header(row)->link;
  links_[link - 1] = {};
  free_links_.push_back(link);
  Header(row)->link = 0;
  Header(copy)->link = 0;
  return copy;
}

void CDataTable::DropAllLinks() {
  for (const LinkEntry& e : links_) {
    if (e.row) Header(e.row)->link = 0;
    if (e.copy) Header(e.copy)->link = 0;
  }
  links_.clear();
  free_links_.clear();
}

// Rows made before a column was added get room for its cell (zeroed: an empty cell).
void CDataTable::GrowRecords(int32_t old_size) {
  if (old_size <= 0 || old_size >= row_size_) return;
  // Every record moves into a pool of the new size; the old pool goes with what it held.
  CRecordPool bigger(static_cast<size_t>(row_size_));
  auto grow = [&](BYTE*& record) {
    BYTE* moved = bigger.Alloc();
    if (!moved) return false;
    std::memcpy(moved, record, static_cast<size_t>(old_size));
    uint32_t link = Header(moved)->link;
    if (link && link <= links_.size()) {
      LinkEntry& e = links_[link - 1];
      if (e.row == record) e.row = moved;
      if (e.copy == record) e.copy = moved;
    }
    record = moved;
    return true;
  };
  for (RowList* list : {&rows_, &filtered_, &shadow_}) {
    for (BYTE*& record : *list) {
      if (!grow(record)) {
        // Out of memory: a row without room for every cell cannot stay. The lists name
        // records of both pools: the old one goes here, the new one on the way out.
        ClearRows();
        return;
      }
    }
  }
  records_ = std::move(bigger);
}

// ---- Row lists ----

bool CDataTable::HasChanges() const {
  if (!shadow_.empty()) return true;
  for (const RowList* list : {&rows_, &filtered_}) {
    for (const BYTE* r : *list) {
      const int s = Header(r)->sys_status;
      if (s == kRowInserted || s == kRowDeleted || s == kRowUpdated) return true;
    }
  }
  return false;
}

int CDataTable::CountRow() const { return static_cast<int>(rows_.size()); }
int CDataTable::CountFiltered() const { return static_cast<int>(filtered_.size()); }

int CDataTable::FindRowPtr(const BYTE* record) const {
  auto it = std::find(rows_.begin(), rows_.end(), record);
  return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

void CDataTable::EraseRow(RowList& list, int row) {
  EraseAt(list, row);
  if (&list != &rows_ || !marked_known_) return;
  auto it = std::lower_bound(marked_.begin(), marked_.end(), row);
  if (it != marked_.end() && *it == row) it = marked_.erase(it);
  for (; it != marked_.end(); ++it) --*it;
}

void CDataTable::PushRow(RowList& list, BYTE* record) {
  list.push_back(record);
  if (&list == &rows_ && marked_known_ && Header(record)->mark == 1)
    marked_.push_back(static_cast<int>(rows_.size()) - 1);
}

int CDataTable::NewRow(int row, int status, int level) {
  if (row_size_ <= 0 || row < 0) return -1;
  BYTE* record = AllocRecord();
  if (!record) return -1;
  Header(record)->sys_status = static_cast<int16_t>(status);
  Header(record)->level = static_cast<int16_t>(status == kRowGroup ? level : 0);
  if (row > static_cast<int>(rows_.size())) row = static_cast<int>(rows_.size());
  rows_.insert(rows_.begin() + row, record);
  // The new row is unmarked; the marked rows after it move down one.
  if (marked_known_) {
    for (auto it = std::lower_bound(marked_.begin(), marked_.end(), row); it != marked_.end(); ++it)
      ++*it;
  }
  return row;
}

// A line gives the cells of the columns that are not constant (reference columns included)
// in order: comma-separated, quotes honoured and stripped, backslash escapes kept. Columns
// without a piece are cleared; extra pieces are ignored.
int CDataTable::InsertRow(int row, LPCWSTR line, int status, int level) {
  int r = NewRow(row, status, level);
  if (r < 0 || !line) return r;
  FillRecord(rows_[r], line);
  return r;
}

void CDataTable::FillRecord(BYTE* record, LPCWSTR line) {
  CStrArray pieces;
  SplitStringExW(line, pieces, u",", u'\\', true, true, true, true);
  int piece = 0;
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
    if (columns_[c].kind == kKindConstant) continue;
    WriteCellText(record, c, piece < pieces.GetCount() ? pieces.GetAt(piece) : nullptr);
    ++piece;
  }
}

// A narrow line is read in its code page before it is split: in code pages where "\" can
// be the second byte of a character (932, 936, 950) a split of the bytes would take that
// byte for an escape and break the character. Each piece then stores what the narrow write
// of the piece would have stored. An all-ASCII line is widened without the converter.
int CDataTable::InsertRowA(int row, UINT code_page, LPCSTR line, int status, int level) {
  if (!line) return InsertRow(row, nullptr, status, level);
  const std::u16string wide = cptext::ToWide(code_page, line, INT_MAX);
  return InsertRow(row, wide.c_str(), status, level);
}

int CDataTable::AppendRow(LPCWSTR line, int status, int level) {
  return InsertRow(CountRow(), line, status, level);
}

int CDataTable::AppendRowA(UINT code_page, LPCSTR line, int status, int level) {
  return InsertRowA(CountRow(), code_page, line, status, level);
}

// ---- Header fields ----

int CDataTable::SysStatus(int row) const {
  const BYTE* r = At(ListId::kRows, row);
  return r ? Header(r)->sys_status : 0;
}
int CDataTable::SysStatusFiltered(int row) const {
  const BYTE* r = At(ListId::kFiltered, row);
  return r ? Header(r)->sys_status : 0;
}
int CDataTable::UserStatus(int row) const {
  const BYTE* r = At(ListId::kRows, row);
  return r ? Header(r)->user_status : 0;
}
int CDataTable::UserStatusFiltered(int row) const {
  const BYTE* r = At(ListId::kFiltered, row);
  return r ? Header(r)->user_status : 0;
}
int CDataTable::RowMark(int row) const {
  const BYTE* r = At(ListId::kRows, row);
  return r ? Header(r)->mark : 0;
}
int CDataTable::RowLevel(int row) const {
  const BYTE* r = At(ListId::kRows, row);
  return r ? Header(r)->level : 0;
}

// The status the dataset reports: the user status overrides the system status where the
// page may ask for an update or a delete of its own.
int CDataTable::RowStatusIn(ListId id, int row) const {
  const BYTE* r = At(id, row);
  if (!r) return 0;
  int s = Header(r)->sys_status;
  int u = Header(r)->user_status;
  if (u == 0 || u == s) return s;
  if (u == 1 && (s == kRowNormal || s == kRowUpdated)) return 1;
  if (u == 2 && (s == kRowNormal || s == kRowInserted || s == kRowUpdated)) return 2;
  return s;
}

int CDataTable::RowStatus(int row) const { return RowStatusIn(ListId::kRows, row); }
int CDataTable::RowStatusFiltered(int row) const { return RowStatusIn(ListId::kFiltered, row); }

int CDataTable::SetUserStatus(int row, int value) {
  BYTE* r = At(ListId::kRows, row);
  if (!r) return 0;
  Header(r)->user_status = static_cast<int16_t>(value);
  return 1;
}

int CDataTable::SetUserStatusFiltered(int row, int value) {
  BYTE* r = At(ListId::kFiltered, row);
  if (!r) return 0;
  Header(r)->user_status = static_cast<int16_t>(value);
  return 1;
}

int CDataTable::ResetUserStatus() {
  for (RowList* list : {&rows_, &filtered_}) {
    for (BYTE* r : *list) Header(r)->user_status = 0;
  }
  return 0;
}

int CDataTable::SetRowMark(int row, int value) {
  BYTE* r = At(ListId::kRows, row);
  if (!r || Header(r)->mark == static_cast<int16_t>(value)) return 0;
  Header(r)->mark = static_cast<int16_t>(value);
  if (marked_known_) {
    auto it = std::lower_bound(marked_.begin(), marked_.end(), row);
    const bool listed = it != marked_.end() && *it == row;
    if (Header(r)->mark == 1 && !listed) marked_.insert(it, row);
    if (Header(r)->mark != 1 && listed) marked_.erase(it);
  }
  return 1;
}

int CDataTable::MarkAll() {
  int n = 0;
  for (BYTE* r : rows_) {
    if (Header(r)->mark != 1) {
      Header(r)->mark = 1;
      ++n;
    }
  }
  marked_.resize(rows_.size());
  for (size_t i = 0; i < marked_.size(); ++i) marked_[i] = static_cast<int>(i);
  marked_known_ = true;
  return n;
}

int CDataTable::MarkRows(int first, int last) {
  int n = 0;
  first = std::max(first, 0);
  last = std::min(last, CountRow() - 1);
  // The range's marked rows, gathered in the same pass, replace those listed in it.
  std::vector<int> range;
  for (int i = first; i <= last; ++i) {
    RowHeader* h = Header(rows_[i]);
    if (h->mark == 0) {
      h->mark = 1;
      ++n;
    }
    if (marked_known_ && h->mark == 1) range.push_back(i);
  }
  if (n && marked_known_) {
    auto from = std::lower_bound(marked_.begin(), marked_.end(), first);
    auto to = std::upper_bound(from, marked_.end(), last);
    from = marked_.erase(from, to);
    marked_.insert(from, range.begin(), range.end());
  }
  return n;
}

int CDataTable::ClearAllMark() {
  int n = 0;
  auto clear = [&n](RowHeader* h) {
    if (h->mark == 1) {
      h->mark = 0;
      ++n;
    }
  };
  // Every load ends here: while the marked rows are known only they are visited, so that a
  // table of many rows (where none or few are marked) is not walked record by record.
  if (marked_known_) {
    for (int row : marked_) {
      if (row >= 0 && static_cast<size_t>(row) < rows_.size())
        clear(Header(rows_[static_cast<size_t>(row)]));
    }
  } else {
    for (BYTE* r : rows_) clear(Header(r));
  }
  marked_.clear();
  marked_known_ = true;
  return n;
}

bool CDataTable::MarkedRows(std::vector<int>* rows) const {
  // What is kept is checked for what it can tell cheaply (its rows inside the list and still
  // marked); anything else walks the list once.
  bool valid =
      marked_known_ && (marked_.empty() || static_cast<size_t>(marked_.back()) < rows_.size());
  for (size_t i = 0; valid && i < marked_.size(); ++i)
    valid = Header(rows_[static_cast<size_t>(marked_[i])])->mark == 1;
  if (!valid) {
    marked_.clear();
    for (size_t i = 0; i < rows_.size(); ++i)
      if (Header(rows_[i])->mark == 1) marked_.push_back(static_cast<int>(i));
    marked_known_ = true;
  }
  *rows = marked_;
  return true;
}

// Whether the page may write the cell: never a constant or a group row; key columns only
// in inserted rows; other columns unless the row is deleted. A row outside the list reads
// as status 0.
int CDataTable::RWStatusIn(ListId id, int row, int column) const {
  const CColumnInfo* c = Column(column);
  if (!c || c->kind == kKindConstant) return 0;
  const BYTE* r = At(id, row);
  int s = r ? Header(r)->sys_status : kRowNormal;
  if (s == kRowGroup) return 0;
  if (c->kind == kKindKeyValue || c->kind == kKindSequence) return s == kRowInserted ? 1 : 0;
  return s != kRowDeleted ? 1 : 0;
}

int CDataTable::RWStatus(int row, int column) const {
  return RWStatusIn(ListId::kRows, row, column);
}
int CDataTable::RWStatusFiltered(int row, int column) const {
  return RWStatusIn(ListId::kFiltered, row, column);
}

// ---- Deletion and undo ----

int CDataTable::DeleteRowIn(ListId id, int row, int move_out) {
  BYTE* r = At(id, row);
  if (!r) return 0;
  RowList& list = List(id);
  switch (Header(r)->sys_status) {
    case kRowGroup:
      if (id == ListId::kFiltered) return 1;
      [[fallthrough]];
    case kRowInserted:
      EraseRow(list, row);
      FreeRecord(r);
      return 1;
    case kRowDeleted:
      return 0;
    case kRowUpdated:
      if (CopyOf(r)) {
        if (move_out) {
          // The copy, already in the shadow list, becomes the deleted record.
          BYTE* copy = DetachCopy(r);
          Header(copy)->sys_status = kRowDeleted;
          EraseRow(list, row);
          FreeRecord(r);
        } else {
          RestoreFromCopy(r);
          Header(r)->sys_status = kRowDeleted;
        }
        return 1;
      }
      [[fallthrough]];
    case kRowNormal:
      Header(r)->sys_status = kRowDeleted;
      if (move_out) {
        EraseRow(list, row);
        shadow_.push_back(r);
      }
      return 1;
    default:
      return 1;
  }
}

int CDataTable::DeleteRow(int row, int move_out) {
  return DeleteRowIn(ListId::kRows, row, move_out);
}
int CDataTable::DeleteRowFiltered(int row, int move_out) {
  return DeleteRowIn(ListId::kFiltered, row, move_out);
}

int CDataTable::DeleteAll(int move_out) {
  int n = 0;
  for (int i = CountRow() - 1; i >= 0; --i) n += DeleteRow(i, move_out) == 1;
  return n;
}

int CDataTable::DeleteAllFiltered(int move_out) {
  int n = 0;
  for (int i = CountFiltered() - 1; i >= 0; --i) n += DeleteRowFiltered(i, move_out) == 1;
  return n;
}

int CDataTable::DeleteAllRows(int move_out) {
  DeleteAllFiltered(move_out);
  return DeleteAll(move_out);
}

int CDataTable::DeleteMarked(int move_out) {
  int n = 0;
  for (int i = CountRow() - 1; i >= 0; --i) {
    if (RowMark(i)) n += DeleteRow(i, move_out) == 1;
  }
  return n;
}

int CDataTable::HideDeletedRows() {
  int from_rows = 0;
  for (ListId id : {ListId::kRows, ListId::kFiltered}) {
    RowList& list = List(id);
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
      BYTE* r = list[i];
      if (Header(r)->sys_status != kRowDeleted) continue;
      EraseRow(list, i);
      shadow_.push_back(r);
      if (id == ListId::kRows) ++from_rows;
    }
  }
  return from_rows;
}

int CDataTable::ShowDeletedRows() {
  int n = 0;
  for (int i = static_cast<int>(shadow_.size()) - 1; i >= 0; --i) {
    BYTE* r = shadow_[i];
    if (Header(r)->sys_status != kRowDeleted) continue;
    EraseRow(shadow_, i);
    PushRow(rows_, r);
    ++n;
  }
  return n;
}

int CDataTable::UndoIn(ListId id, int row) {
  BYTE* r = At(id, row);
  if (!r) return 0;
  switch (Header(r)->sys_status) {
    case kRowNormal:
      return 0;
    case kRowInserted:
      EraseRow(List(id), row);
      FreeRecord(r);
      return 1;
    case kRowDeleted:
    case kRowUpdated:
      RestoreFromCopy(r);
      Header(r)->sys_status = kRowNormal;
      return 1;
    default:
      return 1;
  }
}

int CDataTable::Undo(int row) { return UndoIn(ListId::kRows, row); }
int CDataTable::UndoFiltered(int row) { return UndoIn(ListId::kFiltered, row); }

int CDataTable::UndoAll() {
  int n = 0;
  for (int i = CountRow() - 1; i >= 0; --i) n += Undo(i) != 0;
  for (int i = CountFiltered() - 1; i >= 0; --i) n += UndoFiltered(i) != 0;
  return n;
}

int CDataTable::UndoMarked() {
  int n = 0;
  for (int i = CountRow() - 1; i >= 0; --i) {
    if (RowMark(i)) n += Undo(i) != 0;
  }
  return n;
}

// Commits every change: pre-edit copies and deleted records go, deleted rows are freed,
// every other changed row becomes a loaded row. Group rows stay as they are.
int CDataTable::ResetStatus() {
  DropAllLinks();
  for (BYTE* r : shadow_) records_.Free(r);
  shadow_.clear();
  int changed = 0;
  for (ListId id : {ListId::kRows, ListId::kFiltered}) {
    RowList& list = List(id);
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
      BYTE* r = list[i];
      int16_t s = Header(r)->sys_status;
      if (s == kRowGroup || s == kRowNormal) continue;
      if (s == kRowDeleted) {
        EraseRow(list, i);
        records_.Free(r);
      } else {
        Header(r)->sys_status = kRowNormal;
      }
      if (id == ListId::kRows) ++changed;
    }
  }
  return changed;
}

// ---- Filtering and clearing ----

int CDataTable::FilterOutRow(int row) {
  if (row_size_ <= 0) return 0;
  BYTE* r = At(ListId::kRows, row);
  if (!r) return 0;
  EraseRow(rows_, row);
  // Group rows are rebuilt by the row set, never kept aside.
  if (Header(r)->sys_status == kRowGroup && Header(r)->level >= 1) {
    FreeRecord(r);
    return 0;
  }
  filtered_.push_back(r);
  return static_cast<int>(filtered_.size()) - 1;
}

int CDataTable::RestoreFilteredRow(int row) {
  BYTE* r = At(ListId::kFiltered, row);
  if (!r) return -1;
  EraseRow(filtered_, row);
  PushRow(rows_, r);
  return static_cast<int>(rows_.size()) - 1;
}

int CDataTable::ClearRows() {
  DropAllLinks();
  int n = static_cast<int>(rows_.size() + filtered_.size());
  for (RowList* list : {&shadow_, &rows_, &filtered_}) list->clear();
  marked_.clear();
  marked_known_ = true;
  records_.Clear();
  return n;
}

// One pass over the list: the rows that stay keep their order.
int CDataTable::RemoveGroupRows() {
  int n = 0;
  auto kept = std::remove_if(rows_.begin(), rows_.end(), [&](BYTE* r) {
    if (Header(r)->sys_status != kRowGroup || Header(r)->level <= 0) return false;
    FreeRecord(r);
    ++n;
    return true;
  });
  rows_.erase(kept, rows_.end());
  if (n) ForgetMarked();
  return n;
}

int CDataTable::ReorderRows(std::span<const int> order) {
  const size_t count = rows_.size();
  if (order.size() != count) return 0;
  std::vector<char> seen(count, 0);
  RowList reordered;
  reordered.reserve(count);
  for (int from : order) {
    if (from < 0 || static_cast<size_t>(from) >= count || seen[from]) return 0;
    seen[from] = 1;
    reordered.push_back(rows_[from]);
  }
  rows_.swap(reordered);
  ForgetMarked();
  return 1;
}
