// The header's move buttons: a press on one opens the list of places (a popup menu of the
// move entries) and moves by the choice.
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
