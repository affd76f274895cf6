// The grid's key filter, which the container runs before a key message is dispatched: Enter
// taken as Tab (TranslateKeyDown), Tab turned into the in-grid Tab (255) while an editable
// cell is left in its direction or TabToss is off, Enter kept or left to the container
// (TargetEnterkey), the copy and paste shortcuts, key-up events; also the cell copy of
// Ctrl+C, row marking with Space and the keyboard members of the script surface.
#include <algorithm>
#include <vector>

#include "grid/core/grid_events.h"
#include "grid/view/grid_view.h"
#include "platform/com/bstr.h"
#include "platform/com/stream.h"
#include "platform/win/clipboard.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

constexpr WPARAM kKeyBack = 8;
constexpr WPARAM kKeyTab = 9;
constexpr WPARAM kKeyReturn = 13;
constexpr WPARAM kKeySpace = 32;
constexpr WPARAM kKeyPageUp = 33;
constexpr WPARAM kKeyDown = 40;
constexpr WPARAM kKeyLeft = 37;
constexpr WPARAM kKeyC = 0x43;
constexpr WPARAM kKeyV = 0x56;
constexpr WPARAM kKeyImeProcess = 0xE5;
constexpr WPARAM kKeyInGridTab = 255;
constexpr UINT kPasteMessage = 0x85E;
constexpr UINT kCopyMessage = 0x85F;
constexpr DISPID kDispTranslateKeyDown = 431;
constexpr DISPID kDispTabToss = 432;
constexpr DISPID kDispBlockSelectMode = 459;
constexpr DISPID kDispBlockPasteMode = 455;
constexpr DISPID kDispMultiRowSelectMDragMode = 498;
// Script members the view answers.
constexpr DISPID kDispEnableTabKey = 251;
constexpr DISPID kDispTranslatedKeyDown = 433;
constexpr DISPID kDispIsChangeTabKeyIndex = 474;
constexpr DISPID kDispShowSearchCol = 481;
constexpr DISPID kDispGetEditText = 486;
constexpr DISPID kDispShowDropDownList = 488;
constexpr DISPID kDispIsEditableCell = 494;
constexpr DISPID kDispGetCtrlKeyPress = 910;
constexpr DISPID kDispGetShiftKeyPress = 911;

bool Held(int vk) { return GetKeyState(vk) < 0; }
bool AsyncHeld(int vk) { return GetAsyncKeyState(vk) < 0; }

// Backspace, Space, 0-9 and A-Z, the numeric pad, the punctuation keys and the IME key.
bool IsTypingKey(WPARAM key) {
  return key == kKeyBack || key == kKeySpace || (key >= 0x30 && key <= 0x5A) ||
         (key >= 0x60 && key <= 0x6F) || (key >= 0xBA && key <= 0xC0) ||
         (key >= 0xDB && key <= 0xDE) || key == kKeyImeProcess;
}

bool IsNavigationKey(WPARAM key) { return key >= kKeyPageUp && key <= kKeyDown; }

}  // namespace

// The next (or previous) editable cell from the current one: the columns after it in its
// row, then each later row from the first column (backwards: the columns before it, then
// each earlier row from the last). With include_current the search starts at the current
// cell itself.
bool CGridView::FindEditableCell(bool backwards, bool include_current, LONG* out_row,
                                 int* out_col) const {
  const int columns = static_cast<int>(g.m_columns.size());
  // What does not depend on the row is asked once: the shown columns that take edits at all,
  // in the order of the walk, and each one's test of a row.
  struct Candidate {
    int col;
    CLuGridU::RowEditTest test;
  };
  std::vector<Candidate> candidates;
  for (int c = 0; c < columns; ++c) {
    if (!IsColumnVisible(c) || !g.ColumnTakesEdits(c)) continue;
    const CLuGridU::RowEditTest test = g.RowEditTestOf(c);
    if (!test.never) candidates.push_back({c, test});
  }
  if (candidates.empty()) return false;
  if (backwards) std::reverse(candidates.begin(), candidates.end());
  const int step = backwards ? -1 : 1;
  const int start = g.m_curCol + (include_current ? 0 : step);
  bool first_row = true;
  for (LONG r = g.m_curRow; r >= 0 && r < g.m_rowCount; r += step, first_row = false) {
    for (const Candidate& candidate : candidates) {
      const int c = candidate.col;
      if (first_row && (backwards ? c > start : c < start)) continue;
      if (g.IsCellEditableInRow(r, candidate.test)) {
        *out_row = r;
        *out_col = c;
        return true;
      }
    }
  }
  return false;
}

bool CGridView::PreTranslateKey(MSG* msg, HRESULT* result) {
  left_ctrl_ = AsyncHeld(VK_LCONTROL);
  right_ctrl_ = AsyncHeld(VK_RCONTROL);
  left_shift_ = AsyncHeld(VK_LSHIFT);
  right_shift_ = AsyncHeld(VK_RSHIFT);
  if (!g.m_enable) return false;
  *result = S_FALSE;
  if (msg->message == WM_KEYUP) {
    if (msg->wParam == kKeyImeProcess || msg->wParam == kKeyTab) return false;
    if (EditorVisible()) return true;
    g.Events().Fire(GRIDEVENT_OnKeyUp, {CComVariant(g.m_curRow + 1), CComVariant(CurrentColumnId()),
                                        CComVariant(static_cast<LONG>(msg->wParam))});
    *result = S_OK;
    return true;
  }
  if (msg->message != WM_KEYDOWN) return false;
  translated_key_down_ = false;
  if ((g.StoredLong(kDispTranslateKeyDown, 0) & 1) && msg->wParam == kKeyReturn) {
    translated_key_down_ = true;
    msg->wParam = kKeyTab;
  }
  tab_changed_cell_ = false;
  const WPARAM key = msg->wParam;
  const bool ctrl = Held(VK_CONTROL);
  if (IsTypingKey(key)) {
    const bool drag_mode = g.StoredLong(kDispMultiRowSelectMDragMode, 0) != 0;
    if (ctrl && key == kKeyC && !EditorVisible() &&
        (g.StoredBool(kDispBlockSelectMode, false) || drag_mode)) {
      PostMessageW(hwnd_, kCopyMessage, 0, 0);
      *result = S_OK;
      return true;
    }
    if (ctrl && key == kKeyV && !EditorVisible() &&
        (g.StoredBool(kDispBlockPasteMode, false) || drag_mode)) {
      PostMessageW(hwnd_, kPasteMessage, 0, 0);
      *result = S_OK;
      return true;
    }
    if (g.m_editable && EditorWindow() && !EditorVisible() && !ctrl) {
      g.ResetBlockSelection();
      ShowEditor(TRUE, TRUE);
    }
  } else if (key == kKeyTab) {
    if (!g.m_editable) return false;
    g.ResetBlockSelection();
    if (g.GetRowCount() <= 0) return false;
    LONG row = 0;
    int col = 0;
    const bool found = FindEditableCell(Held(VK_SHIFT), false, &row, &col);
    if (found || g.StoredLong(kDispTabToss, 1) == 0) {
      msg->wParam = kKeyInGridTab;
      tab_changed_cell_ = true;
    }
    return false;  // the site does not know 255: the grid window gets the in-grid Tab
  } else if (IsNavigationKey(key)) {
    const bool arrow = key >= kKeyLeft && key <= kKeyDown;
    if (!(arrow && Held(VK_SHIFT))) g.ResetBlockSelection();
    return true;
  } else if (key == kKeyReturn) {
    g.ResetBlockSelection();
    const int col = g.m_curCol;
    const bool list_style =
        col >= 0 && col < static_cast<int>(g.m_columns.size()) &&
        (g.m_columns[col].m_editStyle == EDITSTYLE_POPUP || g.m_columns[col].Rare().m_popupFix ||
         g.m_columns[col].m_editStyle == EDITSTYLE_COMBO ||
         g.m_columns[col].m_editStyle == EDITSTYLE_LOOKUP);
    const CComVariant target = g.StoredProperty(kDispTargetEnterkey);
    if (list_style && target.vt == VT_EMPTY) return true;
    return g.StoredLong(kDispTargetEnterkey, 0) == 2;
  }
  return ctrl && key == kKeyC;
}

// Ctrl+C on the grid window: the current cell's display text to the clipboard. Nothing for
// check-box, image and password cells, nor for a cell the open editor would take the text of.
void CGridView::CopyCellText() {
  const int col = g.m_curCol;
  const LONG row = g.m_curRow;
  const bool cursor = g.m_colSelect || g.m_editable;
  if (!cursor || col < 0 || col >= static_cast<int>(g.m_columns.size()) || row < 0) return;
  const CGridColumn& c = g.m_columns[col];
  // Every password cell is kept off the clipboard, a constant password flag included.
  if (c.m_editStyle == EDITSTYLE_CHECKBOX || c.Rare().m_imageColumn || IsPasswordCell(row, col))
    return;
  if (g.m_editable && c.m_editKind != EDIT_NONE && g.IsCellEditable(row, col) &&
      c.m_editStyle != EDITSTYLE_COMBO && c.m_editStyle != EDITSTYLE_LOOKUP &&
      !c.Rare().m_popupFix) {
    return;
  }
  CComBSTR id(c.m_id.c_str());
  BSTR raw = nullptr;
  g.get_VirtualString2(row + 1, id.m_str, 1, &raw);
  const std::u16string text = raw ? std::u16string(raw) : std::u16string();
  SysFreeString(raw);
  if (text.empty()) return;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (text.size() + 1) * sizeof(char16_t));
  if (!block) return;
  auto* chars = static_cast<char16_t*>(GlobalLock(block));
  if (!chars) {
    GlobalFree(block);
    return;
  }
  std::copy(text.begin(), text.end(), chars);
  GlobalUnlock(block);
  if (!OpenClipboard(hwnd_)) {
    GlobalFree(block);
    return;
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
  CloseClipboard();
}

// Space with MultiRowSelect in a grid that does not edit: Shift marks the rows from the
// anchor, Ctrl flips the current row, alone it marks the current row (alone).
void CGridView::MarkRowsWithSpace() {
  const LONG row = g.m_curRow;
  if (row < 0 || row >= g.m_rowCount) return;
  const bool shift = Held(VK_SHIFT);
  const bool ctrl = Held(VK_CONTROL);
  auto repaint_row = [&] {
    if (row >= g.m_topRow && row < g.m_topRow + g.m_rowsOnScreen) {
      RedrawNow(FALSE, FALSE, row - g.m_topRow, 1);
    }
  };
  if (shift) {
    if (!ctrl) {
      g.ClearAllMarks();
      g.Selection().m_selectedRows.clear();
    }
    const LONG anchor = g.Selection().m_selAnchor >= 0 ? g.Selection().m_selAnchor : row;
    for (LONG r = std::min(anchor, row); r <= std::max(anchor, row); ++r) {
      if (g.GetRowMark(r) != 1) {
        g.SetRowMark(r, 1);
        g.Selection().m_selectedRows.push_back(r);
      }
    }
    row_sel_state_ = 2;
    RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
  } else if (ctrl) {
    g.Selection().m_selAnchor = row;
    if (g.GetRowMark(row) == 1) {
      g.SetRowMark(row, 0);
      std::erase(g.Selection().m_selectedRows, row);
    } else {
      g.SetRowMark(row, 1);
      g.Selection().m_selectedRows.push_back(row);
    }
    row_sel_state_ = 2;
    repaint_row();
  } else if (row_sel_state_ < 2) {
    g.Selection().m_selAnchor = row;
    if (g.GetRowMark(row) != 1) {
      g.SetRowMark(row, 1);
      g.Selection().m_selectedRows.push_back(row);
      row_sel_state_ = 1;
    }
    repaint_row();
  } else {
    g.ClearAllMarks();
    g.Selection().m_selectedRows.assign(1, row);
    g.SetRowMark(row, 1);
    g.Selection().m_selAnchor = row;
    row_sel_state_ = 1;
    RedrawNow(TRUE, FALSE, 0, g.m_rowsOnScreen);
  }
}

// 0 neither key of the pair held at the last key message, 1 the left, 2 the right, 3 both.
static LONG PairState(bool left, bool right) { return (left ? 1 : 0) | (right ? 2 : 0); }

bool CGridView::InvokeViewMember(DISPID id, WORD kind, plat::DispArgs& args, VARIANT* result,
                                 HRESULT* hr) {
  *hr = S_OK;
  auto answer = [&](CComVariant value) {
    if (result) *hr = value.Detach(result);
  };
  switch (id) {
    case kDispEnableTabKey: {
      bool on = true;
      *hr = args.GetBool(0, &on);
      if (SUCCEEDED(*hr)) g.m_tabKeyHandling = on;
      return true;
    }
    case kDispTranslatedKeyDown: {
      // A put is accepted, whatever its value, and changes nothing.
      if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return true;
      CComVariant value;
      value.vt = VT_BOOL;
      value.boolVal = translated_key_down_ ? 1 : 0;
      answer(value);
      return true;
    }
    case kDispIsChangeTabKeyIndex:
      answer(CComVariant(tab_changed_cell_));
      return true;
    case kDispShowSearchCol:
      ShowSearchCol();
      return true;
    case kDispGetEditText:
      answer(CComVariant(GetEditorText().c_str()));
      return true;
    case kDispShowDropDownList: {
      LONG row = 0;
      std::u16string colid;
      *hr = args.GetI4(0, &row);
      if (SUCCEEDED(*hr)) *hr = args.GetText(1, &colid);
      if (SUCCEEDED(*hr)) ShowDropDownList(row, colid);
      return true;
    }
    case kDispIsEditableCell: {
      LONG row = 0, col = 0;
      *hr = args.GetI4(0, &row);
      if (SUCCEEDED(*hr)) *hr = args.GetI4(1, &col);
      if (FAILED(*hr)) return true;
      CComVariant value;
      value.vt = VT_BOOL;
      value.boolVal = g.IsCellEditable(row - 1, static_cast<int>(col)) ? 1 : 0;
      answer(value);
      return true;
    }
    case kDispGetCtrlKeyPress:
      answer(CComVariant(PairState(left_ctrl_, right_ctrl_)));
      return true;
    case kDispGetShiftKeyPress:
      answer(CComVariant(PairState(left_shift_, right_shift_)));
      return true;
    default:
      return false;
  }
}
