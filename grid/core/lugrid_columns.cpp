// The grid's column model at work: binding bound columns to the dataset's columns, the
// dataset read with the grid's 0-based rows, expressions by text, header texts, the merge
// range of suppressed columns, the places a header element may be moved to, and the
// column members of IGridU.
#include <cstdio>

#include "grid/core/lugrid_control.h"
#include "platform/com/bstr.h"

namespace {

using plat::CComBSTR;
using plat::CComVariant;

// Header levels of GetHdrDispName and GetHeaderText.
constexpr LONG kHeaderTitle = -3;
constexpr LONG kHeaderGCell = -4;
constexpr LONG kHeaderXCell = -5;
// The dataset column type whose decimals the dataset gives.
constexpr LONG kDecimalType = 3;

}  // namespace

// ---- Binding ----

int CLuGridU::BindColumnsToDataSet() {
  // Expressions take the column indexes of the dataset now bound (none without one).
  for (const auto& expr : m_exprList) expr->Bind(m_pDataSet.get());
  if (!m_pDataSet) return 1;
  for (CGridColumn& column : m_columns) {
    if (column.m_valueKind != SOURCE_COLUMN) continue;
    LONG index = 0;
    CComBSTR name(column.m_valueSource);
    if (SUCCEEDED(m_pDataSet->get_ColumnIndex(name, &index)) && index > 0) {
      column.m_valueIndex = index;
      LONG type = 0;
      m_pDataSet->get_ColumnType(index, &type);
      column.m_dataType = type;
      LONG dec = 0;
      if (type == kDecimalType) m_pDataSet->get_ColumnDec(index, &dec);
      column.m_dataDecimals = type == kDecimalType ? dec : 0;
    } else {
      column.m_valueIndex = -1;
      column.m_dataType = 1;
      column.m_dataDecimals = 0;
    }
  }
  return 0;
}

void CLuGridU::FindDataSetByID(std::u16string_view id, plat::CComPtr<IDataSetU>* out) {
  if (id.empty() || !out) return;
  plat::CComPtr<IDataSetU> found = FindDataSet(site_, std::u16string(id).c_str());
  if (found) *out = found;
}

LONG CLuGridU::AddExpression(std::u16string_view text) { return model_.AddExpression(text); }

void CLuGridU::GetColumnCellValue(LONG row, int kind, int index, std::u16string_view text,
                                  VARIANT* out) const {
  if (!m_pDataSet || !out) return;
  if (index < 0 || index >= static_cast<int>(m_exprList.size())) return;
  VariantClear(out);
  if (kind == SOURCE_EXPR) {
    m_exprList[index]->Evaluate(m_pDataSet.get(), nullptr, row, 0, 0, out, 0);
  } else if (kind == SOURCE_CONST) {
    CComVariant(text).Detach(out);
  }
}

// ---- The dataset with grid rows ----

int CLuGridU::GetRowLevel(LONG row) const {
  LONG level = 0;
  if (!m_pDataSet || FAILED(m_pDataSet->get_RowLevel(row + 1, &level))) return 0;
  return level;
}

void CLuGridU::GetColumnValue(LONG row, LONG col, VARIANT* out) const {
  if (!m_pDataSet || col < 1 || !out) return;
  VariantClear(out);
  m_pDataSet->get_ColumnValue(row + 1, col, out);
}

void CLuGridU::GetSum(LONG col, LONG first, LONG last, VARIANT* out) const {
  if (!m_pDataSet || col < 1 || !out) return;
  VariantClear(out);
  m_pDataSet->get_Sum(col, first + 1, last + 1, out);
}

void CLuGridU::GetMax(LONG col, LONG first, LONG last, VARIANT* out) const {
  if (!m_pDataSet || col < 1 || !out) return;
  VariantClear(out);
  m_pDataSet->get_Max(col, first + 1, last + 1, out);
}

void CLuGridU::GetMin(LONG col, LONG first, LONG last, VARIANT* out) const {
  if (!m_pDataSet || col < 1 || !out) return;
  VariantClear(out);
  m_pDataSet->get_Min(col, first + 1, last + 1, out);
}

void CLuGridU::GetAvg(LONG col, LONG first, LONG last, VARIANT* out) const {
  if (!out) return;
  DOUBLE avg = 0.0;
  if (m_pDataSet && col >= 1) m_pDataSet->get_Avg(col, first + 1, last + 1, &avg);
  VariantClear(out);
  CComVariant(avg).Detach(out);
}

int CLuGridU::GetRealCount(LONG first, LONG last) const {
  LONG count = 0;
  if (!m_pDataSet || FAILED(m_pDataSet->get_RealCount(first + 1, last + 1, &count))) return 0;
  return count;
}

int CLuGridU::GetRowCount() const {
  LONG count = 0;
  if (!m_pDataSet || FAILED(m_pDataSet->get_CountRow(&count))) return 0;
  return count;
}

int CLuGridU::GetRowPosition() const {
  LONG position = 0;
  if (!m_pDataSet || FAILED(m_pDataSet->get_RowPosition(&position))) return -1;
  return position - 1;
}

HRESULT CLuGridU::SetRowPosition(LONG row) {
  if (!m_pDataSet) return 1;
  return m_pDataSet->put_RowPosition(row + 1);
}

int CLuGridU::GetRowMark(LONG row) const {
  LONG mark = 0;
  if (!m_pDataSet || FAILED(m_pDataSet->get_RowMark(row + 1, &mark))) return 0;
  return mark;
}

bool CLuGridU::AppendMarkedRows(std::vector<LONG>* rows) const {
  if (!m_pDataSet) return false;
  plat::CComPtr<IDataSetUMarks> marks = plat::ComQuery<IDataSetUMarks>(m_pDataSet.get());
  LONG count = 0;
  LONG* list = nullptr;
  if (!marks || FAILED(marks->GetMarkedRows(&count, &list))) return false;
  for (LONG i = 0; i < count; ++i) {
    if (list[i] >= 1 && list[i] <= m_rowCount) rows->push_back(list[i] - 1);
  }
  CoTaskMemFree(list);
  return true;
}

HRESULT CLuGridU::SetRowMark(LONG row, LONG mark) {
  if (!m_pDataSet) return 1;
  return m_pDataSet->put_RowMark(row + 1, mark);
}

HRESULT CLuGridU::MarkRows(LONG first, LONG last) {
  if (!m_pDataSet) return 1;
  return m_pDataSet->MarkRows(first + 1, last + 1);
}

HRESULT CLuGridU::ClearAllMarks() {
  if (!m_pDataSet) return 1;
  return m_pDataSet->ClearAllMark();
}

void CLuGridU::UnmarkSelectedRows(LONG old_row) {
  SetRowMark(old_row, 0);
  for (LONG row : selection_.m_selectedRows) SetRowMark(row, 0);
}

// ---- Header texts, merge ranges, move targets ----

// The text of one header element: an expression evaluated for the row (the element's key
// or column id passed along), the named dataset column's text of row 0, or the constant.
std::u16string CLuGridU::HeaderElementText(int kind, int expr, std::u16string_view key,
                                           std::u16string_view text, LONG row) const {
  switch (kind) {
    case SOURCE_EXPR: {
      CComVariant value;
      GetColumnCellValue(row, SOURCE_EXPR, expr, key, &value);
      // The display mask of expression and column texts comes with the cell services.
      return value.vt == VT_BSTR ? std::u16string(plat::BstrView(value.bstrVal)) : u"";
    }
    case SOURCE_COLUMN: {
      if (!m_pDataSet) return {};
      CComBSTR name(text);
      CComBSTR got;
      if (FAILED(m_pDataSet->get_NameString(0, name, &got))) return {};
      return std::u16string(got.view());
    }
    case SOURCE_CONST:
      return std::u16string(text);  // as stored, no mask
    default:
      return {};
  }
}

std::u16string CLuGridU::CellDisplayName(const std::vector<CGridHeaderCell>& cells, int index,
                                         LONG row) const {
  if (index < 0 || index >= static_cast<int>(cells.size())) return {};
  const CGridHeaderCell& cell = cells[index];
  return HeaderElementText(cell.m_textKind, cell.m_textExpr, cell.m_id, cell.m_text, row);
}

std::u16string CLuGridU::GetHeaderText(LONG row, int col) const {
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return {};
  const CGridColumn& column = m_columns[col];
  switch (row) {
    case kHeaderXCell:
      return CellDisplayName(m_xCells, column.m_xCell, -1);
    case kHeaderGCell:
      return CellDisplayName(m_gCells, column.m_gCell, -1);
    case kHeaderTitle:
      return HeaderElementText(column.m_titleKind, column.m_titleExpr, column.m_id, column.m_title,
                               0);
    default:
      return {};
  }
}

std::u16string CLuGridU::MoveTargetEntry(int index, int kind) const {
  const char* format = nullptr;
  std::u16string name;
  auto usable = [&](const auto& list) {
    if (index < 0 || index >= static_cast<int>(list.size())) return false;
    const auto& item = list[index];
    return !item.m_fixed && item.m_visible;
  };
  switch (kind) {
    case 1:
      if (!usable(m_columns)) return {};
      format = "%d,c:";
      name = GetHeaderText(kHeaderTitle, index);
      break;
    case 2:
      if (!usable(m_gCells)) return {};
      format = "%d,g:";
      name = CellDisplayName(m_gCells, index, -1);
      break;
    case 3:
      if (!usable(m_xCells)) return {};
      format = "%d,x:";
      name = CellDisplayName(m_xCells, index, index);
      break;
    default:
      return {};
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, format, index);
  std::u16string entry(prefix, prefix + std::char_traits<char>::length(prefix));
  return entry + name;
}

int CLuGridU::BuildMoveTargetList(int mode, int col) {
  if (m_columns.empty()) return 1;
  model_.m_moveTargets.clear();
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return 0;
  const bool skip_next = [&] {
    CComVariant mode_value = StoredProperty(473);  // HeadMoveMode
    return mode_value.vt == VT_I4 && mode_value.lVal == 1;
  }();
  auto add = [this](int index, int kind) {
    std::u16string entry = MoveTargetEntry(index, kind);
    if (!entry.empty()) model_.m_moveTargets.push_back(std::move(entry));
  };
  auto add_range = [&](int from, int to, int moved, int kind, auto&& wanted) {
    for (int i = from; i <= to; ++i) {
      if (i == moved || (skip_next && i == moved + 1) || !wanted(i)) continue;
      add(i, kind);
    }
  };
  const int g = m_columns[col].m_gCell;
  const int x = m_columns[col].m_xCell;
  switch (mode) {
    case 1:
      if (g >= 0 && g < static_cast<int>(m_gCells.size())) {
        add_range(m_gCells[g].m_firstCol, m_gCells[g].m_lastCol, col, 1, [](int) { return true; });
      } else if (x >= 0 && x < static_cast<int>(m_xCells.size())) {
        add_range(m_xCells[x].m_firstCol, m_xCells[x].m_lastCol, col, 1,
                  [&](int i) { return m_columns[i].m_gCell < 0; });
      } else {
        AddTopLevelMoveTargets(col);
      }
      break;
    case 2:
      if (x >= 0) {
        add_range(0, static_cast<int>(m_gCells.size()) - 1, g, 2,
                  [&](int i) { return m_gCells[i].m_xCell == x; });
      } else {
        AddTopLevelMoveTargets(col);
      }
      break;
    case 3:
      AddTopLevelMoveTargets(col);
      break;
    default:
      break;
  }
  return 0;
}

// ---- IGridU column members ----

HRESULT CLuGridU::GetHdrDispName(LONG row, BSTR colid, BSTR* name) {
  if (!name) return E_POINTER;
  const int col = model_.FindNoCase(plat::BstrView(colid));
  if (col < 0) return S_OK;
  *name = plat::AllocBstr(GetHeaderText(row, col));
  return S_OK;
}

HRESULT CLuGridU::GetHdrDispNameByPos(LONG x, LONG y, BSTR* name) {
  if (!name) return E_POINTER;
  int area = 0, col = -1;
  HitTestCell(x, y, &area, &col);
  *name = plat::AllocBstr(GetHeaderText(area, col));
  return S_OK;
}

HRESULT CLuGridU::GetColumnID(LONG index, BSTR* id) {
  if (!id) return E_POINTER;
  *id = plat::AllocBstr(model_.IdOf(index));
  return S_OK;
}

HRESULT CLuGridU::GetColumnIndex(BSTR colid, LONG* index) {
  if (!index) return E_POINTER;
  *index = model_.IndexOf(plat::BstrView(colid));
  return S_OK;
}

HRESULT CLuGridU::get_CountColumn(LONG* value) {
  if (!value) return E_POINTER;
  *value = model_.Count();
  return S_OK;
}
