// The grid's seams to its view, editor, image and export parts. Layout, painting, scroll
// bars and pictures go to the grid's view when the view library installed one; without it
// (and for the editor and exports, which come later) each seam records its call in the seam
// log and does the least the grid's own logic relies on.
#include <cmath>
#include <string>

#include "common/font_fix.h"
#include "common/msg_resource.h"
#include "grid/core/lugrid_control.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"

namespace {

std::string Flags(std::initializer_list<long> values) {
  std::string out;
  for (long v : values) {
    if (!out.empty()) out += ',';
    out += std::to_string(v);
  }
  return out;
}

GridViewFactory g_view_factory = nullptr;

// The font face of the control code page when the container gives none.
constexpr UINT kDefaultFaceMessage = 903;

}  // namespace

void SetGridViewFactory(GridViewFactory factory) { g_view_factory = factory; }

void CLuGridU::CreateViewIfInstalled() {
  if (g_view_factory && !view_) view_ = g_view_factory(*this);
}

HRESULT CLuGridU::OnDraw(HDC dc, const RECTL& bounds) {
  if (view_) return view_->OnDraw(dc, bounds);
  Seam("OnDraw");
  return plat::ControlBase::OnDraw(dc, bounds);
}

// Without a view the grid stays windowless.
HWND CLuGridU::CreateControlWindow(HWND parent, LPCRECT position) {
  if (view_) return view_->CreateControlWindow(parent, position);
  return plat::ControlBase::CreateControlWindow(parent, position);
}

void CLuGridU::MoveControlWindow(const RECTL& position) {
  if (view_) view_->MoveControlWindow(position);
}

void CLuGridU::DestroyControlWindow() {
  if (view_) view_->DestroyControlWindow();
}

BOOL CLuGridU::RecalcLayout() {
  if (view_) return view_->RecalcLayout();
  Seam("RecalcLayout");
  return FALSE;
}

void CLuGridU::RedrawNow(BOOL header, BOOL flag, LONG first, LONG count) {
  if (view_) return view_->RedrawNow(header, flag, first, count);
  Seam("RedrawNow(" + Flags({header, flag, first, count}) + ")");
}

// Without a view only the re-reading of the current row happens.
void CLuGridU::RefreshLayout(BOOL reread) {
  if (view_) return view_->RefreshLayout(reread);
  Seam("RefreshLayout(" + Flags({reread}) + ")");
  if (reread) m_curRow = GetRowPosition();
}

void CLuGridU::UpdateScrollBars() {
  if (view_) return view_->UpdateScrollBars();
  Seam("UpdateScrollBars");
}

void CLuGridU::UpdateVScrollBar(BOOL redraw) {
  if (view_) return view_->UpdateVScrollBar(redraw);
  Seam("UpdateVScrollBar(" + Flags({redraw}) + ")");
}

void CLuGridU::UpdateHScrollBar(BOOL redraw) {
  if (view_) return view_->UpdateHScrollBar(redraw);
  Seam("UpdateHScrollBar(" + Flags({redraw}) + ")");
}

BOOL CLuGridU::ScrollRows(LONG delta, BOOL flag, BOOL force) {
  if (view_) return view_->ScrollRows(delta, flag, force);
  Seam("ScrollRows(" + Flags({delta, flag, force}) + ")");
  return FALSE;
}

BOOL CLuGridU::ScrollColumns(LONG delta, BOOL flag, BOOL force) {
  if (view_) return view_->ScrollColumns(delta, flag, force);
  Seam("ScrollColumns(" + Flags({delta, flag, force}) + ")");
  return FALSE;
}

BOOL CLuGridU::IsColumnVisible(int col, BOOL) const {
  return col >= 0 && col < static_cast<int>(m_columns.size()) && m_columns[col].m_visible;
}

// A cell takes edits when a dataset is bound, Editable is on, its column is bound and not
// "edit" none, its show and edit expressions are true for the row, and the dataset lets the
// cell be written.
BOOL CLuGridU::IsCellEditable(LONG row, int col) const {
  if (row < 0 || !ColumnTakesEdits(col)) return FALSE;
  return IsCellEditableInRow(row, col);
}

bool CLuGridU::ColumnTakesEdits(int col) const {
  if (!m_pDataSet || !m_editable) return false;
  if (col < 0 || col >= static_cast<int>(m_columns.size())) return false;
  const CGridColumn& c = m_columns[col];
  return c.m_valueIndex > 0 && c.m_editKind != EDIT_NONE;
}

void CLuGridU::ShowEditor(BOOL first, BOOL second) {
  if (view_) {
    view_->ShowEditor(first, second);
    return;
  }
  Seam("ShowEditor(" + Flags({first, second}) + ")");
}

void CLuGridU::CommitEditor(BOOL a, BOOL b, BOOL c) {
  if (view_) {
    view_->CommitEditor(a, b, c);
    return;
  }
  Seam("CommitEditor(" + Flags({a, b, c}) + ")");
}

void CLuGridU::CreateEditor() {
  if (view_) return view_->CreateEditor();
  Seam("CreateEditor");
}
void CLuGridU::DestroyEditor() {
  if (view_) return view_->DestroyEditor();
  Seam("DestroyEditor");
}
void CLuGridU::HideEditor() { Seam("HideEditor"); }
// The grid font from FontName and FontSize on the screen, else the face of the control
// code page's message 903 ("Arial" without one); replaces the font held.
void CLuGridU::CreateGridFont() {
  Seam("CreateGridFont");
  HDC screen = GetDC(nullptr);
  LOGFONTW lf;
  lf.lfWeight = 400;  // FW_NORMAL
  lf.lfCharSet = CMsgResource::CodePageToCharset(m_codePage);
  std::u16string face = m_fontName;
  if (!face.empty()) {
    const double size = m_fontSize * GetDeviceCaps(screen, LOGPIXELSY) / 72.0 + 0.5;
    lf.lfHeight = m_fontSize == 0 ? 0 : -static_cast<LONG>(std::trunc(size));
    if (!plat::gdi::FaceExistsInCharset(face, lf.lfCharSet)) lf.lfCharSet = DEFAULT_CHARSET;
  } else {
    WCHAR buffer[LF_FACESIZE] = {};
    CMsgResource resource;
    resource.LoadMessage(m_codePage, kDefaultFaceMessage, buffer, LF_FACESIZE);
    face = buffer[0] ? buffer : u"Arial";
  }
  const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::copy_n(face.begin(), n, lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  FixFontForUnicodeCodePage(m_codePage, &font);
  ReleaseDC(nullptr, screen);
  if (m_hFont) DeleteObject(m_hFont);
  m_hFont = font;
}

HFONT CLuGridU::GridFont() {
  if (!m_hFont) CreateGridFont();
  return m_hFont;
}

void CLuGridU::RefreshCurrentCell() { Seam("RefreshCurrentCell"); }

void CLuGridU::ClearImageCache() {
  if (view_) return view_->ClearImageCache();
  Seam("ClearImageCache");
}

void CLuGridU::LoadImageColumnPictures(std::u16string_view colid) {
  if (view_) return view_->LoadImageColumnPictures(colid);
  Seam("LoadImageColumnPictures(" + std::string(colid.begin(), colid.end()) + ")");
}

void CLuGridU::ReloadImageColumns() {
  if (view_) return view_->ReloadImageColumns();
  Seam("ReloadImageColumns");
}

int CLuGridU::RefreshColumnImages(LONG row, LONG col) {
  if (view_) return view_->RefreshColumnImages(row, col);
  Seam("RefreshColumnImages(" + Flags({row, col}) + ")");
  return 0;
}

// A changed cell may change a summary total; the cell itself repaints with the rows.
void CLuGridU::OnColumnDataChanged(LONG row, LONG col) {
  if (view_) {
    view_->OnDataChanged();
    Repaint(false);
    return;
  }
  Seam("OnColumnDataChanged(" + Flags({row, col}) + ")");
}

void CLuGridU::TakeFocus() { Seam("TakeFocus"); }

void CLuGridU::HitTestCell(LONG x, LONG y, int* area, int* col) {
  if (view_) return view_->HitTestCell(x, y, area, col);
  // Without a layout every point lies outside the header.
  *area = 0;
  *col = -1;
}
