// Two commands page script gives the grid: the MenuInfo popup menu (items, separators,
// submenus and disabled items, the pick reported by OnMenuSelected) and FitArrange, which
// sets column widths to their widest text over every dataset row; and the copy of the
// selection state the renderer asks the window for.
#include <algorithm>

#include "mgrid/engine/mgrid_engine.h"
#include "platform/gdi/dc.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"

using plat::CComVariant;

namespace {

// The most characters of a picked item's text that are reported.
constexpr int kMenuTextMost = 512;
// FitArrange leaves this much of the body free beside the indicator.
constexpr int kFitMargin = 5;

}  // namespace

// ---- Popup menu ----

void CMGridEngine::BuildMenu(HMENU menu, const CMGridMenuList& items) {
  for (const CMGridMenuItem& item : items) {
    if (item.IsSeparator()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else if (item.GetSubItemCount() > 0) {
      HMENU sub = CreatePopupMenu();
      menus_.push_back(sub);
      BuildMenu(sub, item.sub_items);
      AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text.c_str());
    } else {
      AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.code), item.text.c_str());
    }
    // Looked up by its code: a submenu entry is found only when some command has that code.
    if (item.state == 0)
      EnableMenuItem(menu, static_cast<UINT>(item.code), MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
  }
}

void CMGridEngine::ShowPopupMenu(int x, int y) {
  HWND hwnd = EngineWindow();
  POINT p{x, y};
  if (hwnd) ClientToScreen(hwnd, &p);
  HMENU root = CreatePopupMenu();
  menus_.push_back(root);
  BuildMenu(root, menu_);
  const UINT code = static_cast<UINT>(
      ::TrackPopupMenu(root, TPM_LEFTALIGN | TPM_RETURNCMD, p.x, p.y, 0, hwnd, nullptr));
  if (code != 0) {
    char16_t text[kMenuTextMost + 1] = {};
    GetMenuStringW(root, code, text, kMenuTextMost + 1, MF_BYCOMMAND);
    Fire(MGEVENT_OnMenuSelected,
         {CComVariant(static_cast<LONG>(code)), CComVariant(std::u16string_view(text))});
  }
  // The root owns its submenus; each handle is destroyed once.
  for (auto it = menus_.rbegin(); it != menus_.rend(); ++it)
    if (IsMenu(*it)) DestroyMenu(*it);
  menus_.clear();
}

// ---- FitArrange ----

void CMGridEngine::FitArrange() {
  HWND hwnd = EngineWindow();
  if (!hwnd || !dataset_) return;
  // The columns stand at their unscrolled places.
  while (ScrollRightStop(false) != 0) {
  }
  while (ScrollLeftStop(false) != 0) {
  }
  const RECT body = GetBodyRect(true);
  const int limit = body.right - body.left - IndicatorWidth() - kFitMargin;
  const bool summary = props_.view_summary != 0;
  HDC dc = GetDC(hwnd);
  std::vector<CMGridColumn*> visible;
  for (auto* n = columns_.GetHead(); n; n = n->next)
    if (n->value()->IsVisible()) visible.push_back(n->value());
  auto fit = [&](CMGridColumn& c, bool may_narrow) {
    const int width = c.header.rect.right - c.header.rect.left;
    const int best = std::min(BestFitWidth(c, dc, summary), limit);
    if (best == width || (!may_narrow && best < width)) return;
    ResizeColumnsAt(c.header.rect.right, best - width, any_fixed_ && ColumnFixed(c));
  };
  // Columns whose header reaches the band's bottom first; the others only ever widen.
  for (CMGridColumn* c : visible)
    if (c->header.rect.bottom == header_height_) fit(*c, true);
  for (CMGridColumn* c : visible)
    if (c->header.rect.bottom != header_height_) fit(*c, false);
  ReleaseDC(hwnd, dc);
  UpdateScrollBars(1);
  if (cell_mode_ && current_column_) ScrollColumnIntoView(current_column_, current_row_);
  Redraw(nullptr);
}

// ---- The renderer's copy of the selection ----

void CMGridEngine::CopySelectionState(CMGridSelectionState* out) const {
  if (!out) return;
  out->cell_mode = cell_mode_;
  out->current_x = current_x_;
  out->current_row = current_row_;
  out->current_column = current_column_;
  out->current_column_id = current_column_ ? current_column_->id : std::u16string();
  out->selected_rows.assign(selected_rows_.begin(), selected_rows_.end());
}
