// What a press and release on the header do beyond the mouse's own handling: the press on
// a move button opens the list of places (a popup menu of the move entries) and moves by the
// choice; a release on the title the press was on sorts by that column.
#include "grid/view/grid_view.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"

void CGridView::ShowHeaderMoveList(const RECT& where) {
  if (!hwnd_) return;
  const std::vector<std::u16string>& entries = g.MoveTargets();
  HMENU menu = CreatePopupMenu();
  for (size_t i = 0; i < entries.size(); ++i) {
    AppendMenuW(menu, MF_STRING, i + 1, entries[i].c_str());
  }
  POINT at{where.left, where.bottom};
  ClientToScreen(hwnd_, &at);
  const UINT_PTR chosen = static_cast<UINT_PTR>(
      TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, 0, hwnd_, nullptr));
  const std::u16string entry = chosen > 0 && chosen <= entries.size() ? entries[chosen - 1] : u"";
  DestroyMenu(menu);
  if (!entry.empty()) {
    g.ChooseHeadMoveTarget(entry);
  } else {
    g.m_headMovePending = 0;
  }
}

void CGridView::OnHeaderPress(LONG x, LONG y) {
  header_press_col_ = -1;
  int area = 0, col = -1;
  HitTestCell(x, y, &area, &col);
  if (area > -3 || area < -5 || col < 0) return;
  if (g.HeadMoveMode() > 0) {
    g.PressHeadMoveButton(x, y, col);
    if (g.m_headMovePending) return;
  }
  if (g.HitTestColumnBorder(x, y) >= 0) return;
  header_press_col_ = col;
  header_press_area_ = area;
}

void CGridView::OnHeaderRelease(LONG x, LONG y) {
  const int pressed = header_press_col_;
  header_press_col_ = -1;
  if (pressed < 0 || g.m_headMovePending) return;
  int area = 0, col = -1;
  HitTestCell(x, y, &area, &col);
  if (col != pressed || area != header_press_area_) return;
  const int band = area == -3 ? 1 : area == -4 ? 2 : 3;
  if (g.m_multiSort) {
    g.MultiSortByHeaderClick(col, band);
  } else {
    g.SortByHeaderClick(col, band);
  }
}
