// The grid following its dataset and image set: load notices re-apply the layout and grow
// the flat rows, the dataset's current row moves the grid's selection (never echoed back
// while the grid itself puts it), and inserted or deleted rows keep the row tree in step.
#include <algorithm>

#include "mgrid/control/mgrid_control.h"

// ---- Load notices (the image set's start and end run the same handlers) ----

HRESULT CLuMGridU::OnLoadStarted(LONG) {
  ClearGroupCache();
  if (!props_.column_info.empty()) ApplyLayout();
  loading_ = true;
  return S_OK;
}

HRESULT CLuMGridU::OnLayoutChanged(LONG, LONG) {
  ClearGroupCache();
  if (!loading_ && hwnd_) ApplyLayout();
  return S_OK;
}

HRESULT CLuMGridU::OnLoadProcess(LONG, LONG rowcount) {
  ClearGroupCache();
  loading_ = true;
  if (!hwnd_) return S_OK;
  if (tree_.type == 0) {
    AppendFlatRows(static_cast<long>(tree_.GetNodeCount()) + 1, rowcount);
    if (!screen_rows_.empty()) {
      UpdateScrollBars(2);
    } else {
      RebuildRowList();
      UpdateScrollBars(2);
      Redraw(nullptr);
    }
  } else if (tree_.type == 2) {
    AddLevelRows(rowcount);
    UpdateScrollBars(2);
    if (screen_rows_.empty()) {
      RebuildRowList();
      Redraw(nullptr);
    }
  }
  return S_OK;
}

HRESULT CLuMGridU::OnLoadCompleted(LONG, LONG) {
  ClearGroupCache();
  if (hwnd_) ApplyLayout();
  loading_ = false;
  return S_OK;
}

HRESULT CLuMGridU::CanRowPosChange(LONG, LONG, BOOL* change) {
  if (change) *change = -1;
  return S_OK;
}

HRESULT CLuMGridU::OnImageSetLoadError(LONG) {
  // The link stays for a later ImageDataID; it leaves the image set now.
  if (image_link_) image_link_->BindByID(this, nullptr, kMGridImageSetCookie);
  image_set_.Release();
  loading_ = false;
  return S_OK;
}

// ---- The current row ----

void CLuMGridU::BringRowOnScreen(CMGridRowNode* node) {
  const long n = GetRowsPerPage();
  if (n <= 0 || !node) return;
  if (ScreenIndexOf(node) < 0) {
    // One of the n - 1 rows after the first screen row: the page from the same first row.
    bool near = false;
    if (!screen_rows_.empty()) {
      CMGridRowNode* walk = screen_rows_.front();
      for (long i = 0; walk && i < n; ++i, walk = tree_.NextVisible(walk)) {
        if (walk == node) near = true;
      }
    }
    if (near) {
      CMGridRowNode* first = screen_rows_.front();
      screen_rows_.clear();
      for (CMGridRowNode* w = first; w && static_cast<long>(screen_rows_.size()) <= n;
           w = tree_.NextVisible(w))
        screen_rows_.push_back(w);
    } else {
      // The row about the middle of the page.
      const long h = (n + 1) / 2;
      std::vector<CMGridRowNode*> rows;
      for (CMGridRowNode* w = node; w && static_cast<long>(rows.size()) < n + 1 - h;
           w = tree_.NextVisible(w))
        rows.push_back(w);
      std::vector<CMGridRowNode*> before;
      for (CMGridRowNode* w = tree_.PrevVisible(node);
           w && w != tree_.GetRoot() && static_cast<long>(before.size()) < h;
           w = tree_.PrevVisible(w))
        before.push_back(w);
      rows.insert(rows.begin(), before.rbegin(), before.rend());
      for (CMGridRowNode* w = rows.empty() ? nullptr : tree_.NextVisible(rows.back());
           w && static_cast<long>(rows.size()) < n + 1; w = tree_.NextVisible(w))
        rows.push_back(w);
      screen_rows_ = std::move(rows);
    }
  }
  UpdateScrollBars(2);
  // The first screen row becomes the top row.
  top_row_ = screen_rows_.empty() ? 1 : std::max<long>(VisibleIndexOf(screen_rows_.front()), 1);
  if (mouse_state_ == 6) CancelBlockSelection();
}

HRESULT CLuMGridU::OnRowPosChanged(LONG cookie, LONG row) {
  if (!hwnd_ || suppress_notices_) return S_OK;
  if (cookie != kMGridOwnCookie) ClearGroupCache();
  const long position = DataSetRowPosition();
  CMGridRowNode* grid_row = GridRow();
  if (position != GetRowIndex(grid_row) && cell_mode_ && current_column_ && EditShown())
    EditorExit(kExitFocusLost);
  CMGridRowNode* node = tree_.FindByRow(row);
  if (!node) {
    current_row_ = nullptr;
    selected_rows_.clear();
    if (cookie == kMGridOwnCookie) {
      UpdateScrollBars(2);
      Redraw(nullptr);
    }
    return S_OK;
  }
  tree_.ExpandAncestors(node);
  if (!cell_mode_) {
    if (!selected_rows_.empty() && selected_rows_.front() == node && cookie != kMGridOwnCookie)
      return S_OK;
    selected_rows_.assign(1, node);
  } else {
    if (current_row_) {
      if (current_row_ == node && cookie != kMGridOwnCookie) return S_OK;
      if (!current_column_) return S_FALSE;
      if (current_column_->edit.IsInCellEdit() && EditShown()) EditorExit(kExitFocusLost);
    }
    current_row_ = node;
  }
  BringRowOnScreen(node);
  Redraw(nullptr);
  return S_OK;
}

// ---- Rows changed in place, inserted, deleted ----

HRESULT CLuMGridU::OnRowsetChanged(LONG) {
  ClearGroupCache();
  if (!hwnd_ || suppress_notices_) return S_OK;
  CancelBlockSelection();
  const long current = GetRowIndex(current_row_);
  std::vector<long> selected;
  for (CMGridRowNode* s : selected_rows_) selected.push_back(GetRowIndex(s));
  screen_rows_.clear();
  current_row_ = nullptr;
  selected_rows_.clear();
  BuildRows();
  UpdateScrollBars(3);
  // The current row and column stay where their dataset rows still are.
  current_row_ = current ? tree_.FindByRow(current) : nullptr;
  for (long row : selected)
    if (CMGridRowNode* n = tree_.FindByRow(row)) selected_rows_.push_back(n);
  RebuildRowList();
  Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::OnRowStatChanged(LONG, LONG) {
  ClearGroupCache();
  return S_OK;
}

void CLuMGridU::AfterRowInserted(long row) {
  const long added = static_cast<long>(tree_.GetNodeCount()) + 1;
  tree_.AppendRows(added, added);
  UpdateScrollBars(2);
  if (row < top_row_) ++top_row_;
  CMGridRowNode* node = tree_.FindByRow(DataSetRowPosition());
  if (node) {
    if (cell_mode_) {
      current_row_ = node;
      if (!current_column_) current_column_ = ColumnAt(0);
    } else {
      selected_rows_.assign(1, node);
    }
  }
  RebuildRowList();
  if (node) BringRowOnScreen(node);
}

void CLuMGridU::AfterRowDeleted(long row) {
  LONG view_deleted = 0;
  dataset_->get_ViewDeletedRow(&view_deleted);
  if (view_deleted && CountRow() == static_cast<long>(tree_.GetNodeCount())) return;
  if (tree_.RemoveLastWaiting()) {
    screen_rows_.clear();
  } else if (CMGridRowNode* last = tree_.GetLastNode(); last != tree_.GetRoot()) {
    // Nothing keeps pointing at the node that goes.
    screen_rows_.clear();
    std::erase(selected_rows_, last);
    if (current_row_ == last) current_row_ = nullptr;
    tree_.Remove(last);
  }
  UpdateScrollBars(2);
  if (row < top_row_ && top_row_ > 1) --top_row_;
  CMGridRowNode* node = tree_.FindByRow(DataSetRowPosition());
  if (!node) {
    current_row_ = nullptr;
    selected_rows_.clear();
    screen_rows_.clear();
    return;
  }
  if (cell_mode_) {
    current_row_ = node;
  } else {
    SelectFromRowMarks();
  }
  RebuildRowList();
  BringRowOnScreen(node);
}

HRESULT CLuMGridU::OnRowInserted(LONG, LONG row) {
  ClearGroupCache();
  if (!hwnd_ || suppress_notices_) return S_OK;
  if (tree_.type == 0) {
    AfterRowInserted(row);
  } else {
    // Tree and group rows are built again, so no node keeps pointing at moved data.
    OnRowsetChanged(kMGridDataSetCookie);
  }
  Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::OnRowDeleted(LONG, LONG row) {
  ClearGroupCache();
  if (!hwnd_ || suppress_notices_ || !dataset_) return S_OK;
  if (tree_.type == 0) {
    AfterRowDeleted(row);
  } else {
    OnRowsetChanged(kMGridDataSetCookie);
  }
  Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::OnColumnChanged(LONG, LONG row, LONG col) {
  ClearGroupCache();
  if (!hwnd_ || suppress_notices_) return S_OK;
  RefreshImageCell(col, row);
  Redraw(nullptr);
  return S_OK;
}
