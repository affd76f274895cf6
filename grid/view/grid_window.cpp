// The grid's window: made when the page activates the control in place, it paints through
// the view, follows its scroll bars and the mouse wheel, fires the focus events, and takes
// the private repaint and current-cell messages. Keys, mouse buttons, the editor and the
// drop-down list route through here as they come.
#include <algorithm>

#include "grid/core/grid_events.h"
#include "grid/view/grid_view.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

using plat::CComVariant;

namespace {

constexpr char16_t kGridWindowClass[] = u"LuGridUWindow";
constexpr UINT kRepaintRowsMessage = 0x860;
constexpr UINT kSetCurrentCellMessage = 0x861;
// The desktop's wheel setting: lines per notch (the platform's default).
constexpr UINT kWheelScrollLines = 3;
constexpr int kWheelDelta = 120;
constexpr DISPID kDispMouseWheelCountAtScroll = 500;
// WM_COMMAND high words of the editor's focus notifications.
constexpr WORD kEditorGotFocus = 7;
constexpr WORD kEditorLostFocus = 8;

// Grid windows alive in the process: the key filter that hides tooltips is one for all.
int s_gridWindowCount = 0;

void RegisterGridWindowClass() {
  plat::win::RegisterObjectWindowClass<&CGridView::OnWindowMessage>(kGridWindowClass,
                                                                    GetSysColorBrush(COLOR_WINDOW));
}

DWORD ExtendedStyleOf(LONG border_style) {
  switch (border_style) {
    case 0:
    case 1:
    case 5:
      return 0;
    case 3:
      return WS_EX_DLGMODALFRAME;
    case 4:
      return WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME;
    default:
      return WS_EX_CLIENTEDGE;
  }
}

}  // namespace

int GridWindowCount() { return s_gridWindowCount; }

HWND CGridView::CreateControlWindow(HWND parent, LPCRECT position) {
  RegisterGridWindowClass();
  RECT r = position ? *position : RECT{0, 0, 300, 200};
  return CreateWindowExW(0, kGridWindowClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r.left,
                         r.top, r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, this);
}

void CGridView::MoveControlWindow(const RECTL& position) {
  HWND window = hwnd_;
  if (!window || !IsWindow(window)) return;
  MoveWindow(window, position.left, position.top, position.right - position.left,
             position.bottom - position.top, TRUE);
}

void CGridView::DestroyControlWindow() {
  HWND window = hwnd_;
  if (window && IsWindow(window)) DestroyWindow(window);
}

// WS_BORDER for BorderStyle 1 only; the extended style by ExtendedStyleOf. The frame is
// measured again.
void CGridView::ApplyBorderStyle() {
  HWND hwnd = hwnd_;
  if (!hwnd) return;
  LONG style = GetWindowLongW(hwnd, GWL_STYLE) & ~static_cast<LONG>(WS_BORDER);
  if (g.m_borderStyle == 1) style |= WS_BORDER;
  SetWindowLongW(hwnd, GWL_STYLE, style);
  SetWindowLongW(hwnd, GWL_EXSTYLE, static_cast<LONG>(ExtendedStyleOf(g.m_borderStyle)));
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void CGridView::OnCreate(HWND hwnd) {
  if (g.SummaryHeight() <= 0) g.m_stored[912] = CComVariant(g.m_rowHeight);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(g.GridFont()), 0);
  SetWindowLongW(hwnd, GWL_STYLE,
                 GetWindowLongW(hwnd, GWL_STYLE) | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL);
  ApplyBorderStyle();
  // Bars start hidden; the layout shows the ones it needs.
  ShowScrollBar(hwnd, SB_BOTH, FALSE);
  UpdateScrollBars();
  EnableWindow(hwnd, g.m_enable ? TRUE : FALSE);
  ++s_gridWindowCount;
  if (g.m_editable) CreateEditor();
  if (g.StoredBool(kDispUseNPKCrypt, false) && g.m_enable) key_crypt_open_ = key_crypt_.Open() == 1;
  if (g.m_allShowEdit) editor_open_ = true;
  RECT r;
  GetWindowRect(hwnd, &r);
  if (r.left != r.right) RefreshLayout(TRUE);
}

void CGridView::OnDestroy() {
  list_.Clear();
  DestroyEditor();
  if (key_crypt_open_) key_crypt_.Close();
  key_crypt_open_ = false;
  if (g.m_hFont) DeleteObject(std::exchange(g.m_hFont, nullptr));
  if (s_gridWindowCount > 0) --s_gridWindowCount;
}

// Repaint after a focus change: every row with MultiRowSelect, else the current row.
void CGridView::RepaintForFocus() {
  if (g.m_multiRowSelect) {
    RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
  } else if (g.m_curRow >= g.m_topRow && g.m_curRow < g.m_topRow + g.m_rowsOnScreen) {
    RedrawNow(TRUE, FALSE, g.m_curRow - g.m_topRow, 1);
  } else if (g.GetRowCount() <= 0) {
    RedrawNow(FALSE, FALSE, -1, 0);
  }
}

void CGridView::OnKillFocus(HWND hwnd, HWND to) {
  g.m_paintedOnce = true;
  // The focus moving into the editor or the list stays within the grid.
  const bool inside = to && (to == EditorWindow() || to == list_.Window());
  if (g.m_editable && !inside) {
    if (EditorVisible()) {
      CommitEditor(TRUE, FALSE, TRUE);
    } else if (EditorWindow()) {
      CommitEditor(FALSE, FALSE, TRUE);
    }
  }
  if (g.m_editable && inside) {
    RepaintForFocus();
    return;
  }
  if (!killfocus_firing_) {
    killfocus_firing_ = true;
    const CComVariant answer = g.Events().Fire(GRIDEVENT_OnKillFocus, {});
    killfocus_firing_ = false;
    const bool keep =
        answer.vt == VT_I4 ? answer.lVal == 0 : answer.vt == VT_BOOL && !answer.boolVal;
    if (keep) {
      g.TakeFocus();
      SetFocus(hwnd);
    }
  } else if (!to) {
    SetFocus(hwnd);
  }
  RepaintForFocus();
}

void CGridView::OnVScroll(WORD code) {
  g.m_paintedOnce = true;
  LONG delta = 0;
  switch (code) {
    case SB_LINEUP:
      delta = -1;
      break;
    case SB_LINEDOWN:
      delta = 1;
      break;
    case SB_PAGEUP:
      delta = -g.m_fullRows;
      break;
    case SB_PAGEDOWN:
      delta = g.m_fullRows;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO info;
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(hwnd_, SB_VERT, &info);
      delta = info.nTrackPos - g.m_topRow - 1;
      break;
    }
    default:
      return;
  }
  if (ScrollRows(delta, FALSE, FALSE)) UpdateVScrollBar(code == SB_THUMBTRACK ? FALSE : TRUE);
}

void CGridView::OnHScroll(WORD code, WORD thumb) {
  g.m_paintedOnce = true;
  const int columns = static_cast<int>(g.m_columns.size());
  if (g.m_pixelScroll) {
    LONG pos = g.m_pixelScrollPos;
    const LONG max = std::max<LONG>(g.m_pixelScrollMax, 0);
    switch (code) {
      case SB_LINELEFT:
        pos -= 1;
        break;
      case SB_LINERIGHT:
        pos += 1;
        break;
      case SB_PAGELEFT:
        pos -= g.m_clientWidth;
        break;
      case SB_PAGERIGHT:
        pos += g.m_clientWidth;
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        pos = thumb;
        break;
      default:
        return;
    }
    g.m_pixelScrollPos = std::clamp<LONG>(pos, 0, max);
    const LONG direction = code == SB_LINELEFT || code == SB_PAGELEFT ? -1 : 1;
    if (ScrollColumns(direction, FALSE, FALSE)) UpdateHScrollBar(TRUE);
    return;
  }
  auto shown = [&](int col) { return g.m_columns[col].m_fixed || IsColumnVisible(col); };
  LONG delta = 0;
  switch (code) {
    case SB_LINELEFT:
      delta = -1;
      break;
    case SB_LINERIGHT:
      delta = 1;
      break;
    case SB_PAGERIGHT: {
      LONG x = g.m_fixedWidth + std::max<LONG>(g.m_indWidth, 0);
      int col = g.m_leftCol;
      for (; col < g.m_maxLeftCol && col < columns; ++col) {
        if (!shown(col)) continue;
        if (x + g.m_columns[col].m_width >= g.m_clientWidth) {
          ++col;
          break;
        }
        x += g.m_columns[col].m_width;
      }
      delta = std::min(col, g.m_maxLeftCol) - g.m_leftCol;
      break;
    }
    case SB_PAGELEFT: {
      if (g.m_leftCol <= 0) return;
      LONG x = g.m_fixedWidth + std::max<LONG>(g.m_indWidth, 0);
      int col = g.m_leftCol;
      for (; col > g.model_.m_minLeftCol; --col) {
        if (!shown(col) || col == g.m_leftCol) continue;
        if (x + g.m_columns[col].m_width >= g.m_clientWidth) {
          if (g.m_columns[col].m_width >= g.m_clientWidth) --col;
          break;
        }
        x += g.m_columns[col].m_width;
      }
      delta = col - g.m_leftCol;
      break;
    }
    case SB_THUMBPOSITION: {
      LONG pos = thumb;
      for (int i = 0; i < g.m_leftCol && i < columns; ++i) {
        if (!g.m_columns[i].m_visible) pos += g.m_columns[i].m_width;
      }
      if (pos == g.m_hScrollBase) {
        delta = g.model_.m_minLeftCol - g.m_leftCol;
      } else if (pos == g.m_hScrollLimit) {
        delta = columns - 1 - g.m_leftCol;
      }
      break;
    }
    case SB_THUMBTRACK: {
      // The previous tracked position is kept per grid.
      const bool back = last_thumb_ >= thumb;
      last_thumb_ = thumb;
      LONG pos = thumb;
      for (int i = 0; i < g.m_leftCol && i < columns; ++i) {
        if (!g.m_columns[i].m_visible) pos += g.m_columns[i].m_width;
      }
      int index = 0;
      while (index < columns && pos > 0) pos -= g.m_columns[index++].m_width;
      if (index >= g.m_maxLeftCol) index = g.m_leftCol;
      if (!back && pos != g.m_hScrollLimit && index > 0) --index;
      if (index >= columns) return;
      delta = index - g.m_leftCol - (back ? 1 : 0);
      break;
    }
    default:
      return;
  }
  if (ScrollColumns(delta, FALSE, FALSE)) UpdateHScrollBar(TRUE);
}

// Scrolling closes the editor (keeping its open mode) and ends a composition keeping its
// text; afterwards the editor reopens on the current cell when it is in view.
void CGridView::BeforeScroll() {
  g.m_paintedOnce = true;
  if (EditorVisible() && composition_ == 1) {
    SendMessageW(EditorWindow(), WM_IME_ENDCOMPOSITION, 0, 0);
  }
  if (g.m_editable && EditorVisible()) {
    CommitEditor(editor_open_, FALSE, TRUE);
  } else {
    editor_open_ = false;
  }
}

void CGridView::AfterScroll() {
  const bool in_view = g.m_curRow >= g.m_topRow && g.m_curRow < g.m_topRow + g.m_fullRows &&
                       g.m_curCol >= g.m_leftCol;
  if (in_view && (g.m_allShowEdit || editor_open_) && !EditorVisible()) {
    ShowEditor(TRUE, editor_open_ ? FALSE : TRUE);
  }
  HWND focus = GetFocus();
  if (hwnd_ && focus != hwnd_ && (!EditorWindow() || focus != EditorWindow())) {
    SetFocus(EditorVisible() ? EditorWindow() : hwnd_);
  }
}

// A notch sends line messages (a page message with the page-at-a-time setting); their count
// is MouseWheelCountAtScroll when set, at most the rows there are.
void CGridView::OnMouseWheel(HWND hwnd, WPARAM wParam) {
  const short delta = static_cast<short>(HIWORD(wParam));
  const WORD keys = LOWORD(wParam);
  if (delta == 0) return;
  const bool up = delta > 0;
  const UINT message = keys == MK_CONTROL ? WM_HSCROLL : WM_VSCROLL;
  const UINT lines = kWheelScrollLines;
  if (lines == 0) return;  // a 0-lines setting scrolls nothing
  const UINT step = static_cast<UINT>(kWheelDelta) / lines;
  if (step == 0) {
    SendMessageW(hwnd, message, up ? SB_PAGEUP : SB_PAGEDOWN, 0);
    return;
  }
  LONG count = g.StoredLong(kDispMouseWheelCountAtScroll, -1);
  if (count <= 0) count = std::abs(delta / static_cast<int>(step));
  count = std::min<LONG>(count, std::max<LONG>(g.GetRowCount(), 1));
  for (LONG i = 0; i < count; ++i) SendMessageW(hwnd, message, up ? SB_LINEUP : SB_LINEDOWN, 0);
}

void CGridView::OnSetCurrentCell(WPARAM row_param, LPARAM col_param) {
  const LONG row = static_cast<LONG>(row_param);
  const LONG col = static_cast<LONG>(col_param);
  // No sender posts this message; values outside the rows and columns are ignored.
  if (row < 0 || row >= g.GetRowCount() || col < 0 ||
      col >= static_cast<LONG>(g.m_columns.size())) {
    return;
  }
  if (row != g.m_curRow) g.UnmarkSelectedRows(g.m_curRow);
  CommitEditor(TRUE, FALSE, TRUE);  // an open editor writes to its own cell first
  g.m_curRow = row;
  g.m_curCol = static_cast<int>(col);
  RedrawNow(FALSE, FALSE, 0, g.m_rowsOnScreen);
}

// WM_COMMAND from the editor and the list.
LRESULT CGridView::OnCommand(WPARAM wParam, LPARAM lParam) {
  g.m_paintedOnce = true;
  const int columns = static_cast<int>(g.m_columns.size());
  const bool has_col = g.m_curCol >= 0 && g.m_curCol < columns;
  if (HIWORD(wParam) == kEditorGotFocus) {
    RedrawNow(FALSE, FALSE, -1, 0);
    if (g.m_curRow >= g.m_topRow && g.m_curRow < g.m_topRow + g.m_rowsOnScreen) {
      RedrawNow(TRUE, FALSE, g.m_curRow - g.m_topRow, 1);
    }
    return 0;
  }
  if (HIWORD(wParam) == kEditorLostFocus) {
    const HWND to = reinterpret_cast<HWND>(lParam);
    if (has_col && g.m_columns[g.m_curCol].m_editStyle == EDITSTYLE_LOOKUP &&
        g.m_columns[g.m_curCol].Rare().m_searchLookup) {
      // A press on the cell's list button keeps the search list.
      LONG right = 0;
      for (int i = 0; i <= g.m_curCol; ++i) {
        if (IsColumnVisible(i)) right += g.m_columns[i].m_width;
      }
      right += std::max<LONG>(g.m_indWidth, 0);
      if (mouse_x_ > 10 && mouse_y_ > 10 && mouse_y_ < g.m_clientHeight - 10 &&
          std::abs(mouse_x_ - right) <= 20) {
        return 1;
      }
      list_.Hide();
      list_.ClearSearchRows();
    }
    if (to != hwnd_ && has_col && g.IsCellEditable(g.m_curRow, g.m_curCol)) {
      const CComVariant answer = g.Events().Fire(
          GRIDEVENT_OnValidateCheck, {CComVariant(g.m_curRow + 1), CComVariant(CurrentColumnId()),
                                      CComVariant(GetEditorText())});
      if ((answer.vt == VT_BOOL && !answer.boolVal) || (answer.vt == VT_I4 && answer.lVal == 0)) {
        return 1;
      }
    }
    CommitEditor(TRUE, TRUE, TRUE);
    RedrawNow(FALSE, FALSE, -1, 0);
    if (g.m_curRow >= g.m_topRow && g.m_curRow < g.m_topRow + g.m_rowsOnScreen) {
      RedrawNow(FALSE, FALSE, g.m_curRow - g.m_topRow, 1);
    }
    g.Events().Fire(GRIDEVENT_OnKillFocus, {});
    return 0;
  }
  switch (LOWORD(wParam)) {
    case CDropDownList::kClosedCode:
      if (lParam == 0) OnListClosed();
      return 0;
    case WM_KEYDOWN:
      if (g.StoredLong(kDispTargetEnterkey, 0) != 1) FireKeyPress(static_cast<WPARAM>(lParam));
      return 0;
    case WM_KEYUP:
      g.Events().Fire(GRIDEVENT_OnKeyUp,
                      {CComVariant(g.m_curRow + 1), CComVariant(CurrentColumnId()),
                       CComVariant(static_cast<LONG>(lParam))});
      return 0;
    default:
      return 0;
  }
}

LRESULT CGridView::OnWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                   bool* handled) {
  *handled = true;
  if (message == WM_NCCREATE) hwnd_ = hwnd;
  if (message == WM_NCDESTROY) hwnd_ = nullptr;
  // Any key hides the tips of this process.
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) HideGridToolTips();
  switch (message) {
    case WM_CREATE:
      OnCreate(hwnd);
      RegisterDropTarget(hwnd);
      CreateToolTip(hwnd);
      *handled = false;
      return 0;
    case WM_DESTROY:
      RevokeDropTarget();
      DestroyToolTip();
      OnDestroy();
      *handled = false;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      OnDraw(dc, RECTL{client.left, client.top, client.right, client.bottom});
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 0;  // the paint covers the whole area
    case WM_SETFOCUS:
      g.Events().Fire(GRIDEVENT_OnSetFocus, {});
      RepaintForFocus();
      g.m_paintedOnce = false;
      *handled = false;
      return 0;
    case WM_KILLFOCUS:
      OnKillFocus(hwnd, reinterpret_cast<HWND>(wParam));
      *handled = false;
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      BeforeScroll();
      if (message == WM_VSCROLL) {
        OnVScroll(LOWORD(wParam));
      } else {
        OnHScroll(LOWORD(wParam), HIWORD(wParam));
      }
      AfterScroll();
      *handled = false;
      return 0;
    case WM_MOUSEWHEEL:
      OnMouseWheel(hwnd, wParam);
      return 0;
    case WM_CHAR:
      g.m_paintedOnce = true;
      // A character queued to the grid window while the editor shows belongs to the editor;
      // a printable one over an editable cell opens the editor and goes into it.
      if (EditorVisible() || (wParam >= 0x20 && wParam != 0x7F && OpenEditorForKey())) {
        SendMessageW(EditorWindow(), WM_CHAR, wParam, lParam);
      }
      return 0;
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_KEYDOWN:
      // Keys queued to the grid window while its list has the focus belong to the list.
      if (list_.Visible() && GetFocus() == list_.Window()) {
        SendMessageW(list_.Window(), WM_KEYDOWN, wParam, lParam);
        return 0;
      }
      // While the editor shows, keys other than the ones that leave the cell are its own.
      if (!sending_to_grid_ && EditorVisible() && wParam != 13 && wParam != 9 && wParam != 255 &&
          wParam != 33 && wParam != 34 && wParam != 38 && wParam != 40) {
        SendMessageW(EditorWindow(), WM_KEYDOWN, wParam, lParam);
        return 0;
      }
      return OnKeyDown(wParam);
    case WM_TIMER:
      if (wParam == 1) OnAutoScrollTimer();
      return 0;
    case WM_LBUTTONUP:
      if (std::exchange(dbl_click_pending_, false)) {
        header_pressed_ = false;
        *handled = false;
        return 0;
      }
      g.m_paintedOnce = true;
      StopAutoScroll();
      EndSelectionDrags();
      if (sizing_col_ >= 0) {
        OnSizingEnd(static_cast<short>(LOWORD(lParam)));
      } else {
        OnHeaderRelease(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      }
      EndHeaderDrag(static_cast<short>(HIWORD(lParam)));
      OnHeadCheckRelease(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      FireMouseEvent(GRIDEVENT_OnLButtonUp, static_cast<short>(LOWORD(lParam)),
                     static_cast<short>(HIWORD(lParam)));
      *handled = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(hwnd, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      *handled = false;
      return 0;
    case WM_RBUTTONDOWN:
      OnRButtonDown(hwnd, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      *handled = false;
      return 0;
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      FireMouseEvent(message == WM_RBUTTONUP ? GRIDEVENT_OnRButtonUp : GRIDEVENT_OnRButtonDblClk,
                     static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      *handled = false;
      return 0;
    case WM_MOUSEMOVE:
      g.m_paintedOnce = true;
      mouse_x_ = static_cast<short>(LOWORD(lParam));
      mouse_y_ = static_cast<short>(HIWORD(lParam));
      if (sizing_col_ >= 0) {
        OnSizingMove(mouse_x_);
        return 0;
      }
      if (OnHeaderDragMove(mouse_x_, mouse_y_)) return 0;
      if (auto_scroll_) ArmAutoScroll();
      TrackSelectionMove(mouse_x_, mouse_y_);
      OnDataMove(wParam);
      TrackToolTip(mouse_x_, mouse_y_);
      *handled = false;
      return 0;
    case WM_SETCURSOR:
      if (sizing_col_ >= 0) {
        SetCursor(MakeCursorHandle(IDC_SIZEWE));
        return 1;
      }
      SetCursor(MakeCursorHandle(CursorAt(mouse_x_, mouse_y_)));
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(hwnd, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      OnDataPress(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      *handled = false;
      return 0;
    case kRepaintRowsMessage:
      RedrawNow(FALSE, FALSE, 0, g.m_rowsOnScreen);
      return 0;
    case kSetCurrentCellMessage:
      OnSetCurrentCell(wParam, lParam);
      return 0;
    default: {
      LRESULT result = 0;
      *handled =
          OnDataMessage(message, wParam, &result) || OnToolTipMessage(message, wParam, &result);
      return result;
    }
  }
}
