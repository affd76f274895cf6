// The grid following its dataset (cookie 1) and its image set (cookie 2): re-applying the
// columns on a new layout, keeping the current row and the row marks in step with the
// dataset, taking the sort mark back from the dataset's SortExpr, and telling script when
// the current cell moved. Every handler answers S_OK.
#include "grid/core/lugrid_control.h"
#include "platform/com/bstr.h"

namespace {

using plat::CComVariant;

constexpr LONG kDataSetCookie = 1;
constexpr LONG kImageSetCookie = 2;

}  // namespace

HRESULT CLuGridU::OnLoadStarted(LONG) {
  m_loading = true;
  m_firstRowsPending = true;
  m_topRow = 0;
  if (model_.m_hasCrosstab) ParseColumnFormat();
  BindColumnsToDataSet();
  RefreshLayout(FALSE);
  return S_OK;
}

HRESULT CLuGridU::OnLayoutChanged(LONG, LONG) {
  m_sortCol = -1;
  m_sortDescending = false;
  if (model_.m_hasCrosstab) ParseColumnFormat();
  BindColumnsToDataSet();
  if (m_redraw && (m_cachedRowCount <= 0 || !m_loading)) RefreshLayout(FALSE);
  return S_OK;
}

HRESULT CLuGridU::OnLoadProcess(LONG, LONG rowcount) {
  if (!m_redraw && !m_firstRowsPending) return S_OK;
  if (m_cachedRowCount > 0) {
    m_cachedRowCount = rowcount;
    UpdateVScrollBar(TRUE);
    if (m_firstRowsPending) {
      m_firstRowsPending = false;
      RefreshLayout(FALSE);
    }
  } else {
    RefreshLayout(FALSE);
  }
  return S_OK;
}

// The single-column sort mark from the dataset's SortExpr: "-" in front means descending;
// one leading "-", "+" or blank is dropped and the rest must be a column id exactly.
void CLuGridU::TakeSortFromDataSet() {
  m_sortCol = -1;
  m_sortDescending = false;
  if (!m_pDataSet) return;
  plat::CComBSTR expr;
  if (FAILED(m_pDataSet->get_SortExpr(&expr))) return;
  std::u16string_view text = expr.view();
  if (text.empty()) return;
  if (text[0] == u'-') m_sortDescending = true;
  if (text[0] == u'-' || text[0] == u'+' || text[0] == u' ') text.remove_prefix(1);
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (m_columns[i].m_id == text) {
      m_sortCol = static_cast<int>(i);
      break;
    }
  }
}

HRESULT CLuGridU::OnLoadCompleted(LONG cookie, LONG) {
  m_loading = false;
  TakeSortFromDataSet();
  if (cookie == kDataSetCookie) {
    m_dataSetReady = true;
  } else if (cookie == kImageSetCookie) {
    m_imageSetReady = true;
  }
  ReloadImageColumnPictures();
  RefreshLayout(FALSE);
  if (cookie == kDataSetCookie && model_.m_keyCountPending && !model_.m_allColumnsFound &&
      m_pDataSet) {
    bool missing = false;
    model_.CountKeyColumns(m_pDataSet.get(), &missing);
    model_.m_allColumnsFound = true;
    model_.m_keyCountPending = false;
  }
  return S_OK;
}

HRESULT CLuGridU::CanRowPosChange(LONG, LONG, BOOL* change) {
  if (change) *change = VARIANT_TRUE;  // the grid never refuses the move
  // The open editor's text goes to its cell through the editor's own commit (its rules and
  // OnExit), before the row moves.
  if (EditorVisible() && m_pDataSet) CommitEditor(0, 0, 1);
  return S_OK;
}

HRESULT CLuGridU::OnRowPosChanged(LONG, LONG row) {
  if (GetRowCount() > 0) m_rowMovedSinceImageLoad = true;
  if (!m_redraw) return S_OK;
  m_redraw = VARIANT_FALSE;
  if (m_curRow != GetRowPosition()) {
    if (m_editable && EditorVisible()) CommitEditor(0, 0, 1);
    const LONG old_row = m_curRow;
    m_cachedRowCount = GetRowCount();
    m_curRow = GetRowPosition();
    ResetBlockSelection();
    if (m_multiRowSelect) {
      if (!m_mousePressing) {
        UnmarkSelectedRows(old_row);
        SetRowMark(m_curRow, 1);
      }
      selection_.m_selectedRows.clear();
      selection_.m_selAnchor = m_curRow;
      selection_.AddSelectedRows(m_curRow, -1);
      RedrawNow(FALSE, FALSE, 0, -1);
    } else {
      ClearAllMarks();
      selection_.m_selectedRows.clear();
      selection_.m_selAnchor = m_curRow;
      SetRowMark(m_curRow, 1);
      selection_.AddSelectedRows(m_curRow, -1);
      if (old_row >= m_topRow && old_row < m_cachedRowCount)
        RedrawNow(FALSE, FALSE, old_row - m_topRow, 1);
    }
    LONG delta = 0;
    if (m_curRow >= 0 && m_curRow < m_topRow) {
      delta = m_curRow - m_topRow;
    } else if (m_fullRows > 0 && m_curRow >= m_topRow + m_fullRows - 1) {
      delta = m_curRow - (m_topRow + m_fullRows - 1);
    }
    if (delta != 0 && ScrollRows(delta, FALSE, FALSE)) {
      UpdateVScrollBar(TRUE);
    } else {
      RedrawNow(FALSE, FALSE, m_curRow - m_topRow, 1);
    }
    if (m_allShowEdit && IsCellEditable(m_curRow, m_curCol)) ShowEditor(TRUE, TRUE);
  }
  if (row == 0 && m_cachedRowCount != 0) m_dataPresent = true;
  m_redraw = VARIANT_TRUE;
  return S_OK;
}

void CLuGridU::FireColumnPosChangedIfCellMode() {
  if (m_cellSelect && !m_columns.empty())
    events_.Fire_OnColumnPosChanged(m_curRow + 1, CurrentColumnId());
}

HRESULT CLuGridU::OnRowsetChanged(LONG) {
  if (!m_redraw) return S_OK;
  RefreshLayout(FALSE);
  FireColumnPosChangedIfCellMode();
  return S_OK;
}

HRESULT CLuGridU::OnRowStatChanged(LONG, LONG) { return S_OK; }

// A changed cell may change a summary total; the cell itself repaints with the rows.
void CLuGridU::OnColumnDataChanged(LONG, LONG) {
  view_->OnDataChanged();
  Repaint(false);
}

HRESULT CLuGridU::OnRowInserted(LONG cookie, LONG) {
  if (m_imageRefreshRequested && cookie == kDataSetCookie) ReloadImageColumns();
  if (!m_redraw) return S_OK;
  RefreshLayout(TRUE);
  if (m_curRow >= 0) FireColumnPosChangedIfCellMode();
  return S_OK;
}

HRESULT CLuGridU::OnRowDeleted(LONG, LONG) {
  if (!m_redraw) return S_OK;
  if (m_editable && EditorVisible()) HideEditor();
  RefreshLayout(FALSE);
  if (m_curRow >= 0) FireColumnPosChangedIfCellMode();
  return S_OK;
}

HRESULT CLuGridU::OnColumnChanged(LONG cookie, LONG row, LONG col) {
  if (m_imageRefreshRequested && cookie == kDataSetCookie) {
    ReloadImageColumns();
  } else {
    RefreshColumnImages(row, col);
  }
  if (!m_redraw) return S_OK;
  CComVariant invalidate_cell = StoredProperty(465);  // InvalidateCell
  if (row > 0 && col > 0 && invalidate_cell.vt == VT_BOOL && invalidate_cell.boolVal) {
    OnColumnDataChanged(row, col);
  } else {
    Repaint(false);
  }
  if (!m_columns.empty() && m_curCol >= 0 && m_curCol < static_cast<int>(m_columns.size())) {
    const CGridColumn& column = m_columns[m_curCol];
    if (column.m_editStyle != EDITSTYLE_LOOKUP && !column.Rare().m_searchLookup && m_allShowEdit &&
        IsCellEditable(m_curRow, m_curCol)) {
      ShowEditor(TRUE, TRUE);
    }
  }
  return S_OK;
}

HRESULT CLuGridU::OnImageSetLoadError(LONG) {
  // The link is let go for good; a later ImgDataID makes a new one.
  if (image_link_) std::exchange(image_link_, nullptr)->Unbind();
  m_pImageSet.Release();
  return S_OK;
}
