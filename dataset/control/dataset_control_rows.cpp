// The dataset's row operations: marks, adding, inserting and deleting rows with the group
// rows of the subtotals, status resets, undo, the ImportData text, sort and filter, and the
// load requests that go to the load path.
#include <algorithm>

#include "common/split.h"
#include "common/wide_string.h"
#include "dataset/control/dataset_control.h"
#include "dataset/control/dataset_load.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

constexpr int16_t kGroup = CDataTable::kRowGroup;

}  // namespace

// ---- Marks ----

HRESULT CLuDataSetU::MarkAll() {
  if (table_.MarkAll() > 0) {
    sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  }
  return S_OK;
}

HRESULT CLuDataSetU::MarkRows(LONG from, LONG to) {
  if (from > to) std::swap(from, to);
  if (table_.MarkRows(from - 1, to - 1) > 0) {
    sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  }
  return S_OK;
}

HRESULT CLuDataSetU::ClearAllMark() {
  if (table_.ClearAllMark() > 0) {
    sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  }
  return S_OK;
}

// ---- Rows ----

void CLuDataSetU::GroupValuesForNewRow(int new_row, int source_row) {
  for (const CSubsumItem& item : subsum_) {
    const CColumnInfo* info = table_.Column(item.column);
    if (!info || info->kind == CDataTable::kKindConstant) continue;
    if (item.level < 1 || item.level > 9998) continue;
    CComBSTR text;
    if (source_row >= 0) table_.GetString(source_row, item.column, &text);
    table_.SetString(new_row, item.column, text ? text.m_str : nullptr, 0);
  }
}

HRESULT CLuDataSetU::AddOrInsert(LONG idx, bool append) {
  if (read_only_) return S_OK;
  if (table_.CountColumn() == 0) {
    ReportError(kErrBadData, u"(No Columns)", true);
    FireDataError(row_pos_ + 1, u"NULL");
    return S_OK;
  }
  if (!LeaveRowCheck(LeaveCaller::kOther)) return S_OK;
  const int rows = table_.CountRow();
  int at = append ? rows : static_cast<int>(idx) - 1;
  if (!append && at >= rows) at = rows;
  if (!append && at < 0) return S_FALSE;
  if (!subsum_.empty() && !append && at < rows) {
    if (group_rows_first_) {
      while (at < rows && table_.RowLevel(at) > 0) ++at;
    } else if (idx >= 2 && table_.RowLevel(at) > 0) {
      while (at > 1 && table_.RowLevel(at - 1) > 0) --at;
    }
  }
  const int r = table_.InsertRow(at, nullptr, CDataTable::kRowInserted, 0);
  if (r < 0) return S_FALSE;
  if (!subsum_.empty()) {
    const int count = table_.CountRow();
    int source = -1;
    if (!append && group_rows_first_) {
      for (int i = r - 1; i >= 0 && source < 0; --i) {
        if (table_.RowLevel(i) > 0) source = i;
      }
    } else {
      for (int i = r + 1; i < count && source < 0; ++i) {
        if (table_.RowLevel(i) > 0) source = i;
      }
    }
    if (source >= 0 || !append) GroupValuesForNewRow(r, source);
  }
  status_ = kDataSetStatusLoaded;
  table_.ClearAllMark();
  table_.SetRowMark(r, 1);
  row_pos_ = r;
  const LONG n = r + 1;
  NotifyRowPos(n);
  sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowInserted(n); });
  events_.OnRowInserted(n);
  return append ? S_OK : static_cast<HRESULT>(n);
}

HRESULT CLuDataSetU::AddRow() { return AddOrInsert(0, true); }

HRESULT CLuDataSetU::InsertRow(LONG idx) {
  if (idx <= 0 && !read_only_ && table_.CountColumn() > 0) {
    // The table refuses an index of 0 or less; the row checks still run first.
    if (!LeaveRowCheck(LeaveCaller::kOther)) return S_OK;
    return S_FALSE;
  }
  return AddOrInsert(idx, false);
}

HRESULT CLuDataSetU::DeleteRow(LONG idx) {
  if (read_only_ || idx < 0) return S_OK;
  const int move_out = view_deleted_ ? 0 : 1;
  if (idx == 0) {
    const BYTE* kept = KeptRow();
    if (table_.DeleteAll(move_out) == 0) return S_OK;
    if (view_deleted_) {
      row_pos_ = PositionOf(kept);
      NotifyRowsetAndPos(true);
    } else {
      row_pos_ = PositionOf(kept);
      NotifyRowsetAndZero();
    }
    return S_OK;
  }
  const int r = idx - 1;
  if (r >= table_.CountRow() || table_.SysStatus(r) == kGroup) return S_OK;
  const int before = table_.CountRow();
  if (table_.DeleteRow(r, move_out) == 0) return S_OK;
  if (!subsum_.empty()) {
    // Enclosing group rows are summed again; a group left without details goes too.
    for (int c = 0; c < table_.CountColumn(); ++c) {
      const CColumnInfo* info = table_.Column(c);
      if (!info || info->kind == CDataTable::kKindConstant || !CDataTable::IsNumberType(info->type))
        continue;
      bool own = std::any_of(subsum_.begin(), subsum_.end(),
                             [&](const CSubsumItem& i) { return i.column == c; });
      if (own) continue;
      const int at = std::min(r, table_.CountRow() - 1);
      if (at >= 0) SubtotalAfterEdit(at, c);
    }
    RemoveEmptyGroups();
  }
  const int removed = before - table_.CountRow();
  const LONG current = row_pos_;
  if (r == current) {
    row_pos_ = std::min<LONG>(row_pos_, table_.CountRow() - 1);
    NotifyRowPos(row_pos_ + 1);
  } else if (r < current) {
    row_pos_ = std::max<LONG>(0, row_pos_ - removed);
    // Script hears of the new position before the sinks here.
    const LONG pos = row_pos_ + 1;
    events_.OnRowPosChanged(pos);
    sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowPosChanged(pos); });
  }
  sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowDeleted(idx); });
  events_.OnRowDeleted(idx);
  return S_OK;
}

// A group row (levels 1 to 9998) whose group holds no live detail row goes.
void CLuDataSetU::RemoveEmptyGroups() {
  for (int i = table_.CountRow() - 1; i >= 0; --i) {
    const int level = table_.RowLevel(i);
    if (level < 1 || level > 9998 || table_.SysStatus(i) != kGroup) continue;
    bool details = false;
    if (group_rows_first_) {
      for (int j = i + 1; j < table_.CountRow() && table_.RowLevel(j) < level && !details; ++j) {
        details = table_.RowLevel(j) == 0 && table_.SysStatus(j) != CDataTable::kRowDeleted;
      }
    } else {
      for (int j = i - 1; j >= 0 && table_.RowLevel(j) < level && !details; --j) {
        details = table_.RowLevel(j) == 0 && table_.SysStatus(j) != CDataTable::kRowDeleted;
      }
    }
    if (!details) table_.DeleteRow(i, 1);
  }
}

HRESULT CLuDataSetU::DeleteAll() {
  if (read_only_) return S_OK;
  const LONG before = row_pos_;
  if (table_.DeleteAllRows(view_deleted_ ? 0 : 1) == 0) return S_OK;
  if (view_deleted_) {
    sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
    if (row_pos_ == before) {
      const LONG pos = row_pos_ + 1;
      sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnColumnChanged(pos, 0); });
    }
    events_.OnRowsetChanged();
    if (row_pos_ == before) events_.OnColumnChanged(row_pos_ + 1, u"All");
    return S_OK;
  }
  row_pos_ = -1;
  NotifyRowsetAndZero();
  return S_OK;
}

HRESULT CLuDataSetU::DeleteMarked() {
  if (read_only_) return S_OK;
  const BYTE* kept = KeptRow();
  const LONG before = row_pos_;
  if (table_.DeleteMarked(view_deleted_ ? 0 : 1) == 0) return S_OK;
  if (view_deleted_) {
    sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
    if (row_pos_ == before) {
      const LONG pos = row_pos_ + 1;
      sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnColumnChanged(pos, 0); });
    }
    events_.OnRowsetChanged();
    if (row_pos_ == before) events_.OnColumnChanged(row_pos_ + 1, u"All");
    return S_OK;
  }
  row_pos_ = PositionOf(kept);
  const LONG pos = row_pos_ + 1;
  sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowPosChanged(pos); });
  events_.OnRowsetChanged();
  events_.OnRowPosChanged(pos);
  return S_OK;
}

HRESULT CLuDataSetU::ResetStatus() {
  const BYTE* kept = KeptRow();
  if (table_.ResetStatus() == 0) return S_OK;
  const int found = kept ? table_.FindRowPtr(kept) : -1;
  if (found >= 0) {
    row_pos_ = found;
    sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
    events_.OnRowsetChanged();
    return S_OK;
  }
  row_pos_ = table_.CountRow() > 0 ? 0 : -1;
  NotifyRowsetAndPos(true);
  return S_OK;
}

HRESULT CLuDataSetU::ResetUserStatus() {
  table_.ResetUserStatus();
  return S_OK;
}

HRESULT CLuDataSetU::ClearData() {
  const int freed = table_.ClearRows();
  row_pos_ = -1;
  status_ = kDataSetStatusCleared;
  if (freed > 0) NotifyRowsetAndZero();
  return S_OK;
}

HRESULT CLuDataSetU::ClearAll() {
  const int freed = table_.CountRow() + table_.CountFiltered();
  table_.ClearAll();
  row_pos_ = -1;
  status_ = kDataSetStatusCleared;
  NotifyLayoutChanged(0);
  if (freed > 0) {
    sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
    events_.OnRowsetChanged();
  }
  return S_OK;
}

HRESULT CLuDataSetU::Undo(LONG idx) {
  if (idx == 0) return UndoAll();
  if (idx < 0) {
    table_.UndoFiltered(~idx);
    return S_OK;
  }
  if (table_.SysStatus(idx - 1) == CDataTable::kRowInserted) return DeleteRow(idx);
  if (table_.Undo(idx - 1) > 0) {
    sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnColumnChanged(idx, 0); });
    events_.OnColumnChanged(idx, u"All");
  }
  return S_OK;
}

// Bound controls hear of the row through the guarded OnColumnChanged; the extra
// OnRowPosChanged(0) that a first current row would have received is not sent, since 0
// means "no row" to them.
HRESULT CLuDataSetU::UndoAll() {
  const BYTE* kept = KeptRow();
  int brought = view_deleted_ ? 0 : table_.ShowDeletedRows();
  const bool index_changed = table_.IsIndexColumnModified() != 0;
  const int undone = table_.UndoAll();
  if (brought == 0 && undone == 0) return S_OK;
  row_pos_ = PositionOf(kept);
  if (use_filter_) FilterPass();
  if (table_.CountIndex() > 0 && index_changed) table_.Sort();
  RebuildSubtotals(false);
  row_pos_ = PositionOf(kept);
  NotifyRowsetAndColumn();
  return S_OK;
}

HRESULT CLuDataSetU::UndoMarked() {
  const BYTE* kept = KeptRow();
  if (table_.UndoMarked() == 0) return S_OK;
  row_pos_ = PositionOf(kept);
  NotifyRowsetAndColumn();
  return S_OK;
}

HRESULT CLuDataSetU::put_ViewDeletedRow(BOOL value) {
  if (value == -1) SetSaveFlag(kSaveViewDeletedRow);
  if (value == view_deleted_) return S_OK;
  view_deleted_ = value;
  const BYTE* kept = KeptRow();
  if (value) {
    if (table_.ShowDeletedRows() == 0) return S_OK;
    if (use_filter_) FilterPass();
    if (table_.CountIndex() > 0) table_.Sort();
    RebuildSubtotals(false);
  } else {
    if (table_.HideDeletedRows() == 0) return S_OK;
    const int found = kept ? table_.FindRowPtr(kept) : -1;
    if (found >= 0) {
      row_pos_ = found;
      sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
      events_.OnRowsetChanged();
      return S_OK;
    }
  }
  row_pos_ = PositionOf(kept);
  NotifyRowsetAndPos(true);
  return S_OK;
}

// ---- Import ----

HRESULT CLuDataSetU::ImportData(BSTR data) {
  CStrArray lines;
  SplitStringExW(data ? data : u"", lines, u"\n", u'\\', true, true, false);
  const int start = import_start_ < 0 ? 0 : import_start_;
  const int count = import_count_;
  int position = import_position_;
  import_start_ = import_count_ = import_position_ = -1;
  if (start >= lines.GetCount()) return S_OK;
  const BYTE* kept = KeptRow();
  const LONG before = row_pos_;
  const int end = count < 0 ? lines.GetCount() : std::min(lines.GetCount(), start + count);
  for (int i = start; i < end; ++i) {
    LPCWSTR line = lines.GetAt(i);
    if (!line || !*line) continue;
    if (position >= 0 && position < table_.CountRow()) {
      table_.InsertRow(position++, line, CDataTable::kRowInserted, 0);
    } else {
      table_.AppendRow(line, CDataTable::kRowInserted, 0);
    }
  }
  if (use_filter_) FilterPass();
  if (table_.CountIndex() > 0) table_.Sort();
  RebuildSubtotals(true);
  data_id_ = CComBSTR(u"");
  load_state_.ClearLoadedId();
  table_.ClearAllMark();
  if (table_.CountRow() > 0) table_.SetRowMark(0, 1);
  row_pos_ = PositionOf(kept);
  status_ = kDataSetStatusLoaded;
  sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  if (row_pos_ != before && row_pos_ >= 0) {
    const LONG pos = row_pos_ + 1;
    sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowPosChanged(pos); });
  }
  events_.OnRowsetChanged();
  if (row_pos_ != before && row_pos_ >= 0) events_.OnRowPosChanged(row_pos_ + 1);
  return S_OK;
}

// ---- Sort and filter ----

void CLuDataSetU::SplitSortExpr(std::u16string_view text, bool brackets) {
  table_.ClearIndex();
  std::u16string owned(text);
  if (!brackets) {
    CStrArray pieces;
    SplitStringExW(owned.c_str(), pieces, u"+-", u' ', false, false, false);
    for (int i = 0; i < pieces.GetCount(); ++i) {
      LPCWSTR piece = pieces.GetAt(i);
      if (!piece || !*piece) continue;
      int32_t direction = 1;
      if (*piece == u'-' || *piece == u'+') {
        direction = *piece == u'-' ? -1 : 1;
        ++piece;
      }
      if (!*piece) continue;
      CComBSTR id(piece);
      table_.AddIndex(id, direction);
    }
    return;
  }
  CStrArray items;
  ParseBracketList(owned.c_str(), items);
  for (int i = 0; i < items.GetCount(); ++i) {
    LPCWSTR item = items.GetAt(i);
    if (!item || !*item) continue;
    int32_t direction = 1;
    if (*item == u'-' || *item == u'+') {
      direction = *item == u'-' ? -1 : 1;
      ++item;
    }
    if (!*item) continue;
    CComBSTR id(item);
    table_.AddIndex(id, direction);
  }
}

HRESULT CLuDataSetU::Sort() {
  if (table_.Huge()) return HugeSort();
  if (table_.CountRow() == 0 || table_.CountIndex() == 0) return S_OK;
  const BYTE* kept = KeptRow();
  if (table_.Sort() < 0) return S_OK;
  RebuildSubtotals(false);
  row_pos_ = PositionOf(kept);
  NotifyRowsetAndPos(true);
  return S_OK;
}

HRESULT CLuDataSetU::Filter() {
  if (!use_filter_) return S_OK;
  if (table_.Huge()) return HugeFilter();
  const BYTE* kept = KeptRow();
  bool changed = FilterPass();
  if (table_.CountIndex() > 0 && table_.CountRow() > 0) {
    table_.Sort();
    changed = true;
  }
  RebuildSubtotals(false);
  if (!changed) return S_OK;
  row_pos_ = PositionOf(kept);
  NotifyRowsetAndPos(true);
  return S_OK;
}

// ---- Load requests go to the load path ----

HRESULT CLuDataSetU::Reset() {
  if (logical_) return ResetLogical();
  return load_path_ ? load_path_->Reset() : E_NOTIMPL;
}
HRESULT CLuDataSetU::Append() { return load_path_ ? load_path_->Append() : E_NOTIMPL; }
HRESULT CLuDataSetU::ResetSubsum() { return load_path_ ? load_path_->ResetSubsum() : E_NOTIMPL; }
HRESULT CLuDataSetU::SetDataHeader(BSTR header) {
  return load_path_ ? load_path_->SetDataHeader(header) : E_NOTIMPL;
}
