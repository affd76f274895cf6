// The IMGridU methods. Each checks its preconditions and answers S_OK; the work is done by
// the engine's scrolling, row tree, row edit, image, menu and fitting parts and by the
// exporter. The export title and footer lines and the export path are kept here.
#include "mgrid/control/mgrid_control.h"
#include "platform/com/bstr.h"
#include "platform/win/input.h"
#include "platform/win/window.h"

HRESULT CLuMGridU::Focus() {
  if (hwnd_) SetFocus(hwnd_);
  return S_OK;
}

HRESULT CLuMGridU::TrackPopupMenu(LONG x, LONG y) {
  ShowPopupMenu(x, y);
  return S_OK;
}

HRESULT CLuMGridU::ActivateEdit() {
  if (!hwnd_ || !dataset_ || !cell_mode_ || !current_column_ || EditShown()) return S_OK;
  if (current_column_->edit.IsInCellEdit()) OpenEditEditor(false);
  return S_OK;
}

HRESULT CLuMGridU::FitArrange() {
  CMGridEngine::FitArrange();
  return S_OK;
}

HRESULT CLuMGridU::Expand(LONG row) {
  if (!dataset_ || tree_.type == 0 || screen_rows_.empty()) return S_OK;
  CMGridRowNode* node = tree_.FindByRow(row);
  if (node && node->state == 3 && ToggleRowNode(node)) Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::ExpandAll() {
  if (dataset_ && tree_.type != 0 && !screen_rows_.empty()) ExpandAllRows();
  return S_OK;
}

HRESULT CLuMGridU::Collapse(LONG row) {
  if (!dataset_ || tree_.type == 0 || screen_rows_.empty()) return S_OK;
  CMGridRowNode* node = tree_.FindByRow(row);
  if (node && node->state == 2 && ToggleRowNode(node)) Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::CollapseAll() {
  if (dataset_ && tree_.type != 0 && !screen_rows_.empty()) CollapseAllRows();
  return S_OK;
}

HRESULT CLuMGridU::Insert(LONG index, LONG option, BSTR value) {
  if (!dataset_) return S_OK;
  if (index < 0 && option != 2 && option != 3) return S_OK;
  const std::u16string_view text = plat::BstrView(value);
  if (tree_.type == 0) InsertFlatRow(index, option, text);
  if (tree_.type == 1) InsertGroupTreeRow(index, option, text);
  if (tree_.type == 2) InsertLevelTreeRow(index, option, text);
  return S_OK;
}

HRESULT CLuMGridU::Delete(LONG index) {
  if (!dataset_ || index < 0) return S_OK;
  const long rows = CountRow();
  if (rows < 1 || rows < index) return S_OK;
  BOOL keep = FALSE;
  dataset_->get_ViewDeletedRow(&keep);
  DeleteRows(index, keep != FALSE);
  return S_OK;
}

HRESULT CLuMGridU::Move(LONG source, LONG target, LONG option) {
  if (!dataset_ || source < 0 || target < 0) return S_OK;
  const long rows = CountRow();
  if (rows < 1 || source > rows || target > rows || tree_.type == 0) return S_OK;
  if (tree_.type == 2) MoveLevelTreeRows(source, target, option);
  if (tree_.type == 1) MoveGroupTreeRows(source, target);
  return S_OK;
}

HRESULT CLuMGridU::ExportTitle(LONG option, BSTR value) {
  if (option == 0) title_lines_.clear();
  if (option == 1) title_lines_.emplace_back(plat::BstrView(value));
  return S_OK;
}

HRESULT CLuMGridU::ExportFooter(LONG option, BSTR value) {
  if (option == 0) footer_lines_.clear();
  if (option == 1) footer_lines_.emplace_back(plat::BstrView(value));
  return S_OK;
}

HRESULT CLuMGridU::GridToExcel(BSTR sheet, BSTR path, LONG option) {
  if (!dataset_) return S_OK;
  sheet_name_ = plat::BstrView(sheet);
  export_path_ = plat::BstrView(path);
  export_options_ = option;
  exporter_.GridToExcel(sheet_name_, export_path_, option);
  return S_OK;
}

HRESULT CLuMGridU::GridToHtml(BSTR path, LONG option) {
  if (!dataset_) return S_OK;
  export_path_ = plat::BstrView(path);
  export_options_ = option;
  exporter_.GridToHtml(std::u16string(export_path_), option);
  return S_OK;
}

HRESULT CLuMGridU::UpdateImageSet(BSTR ref_colid, LONG start_row, LONG end_row) {
  if (!dataset_) return S_OK;
  LONG column = 0;
  dataset_->get_ColumnIndex(ref_colid, &column);
  // The end row itself is not refreshed.
  for (LONG row = start_row; row < end_row; ++row) RefreshImageCell(column, row);
  Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::GetGTESaveFileName(BSTR* v) {
  if (!v) return E_POINTER;
  *v = SysAllocStringLen(export_path_.data(), static_cast<UINT>(export_path_.size()));
  return S_OK;
}

HRESULT CLuMGridU::SetScrolling(LONG row, LONG col) {
  CMGridEngine::SetScrolling(row, col);
  return S_OK;
}
