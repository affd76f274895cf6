// The grid's scrolling surface: the script members that scroll it, the properties that
// shape its scroll bars, and the two services through which every part sets and shows the
// bars. Flat scroll bars are the window's standard bars; only their style is kept.
#include <algorithm>

#include "grid/core/lugrid_control.h"
#include "platform/win/window.h"

using plat::CComVariant;

namespace {

constexpr DISPID kDispScrollBarStyle = 256;
constexpr DISPID kDispDisableNoVScroll = 257;
constexpr DISPID kDispDisableNoHScroll = 258;
constexpr DISPID kDispUseOneColumnScroll = 434;
constexpr DISPID kDispSyncHiddenScroll = 478;

}  // namespace

int CLuGridU::SetScrollInfoStyled(int bar, const SCROLLINFO& info, BOOL redraw) {
  HWND window = view_ ? view_->ViewWindow() : Window();
  if (!window) return 0;
  return SetScrollInfo(window, bar, &info, redraw);
}

BOOL CLuGridU::ShowScrollBarStyled(int bar, BOOL show) {
  HWND window = view_ ? view_->ViewWindow() : Window();
  if (!window) return FALSE;
  return ShowScrollBar(window, bar, show);
}

// The vertical half of SetScrolling: forced when asked (SyncHiddenScroll).
void CLuGridU::ScrollToRow(LONG row, BOOL force) {
  if (row == m_topRow) return;
  if (ScrollRows(row - m_topRow, TRUE, force)) UpdateVScrollBar(TRUE);
}

void CLuGridU::ScrollToColumn(LONG col, BOOL force) {
  if (col == m_leftCol) return;
  if (ScrollColumns(col - m_leftCol, TRUE, force)) UpdateHScrollBar(TRUE);
}

HRESULT CLuGridU::SetScrolling(LONG row, LONG col) {
  ScrollToRow(row, FALSE);
  ScrollToColumn(col, FALSE);
  return S_OK;
}

HRESULT CLuGridU::SetVScrolling(LONG row) {
  ScrollToRow(row, StoredBool(kDispSyncHiddenScroll, false) ? TRUE : FALSE);
  return S_OK;
}

HRESULT CLuGridU::SetHScrolling(LONG col) {
  ScrollToColumn(col, StoredBool(kDispSyncHiddenScroll, false) ? TRUE : FALSE);
  return S_OK;
}

// Pixel offsets apply only while one scrolling column scrolls by pixels.
HRESULT CLuGridU::SetHScrolling2(LONG pos) {
  if (!m_pixelScroll) return S_OK;
  m_pixelScrollPos = std::clamp<LONG>(pos, 0, std::max<LONG>(m_pixelScrollMax, 0));
  if (ScrollColumns(1, TRUE, FALSE)) UpdateHScrollBar(TRUE);
  return S_OK;
}

HRESULT CLuGridU::SetScrolling2(LONG row, LONG pos) {
  if (!m_pixelScroll) return S_OK;
  m_pixelScrollPos = std::clamp<LONG>(pos, 0, std::max<LONG>(m_pixelScrollMax, 0));
  ScrollToRow(row, FALSE);
  if (ScrollColumns(1, TRUE, FALSE)) UpdateHScrollBar(TRUE);
  return S_OK;
}

HRESULT CLuGridU::get_ScrollBarStyle(SHORT* value) {
  if (!value) return E_POINTER;
  *value = static_cast<SHORT>(StoredLong(kDispScrollBarStyle, 0));
  return S_OK;
}

HRESULT CLuGridU::put_ScrollBarStyle(SHORT value) {
  const SHORT saved = m_redraw;
  m_redraw = 0;
  if (value != static_cast<SHORT>(StoredLong(kDispScrollBarStyle, 0))) {
    m_stored[kDispScrollBarStyle] = CComVariant(value);
    if (HasWindow()) {
      RecalcLayout();
      FollowLayoutOrigin(true);
      UpdateScrollBars();
      TakeFocus();
    }
  }
  m_redraw = saved;
  return S_OK;
}

void CLuGridU::PutDisableNoScroll(DISPID id, SHORT value) {
  m_stored[id] = CComVariant(value != 0);
  if (!HasWindow()) return;
  const SHORT saved = m_redraw;
  m_redraw = 0;
  UpdateScrollBars();
  m_redraw = saved;
  RedrawNow(FALSE, FALSE, 0, m_rowsOnScreen);
}

HRESULT CLuGridU::get_DisableNoVScroll(SHORT* value) {
  if (!value) return E_POINTER;
  *value = StoredBool(kDispDisableNoVScroll, false) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuGridU::put_DisableNoVScroll(SHORT value) {
  PutDisableNoScroll(kDispDisableNoVScroll, value);
  return S_OK;
}

HRESULT CLuGridU::get_DisableNoHScroll(SHORT* value) {
  if (!value) return E_POINTER;
  *value = StoredBool(kDispDisableNoHScroll, false) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuGridU::put_DisableNoHScroll(SHORT value) {
  PutDisableNoScroll(kDispDisableNoHScroll, value);
  return S_OK;
}

HRESULT CLuGridU::get_UseOneColumnScroll(LONG* value) {
  if (!value) return E_POINTER;
  *value = StoredBool(kDispUseOneColumnScroll, false) ? 1 : 0;
  return S_OK;
}

HRESULT CLuGridU::put_UseOneColumnScroll(LONG value) {
  m_stored[kDispUseOneColumnScroll] = CComVariant(LONG{value ? 1 : 0});
  return S_OK;
}

HRESULT CLuGridU::get_SyncHiddenScroll(LONG* value) {
  if (!value) return E_POINTER;
  *value = StoredBool(kDispSyncHiddenScroll, false) ? 1 : 0;
  return S_OK;
}

HRESULT CLuGridU::put_SyncHiddenScroll(LONG value) {
  m_stored[kDispSyncHiddenScroll] = CComVariant(LONG{value ? 1 : 0});
  return S_OK;
}
