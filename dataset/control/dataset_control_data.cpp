// The dataset's data surface: columns, rows, cell values, statuses and marks, aggregates,
// the row position with its leaving-row check, row insertion and deletion, undo, sort and
// filter, each with the notifications that bound controls and script expect.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/split.h"
#include "common/wide_string.h"
#include "dataset/control/dataset_control.h"
#include "dataset/control/dataset_load.h"
#include "platform/text/code_page.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

constexpr int16_t kGroup = CDataTable::kRowGroup;

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

HRESULT CopyText(const std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = plat::AllocBstr(text);
  return S_OK;
}

}  // namespace

// ---- Helpers ----

std::u16string CLuDataSetU::ColumnId(LONG col) const {
  const CColumnInfo* info = table_.Column(col - 1);
  if (!info) return u"Unknown";
  return std::u16string(info->id.view());
}

std::u16string CLuDataSetU::FirstKeyId() const {
  const CDataTableSwitch& table = table_;
  if (table.CountKey() <= 0) return u"Unknown";
  CComBSTR id;
  int32_t direction = 0;
  table.GetKey(0, &id, &direction);
  return std::u16string(id.view());
}

std::u16string CLuDataSetU::RowDetail(LONG row, LONG col) const {
  char head[48];
  std::snprintf(head, sizeof head, "RowIndex=%d,ColumnID=", static_cast<int>(row));
  return Ascii(head) + ColumnId(col);
}

std::u16string CLuDataSetU::ColumnDetail(LONG col) const { return u"ColumnID=" + ColumnId(col); }

const BYTE* CLuDataSetU::KeptRow() const {
  const CDataTableSwitch& table = table_;
  if (row_pos_ < 0 || row_pos_ >= table.CountRow()) return nullptr;
  if (table.SysStatus(row_pos_) == kGroup) return nullptr;
  return table.GetRowPtr(row_pos_);
}

// The kept row's new index, else the first row, else none.
LONG CLuDataSetU::PositionOf(const BYTE* kept) const {
  const CDataTableSwitch& table = table_;
  int found = kept ? table.FindRowPtr(kept) : -1;
  if (found >= 0) return found;
  return table.CountRow() > 0 ? 0 : -1;
}

int CLuDataSetU::ResolveColumn(BSTR colid) const { return table_.ColumnIndex(colid ? colid : u""); }

bool CLuDataSetU::LeaveRowCheck(LeaveCaller caller) {
  if (row_pos_ < 0 || row_pos_ >= table_.CountRow()) return true;
  if (table_.SysStatus(row_pos_) == kGroup) return true;
  const LONG pos = row_pos_ + 1;
  if (!sinks_.CanRowPosChange(pos)) return false;
  if (caller != LeaveCaller::kSyncData || sync_data_event_) {
    if (!events_.CanRowPosChange(pos)) return false;
  }
  if (row_pos_ >= table_.CountRow()) return true;  // a handler emptied the table
  const int status = table_.SysStatus(row_pos_);
  if (status != CDataTable::kRowInserted && status != CDataTable::kRowUpdated) return true;
  const int empty = table_.FindEmptyRequired(row_pos_);
  if (empty >= 0) {
    if (caller == LeaveCaller::kText) {
      ReportError(kErrRequiredEmpty, u"DataID=" + std::u16string(data_id_.view()), true);
    } else {
      ReportError(kErrRequiredEmpty, RowDetail(pos, empty + 1), true);
    }
    FireDataError(pos, ColumnId(empty + 1));
    return false;
  }
  const std::u16string dup_column = caller == LeaveCaller::kBuffer ? FirstKeyId() : u"Unknown";
  auto duplicate = [&](int id, int other) {
    char detail[64];
    std::snprintf(detail, sizeof detail, "(Row:%d,DuplicateRow:%d)", static_cast<int>(pos),
                  other + 1);
    ReportError(id, Ascii(detail), true);
    FireDataError(pos, dup_column);
    return false;
  };
  if (int other = table_.FindDuplicateKey(row_pos_); other >= 0) {
    return duplicate(kErrDuplicateKey, other);
  }
  if (int other = table_.FindDuplicateKeyFiltered(row_pos_); other >= 0) {
    return duplicate(kErrDuplicateKeyFiltered, other);
  }
  return true;
}

// ---- Text and simple reads ----

HRESULT CLuDataSetU::get_Text(BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!LeaveRowCheck(LeaveCaller::kText)) return S_OK;
  BSTR text = nullptr;
  if (table_.WriteChangeHeader(&text) <= 0 || !text || !*text) {
    SysFreeString(text);
    return S_OK;
  }
  if (use_change_info_) {
    table_.WriteChangeText(&text, use_update_);
  } else {
    table_.WriteAllRowsText(&text);
  }
  *value = text;
  return S_OK;
}

HRESULT CLuDataSetU::get_IsUpdated(BOOL* value) {
  if (!value) return E_POINTER;
  *value = table_.HasChanges() ? -1 : 0;
  return S_OK;
}

HRESULT CLuDataSetU::get_ColumnIndex(BSTR colid, LONG* value) {
  if (!value) return E_POINTER;
  *value = ResolveColumn(colid) + 1;
  return S_OK;
}

HRESULT CLuDataSetU::get_CountColumn(LONG* value) {
  if (!value) return E_POINTER;
  *value = table_.CountColumn();
  return S_OK;
}

HRESULT CLuDataSetU::get_ColumnID(LONG idx, BSTR* value) {
  if (!value) return E_POINTER;
  const CColumnInfo* info = table_.Column(idx - 1);
  *value = info ? info->id.Copy() : nullptr;
  return S_OK;
}

#define PLEXO_COLUMN_FIELD(Prop, field)                    \
  HRESULT CLuDataSetU::get_##Prop(LONG idx, LONG* value) { \
    if (!value) return E_POINTER;                          \
    const CColumnInfo* info = table_.Column(idx - 1);      \
    *value = info ? info->field : 0;                       \
    return S_OK;                                           \
  }
PLEXO_COLUMN_FIELD(ColumnType, type)
PLEXO_COLUMN_FIELD(ColumnProp, kind)
PLEXO_COLUMN_FIELD(ColumnSize, size)
PLEXO_COLUMN_FIELD(ColumnDec, decimals)
#undef PLEXO_COLUMN_FIELD

HRESULT CLuDataSetU::get_CountIndex(LONG* value) {
  if (!value) return E_POINTER;
  *value = table_.CountIndex();
  return S_OK;
}

HRESULT CLuDataSetU::get_IndexID(LONG idx, BSTR* value) {
  if (!value) return E_POINTER;
  CComBSTR id;
  int32_t direction = 0;
  *value = table_.GetIndex(idx - 1, &id, &direction) ? id.Detach() : nullptr;
  return S_OK;
}

HRESULT CLuDataSetU::get_IndexDirect(LONG idx, LONG* value) {
  if (!value) return E_POINTER;
  CComBSTR id;
  int32_t direction = 0;
  *value = table_.GetIndex(idx - 1, &id, &direction) ? direction : 0;
  return S_OK;
}

HRESULT CLuDataSetU::get_CountKey(LONG* value) {
  if (!value) return E_POINTER;
  *value = table_.CountKey();
  return S_OK;
}

HRESULT CLuDataSetU::get_KeyID(LONG idx, BSTR* value) {
  if (!value) return E_POINTER;
  CComBSTR id;
  int32_t direction = 0;
  *value = table_.GetKey(idx - 1, &id, &direction) ? id.Detach() : nullptr;
  return S_OK;
}

HRESULT CLuDataSetU::get_CountRow(LONG* value) {
  if (!value) return E_POINTER;
  *value = table_.CountRow();
  return S_OK;
}

HRESULT CLuDataSetU::get_CountFiltered(LONG* value) {
  if (!value) return E_POINTER;
  *value = table_.CountFiltered();
  return S_OK;
}

HRESULT CLuDataSetU::get_RowStatus(LONG row, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  if (row == 0) return S_OK;
  const int s = row > 0 ? table_.SysStatus(row - 1) : table_.SysStatusFiltered(~row);
  const int u = row > 0 ? table_.UserStatus(row - 1) : table_.UserStatusFiltered(~row);
  if (u == 0 || u == s) {
    *value = s;
  } else if (u == 1 && (s == 0 || s == 3)) {
    *value = 1;
  } else if (u == 2 && (s == 0 || s == 1)) {
    *value = 2;
  } else {
    *value = s;
  }
  return S_OK;
}

HRESULT CLuDataSetU::get_SysStatus(LONG row, LONG* value) {
  if (!value) return E_POINTER;
  *value = row == 0 ? 0 : row > 0 ? table_.SysStatus(row - 1) : table_.SysStatusFiltered(~row);
  return S_OK;
}

HRESULT CLuDataSetU::get_RowLevel(LONG row, LONG* value) {
  if (!value) return E_POINTER;
  *value = row < 1 ? 0 : table_.RowLevel(row - 1);
  return S_OK;
}

HRESULT CLuDataSetU::get_UserStatus(LONG row, LONG* value) {
  if (!value) return E_POINTER;
  *value = row == 0 ? 0 : row > 0 ? table_.UserStatus(row - 1) : table_.UserStatusFiltered(~row);
  return S_OK;
}

HRESULT CLuDataSetU::put_UserStatus(LONG row, LONG value) {
  if (row > 0) table_.SetUserStatus(row - 1, value);
  if (row < 0) table_.SetUserStatusFiltered(~row, value);
  return S_OK;
}

bool CLuDataSetU::SubsumHasLevel(LONG level) const {
  return std::any_of(subsum_.begin(), subsum_.end(),
                     [&](const CSubsumItem& i) { return i.level == level; });
}

LONG CLuDataSetU::LevelOf(LONG row_1) const { return table_.RowLevel(row_1 - 1); }

HRESULT CLuDataSetU::get_RWStatus(LONG row, LONG col, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  if (read_only_ || row == 0) return S_OK;
  *value = row > 0 ? table_.RWStatus(row - 1, col - 1) : table_.RWStatusFiltered(~row, col - 1);
  if (*value == 0 || editable_subsum_ || row < 0) return S_OK;
  for (const CSubsumItem& item : subsum_) {
    if (item.column != col - 1 || item.level < 1 || item.level > 9998) continue;
    if (group_rows_first_) {
      LONG above = row - 1;
      while (above >= 1 && LevelOf(above) == 0) --above;
      if (above < 1) return S_OK;  // no group row above: stays writable
      CComBSTR a, b;
      table_.GetString(above - 1, item.column, &a);
      table_.GetString(row - 1, item.column, &b);
      const bool equal = (!a.m_str && !b.m_str) || (a.m_str && b.m_str && a.view() == b.view());
      if (equal) *value = 0;
      return S_OK;
    }
    for (LONG r = row + 1; r <= table_.CountRow(); ++r) {
      if (LevelOf(r) != 0) {
        *value = 0;
        return S_OK;
      }
    }
    return S_OK;
  }
  return S_OK;
}

HRESULT CLuDataSetU::get_NameStatus(LONG row, BSTR colid, LONG* value) {
  return get_RWStatus(row, ResolveColumn(colid) + 1, value);
}

HRESULT CLuDataSetU::get_RowMark(LONG row, LONG* value) {
  if (!value) return E_POINTER;
  *value = row < 1 ? 0 : table_.RowMark(row - 1);
  return S_OK;
}

HRESULT CLuDataSetU::put_RowMark(LONG row, LONG value) {
  if (row > 0 && table_.SetRowMark(row - 1, value)) {
    sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowStatChanged(row); });
  }
  return S_OK;
}

HRESULT CLuDataSetU::GetMarkedRows(LONG* count, LONG** rows) {
  if (!count || !rows) return E_POINTER;
  *count = 0;
  *rows = nullptr;
  std::vector<int> marked;
  if (!table_.MarkedRows(&marked)) return E_NOTIMPL;
  if (marked.empty()) return S_OK;
  auto* block = static_cast<LONG*>(CoTaskMemAlloc(marked.size() * sizeof(LONG)));
  if (!block) return E_OUTOFMEMORY;
  for (size_t i = 0; i < marked.size(); ++i) block[i] = marked[i] + 1;
  *count = static_cast<LONG>(marked.size());
  *rows = block;
  return S_OK;
}

// ---- Values ----

HRESULT CLuDataSetU::get_ConstValue(LONG col, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  table_.GetConstValue(col - 1, value);
  return S_OK;
}

HRESULT CLuDataSetU::get_ConstString(LONG col, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  table_.GetConstString(col - 1, value);
  return S_OK;
}

namespace {

// Reads a cell by the surface's row numbers: 0 is the constant row, a positive row counts
// from 1 among all rows, a negative row ~n names row n of the filtered rows.
template <class Out>
void ReadCell(CDataTable& table, LONG row, LONG col, Out* out,
              int (CDataTable::*constant)(int, Out*), int (CDataTable::*all)(int, int, Out*),
              int (CDataTable::*filtered)(int, int, Out*)) {
  if (row == 0) {
    (table.*constant)(col - 1, out);
  } else if (row > 0) {
    (table.*all)(row - 1, col - 1, out);
  } else {
    (table.*filtered)(~row, col - 1, out);
  }
}

}  // namespace

HRESULT CLuDataSetU::get_ColumnValue(LONG row, LONG col, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  ReadCell(table_, row, col, value, &CDataTable::GetConstValue, &CDataTable::GetValue,
           &CDataTable::GetValueFiltered);
  return S_OK;
}

HRESULT CLuDataSetU::ReadRowCells(LONG row, LONG count, const LONG* cols, DataSetCellRef* cells) {
  if (count < 0 || (count > 0 && (!cols || !cells))) return E_POINTER;
  if (row < 1) return E_INVALIDARG;
  if (table_.Huge()) return E_NOTIMPL;
  const BYTE* record = table_.GetRowPtr(row - 1);
  table_.PeekValues(record, std::span<const LONG>(cols, static_cast<size_t>(count)), cells);
  return record ? S_OK : S_FALSE;
}

HRESULT CLuDataSetU::get_NameValue(LONG row, BSTR colid, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  int c = ResolveColumn(colid);
  if (c < 0) return S_OK;
  return get_ColumnValue(row, c + 1, value);
}

HRESULT CLuDataSetU::get_ColumnString(LONG row, LONG col, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  ReadCell(table_, row, col, value, &CDataTable::GetConstString, &CDataTable::GetString,
           &CDataTable::GetStringFiltered);
  return S_OK;
}

HRESULT CLuDataSetU::get_NameString(LONG row, BSTR colid, BSTR* value) {
  if (!value) return E_POINTER;
  int c = ResolveColumn(colid);
  if (c < 0) return S_OK;
  return get_ColumnString(row, c + 1, value);
}

HRESULT CLuDataSetU::get_OrgValue(LONG row, LONG col, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  ReadCell(table_, row, col, value, &CDataTable::GetConstValue, &CDataTable::GetOrgValue,
           &CDataTable::GetOrgValueFiltered);
  return S_OK;
}

HRESULT CLuDataSetU::get_OrgNameValue(LONG row, BSTR colid, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  int c = ResolveColumn(colid);
  if (c < 0) return S_OK;
  return get_OrgValue(row, c + 1, value);
}

HRESULT CLuDataSetU::get_OrgString(LONG row, LONG col, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  ReadCell(table_, row, col, value, &CDataTable::GetConstString, &CDataTable::GetOrgString,
           &CDataTable::GetOrgStringFiltered);
  return S_OK;
}

HRESULT CLuDataSetU::get_OrgNameString(LONG row, BSTR colid, BSTR* value) {
  if (!value) return E_POINTER;
  int c = ResolveColumn(colid);
  if (c < 0) return S_OK;
  return get_OrgString(row, c + 1, value);
}

// Built in a growing string: a text of any length is encoded whole.
std::u16string CLuDataSetU::EncodeText(std::u16string_view text) {
  static constexpr std::u16string_view kEscaped = u"\"#$%&+,-/:;<=>?@[\\]^_`{|}";
  static constexpr char kHex[] = "0123456789abcdef";
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u' ') {
      out += u'+';
    } else if (kEscaped.find(c) != std::u16string_view::npos) {
      out += u'%';
      out += static_cast<char16_t>(kHex[(c >> 4) & 0xF]);
      out += static_cast<char16_t>(kHex[c & 0xF]);
    } else {
      out += c;
    }
  }
  return out;
}

HRESULT CLuDataSetU::get_EncodeString(LONG row, LONG col, BSTR* value) {
  if (!value) return E_POINTER;
  CComBSTR text;
  get_ColumnString(row, col, &text);
  return CopyText(EncodeText(text.view()), value);
}

HRESULT CLuDataSetU::get_NameEncodeString(LONG row, BSTR colid, BSTR* value) {
  return get_EncodeString(row, ResolveColumn(colid) + 1, value);
}

// ---- Writes ----

HRESULT CLuDataSetU::CellWrite(LONG row, LONG col, const VARIANT* value, BSTR text) {
  if (read_only_) {
    ReportError(kErrCellReadOnly, RowDetail(row, col), true);
    FireDataError(row, ColumnId(col));
    return S_OK;
  }
  if (row == 0) {
    ReportError(kErrCellBadRow);
    FireDataError(0, ColumnId(col));
    return S_OK;
  }
  int result = 0;
  const int r = row > 0 ? row - 1 : ~row;
  if (value) {
    result = row > 0 ? table_.SetValue(r, col - 1, value, 1)
                     : table_.SetValueFiltered(r, col - 1, value, 1);
  } else {
    const bool wide = data_code_page_ == CP_UTF16LE || data_code_page_ == CP_UTF8;
    // A UTF-16 big-endian or UTF-7 data page has no narrow column size to cut to: the text
    // is written unchanged, as for the other Unicode pages.
    const bool unchanged = wide || data_code_page_ == CP_UTF16BE || data_code_page_ == CP_UTF7;
    LPCWSTR t = text ? text : u"";
    if (unchanged) {
      result =
          row > 0 ? table_.SetString(r, col - 1, t, 1) : table_.SetStringFiltered(r, col - 1, t, 1);
    } else {
      result = row > 0 ? table_.SetStringCP(r, col - 1, page_code_page_, t, 1)
                       : table_.SetStringCPFiltered(r, col - 1, page_code_page_, t, 1);
    }
  }
  if (result < 0) {
    int id = kErrCellRefused;
    switch (result) {
      case CDataTable::kWriteBadColumn:
        id = kErrCellBadColumn;
        break;
      case CDataTable::kWriteConstant:
        id = kErrCellConstant;
        break;
      case CDataTable::kWriteBadRow:
        id = kErrCellBadRow;
        break;
      case CDataTable::kWriteKeyRefused:
        id = kErrCellKeyRefused;
        break;
      default:
        break;
    }
    ReportError(id, RowDetail(row, col), true);
    FireDataError(row, ColumnId(col));
    return S_OK;
  }
  if (result == 0) return S_OK;
  if (row > 0) SubtotalAfterEdit(row - 1, col - 1);
  sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnColumnChanged(row, col); });
  events_.OnColumnChanged(row, ColumnId(col));
  return S_OK;
}

// Group rows carry the sums of their group: after a number changes, every enclosing group
// row of the levels that the subtotal items name is summed again.
void CLuDataSetU::SubtotalAfterEdit(int row, int column) {
  if (subsum_.empty()) return;
  const CColumnInfo* info = table_.Column(column);
  if (!info || info->kind == CDataTable::kKindConstant || !CDataTable::IsNumberType(info->type))
    return;
  std::vector<int> levels;
  for (int i = static_cast<int>(subsum_.size()) - 1; i >= 0; --i) {
    const int level = subsum_[i].level;
    if (level < 1 || level > 9998) continue;
    if (i + 1 < static_cast<int>(subsum_.size()) && subsum_[i + 1].level == level) continue;
    if (std::find(levels.begin(), levels.end(), level) == levels.end()) levels.push_back(level);
  }
  if (subsum_.front().level == CRowSet::kGrandTotalLevel)
    levels.push_back(CRowSet::kGrandTotalLevel);
  const bool own_column = std::any_of(subsum_.begin(), subsum_.end(),
                                      [&](const CSubsumItem& i) { return i.column == column; });
  const int rows = table_.CountRow();
  auto write_sum = [&](int group_row, int first, int end) {
    CComVariant sum;
    if (first >= end) {
      sum = CComVariant(LONG{0});
    } else {
      table_.Sum(column, first, end, &sum);
    }
    table_.SetValue(group_row, column, &sum, 0);
  };
  if (group_rows_first_) {
    int at = own_column ? 0 : row;
    while (at >= 0 && table_.RowLevel(at) <= 0) --at;
    if (at < 0) return;
    for (int level : levels) {
      while (at >= 0 && table_.RowLevel(at) != level) --at;
      if (at < 0) return;
      int end = at + 1;
      while (end < rows && table_.RowLevel(end) < level) ++end;
      write_sum(at, at + 1, end);
    }
    return;
  }
  if (own_column) return;
  int at = row;
  while (at < rows && table_.RowLevel(at) <= 0) ++at;
  if (at >= rows) return;
  for (int level : levels) {
    while (at < rows && table_.RowLevel(at) != level) ++at;
    if (at >= rows) return;
    int start = at - 1;
    while (start >= 0 && table_.RowLevel(start) < level) --start;
    write_sum(at, start + 1, at);
  }
}

HRESULT CLuDataSetU::put_ColumnValue(LONG row, LONG col, VARIANT value) {
  return CellWrite(row, col, &value, nullptr);
}

HRESULT CLuDataSetU::put_ColumnString(LONG row, LONG col, BSTR value) {
  return CellWrite(row, col, nullptr, value);
}

HRESULT CLuDataSetU::put_NameValue(LONG row, BSTR colid, VARIANT value) {
  int c = ResolveColumn(colid);
  if (c < 0) {
    ReportError(kErrUnknownColumn, u"ColumnID=" + std::u16string(plat::BstrView(colid)), true);
    FireDataError(row, u"Unknown");
    return S_OK;
  }
  return put_ColumnValue(row, c + 1, value);
}

HRESULT CLuDataSetU::put_NameString(LONG row, BSTR colid, BSTR value) {
  int c = ResolveColumn(colid);
  if (c < 0) {
    ReportError(kErrUnknownColumn, u"ColumnID=" + std::u16string(plat::BstrView(colid)), true);
    FireDataError(row, u"Unknown");
    return S_OK;
  }
  return put_ColumnString(row, c + 1, value);
}

HRESULT CLuDataSetU::ConstWrite(LONG col, const VARIANT* value, BSTR text) {
  if (read_only_) {
    ReportError(kErrConstReadOnly, ColumnDetail(col), true);
    FireDataError(0, ColumnId(col));
    return S_OK;
  }
  const int result = value ? table_.SetConstValue(col - 1, value, 1)
                           : table_.SetConstString(col - 1, text ? text : u"", 1);
  if (result < 0) {
    ReportError(result == CDataTable::kWriteBadColumn ? kErrConstBadColumn : kErrConstRefused,
                ColumnDetail(col), true);
    FireDataError(0, ColumnId(col));
    return S_OK;
  }
  if (result == 0) return S_OK;
  sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnColumnChanged(0, col); });
  events_.OnColumnChanged(0, ColumnId(col));
  return S_OK;
}

HRESULT CLuDataSetU::put_ConstValue(LONG col, VARIANT value) {
  return ConstWrite(col, &value, nullptr);
}

HRESULT CLuDataSetU::put_ConstString(LONG col, BSTR value) {
  return ConstWrite(col, nullptr, value);
}

// ---- Row position ----

HRESULT CLuDataSetU::get_RowPosition(LONG* value) {
  if (!value) return E_POINTER;
  *value = row_pos_ + 1;
  return S_OK;
}

HRESULT CLuDataSetU::put_RowPosition(LONG n) {
  if (n < 0 || n > table_.CountRow() || n == row_pos_ + 1) return S_OK;
  if (!LeaveRowCheck(LeaveCaller::kOther)) return S_OK;
  if (row_pos_ == n - 1) return S_OK;  // a handler already moved there
  row_pos_ = n - 1;
  NotifyRowPos(n);
  return S_OK;
}

HRESULT CLuDataSetU::get_SyncData(BOOL* value) {
  if (!value) return E_POINTER;
  if (row_pos_ < 0 || row_pos_ >= table_.CountRow() || table_.SysStatus(row_pos_) == kGroup) {
    *value = -1;
    return S_OK;
  }
  *value = LeaveRowCheck(LeaveCaller::kSyncData) ? -1 : 0;
  return S_OK;
}

// ---- Aggregates ----

// which: 0 sum, 1 max, 2 min.
HRESULT CLuDataSetU::Aggregate(int col, LONG start, LONG end, int which, VARIANT* value) {
  const int rows = table_.CountRow();
  int first = start < 1 ? 0 : start - 1;
  int last = end < 1 || end > rows ? rows : end;  // exclusive
  VariantClear(value);
  switch (which) {
    case 0:
      table_.Sum(col, first, last, value);
      break;
    case 1:
      while (first < last && table_.RowLevel(first) > 0) ++first;
      table_.Max(col, first, last, value);
      break;
    default:
      table_.Min(col, first, last, value);
      break;
  }
  return S_OK;
}

HRESULT CLuDataSetU::get_Sum(LONG col, LONG start, LONG end, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  Aggregate(col - 1, start, end, 0, value);
  if (ignore_i8_at_sum_ && value->vt == VT_I8 && value->llVal >= -65534 && value->llVal <= 65534) {
    const LONG small = static_cast<LONG>(value->llVal);
    value->vt = VT_I4;
    value->lVal = small;
  }
  return S_OK;
}

HRESULT CLuDataSetU::get_Max(LONG col, LONG start, LONG end, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  return Aggregate(col - 1, start, end, 1, value);
}

HRESULT CLuDataSetU::get_Min(LONG col, LONG start, LONG end, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  return Aggregate(col - 1, start, end, 2, value);
}

HRESULT CLuDataSetU::get_Avg(LONG col, LONG start, LONG end, DOUBLE* value) {
  if (!value) return E_POINTER;
  *value = 0;
  LONG count = 0;
  get_RealCount(start, end, &count);
  if (count == 0) return S_OK;
  CComVariant sum;
  Aggregate(col - 1, start, end, 0, &sum);
  switch (sum.vt) {
    case VT_I4:
      *value = static_cast<double>(sum.lVal) / count;
      break;
    case VT_I8:
      *value = static_cast<double>(sum.llVal) / count;
      break;
    case VT_R8:
      *value = sum.dblVal / count;
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT CLuDataSetU::get_NameSum(BSTR colid, LONG start, LONG end, VARIANT* value) {
  if (!value) return E_POINTER;
  int c = ResolveColumn(colid);
  if (c < 0) return S_OK;
  VariantInit(value);
  return Aggregate(c, start, end, 0, value);
}

HRESULT CLuDataSetU::get_NameMax(BSTR colid, LONG start, LONG end, VARIANT* value) {
  if (!value) return E_POINTER;
  int c = ResolveColumn(colid);
  if (c < 0) return S_OK;
  VariantInit(value);
  return Aggregate(c, start, end, 1, value);
}

HRESULT CLuDataSetU::get_NameMin(BSTR colid, LONG start, LONG end, VARIANT* value) {
  if (!value) return E_POINTER;
  int c = ResolveColumn(colid);
  if (c < 0) return S_OK;
  VariantInit(value);
  return Aggregate(c, start, end, 2, value);
}

HRESULT CLuDataSetU::get_NameAvg(BSTR colid, LONG start, LONG end, DOUBLE* value) {
  if (!value) return E_POINTER;
  *value = 0;
  int c = ResolveColumn(colid);
  if (c < 0) return S_OK;
  return get_Avg(c + 1, start, end, value);
}

HRESULT CLuDataSetU::get_RealCount(LONG start, LONG end, LONG* value) {
  if (!value) return E_POINTER;
  const int rows = table_.CountRow();
  const int first = start < 1 ? 0 : start - 1;
  const int last = end < 1 || end > rows ? rows : end;
  *value = table_.RealCount(first, last);
  return S_OK;
}

HRESULT CLuDataSetU::get_LevelStartRow(LONG row, LONG level, LONG* value) {
  if (!value) return E_POINTER;
  *value = row;
  if (level <= 0 || !SubsumHasLevel(level)) return S_OK;
  const LONG rows = table_.CountRow();
  if (group_rows_first_) {
    if (row <= 1) {
      for (LONG r = 1; r <= rows; ++r) {
        if (LevelOf(r) >= level) {
          *value = LevelOf(r) == level ? r + 1 : r;
          return S_OK;
        }
      }
      *value = rows + 1;
      return S_OK;
    }
    for (LONG r = row; r >= 1; --r) {
      if (LevelOf(r) >= level) {
        *value = LevelOf(r) == level ? r + 1 : r;
        return S_OK;
      }
    }
    *value = 0;
    return S_OK;
  }
  if (row <= 1) return S_OK;
  bool group_after = false;
  for (LONG r = row; r <= rows && !group_after; ++r) group_after = LevelOf(r) > 0;
  if (!group_after) return S_OK;
  for (LONG r = row - 1; r >= 1; --r) {
    if (LevelOf(r) >= level) {
      *value = r + 1;
      return S_OK;
    }
  }
  *value = 1;
  return S_OK;
}

HRESULT CLuDataSetU::get_LevelEndRow(LONG row, LONG level, LONG* value) {
  if (!value) return E_POINTER;
  *value = row;
  if (level <= 0 || !SubsumHasLevel(level)) return S_OK;
  const LONG rows = table_.CountRow();
  if (group_rows_first_) {
    for (LONG r = row + 1; r <= rows; ++r) {
      if (LevelOf(r) >= level) {
        *value = std::max<LONG>(r - 1, 1);
        return S_OK;
      }
    }
    *value = rows;
    return S_OK;
  }
  for (LONG r = row; r <= rows; ++r) {
    if (LevelOf(r) == level) {
      *value = r - 1;
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT CLuDataSetU::get_NextRow(LONG row, LONG offset, LONG* value) {
  if (!value) return E_POINTER;
  const LONG rows = table_.CountRow();
  *value = row;
  if (offset > 0) {
    LONG r = row;
    for (LONG k = 0; k < offset;) {
      if (++r > rows) {
        *value = rows + 1;
        return S_OK;
      }
      if (LevelOf(r) == 0) ++k;
    }
    *value = r;
  } else if (offset < 0) {
    LONG r = row;
    for (LONG k = 0; k < -offset;) {
      if (--r < 1) {
        *value = 0;
        return S_OK;
      }
      if (LevelOf(r) == 0) ++k;
    }
    *value = r;
  }
  return S_OK;
}

HRESULT CLuDataSetU::get_ErrorRow(LONG n, LONG* value) {
  if (!value) return E_POINTER;
  *value = use_change_info_ ? table_.ErrorRow(n, use_update_) : n;
  return S_OK;
}

HRESULT CLuDataSetU::get_ValueRow(LONG col, BSTR val, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  if (col < 1 || !val || !*val) return S_OK;
  int r = table_.ValueRow(col - 1, val);
  if (r >= 0) {
    *value = r + 1;
    return S_OK;
  }
  if (!reject_find_filtered_) {
    r = table_.ValueRowFiltered(col - 1, val);
    if (r >= 0) *value = ~r;
  }
  return S_OK;
}

HRESULT CLuDataSetU::get_NameValueRow(BSTR colid, BSTR val, LONG* value) {
  return get_ValueRow(ResolveColumn(colid) + 1, val, value);
}

HRESULT CLuDataSetU::get_ExportData(LONG startrow, LONG rowcnt, BOOL includeconst, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  table_.ExportData(startrow, rowcnt, includeconst, value);
  return S_OK;
}

HRESULT CLuDataSetU::get_DataHeader(BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  table_.WriteDataHeader(value);
  return S_OK;
}
