// The grid's seams to its view, editor, image and export parts. Each records its call in
// the seam log and does the least the grid's own logic relies on; the view, the editor and
// the image columns fill them in.
#include <string>

#include "grid/core/lugrid_control.h"

namespace {

std::string Flags(std::initializer_list<long> values) {
  std::string out;
  for (long v : values) {
    if (!out.empty()) out += ',';
    out += std::to_string(v);
  }
  return out;
}

}  // namespace

BOOL CLuGridU::RecalcLayout() {
  Seam("RecalcLayout");
  return FALSE;
}

void CLuGridU::RedrawNow(BOOL header, BOOL flag, LONG first, LONG count) {
  Seam("RedrawNow(" + Flags({header, flag, first, count}) + ")");
}

// Of the layout refresh only the re-reading of the current row lives here until the view
// does the rest.
void CLuGridU::RefreshLayout(BOOL reread) {
  Seam("RefreshLayout(" + Flags({reread}) + ")");
  if (reread) m_curRow = GetRowPosition();
}

void CLuGridU::UpdateScrollBars() { Seam("UpdateScrollBars"); }

void CLuGridU::UpdateVScrollBar(BOOL redraw) { Seam("UpdateVScrollBar(" + Flags({redraw}) + ")"); }

void CLuGridU::UpdateHScrollBar(BOOL redraw) { Seam("UpdateHScrollBar(" + Flags({redraw}) + ")"); }

BOOL CLuGridU::ScrollRows(LONG delta, BOOL flag, BOOL force) {
  Seam("ScrollRows(" + Flags({delta, flag, force}) + ")");
  return FALSE;
}

BOOL CLuGridU::ScrollColumns(LONG delta, BOOL flag, BOOL force) {
  Seam("ScrollColumns(" + Flags({delta, flag, force}) + ")");
  return FALSE;
}

BOOL CLuGridU::IsColumnVisible(int col, BOOL) const {
  return col >= 0 && col < static_cast<int>(m_columns.size()) && m_columns[col].m_visible;
}

// Editable while a dataset is bound, Editable is on and the column takes edits; the
// editor window and the row's write status join the test with the in-cell editor.
BOOL CLuGridU::IsCellEditable(LONG row, int col) const {
  if (!m_pDataSet || !m_editable || row < 0) return FALSE;
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return FALSE;
  return m_columns[col].m_editKind != EDIT_NONE;
}

void CLuGridU::ShowEditor(BOOL first, BOOL second) {
  Seam("ShowEditor(" + Flags({first, second}) + ")");
}

void CLuGridU::CommitEditor(BOOL a, BOOL b, BOOL c) {
  Seam("CommitEditor(" + Flags({a, b, c}) + ")");
}

void CLuGridU::CreateEditor() { Seam("CreateEditor"); }
void CLuGridU::DestroyEditor() { Seam("DestroyEditor"); }
void CLuGridU::HideEditor() { Seam("HideEditor"); }
void CLuGridU::CreateGridFont() { Seam("CreateGridFont"); }
void CLuGridU::RefreshCurrentCell() { Seam("RefreshCurrentCell"); }
void CLuGridU::ClearImageCache() { Seam("ClearImageCache"); }

void CLuGridU::LoadImageColumnPictures(std::u16string_view colid) {
  Seam("LoadImageColumnPictures(" + std::string(colid.begin(), colid.end()) + ")");
}

void CLuGridU::ReloadImageColumns() { Seam("ReloadImageColumns"); }

int CLuGridU::RefreshColumnImages(LONG row, LONG col) {
  Seam("RefreshColumnImages(" + Flags({row, col}) + ")");
  return 0;
}

void CLuGridU::OnColumnDataChanged(LONG row, LONG col) {
  Seam("OnColumnDataChanged(" + Flags({row, col}) + ")");
}

void CLuGridU::ResetBlockSelection() { Seam("ResetBlockSelection"); }
void CLuGridU::TakeFocus() { Seam("TakeFocus"); }

void CLuGridU::HitTestCell(LONG, LONG, int* area, int* col) {
  // Without a layout every point lies outside the header.
  *area = 0;
  *col = -1;
}

void CLuGridU::AddTopLevelMoveTargets(int col) {
  Seam("AddTopLevelMoveTargets(" + Flags({col}) + ")");
}
