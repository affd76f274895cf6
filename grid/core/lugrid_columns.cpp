// The dataset read with the grid's 0-based rows, a dataset found by its id, and the column
// members of IGridU over the grid's columns.
#include "grid/core/lugrid_control.h"
#include "platform/com/bstr.h"

namespace {

using plat::CComVariant;

}  // namespace

// ---- Finding a dataset ----

void CLuGridU::FindDataSetByID(std::u16string_view id, plat::CComPtr<IDataSetU>* out) {
  if (id.empty() || !out) return;
  plat::CComPtr<IDataSetU> found = FindDataSet(site_, std::u16string(id).c_str());
  if (found) *out = found;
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

// ---- IGridU column members ----

HRESULT CLuGridU::GetHdrDispName(LONG row, BSTR colid, BSTR* name) {
  if (!name) return E_POINTER;
  const int col = model_.FindNoCase(plat::BstrView(colid));
  if (col < 0) return S_OK;
  *name = plat::AllocBstr(model_.HeaderText(m_pDataSet.get(), row, col));
  return S_OK;
}

HRESULT CLuGridU::GetHdrDispNameByPos(LONG x, LONG y, BSTR* name) {
  if (!name) return E_POINTER;
  int area = 0, col = -1;
  HitTestCell(x, y, &area, &col);
  *name = plat::AllocBstr(model_.HeaderText(m_pDataSet.get(), area, col));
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
