// Sorting from the header: SortView (whether a title click sorts and where the mark shows),
// DescendSortView, MultiSort and ResetSortView, the single- and multi-column clicks that
// write the dataset's SortExpr and fire OnSort, and the mark each title shows. The grid
// never orders rows itself; the dataset's change notice repaints it.
#include "grid/core/grid_events.h"
#include "grid/core/lugrid_control.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

namespace {

using plat::CComVariant;

constexpr DISPID kDispSortView = 114;

}  // namespace

HRESULT CLuGridU::get_SortView(BSTR* value) {
  if (!value) return E_POINTER;
  CComVariant text = StoredProperty(kDispSortView);
  *value = text.vt == VT_BSTR ? SysAllocString(text.bstrVal) : nullptr;
  return S_OK;
}

HRESULT CLuGridU::put_SortView(BSTR value) {
  if (!value) return S_OK;
  const std::u16string_view text = plat::BstrView(value);
  PutStoredProperty(kDispSortView, CComVariant(text));
  int mode = m_sortViewMode;
  constexpr std::u16string_view kModes[] = {u"FALSE", u"LEFT", u"RIGHT", u"HIDDEN"};
  for (int i = 0; i < 4; ++i) {
    if (support::EqualNoCaseAscii(text, kModes[i])) mode = i;
  }
  if (mode == m_sortViewMode) return S_OK;
  m_sortViewMode = mode;
  if (m_redraw && UserMode()) {
    m_redraw = VARIANT_FALSE;
    RedrawNow(TRUE, FALSE, 0, m_rowsOnScreen);
    m_redraw = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT CLuGridU::get_DescendSortView(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_descendSortView ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuGridU::put_DescendSortView(SHORT value) {
  m_descendSortView = value == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}

HRESULT CLuGridU::get_MultiSort(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_multiSort ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuGridU::put_MultiSort(SHORT value) {
  m_multiSort = value == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}

HRESULT CLuGridU::ResetSortView() {
  if (m_sortViewMode == 0) return S_OK;
  m_sortCol = -1;
  m_sortDescending = false;
  if (m_pDataSet) m_pDataSet->put_SortExpr(plat::CComBSTR(u""));
  for (CGridColumn& column : m_columns) column.SetRare(&CGridColumnRare::m_sortState, 0);
  // The header alone shows the marks.
  if (HasWindow()) RedrawNow(TRUE, FALSE, 0, 0);
  return S_OK;
}

// The checks both clicks share: header sorting on, a sortable column, a dataset, and a click
// on the column's own title (bands 2 and 3 count only over columns without such a cell).
bool CLuGridU::SortClickApplies(int col, int band) const {
  if (m_sortViewMode == 0 || !m_pDataSet) return false;
  if (col < 0 || col >= static_cast<int>(m_columns.size()) || !m_columns[col].m_sortable) {
    return false;
  }
  const CGridColumn& c = m_columns[col];
  const bool has_g = !m_gCells.empty(), has_x = !m_xCells.empty();
  if (band == 2 && ((has_g && c.m_gCell >= 0) || (has_x && c.m_xCell >= 0))) return false;
  if (band == 3 && has_x && c.m_xCell >= 0) return false;
  return true;
}

void CLuGridU::SortByHeaderClick(int col, int band) {
  if (!SortClickApplies(col, band)) return;
  if (col == m_sortCol) {
    m_sortDescending = !m_sortDescending;
  } else {
    m_sortCol = col;
    m_sortDescending = m_descendSortView == 1;
  }
  std::u16string expr = m_sortDescending ? u"-" : u"";
  expr += m_columns[col].m_id;
  m_pDataSet->put_SortExpr(plat::CComBSTR(expr));
  m_pDataSet->Sort();
  events_.Fire(GRIDEVENT_OnSort, {CComVariant(std::u16string_view(expr)),
                                  CComVariant(LONG{m_sortDescending ? 2 : 1})});
}

void CLuGridU::MultiSortByHeaderClick(int col, int band) {
  if (!SortClickApplies(col, band)) return;
  // "+" and "-" separate the columns of the expression: an id holding one could not be read
  // back unambiguously, so such a column does not join it.
  const std::u16string& id = m_columns[col].m_id;
  if (id.find_first_of(u"+-") != std::u16string::npos) return;
  m_redraw = VARIANT_FALSE;
  CGridColumn& clicked = m_columns[col];
  const int state = (clicked.Rare().m_sortState + 1) % 3;
  clicked.SetRare(&CGridColumnRare::m_sortState, state);
  if (state == 0) m_sortCol = -1;
  std::u16string expr;
  for (const CGridColumn& c : m_columns) {
    const int sort_state = c.Rare().m_sortState;
    if (sort_state == 1 || sort_state == 2) {
      expr += sort_state == 1 ? u'+' : u'-';
      expr += c.m_id;
    }
  }
  if (!expr.empty()) {
    m_pDataSet->put_SortExpr(plat::CComBSTR(expr));
    m_pDataSet->Sort();
  }
  m_redraw = VARIANT_TRUE;
  RefreshLayout(FALSE);
  events_.Fire(GRIDEVENT_OnSort,
               {CComVariant(std::u16string_view(id)), CComVariant(LONG{state})});
}

int CLuGridU::SortMarkOf(int col) const {
  if (m_sortViewMode == 0 || m_sortViewMode == 3) return 0;
  if (col < 0 || col >= static_cast<int>(m_columns.size()) || !m_columns[col].m_sortable) return 0;
  int state = 0;
  if (m_multiSort) {
    state = m_columns[col].Rare().m_sortState;
  } else if (col == m_sortCol) {
    state = m_sortDescending ? 2 : 1;
  }
  return state == 1 ? kSortMarkAscending : state == 2 ? kSortMarkDescending : kSortMarkUnsorted;
}
