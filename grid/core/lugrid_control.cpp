// The grid's object: registration, construction and teardown, its site (code page and run
// mode), the basic properties with their refresh rules, Focus, SetColumn and GetColumn,
// the ambient-property change, and error reporting.
#include "grid/core/lugrid_control.h"

#include <algorithm>

#include "common/colour.h"
#include "common/max_length.h"
#include "common/msg_resource.h"
#include "common/variant_type.h"
#include "platform/com/bstr.h"
#include "platform/gdi/font.h"
#include "platform/office/excel_automation.h"
#include "platform/com/class_registry.h"
#include "platform/sys/module_version.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "support/ascii.h"

namespace {

using plat::CComVariant;

// The link cookies: the dataset link and the image-set link.
constexpr LONG kDataSetCookie = 1;
constexpr ULONG kDataSetComId = 0;
// The grid's size on a page before the page gives one, in pixels.
constexpr LONG kDesignWidth = 320;
constexpr LONG kDesignHeight = 200;
// The longest FontName the grid takes.
constexpr int kMaxFontName = 32;

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  return support::EqualNoCaseAscii(a, b);
}

}  // namespace

HRESULT RegisterLuGridU() {
  plat::RegisterModule(kLuGridUModule);
  // The grid's automation exports reach the spreadsheet application by its ProgID; the
  // stand-in comes with the control.
  const HRESULT excel = plat::office::RegisterExcelAutomation();
  if (FAILED(excel)) return excel;
  return plat::RegisterComClassOf<CLuGridU>(CLSID_LuGridU, kLuGridUProgID, u"Grid.LuGridU",
                                            u"LuGridU Class");
}

namespace {

// Properties kept as values that do not start at 0, FALSE or empty: one table for every grid,
// read while a grid has not set its own value, so that a page of many grids does not hold a
// copy each.
const plat::CComVariant* StoredDefault(DISPID id) {
  static const std::pair<DISPID, CComVariant> defaults[] = {
      {40, CComVariant(true)},       // OpenSaveAsDlg
      {9, CComVariant(u"none")},     // EdgeLLineColor
      {432, CComVariant(LONG{1})},   // TabToss reads back 1, not -1
      {41, CComVariant(LONG{-1})},   // RunExcelOption
      {500, CComVariant(LONG{-1})},  // MouseWheelCountAtScroll
      {484, CComVariant(LONG{1})},   // FixLineMode
      {901, CComVariant(LONG{-1})},  // ExcelToPrintTopMargin
      {902, CComVariant(LONG{-1})},  // ExcelToPrintLeftMargin
      {903, CComVariant(LONG{-1})},  // ExcelToPrintRightMargin
      {904, CComVariant(LONG{-1})},  // ExcelToPrintBottomMargin
      {906, CComVariant(LONG{-1})},  // ExcelToPrintLandScape
      {462, CComVariant(true)},      // FocusRect
      {475, CComVariant(true)},      // HeadLeftTopLine
      {912, CComVariant(LONG{-1})},  // SummaryHeight
  };
  for (const auto& [key, value] : defaults) {
    if (key == id) return &value;
  }
  return nullptr;
}

}  // namespace

CLuGridU::CLuGridU() : events_(points_.Add<IDispatch>(DIID__IGridUEvents, this)) {
  SetExtentPixels(kDesignWidth, kDesignHeight);
  link_ = plat::MakeComObject<CDataSetLink>().Detach();
  image_link_ = plat::MakeComObject<CImageSetLink>().Detach();
  view_ = MakeGridView(*this);
  exports_ = MakeGridExports(*this);
}

// The view goes first, as the grid's lists and links went with Close.
CLuGridU::~CLuGridU() {
  Close(OLECLOSE_NOSAVE);
  view_.reset();
}

HRESULT CLuGridU::Close(DWORD save_option) {
  HRESULT hr = plat::ControlBase::Close(save_option);
  if (torn_down_) return hr;
  torn_down_ = true;
  // The dataset and image set stop calling the grid before its lists go.
  m_pDataSet.Release();
  if (link_) std::exchange(link_, nullptr)->Unbind();
  ClearImageCache();
  if (image_link_) std::exchange(image_link_, nullptr)->Unbind();
  m_pImageSet.Release();
  ReleaseSlots();
  m_columns.clear();
  m_gCells.clear();
  m_xCells.clear();
  if (m_hFont) DeleteObject(std::exchange(m_hFont, nullptr));
  return hr;
}

HRESULT CLuGridU::OnDraw(HDC dc, const RECTL& bounds) { return view_->OnDraw(dc, bounds); }

HWND CLuGridU::CreateControlWindow(HWND parent, LPCRECT position) {
  return view_->CreateControlWindow(parent, position);
}

void CLuGridU::MoveControlWindow(const RECTL& position) { view_->MoveControlWindow(position); }

void CLuGridU::DestroyControlWindow() { view_->DestroyControlWindow(); }

HRESULT CLuGridU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (SUCCEEDED(FindControlConnectionPoint(iid, point))) return S_OK;
  return points_.Find(iid, point);
}

HRESULT CLuGridU::SetClientSite(IOleClientSite* client_site) {
  // The page's site is kept as a plain pointer (its page keeps it).
  plat::web::ClientSite* site = plat::web::ClientSite::FromSite(client_site);
  plat::ControlBase::SetClientSite(site ? nullptr : client_site);
  site_ = site;
  m_codePage = 0;
  if (site_) {
    CComVariant ambient;
    if (SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &ambient)) &&
        ambient.vt == VT_UI4) {
      m_codePage = ContainerCodePage(ambient.ulVal);
    }
  }
  return S_OK;
}

HRESULT CLuGridU::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  if (!site_) return plat::ControlBase::GetClientSite(site);
  *site = site_;
  return S_OK;
}

bool CLuGridU::UserMode() const {
  if (!site_) return false;
  CComVariant mode;
  if (FAILED(site_->GetAmbientProperty(DISPID_AMBIENT_USERMODE, &mode))) return false;
  if (FAILED(ChangeVariantType(&mode, VT_BOOL))) return false;
  return mode.boolVal != VARIANT_FALSE;
}

// Keys reach the view's key filter first; keys it leaves go to the container's site with
// the Shift, Ctrl and Alt states.
HRESULT CLuGridU::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  HRESULT result = S_FALSE;
  if (view_ && view_->PreTranslateKey(msg, &result)) return result;
  plat::CComPtr<IOleControlSite> control_site =
      plat::ComQuery<IOleControlSite>(site_ ? static_cast<IOleClientSite*>(site_) : ClientSite());
  if (!control_site) return S_FALSE;
  const auto held = [](int vk) { return GetKeyState(vk) < 0; };
  const DWORD modifiers = (held(0x10) ? 1 : 0) | (held(0x11) ? 2 : 0) | (held(0x12) ? 4 : 0);
  return control_site->TranslateAccelerator(msg, modifiers);
}

HRESULT CLuGridU::OnAmbientPropertyChange(DISPID) {
  const SHORT redraw = m_redraw;
  m_redraw = VARIANT_FALSE;
  if (m_editable && EditorVisible()) CommitEditor(0, 0, 1);
  CreateGridFont();
  if (m_popupIdle) RedrawNow(TRUE, FALSE, 0, -1);
  if (m_allShowEdit && IsCellEditable(m_curRow, m_curCol)) ShowEditor(TRUE, FALSE);
  m_redraw = redraw;
  return S_OK;
}

// ---- Refresh helpers ----

void CLuGridU::GeometryRefresh(bool reset) {
  if (!m_redraw || !HasWindow()) return;
  m_redraw = VARIANT_FALSE;
  const BOOL reset_bars = RecalcLayout();
  FollowLayoutOrigin(reset);
  if (reset_bars) {
    UpdateScrollBars();
  } else {
    UpdateVScrollBar(FALSE);
    UpdateHScrollBar(FALSE);
  }
  RedrawNow(TRUE, FALSE, 0, -1);
  m_redraw = VARIANT_TRUE;
}

// The scroll origin and the current column set to the layout's first ones (reset), or
// raised to at least those.
void CLuGridU::FollowLayoutOrigin(bool reset) {
  if (reset) {
    m_leftCol = model_.m_minLeftCol;
    m_curCol = model_.m_minCurCol;
  } else {
    m_leftCol = std::max(m_leftCol, model_.m_minLeftCol);
    m_curCol = std::max(m_curCol, model_.m_minCurCol);
  }
}

void CLuGridU::Repaint(bool header) {
  if (!m_redraw || !HasWindow()) return;
  m_redraw = VARIANT_FALSE;
  RedrawNow(header ? TRUE : FALSE, FALSE, 0, -1);
  m_redraw = VARIANT_TRUE;
}

// Without a window the font is dropped and made again at the next paint.
void CLuGridU::RebuildFont() {
  if (!HasWindow()) {
    if (m_hFont) DeleteObject(std::exchange(m_hFont, nullptr));
    return;
  }
  CreateGridFont();
}

// ---- Basic properties ----

HRESULT CLuGridU::get_BorderStyle(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_borderStyle;
  return S_OK;
}

HRESULT CLuGridU::put_BorderStyle(LONG value) {
  m_borderStyle = value;
  if (HasWindow()) {
    const SHORT redraw = std::exchange(m_redraw, VARIANT_FALSE);
    view_->ApplyBorderStyle();
    RecalcLayout();
    FollowLayoutOrigin(true);
    UpdateScrollBars();
    TakeFocus();
    m_redraw = redraw;
  }
  return S_OK;
}

HRESULT CLuGridU::get_Enable(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_enable;
  return S_OK;
}

HRESULT CLuGridU::put_Enable(SHORT value) {
  m_enable = value ? VARIANT_TRUE : VARIANT_FALSE;
  if (HWND window = Window()) {
    if (!m_enable) CommitEditor(0, 0, 1);
    EnableWindow(window, m_enable ? TRUE : FALSE);
    FireOnChanged(DISPID_IGridU_Enable);
  }
  return S_OK;
}

HRESULT CLuGridU::get_DataID(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(m_dataId);
  return S_OK;
}

HRESULT CLuGridU::put_DataID(BSTR value) {
  if (RefuseWhileExporting()) return E_ACCESSDENIED;
  m_dataSetReady = false;
  const std::u16string_view id = plat::BstrView(value);
  if (SameNoCase(id, m_dataId)) return S_OK;
  m_dataId = id;
  m_pDataSet.Release();
  if (!link_ || FAILED(link_->BindByID(this, m_dataId.c_str(), kDataSetComId, kDataSetCookie)) ||
      !link_->Target()) {
    return S_OK;
  }
  m_pDataSet = link_->Target();
  if (model_.m_hasCrosstab) {
    model_.m_nonEditableColCount = 0;
    ParseColumnFormat();
  }
  if (model_.m_keyCountPending) {
    bool missing = false;
    model_.CountKeyColumns(m_pDataSet.get(), &missing);
    if (missing) model_.m_allColumnsFound = false;
  }
  BindColumnsToDataSet();
  if (m_redraw && HasWindow()) GeometryRefresh(true);
  return S_OK;
}

HRESULT CLuGridU::get_Format(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(m_format.Text());
  return S_OK;
}

HRESULT CLuGridU::put_Format(BSTR value) {
  if (RefuseWhileExporting()) return E_ACCESSDENIED;
  model_.m_nonEditableColCount = 0;
  m_format.Assign(plat::BstrView(value));
  model_.m_keyCountPending = true;
  ParseColumnFormat(plat::BstrView(value));
  BindColumnsToDataSet();
  if (m_redraw && HasWindow()) {
    if (!m_pDataSet) InvalidateRect(Window(), nullptr, TRUE);
    GeometryRefresh(true);
  }
  return S_OK;
}

HRESULT CLuGridU::get_RowHeight(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_rowHeight;
  return S_OK;
}

HRESULT CLuGridU::put_RowHeight(LONG value) {
  // 0 means no height and is kept as -1; any other height below 1 is taken as 1, so that
  // no layout divides by a zero or negative row height.
  if (value == 0) {
    value = -1;
  } else if (value < 1 && value != -1) {
    value = 1;
  }
  m_rowHeight = value;
  if (m_redraw && HasWindow()) {
    CComVariant summary = StoredProperty(912);
    if (summary.vt == VT_I4 && summary.lVal <= 0) m_stored[912] = CComVariant(value);
    GeometryRefresh(false);
  }
  return S_OK;
}

LONG CLuGridU::SummaryHeight() const {
  CComVariant v = StoredProperty(912);
  return v.vt == VT_I4 ? v.lVal : -1;
}

HRESULT CLuGridU::get_IndWidth(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_indWidth;
  return S_OK;
}

HRESULT CLuGridU::put_IndWidth(LONG value) {
  m_indWidth = std::max<LONG>(value, 0);
  GeometryRefresh(false);
  return S_OK;
}

HRESULT CLuGridU::get_HeadBorder(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_headBorder;
  return S_OK;
}

HRESULT CLuGridU::put_HeadBorder(LONG value) {
  m_headBorder = value;
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_HeadLineColor(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(m_headLineColorText);
  return S_OK;
}

HRESULT CLuGridU::put_HeadLineColor(BSTR value) {
  const std::u16string_view text = plat::BstrView(value);
  if (SameNoCase(text, m_headLineColorText)) return S_OK;
  m_headLineColorText = text;
  m_headLineColor = ParseColor(m_headLineColorText.c_str(), TRUE);
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_LineColor(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(m_lineColorText);
  return S_OK;
}

HRESULT CLuGridU::put_LineColor(BSTR value) {
  const std::u16string_view text = plat::BstrView(value);
  if (SameNoCase(text, m_lineColorText)) return S_OK;
  m_lineColorText = text;
  m_lineColor = ParseColor(m_lineColorText.c_str(), TRUE);
  Repaint(false);
  return S_OK;
}

HRESULT CLuGridU::get_TitleHeight(LONG* value) {
  if (!value) return E_POINTER;
  *value = (m_titleHeight <= 0 && m_titleHeight != -1) ? m_rowHeight : m_titleHeight;
  return S_OK;
}

HRESULT CLuGridU::put_TitleHeight(LONG value) {
  m_titleHeight = value;
  GeometryRefresh(false);
  return S_OK;
}

HRESULT CLuGridU::get_ColSelect(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_colSelect;
  return S_OK;
}

HRESULT CLuGridU::put_ColSelect(SHORT value) {
  m_colSelect = value;
  m_cellSelect = m_colSelect || m_editable;
  CComVariant block = StoredProperty(459);  // BlockSelectMode
  if (block.vt == VT_BOOL && block.boolVal && HasWindow()) RedrawNow(FALSE, FALSE, 0, -1);
  return S_OK;
}

#define GRID_PLAIN_BOOL(Name, field)           \
  HRESULT CLuGridU::get_##Name(SHORT* value) { \
    if (!value) return E_POINTER;              \
    *value = field;                            \
    return S_OK;                               \
  }                                            \
  HRESULT CLuGridU::put_##Name(SHORT value) {  \
    field = value;                             \
    return S_OK;                               \
  }
GRID_PLAIN_BOOL(ColSizing, m_colSizing)
GRID_PLAIN_BOOL(FixSizing, m_fixSizing)
GRID_PLAIN_BOOL(AllShowEdit, m_allShowEdit)
GRID_PLAIN_BOOL(AutoInsert, m_autoInsert)
#undef GRID_PLAIN_BOOL

HRESULT CLuGridU::get_FillArea(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_fillArea;
  return S_OK;
}

HRESULT CLuGridU::put_FillArea(SHORT value) {
  m_fillArea = value;
  RefreshLayout(TRUE);
  return S_OK;
}

HRESULT CLuGridU::get_ViewUnbind(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_viewUnbind;
  return S_OK;
}

HRESULT CLuGridU::put_ViewUnbind(SHORT value) {
  if (value == m_viewUnbind) return S_OK;
  m_viewUnbind = value;
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_Editable(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_editable;
  return S_OK;
}

HRESULT CLuGridU::put_Editable(SHORT value) {
  if (value == m_editable) return S_OK;
  m_editable = value;
  m_cellSelect = m_colSelect || m_editable;
  if (HasWindow()) {
    if (m_editable) {
      CreateEditor();
    } else {
      DestroyEditor();
    }
  }
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_ViewHeader(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_viewHeader;
  return S_OK;
}

HRESULT CLuGridU::put_ViewHeader(SHORT value) {
  if (value == m_viewHeader) return S_OK;
  m_viewHeader = value;
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_ViewSummary(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_viewSummary;
  return S_OK;
}

HRESULT CLuGridU::put_ViewSummary(LONG value) {
  if (value == m_viewSummary) return S_OK;
  m_viewSummary = value;
  RecalcLayout();
  Repaint(true);
  return S_OK;
}

HRESULT CLuGridU::get_MultiRowSelect(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_multiRowSelect;
  return S_OK;
}

HRESULT CLuGridU::put_MultiRowSelect(SHORT value) {
  m_multiRowSelect = value;
  if (!m_multiRowSelect) {
    ClearAllMarks();
  } else {
    CComVariant ignore = StoredProperty(457);  // IgnoreSelectionColor
    if (ignore.vt == VT_BOOL && ignore.boolVal) RedrawNow(TRUE, FALSE, 0, -1);
  }
  return S_OK;
}

HRESULT CLuGridU::get_Redraw(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_redraw;
  return S_OK;
}

HRESULT CLuGridU::put_Redraw(SHORT value) {
  const bool was = m_redraw != 0;
  m_redraw = value ? VARIANT_TRUE : VARIANT_FALSE;
  if (m_redraw && !was) RefreshLayout(TRUE);
  return S_OK;
}

HRESULT CLuGridU::get_HiddenHScroll(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_hiddenHScroll;
  return S_OK;
}

HRESULT CLuGridU::put_HiddenHScroll(SHORT value) {
  if (value == m_hiddenHScroll) return S_OK;
  m_hiddenHScroll = value;
  if (HasWindow()) put_BorderStyle(m_borderStyle);
  return S_OK;
}

HRESULT CLuGridU::get_HiddenVScroll(SHORT* value) {
  if (!value) return E_POINTER;
  *value = m_hiddenVScroll;
  return S_OK;
}

HRESULT CLuGridU::put_HiddenVScroll(SHORT value) {
  if (value == m_hiddenVScroll) return S_OK;
  m_hiddenVScroll = value;
  if (HasWindow()) put_BorderStyle(m_borderStyle);
  return S_OK;
}

HRESULT CLuGridU::get_FontName(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(m_fontName);
  return S_OK;
}

HRESULT CLuGridU::put_FontName(BSTR value) {
  const std::u16string text(plat::BstrView(value));
  if (CheckMaxLength(text.c_str(), kMaxFontName, u"FontName")) return S_OK;
  if (text == m_fontName) return S_OK;
  m_fontName = text;
  RebuildFont();
  return S_OK;
}

HRESULT CLuGridU::get_FontSize(DOUBLE* value) {
  if (!value) return E_POINTER;
  *value = m_fontSize;
  return S_OK;
}

HRESULT CLuGridU::put_FontSize(DOUBLE value) {
  const float size = static_cast<float>(value);
  if (size == static_cast<float>(m_fontSize)) return S_OK;
  m_fontSize = size;
  RebuildFont();
  return S_OK;
}

HRESULT CLuGridU::get_ErrorCode(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_errorCode;
  return S_OK;
}

HRESULT CLuGridU::get_ErrorMsg(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(m_errorMsg);
  return S_OK;
}

HRESULT CLuGridU::get_Language(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_language;
  return S_OK;
}

HRESULT CLuGridU::put_Language(LONG value) {
  m_language = value;
  RefreshCurrentCell();
  return S_OK;
}

HRESULT CLuGridU::get_FocusState(LONG* value) {
  if (!value) return E_POINTER;
  // 1 while the grid window, its editor or its drop-down list (windows of the grid's) has
  // the keyboard focus.
  *value = GridHasFocus() ? 1 : 0;
  return S_OK;
}

HRESULT CLuGridU::put_FocusState(LONG) { return S_OK; }

HRESULT CLuGridU::get_ColIDAdjustMode(SHORT* value) {
  if (!value) return E_POINTER;
  *value = model_.m_colIdAdjustMode;
  return S_OK;
}

HRESULT CLuGridU::put_ColIDAdjustMode(SHORT value) {
  model_.m_colIdAdjustMode = value == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

CComVariant CLuGridU::StoredProperty(DISPID id) const {
  auto it = m_stored.find(id);
  if (it != m_stored.end()) return it->second;
  const CComVariant* fallback = StoredDefault(id);
  return fallback ? *fallback : CComVariant();
}

HRESULT CLuGridU::PutStoredProperty(DISPID id, const VARIANT& value) {
  m_stored[id] = CComVariant(value);
  return S_OK;
}

// ---- Methods ----

void CLuGridU::TakeFocus() {
  HWND window = Window();
  if (!window) return;
  DoVerb(OLEIVERB_UIACTIVATE, nullptr, nullptr, 0, nullptr, nullptr);
  SetFocus(window);
}

HRESULT CLuGridU::Focus(SHORT select) {
  TakeFocus();
  if (select == VARIANT_TRUE) ShowEditor(TRUE, FALSE);
  return S_OK;
}

HRESULT CLuGridU::SetColumn(BSTR colid) {
  const int col = model_.FindNoCase(plat::BstrView(colid));
  auto focus_or_edit = [&](bool editor_shown) {
    if (m_editable && IsCellEditable(m_curRow, m_curCol) && (m_allShowEdit || editor_shown)) {
      ShowEditor(TRUE, TRUE);
    } else {
      TakeFocus();
    }
  };
  if (col < 0 || col == m_curCol || !IsColumnVisible(col, FALSE)) {
    RedrawNow(TRUE, FALSE, m_curRow - m_topRow, 1);
    focus_or_edit(EditorVisible());
    return S_OK;
  }
  if (m_editable && EditorVisible()) CommitEditor(0, 0, 1);
  const std::u16string old_id = CurrentColumnId();
  if (!IsCellEditable(m_curRow, m_curCol) ||
      events_.Fire_CanColumnPosChange(m_curRow + 1, old_id)) {
    m_curCol = col;
    RefreshCurrentCell();
    CComVariant block = StoredProperty(459);  // BlockSelectMode
    if (block.vt == VT_BOOL && block.boolVal) selection_.m_blockStartCol = m_curCol;
    BringColumnIntoView(col);
    if (m_cellSelect) {
      events_.Fire_OnColumnPosChanged(m_curRow + 1,
                                      model_.m_colIdAdjustMode ? m_columns[col].m_id : old_id);
    }
  }
  if (m_allShowEdit && IsCellEditable(m_curRow, m_curCol)) {
    ShowEditor(TRUE, TRUE);
  } else {
    TakeFocus();
  }
  return S_OK;
}

// A column left of the scroll origin is scrolled to; a scrollable one whose right edge
// reaches past the client area becomes the first one shown.
void CLuGridU::BringColumnIntoView(int col) {
  int fixed = 0;
  LONG fixed_width = 0;
  while (fixed < static_cast<int>(m_columns.size()) && m_columns[fixed].m_fixed) {
    if (m_columns[fixed].m_visible) fixed_width += m_columns[fixed].m_width;
    ++fixed;
  }
  bool scroll = col < m_leftCol;
  if (!scroll && col >= fixed) {
    LONG right = fixed_width + std::max<LONG>(m_indWidth, 0);
    for (int i = m_leftCol; i <= col; ++i) {
      if (m_columns[i].m_visible) right += m_columns[i].m_width;
    }
    scroll = right >= m_clientWidth;
  }
  if (scroll && ScrollColumns(col - m_leftCol, FALSE, FALSE)) {
    UpdateHScrollBar(TRUE);
  } else {
    RedrawNow(FALSE, FALSE, m_curRow - m_topRow, 1);
  }
}

HRESULT CLuGridU::GetColumn(BSTR* colid) {
  if (!colid) return E_POINTER;
  // Without columns there is no current column: the empty text.
  *colid = plat::AllocBstr(CurrentColumnId());
  return S_OK;
}

// ---- Errors ----

void CLuGridU::SetError(LONG code, const char16_t* detail) {
  SetErrorNoEvent(code, detail);
  events_.Fire_OnError();
}

void CLuGridU::SetErrorNoEvent(LONG code, const char16_t* detail) {
  CMsgResource messages;
  std::u16string text = ControlErrorText(messages, "GRID", code, GetControlCodePage(site_));
  if (detail) {
    text += u'\n';
    text += detail;
  }
  m_errorCode = code;
  m_errorMsg = std::move(text);
}

bool CLuGridU::RefuseWhileExporting() {
  if (!exports_->Running()) return false;
  SetError(GRIDERR_EXPORT_RUNNING, nullptr);
  return true;
}

void CLuGridU::SetErrorFromExport(LONG code, const char16_t* argument) {
  CMsgResource messages;
  std::u16string text = ControlErrorText(messages, "GRID", code, GetControlCodePage(site_));
  // The message's one string placeholder takes the argument as plain text: nothing else in
  // the message or the argument is read as a format.
  if (argument) {
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, argument);
  }
  m_errorCode = code;
  m_errorMsg = std::move(text);
  events_.Fire_OnError();
}
