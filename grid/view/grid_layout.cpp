// The grid's geometry: the layout of header, summary bands, body rows and the fixed and
// scrolling columns in the grid area, the scroll bars set from it, and scrolling by rows and
// by columns. Every other part of the view reads the fields computed here.
#include <algorithm>

#include "grid/core/grid_events.h"
#include "grid/view/grid_view.h"
#include "platform/win/window.h"

using plat::CComVariant;

namespace {

// Properties of the grid that the layout reads (dispatch ids).
constexpr DISPID kDispXTitleHeight = 448;
constexpr DISPID kDispGTitleHeight = 449;
constexpr DISPID kDispViewMultiSummary = 497;
constexpr DISPID kDispDisableNoVScroll = 257;
constexpr DISPID kDispDisableNoHScroll = 258;
constexpr DISPID kDispUseOneColumnScroll = 434;
constexpr DISPID kDispAddSelectRows = 28;

LONG BorderAllowance(LONG style) {
  switch (style) {
    case 1:
      return 1;
    case 2:
    case 3:
      return 4;
    case 4:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

SIZE CGridView::OuterSize() const {
  if (HasWindow()) {
    RECT r;
    GetWindowRect(hwnd_, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  return bounds_size_;
}

LONG CGridView::RowHeight() const { return std::max<LONG>(g.m_rowHeight, 1); }

LONG CGridView::TitleRowHeight() const {
  if (g.m_titleHeight > 0) return g.m_titleHeight;
  if (g.m_titleHeight == -1) return 0;
  return RowHeight();
}

LONG CGridView::XBandHeight() const {
  const LONG own = g.StoredLong(kDispXTitleHeight, 0);
  return own > 0 ? own : TitleRowHeight();
}

LONG CGridView::GBandHeight() const {
  const LONG own = g.StoredLong(kDispGTitleHeight, 0);
  return own > 0 ? own : TitleRowHeight();
}

LONG CGridView::SummaryBandHeight() const {
  if (g.m_viewSummary != 1 && g.m_viewSummary != 2) return 0;
  LONG s = g.SummaryHeight();
  if (s <= 0) s = RowHeight();
  if (g.m_viewSummary == 1 && g.StoredBool(kDispViewMultiSummary, false)) s *= 2;
  return s;
}

LONG CGridView::RowTop(LONG i) const {
  LONG top = g.m_headerHeight + i * RowHeight();
  if (g.m_viewSummary == 2) top += std::max<LONG>(g.SummaryHeight(), 0) > 0
                                       ? g.SummaryHeight()
                                       : RowHeight();
  return top;
}

// Shown, bound (unless ViewUnbind), and under shown band cells.
bool CGridView::IsColumnVisible(int col) const {
  if (col < 0 || col >= static_cast<int>(g.m_columns.size())) return false;
  const CGridColumn& c = g.m_columns[col];
  if (!c.m_visible) return false;
  if (!g.m_viewUnbind && c.m_valueKind == SOURCE_COLUMN && c.m_valueIndex <= 0) return false;
  if (c.m_xCell >= 0 && c.m_xCell < static_cast<int>(g.m_xCells.size()) &&
      !g.m_xCells[c.m_xCell].m_visible) {
    return false;
  }
  if (c.m_gCell >= 0 && c.m_gCell < static_cast<int>(g.m_gCells.size()) &&
      !g.m_gCells[c.m_gCell].m_visible) {
    return false;
  }
  return true;
}

BOOL CGridView::RecalcLayout() {
  const SIZE outer = OuterSize();
  if (!HasWindow() && outer.cx == 0 && outer.cy == 0) return FALSE;
  const LONG w0 = outer.cx;
  g.m_clientWidth = w0;
  g.m_clientHeight = outer.cy;
  g.ApplyPercentWidths(w0);
  if (w0 == 0) {
    g.m_layoutPending = true;
    return FALSE;
  }
  if (g.m_layoutPending) {
    g.m_layoutPending = false;
    RefreshLayout(TRUE);
  }
  const bool disable_no_v = g.StoredBool(kDispDisableNoVScroll, false);
  const bool disable_no_h = g.StoredBool(kDispDisableNoHScroll, false);
  const bool one_column = g.StoredBool(kDispUseOneColumnScroll, false);
  if (g.m_vScrollShown || disable_no_v) g.m_clientWidth -= kGridScrollBarSize;
  if (g.m_hScrollShown || disable_no_h) g.m_clientHeight -= kGridScrollBarSize;
  const LONG border = BorderAllowance(g.m_borderStyle);
  g.m_clientWidth -= border;
  g.m_clientHeight -= border;

  g.m_rowCount = g.m_pDataSet ? g.GetRowCount() : 0;
  if (g.m_curRow < 0 || g.m_curRow >= g.m_rowCount) {
    g.m_curRow = g.GetRowPosition();
    g.Selection().m_selAnchor = g.m_curRow;
  }

  CColumnModel& model = g.model_;
  const int count = static_cast<int>(g.m_columns.size());
  g.m_fixedWidth = 0;
  g.m_scrollColsWidth = 0;
  g.m_scrolledWidth = 0;
  for (int i = 0; i < count; ++i) {
    if (!IsColumnVisible(i)) continue;
    const int width = g.m_columns[i].m_width;
    if (g.m_columns[i].m_fixed) {
      g.m_fixedWidth += width;
    } else {
      g.m_scrollColsWidth += width;
      if (i < g.m_leftCol) g.m_scrolledWidth += width;
    }
  }
  model.m_minLeftCol = model.m_fixedColCount;
  model.m_minCurCol = 0;

  const LONG ind = g.m_indWidth;
  auto available = [&] { return g.m_clientWidth - ind - g.m_fixedWidth; };
  LONG avail = available();
  LONG rest = g.m_fixedWidth;
  if (avail < 0 && g.m_clientWidth > 0 && g.m_leftCol > 0) {
    for (int i = 0; i < g.m_leftCol && i < count; ++i) {
      if (g.m_columns[i].m_visible == 1) rest -= g.m_columns[i].m_width;
    }
  }
  bool changed = false;
  const bool fits = (rest == 0 && ind + g.m_fixedWidth > g.m_clientWidth) ||
                    ind + g.m_scrollColsWidth + rest < g.m_clientWidth;
  if (fits) {
    g.m_leftCol = model.m_fixedColCount;
    g.m_maxLeftCol = model.m_fixedColCount;
  } else {
    if (avail < 0 && g.m_clientWidth > 0) {
      for (int i = 0; i < g.m_leftCol && i < count; ++i) {
        if (g.m_columns[i].m_visible != 1) continue;
        g.m_columns[i].m_visible = 0;
        g.m_fixedWidth -= g.m_columns[i].m_width;
      }
      avail = available();
    }
    g.m_pixelScroll = 0;
    if ((count > 0 && !one_column) || (count > 1 && one_column)) {
      g.m_maxLeftCol = count - 1;
    } else if (count == 1 && one_column) {
      g.m_pixelScroll = 1;
      g.m_maxLeftCol = 1;
      g.m_pixelScrollMax = g.m_columns[0].m_width - g.m_clientWidth + ind +
                           ((g.m_vScrollShown || disable_no_v) ? 1 : 0);
    }
    for (int i = count - 1; i >= model.m_minLeftCol && avail > 0; --i) {
      if (!IsColumnVisible(i)) continue;
      if (avail >= g.m_columns[i].m_width) g.m_maxLeftCol = i;
      avail -= g.m_columns[i].m_width;
    }
    g.m_maxLeftCol = std::max(g.m_maxLeftCol, model.m_minLeftCol);
  }

  // Horizontal bar.
  if (model.m_minLeftCol == g.m_maxLeftCol) {
    if (g.m_hScrollShown) {
      g.m_hScrollShown = 0;
      g.m_clientHeight += kGridScrollBarSize;
      changed = true;
    }
  } else if (!g.m_hScrollShown &&
             g.m_clientWidth - g.m_fixedWidth - ind < g.m_scrollColsWidth) {
    g.m_hScrollShown = 1;
    changed = true;
    if (!disable_no_h && (!g.m_hiddenHScroll || g.m_viewSummary == 1)) {
      g.m_clientHeight -= kGridScrollBarSize;
    }
  }
  if (g.m_hiddenHScroll) {
    g.m_hScrollShown = 0;
    LONG shown_width = 0;
    for (const CGridColumn& c : g.m_columns) {
      if (c.m_visible == 1) shown_width += c.m_width;
    }
    if (w0 <= shown_width) g.m_clientHeight += kGridScrollBarSize;
  }

  // Header and body rows.
  if (!g.m_viewHeader) {
    g.m_headerHeight = 0;
  } else {
    const LONG t = TitleRowHeight();
    g.m_headerHeight = t;
    if (model.m_hasXBand) g.m_headerHeight += XBandHeight();
    if (model.m_hasGBand) g.m_headerHeight += GBandHeight();
  }
  const LONG body = g.m_clientHeight - g.m_headerHeight - SummaryBandHeight();
  const LONG rh = RowHeight();
  g.m_rowsOnScreen = (body + rh - 1) / rh;
  g.m_fullRows = std::max<LONG>((body + 1) / rh, 0);

  // Vertical bar.
  if (g.m_fullRows >= g.m_rowCount && g.m_vScrollShown) {
    g.m_vScrollShown = 0;
    changed = true;
  } else if (g.m_fullRows < g.m_rowCount && !g.m_vScrollShown) {
    g.m_vScrollShown = 1;
    changed = true;
  }
  if (g.m_hiddenVScroll) g.m_vScrollShown = 0;

  g.m_clientWidth = w0 - ((g.m_vScrollShown || disable_no_v) ? kGridScrollBarSize : 0) - border;
  return changed ? TRUE : FALSE;
}

void CGridView::UpdateScrollBars() {
  HWND window = hwnd_;  // the arrows are enabled on the window's bars
  const bool disable_no_v = g.StoredBool(kDispDisableNoVScroll, false);
  const bool disable_no_h = g.StoredBool(kDispDisableNoHScroll, false);
  if (!g.m_vScrollShown) {
    g.m_topRow = 0;
    if (window) {
      g.ShowScrollBarStyled(SB_VERT, disable_no_v ? TRUE : FALSE);
      if (disable_no_v) EnableScrollBar(window, SB_VERT, ESB_DISABLE_BOTH);
    }
  } else {
    if (window) {
      g.ShowScrollBarStyled(SB_VERT, TRUE);
      EnableScrollBar(window, SB_VERT, ESB_ENABLE_BOTH);
    }
    UpdateVScrollBar(TRUE);
  }
  if (!g.m_hScrollShown) {
    if (window) {
      g.ShowScrollBarStyled(SB_HORZ, disable_no_h ? TRUE : FALSE);
      if (disable_no_h) EnableScrollBar(window, SB_HORZ, ESB_DISABLE_BOTH);
    }
  } else {
    if (window) {
      g.ShowScrollBarStyled(SB_HORZ, TRUE);
      EnableScrollBar(window, SB_HORZ, ESB_ENABLE_BOTH);
    }
    UpdateHScrollBar(TRUE);
  }
}

void CGridView::UpdateVScrollBar(BOOL redraw) {
  if (!g.m_vScrollShown || !HasWindow()) return;
  SCROLLINFO info;
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  info.nMin = 1;
  info.nMax = g.m_rowCount > 0 ? g.m_rowCount : 1;
  info.nPage = static_cast<UINT>(std::max<LONG>(g.m_fullRows, 0));
  info.nPos = g.m_topRow + 1;
  g.SetScrollInfoStyled(SB_VERT, info, redraw);
}

void CGridView::UpdateHScrollBar(BOOL redraw) {
  const int count = static_cast<int>(g.m_columns.size());
  if (!g.m_hScrollShown || g.m_curCol < 0 || g.m_curCol >= count) return;
  const bool disable_no_v = g.StoredBool(kDispDisableNoVScroll, false);
  SCROLLINFO info;
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (g.m_pixelScroll) {
    info.nMin = 0;
    info.nMax = g.m_columns[0].m_width + g.m_indWidth - 1 +
                ((g.m_vScrollShown || disable_no_v) ? 1 : 0);
    info.nPage = static_cast<UINT>(std::max<LONG>(g.m_clientWidth, 0));
    info.nPos = g.m_pixelScrollPos;
  } else {
    LONG fixed = 1, hidden = 0;
    for (int i = 0; i < g.m_leftCol && i < count; ++i) {
      const CGridColumn& c = g.m_columns[i];
      if (c.m_visible && c.m_fixed == 1) fixed += c.m_width;
      if (!c.m_visible) hidden += c.m_width;
    }
    g.m_hScrollBase = fixed + hidden;
    LONG pos = fixed;
    for (int i = g.model_.m_minLeftCol; i < g.m_leftCol && i < count; ++i) {
      if (g.m_columns[i].m_visible == 1) pos += g.m_columns[i].m_width;
    }
    info.nMin = fixed;
    info.nMax = g.m_scrollColsWidth + g.m_indWidth + fixed;
    info.nPage = static_cast<UINT>(std::max<LONG>(g.m_clientWidth - fixed - 4, 0));
    info.nPos = pos;
    g.m_hScrollLimit = info.nMax - static_cast<LONG>(info.nPage) + hidden + 1;
  }
  g.SetScrollInfoStyled(SB_HORZ, info, redraw);
}

BOOL CGridView::ScrollRows(LONG delta, BOOL by_script, BOOL force) {
  if (!force && !g.m_vScrollShown) return FALSE;
  if (g.m_fullRows <= 0 || g.m_rowCount < g.m_fullRows || delta == 0) return FALSE;
  const LONG top = std::clamp<LONG>(g.m_topRow + delta, 0, g.m_rowCount - g.m_fullRows);
  if (top == g.m_topRow) return FALSE;
  g.m_topRow = top;
  RedrawNow(FALSE, FALSE, 0, g.m_rowsOnScreen);
  g.Events().Fire(GRIDEVENT_OnScrolling,
                  {CComVariant(g.m_topRow), CComVariant(LONG{g.m_leftCol}),
                   CComVariant(LONG{by_script ? 1 : 0})});
  if (g.m_pixelScroll == 1) {
    g.Events().Fire(GRIDEVENT_OnScrolling2, {CComVariant(g.m_topRow),
                                             CComVariant(g.m_pixelScrollPos),
                                             CComVariant(LONG{by_script ? 1 : 0})});
  }
  return TRUE;
}

BOOL CGridView::ScrollColumns(LONG delta, BOOL by_script, BOOL force) {
  const int count = static_cast<int>(g.m_columns.size());
  const int min_left = g.model_.m_minLeftCol;
  if (delta == 0 || (!force && !g.m_hScrollShown) || count == min_left) return FALSE;
  LONG b = std::clamp<LONG>(g.m_leftCol + delta, min_left, g.m_maxLeftCol);
  if (!IsColumnVisible(b)) {
    if (delta <= 0) {
      while (b > min_left && !IsColumnVisible(b)) --b;
    } else {
      while (b < g.m_maxLeftCol && !IsColumnVisible(b)) ++b;
    }
    b = std::clamp<LONG>(b, min_left, g.m_maxLeftCol);
  }
  if (!g.m_pixelScroll) {
    if (b == g.m_leftCol) return FALSE;
    g.m_leftCol = b;
  } else if (HasWindow()) {
    SCROLLINFO info;
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    GetScrollInfo(hwnd_, SB_HORZ, &info);
    if (info.nPos == g.m_pixelScrollPos) return FALSE;
  }
  RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
  g.Events().Fire(GRIDEVENT_OnScrolling,
                  {CComVariant(g.m_topRow), CComVariant(LONG{g.m_leftCol}),
                   CComVariant(LONG{by_script ? 1 : 0})});
  if (g.m_pixelScroll == 1) {
    g.Events().Fire(GRIDEVENT_OnScrolling2, {CComVariant(g.m_topRow),
                                             CComVariant(g.m_pixelScrollPos),
                                             CComVariant(LONG{by_script ? 1 : 0})});
  }
  return TRUE;
}

void CGridView::RefreshLayout(BOOL keep_current_visible) {
  // Marking the current row below may notify the grid again; that notice finds the layout
  // being refreshed and returns.
  if (refreshing_) return;
  refreshing_ = true;
  summary_cache_.clear();
  const BOOL changed = RecalcLayout();
  g.m_leftCol = std::max(g.m_leftCol, g.model_.m_minLeftCol);
  g.m_curCol = std::max(g.m_curCol, g.model_.m_minCurCol);
  if (changed) {
    UpdateScrollBars();
    if (keep_current_visible) {
      g.m_curRow = g.GetRowPosition();
      if (g.m_curRow < g.m_topRow) {
        g.m_topRow = std::max<LONG>(g.m_curRow - g.m_fullRows + 1, 0);
      } else if ((g.m_topRow <= 0 || g.m_vScrollShown) &&
                 g.m_curRow >= g.m_topRow + g.m_fullRows) {
        g.m_topRow = g.m_curRow - g.m_fullRows + 1;
        UpdateVScrollBar(TRUE);
      } else if (g.m_topRow > 0 && !g.m_vScrollShown) {
        g.m_topRow = 0;
        UpdateVScrollBar(TRUE);
      }
    }
  } else if (keep_current_visible) {
    g.m_curRow = g.GetRowPosition();
    if (g.m_curRow < 0) {
      g.m_topRow = 0;
    } else if (g.m_curRow < g.m_topRow) {
      g.m_topRow = g.m_curRow;
    } else if (g.m_curRow >= g.m_topRow + g.m_fullRows) {
      g.m_topRow = g.m_curRow - g.m_fullRows + 1;
    }
  }
  g.m_topRow = std::max<LONG>(g.m_topRow, 0);

  // The row selection follows the dataset's marks.
  if (g.m_pDataSet) {
    g.Selection().m_selectedRows.clear();
    if (g.m_multiRowSelect) {
      // The dataset's list of its marked rows, when it keeps one: a few marks among many
      // rows cost what the marks cost.
      if (!g.AppendMarkedRows(&g.Selection().m_selectedRows)) {
        for (LONG r = 0; r < g.m_rowCount; ++r) {
          if (g.GetRowMark(r) == 1) g.Selection().m_selectedRows.push_back(r);
        }
      }
      if (!g.StoredBool(kDispAddSelectRows, false)) g.Selection().m_selAnchor = g.m_curRow;
    } else {
      g.ClearAllMarks();
      if (g.m_curRow >= 0) {
        g.Selection().m_selAnchor = g.m_curRow;
        g.SetRowMark(g.m_curRow, 1);
        g.Selection().m_selectedRows.push_back(g.m_curRow);
      }
    }
  }
  if (!changed) {
    UpdateVScrollBar(TRUE);
    UpdateHScrollBar(TRUE);
  }
  RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
  refreshing_ = false;
}
