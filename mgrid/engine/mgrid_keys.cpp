// The current cell and the keyboard: geometric moves across the sub-lines of a record and
// across records, row-mode moves, paging, Home and End, the grid window's key map, the
// keyboard filter of the accelerator path (Tab walk, Ctrl+C and Ctrl+V, the protection
// driver's toggle key), the focus states and the input-method mode of the current column.
#include <algorithm>

#include "mgrid/engine/mgrid_engine.h"
#include "platform/com/variant.h"
#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

using plat::CComVariant;

namespace {

constexpr WPARAM kKeyOpenEdit = 0xFF;

}  // namespace

long CMGridEngine::KeyState() {
  return (GetKeyState(VK_CONTROL) < 0 ? 1 : 0) + (GetKeyState(VK_SHIFT) < 0 ? 2 : 0);
}

bool CMGridEngine::Covers(const CMGridColumn& c, int subline) const {
  if (subline < 0 || subline >= static_cast<int>(subline_tops_.size())) return false;
  const int top = subline_tops_[static_cast<size_t>(subline)];
  return c.view.rect.top <= top && top < c.view.rect.bottom;
}

int CMGridEngine::SublineOfTop(int top) const {
  auto it = std::find(subline_tops_.begin(), subline_tops_.end(), top);
  return it == subline_tops_.end() ? 0 : static_cast<int>(it - subline_tops_.begin());
}

int CMGridEngine::FinishCellMove(CMGridRowNode* row, const CMGridColumn* column, int subline,
                                 bool set_x) {
  if (!row || !column) return 0;
  const long target = GetRowIndex(row);
  if (events_ && !events_->Fire_OnSelChange(column->id, target)) return 0;
  if (row != current_row_) {
    PutRowMark(GetRowIndex(current_row_), 0);
    PutRowMark(target, 1);
    current_row_ = row;
  }
  subline_index_ = subline;
  current_column_ = column;
  if (set_x) current_x_ = column->view.rect.left;
  SyncDataSetRow(true);
  ScrollColumnIntoView(column, row);
  ApplyImeMode();
  if (events_) events_->Fire_OnSelChanged(column->id, target);
  Redraw(nullptr);
  return 1;
}

// ---- Cell mode moves ----

int CMGridEngine::MoveLeft() {
  const CMGridColumn* cur = current_column_;
  if (!cell_mode_ || !cur || !current_row_) return 0;
  const int x = cur->view.rect.left;
  int fixed_left = 0, fixed_right = 0, fixed_width = 0;
  const bool fixed = any_fixed_ && GetFixedExtent(&fixed_left, &fixed_right, &fixed_width);
  const bool cur_fixed = fixed && ColumnFixed(*cur);
  // Fixed columns join a scrolling column's candidates only while nothing is scrolled out
  // and the nearest column to the left is fixed.
  bool scrolled_out = false;
  const CMGridColumn* nearest = nullptr;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (!c.IsVisible()) continue;
    if (fixed && !ColumnFixed(c) && c.view.rect.right <= fixed_right) scrolled_out = true;
    if (c.view.rect.right <= x && Covers(c, subline_index_) &&
        (!nearest || c.view.rect.right > nearest->view.rect.right))
      nearest = &c;
  }
  const bool allow_fixed = !scrolled_out && nearest && fixed && ColumnFixed(*nearest);
  const CMGridColumn* best = nullptr;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (!c.IsVisible() || &c == cur) continue;
    const bool is_fixed = fixed && ColumnFixed(c);
    if (cur_fixed ? !is_fixed : (is_fixed && !allow_fixed)) continue;
    if (c.view.rect.right <= x && Covers(c, subline_index_) &&
        (!best || c.view.rect.right > best->view.rect.right))
      best = &c;
  }
  if (best) return FinishCellMove(current_row_, best, subline_index_, true);
  CMGridRowNode* row = current_row_;
  int subline = subline_index_ - 1;
  if (subline < 0) {
    row = tree_.PrevVisible(current_row_);
    subline = static_cast<int>(subline_tops_.size()) - 1;
    if (!row) return 0;
  }
  const CMGridColumn* target = nullptr;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (c.IsVisible() && Covers(c, subline) &&
        (!target || c.view.rect.right > target->view.rect.right))
      target = &c;
  }
  return FinishCellMove(row, target, subline, true);
}

int CMGridEngine::MoveRight() {
  const CMGridColumn* cur = current_column_;
  if (!cell_mode_ || !cur || !current_row_) return 0;
  int fixed_left = 0, fixed_right = 0, fixed_width = 0;
  const bool fixed = any_fixed_ && GetFixedExtent(&fixed_left, &fixed_right, &fixed_width);
  const CMGridColumn* best = nullptr;
  bool scrolled = false;
  if (fixed && ColumnFixed(*cur) && cur->header.rect.right == fixed_right) {
    for (auto* n = columns_.GetHead(); n; n = n->next) {
      const CMGridColumn& c = *n->value();
      if (!ColumnFixed(c) && c.header.rect.left < fixed_width) scrolled = true;
    }
  }
  if (scrolled) {
    while (ScrollLeftStop(false) != 0) {
    }
    for (auto* n = columns_.GetHead(); n; n = n->next) {
      const CMGridColumn& c = *n->value();
      if (c.IsVisible() && !ColumnFixed(c) && Covers(c, subline_index_) &&
          (!best || c.view.rect.left < best->view.rect.left))
        best = &c;
    }
  } else {
    for (auto* n = columns_.GetHead(); n; n = n->next) {
      const CMGridColumn& c = *n->value();
      if (!c.IsVisible() || &c == cur) continue;
      if (c.view.rect.left >= cur->view.rect.right && Covers(c, subline_index_) &&
          (!best || c.view.rect.left < best->view.rect.left))
        best = &c;
    }
  }
  if (best) return FinishCellMove(current_row_, best, subline_index_, true);
  CMGridRowNode* row = current_row_;
  int subline = subline_index_ + 1;
  if (subline >= static_cast<int>(subline_tops_.size())) {
    row = tree_.NextVisible(current_row_);
    subline = 0;
    if (!row) return 0;
  }
  const CMGridColumn* target = nullptr;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (!c.IsVisible() || !Covers(c, subline) || (fixed && !ColumnFixed(c))) continue;
    if (!target || c.view.rect.left < target->view.rect.left) target = &c;
  }
  return FinishCellMove(row, target, subline, true);
}

int CMGridEngine::MoveUp() {
  const CMGridColumn* cur = current_column_;
  if (!cell_mode_ || !cur || !current_row_) return 0;
  if (!EditorExit(kExitMove)) return 0;
  const int a = cur->view.rect.top;
  const int at = SublineOfTop(a);
  CMGridRowNode* row = current_row_;
  int subline = at - 1;
  if (at == 0) {
    row = tree_.PrevVisible(current_row_);
    if (!row) {
      Fire(MGEVENT_OnFirstUp);
      return 0;
    }
    const bool lower = cur->view.rect.GetHeight() < record_height_;
    subline = lower ? static_cast<int>(subline_tops_.size()) - 1 : subline_index_;
  }
  const bool cur_fixed = any_fixed_ && ColumnFixed(*cur);
  for (const CMGridColumn* c : ColumnsTreeFirst()) {
    if (!c->IsVisible() || (any_fixed_ && ColumnFixed(*c)) != cur_fixed) continue;
    if (c->view.rect.left <= current_x_ && current_x_ < c->view.rect.right && Covers(*c, subline))
      return FinishCellMove(row, c, subline, false);
  }
  return 1;
}

int CMGridEngine::MoveDown() {
  const CMGridColumn* cur = current_column_;
  if (!cell_mode_ || !cur || !current_row_) return 0;
  if (!EditorExit(kExitMove)) return 0;
  const int b = cur->view.rect.bottom;
  CMGridRowNode* row = current_row_;
  int subline = -1;
  if (subline_tops_.empty() || subline_tops_.back() < b) {
    row = tree_.NextVisible(current_row_);
    if (!row) {
      Fire(MGEVENT_OnLastDown);
      return 0;
    }
    const bool lower = cur->view.rect.GetHeight() < record_height_;
    subline = lower ? 0 : subline_index_;
  } else {
    for (int i = subline_index_ + 1; i < static_cast<int>(subline_tops_.size()); ++i) {
      if (subline_tops_[static_cast<size_t>(i)] >= b) {
        subline = i;
        break;
      }
    }
    if (subline < 0) return 1;
  }
  const bool cur_fixed = any_fixed_ && ColumnFixed(*cur);
  for (const CMGridColumn* c : ColumnsTreeFirst()) {
    if (!c->IsVisible() || (any_fixed_ && ColumnFixed(*c)) != cur_fixed) continue;
    if (c->view.rect.left <= current_x_ && current_x_ < c->view.rect.right && Covers(*c, subline))
      return FinishCellMove(row, c, subline, false);
  }
  return 1;
}

// ---- Row mode ----

void CMGridEngine::SelectOnly(CMGridRowNode* node) {
  for (CMGridRowNode* s : selected_rows_) PutRowMark(GetRowIndex(s), 0);
  selected_rows_.assign(1, node);
  PutRowMark(GetRowIndex(node), 1);
}

int CMGridEngine::MoveRowMode(bool down) {
  if (selected_rows_.empty()) return 0;
  CMGridRowNode* first = selected_rows_.front();
  CMGridRowNode* target = down ? tree_.NextVisible(first) : tree_.PrevVisible(first);
  if (!target) {
    if (selected_rows_.size() == 1) {
      Fire(down ? MGEVENT_OnLastDown : MGEVENT_OnFirstUp);
      return 0;
    }
    target = first;  // the selection collapses to its first row
  }
  if (events_ && !events_->Fire_OnSelChange(u"", GetRowIndex(target))) return 0;
  if (!down && !screen_rows_.empty() && first == screen_rows_.front()) ScrollUp(1, false);
  if (down && !screen_rows_.empty() && target == screen_rows_.back()) ScrollDown(1, false);
  SelectOnly(target);
  EnsureRowVisible(target);
  SyncDataSetRow(true);
  if (events_) events_->Fire_OnSelChanged(u"", GetRowIndex(target));
  Redraw(nullptr);
  return 1;
}

int CMGridEngine::MoveCurrent(int direction) {
  if (cell_mode_ && current_column_) {
    switch (direction) {
      case 1:
        return MoveLeft();
      case 2:
        return MoveRight();
      case 3:
        return MoveUp();
      case 4:
        return MoveDown();
      default:
        return 0;
    }
  }
  if (direction == 3) return MoveRowMode(false);
  if (direction == 4) return MoveRowMode(true);
  return 0;
}

// ---- Paging, Home and End ----

int CMGridEngine::PageDown() { return PageBy(true); }

int CMGridEngine::PageUp() { return PageBy(false); }

int CMGridEngine::PageBy(bool down) {
  const long n = std::max<long>(GetRowsPerPage(), 1);
  auto step = [&](CMGridRowNode* from) {
    CMGridRowNode* target = from;
    for (long i = 0; i < n; ++i) {
      CMGridRowNode* next = down ? tree_.NextVisible(target) : tree_.PrevVisible(target);
      if (!next) break;
      target = next;
    }
    return target;
  };
  auto scroll = [&] { down ? ScrollDown(n, false) : ScrollUp(n, false); };
  if (cell_mode_ && current_row_ && current_column_) {
    CMGridRowNode* target = step(current_row_);
    if (target == current_row_) return 0;
    if (!EditorExit(kExitMove)) return 0;
    const long row = GetRowIndex(target);
    if (events_ && !events_->Fire_OnSelChange(current_column_->id, row)) return 0;
    scroll();
    PutRowMark(GetRowIndex(current_row_), 0);
    PutRowMark(row, 1);
    current_row_ = target;
    SyncDataSetRow(true);
    ScrollColumnIntoView(current_column_, target);
    if (events_) events_->Fire_OnSelChanged(current_column_->id, row);
    Redraw(nullptr);
    return 1;
  }
  if (selected_rows_.empty()) return 0;
  CMGridRowNode* first = selected_rows_.front();
  CMGridRowNode* target = step(first);
  if (target == first && selected_rows_.size() == 1) return 0;
  const long row = GetRowIndex(target);
  if (events_ && !events_->Fire_OnSelChange(u"", row)) return 0;
  SelectOnly(target);
  SyncDataSetRow(true);
  scroll();
  EnsureRowVisible(target);
  if (events_) events_->Fire_OnSelChanged(u"", row);
  Redraw(nullptr);
  return 1;
}

int CMGridEngine::MoveHome(bool ctrl) {
  CMGridRowNode* first = tree_.NextVisible(tree_.GetRoot());
  if (cell_mode_ && current_row_ && current_column_) {
    while (ScrollLeftStop(false) != 0) {
    }
    const int subline = ctrl ? 0 : subline_index_;
    const CMGridColumn* column = nullptr;
    for (auto* n = columns_.GetHead(); n; n = n->next) {
      const CMGridColumn& c = *n->value();
      if (c.IsVisible() && Covers(c, subline) &&
          (!column || c.view.rect.left < column->view.rect.left))
        column = &c;
    }
    CMGridRowNode* row = ctrl ? first : current_row_;
    if (!column || !row || (column == current_column_ && row == current_row_)) return 0;
    const long target = GetRowIndex(row);
    if (events_ && !events_->Fire_OnSelChange(column->id, target)) return 0;
    current_x_ = column->view.rect.left;
    subline_index_ = subline;
    if (ctrl && row != current_row_) {
      PutRowMark(GetRowIndex(current_row_), 0);
      PutRowMark(target, 1);
    }
    current_row_ = row;
    current_column_ = column;
    if (ctrl) {
      SyncDataSetRow(true);
      if (screen_rows_.empty() || screen_rows_.front() != row) SetTopRow(row);
    }
    ScrollColumnIntoView(column, row);
    ApplyImeMode();
    if (events_) events_->Fire_OnSelChanged(column->id, target);
    Redraw(nullptr);
    return 1;
  }
  if (!ctrl || !first) return 0;
  if (selected_rows_.size() == 1 && selected_rows_.front() == first) return 0;
  if (events_ && !events_->Fire_OnSelChange(u"", GetRowIndex(first))) return 0;
  SelectOnly(first);
  SyncDataSetRow(true);
  if (screen_rows_.empty() || screen_rows_.front() != first) SetTopRow(first);
  if (events_) events_->Fire_OnSelChanged(u"", GetRowIndex(first));
  Redraw(nullptr);
  return 1;
}

int CMGridEngine::MoveEnd(bool ctrl) {
  CMGridRowNode* last = VisibleNodeAt(static_cast<long>(tree_.GetVisibleCount()));
  if (cell_mode_ && current_row_ && current_column_) {
    while (ScrollRightStop(false) != 0) {
    }
    const int subline = ctrl ? static_cast<int>(subline_tops_.size()) - 1 : subline_index_;
    const CMGridColumn* column = nullptr;
    for (auto* n = columns_.GetHead(); n; n = n->next) {
      const CMGridColumn& c = *n->value();
      if (c.IsVisible() && Covers(c, subline) &&
          (!column || c.view.rect.right > column->view.rect.right))
        column = &c;
    }
    CMGridRowNode* row = ctrl ? last : current_row_;
    if (!column || !row || (column == current_column_ && row == current_row_)) return 0;
    const long target = GetRowIndex(row);
    if (events_ && !events_->Fire_OnSelChange(column->id, target)) return 0;
    current_x_ = column->view.rect.left;
    subline_index_ = subline;
    if (ctrl && row != current_row_) {
      PutRowMark(GetRowIndex(current_row_), 0);
      PutRowMark(target, 1);
    }
    current_row_ = row;
    current_column_ = column;
    if (ctrl) {
      SyncDataSetRow(true);
      if (screen_rows_.empty() || screen_rows_.front() != row) SetTopRow(row);
    }
    ScrollColumnIntoView(column, row);
    ApplyImeMode();
    if (events_) events_->Fire_OnSelChanged(column->id, target);
    Redraw(nullptr);
    return 1;
  }
  if (!ctrl || !last) return 0;
  if (selected_rows_.size() == 1 && selected_rows_.front() == last) return 0;
  if (events_ && !events_->Fire_OnSelChange(u"", GetRowIndex(last))) return 0;
  SelectOnly(last);
  SyncDataSetRow(true);
  if (screen_rows_.empty() || screen_rows_.front() != last) SetTopRow(last);
  if (events_) events_->Fire_OnSelChanged(u"", GetRowIndex(last));
  Redraw(nullptr);
  return 1;
}

// ---- Input method ----

void CMGridEngine::ApplyImeMode() {
  HWND hwnd = EngineWindow();
  if (props_.column_info.empty() || !hwnd || !cell_mode_ || !current_row_ || !current_column_)
    return;
  int wish = current_column_->edit.type == kEditorEdit ? current_column_->edit.ime : 0;
  if (wish == 0) wish = props_.ime;
  if (wish != 1 && wish != 2) return;
  HIMC context = ImmGetContext(hwnd);
  if (!context) return;
  DWORD conversion = 0, sentence = 0;
  ImmGetConversionStatus(context, &conversion, &sentence);
  conversion &= ~(IME_CMODE_NATIVE | IME_CMODE_KATAKANA);
  if (wish == 1) conversion |= IME_CMODE_NATIVE;
  ImmSetConversionStatus(context, conversion, sentence);
  ImmReleaseContext(hwnd, context);
}

// ---- Focus ----

void CMGridEngine::OnGridSetFocus() {
  if (focus_state_ == kFocusNone) Fire(MGEVENT_OnSetFocus);
  focus_state_ = kFocusGrid;
  ApplyImeMode();
  Redraw(nullptr);
}

void CMGridEngine::OnGridKillFocus() {
  if (focus_state_ == kFocusGrid) {
    focus_state_ = kFocusNone;
    Fire(MGEVENT_OnKillFocus);
  }
  EndHeaderPress();
  EndResize();
  Redraw(nullptr);
}

// ---- The grid window's keys ----

void CMGridEngine::OnGridKeyDown(WPARAM key) {
  HWND hwnd = EngineWindow();
  const bool had_focus = hwnd && GetFocus() == hwnd;
  const long state = KeyState();
  const bool ctrl = (state & 1) != 0;
  // The range key with a navigation key extends the block and does nothing else.
  if ((state & 2) && BlockKey(key)) return;
  if (key == kKeyOpenEdit) {
    OpenEditEditor(false);
    Fire(MGEVENT_OnKeyDown, {CComVariant(LONG{0xFF}), CComVariant(state)});
    if (state == 0) CancelBlockSelection();
    Redraw(nullptr);
    return;
  }
  switch (key) {
    case VK_RETURN:
      if (!cell_mode_ || !current_row_ || !current_column_) break;
      if (edit_.active) {
        EditorExit(kExitEnter);
        break;
      }
      switch (current_column_->edit.type) {
        case kEditorEdit:
          OpenEditEditor(true);
          break;
        case kEditorCheck:
          ToggleCheckCell();
          break;
        case kEditorRadio:
          ToggleRadioCell();
          break;
        case kEditorCombo:
        case kEditorLookup:
          OpenDropDown();
          break;
        default:
          break;
      }
      break;
    case VK_ESCAPE:
      if (edit_.active) EditorExit(kExitEscape);
      break;
    case VK_SPACE:
      if (!cell_mode_ || !current_row_ || !current_column_) break;
      if (current_column_->edit.type == kEditorCheck &&
          IsCellEditable(*current_column_, GetRowIndex(current_row_))) {
        ToggleCheckCell();
      } else if (tree_.type != 0 && current_column_->IsTreeColumn() && current_row_->state != 1) {
        ToggleRowNode(current_row_);
      }
      break;
    case VK_PRIOR:
      PageUp();
      break;
    case VK_NEXT:
      PageDown();
      break;
    case VK_HOME:
      MoveHome(ctrl);
      break;
    case VK_END:
      MoveEnd(ctrl);
      break;
    case VK_LEFT:
      MoveCurrent(1);
      break;
    case VK_UP:
      MoveCurrent(3);
      break;
    case VK_RIGHT:
      MoveCurrent(2);
      break;
    case VK_DOWN:
      MoveCurrent(4);
      break;
    default:
      break;
  }
  if (had_focus) Fire(MGEVENT_OnKeyDown, {CComVariant(static_cast<LONG>(key)), CComVariant(state)});
  if (state == 0) CancelBlockSelection();
  Redraw(nullptr);
}

// ---- The keyboard filter of the accelerator path ----

std::vector<const CMGridColumn*> CMGridEngine::RecordOrder() const {
  // The cells of a record as read: by sub-line, then from the left.
  std::vector<const CMGridColumn*> out;
  for (auto* n = columns_.GetHead(); n; n = n->next)
    if (n->value()->IsVisible()) out.push_back(n->value());
  std::stable_sort(out.begin(), out.end(), [](const CMGridColumn* a, const CMGridColumn* b) {
    if (a->view.rect.top != b->view.rect.top) return a->view.rect.top < b->view.rect.top;
    return a->view.rect.left < b->view.rect.left;
  });
  return out;
}

bool CMGridEngine::FindTabTarget(bool backward, CMGridRowNode** row,
                                 const CMGridColumn** column) const {
  const std::vector<const CMGridColumn*> order = RecordOrder();
  const long count = static_cast<long>(order.size());
  auto it = std::find(order.begin(), order.end(), current_column_);
  if (it == order.end() || count == 0) return false;
  long i = it - order.begin();
  CMGridRowNode* r = current_row_;
  for (;;) {
    i += backward ? -1 : 1;
    if (i < 0 || i >= count) {
      r = backward ? tree_.PrevVisible(r) : tree_.NextVisible(r);
      if (!r) return false;
      // Sub-total rows are passed over whole.
      while (r && GetRowLevel(r->row) > 0)
        r = backward ? tree_.PrevVisible(r) : tree_.NextVisible(r);
      if (!r) return false;
      i = backward ? count - 1 : 0;
    }
    if (order[static_cast<size_t>(i)]->edit.type != kEditorNone) {
      if (r == current_row_ && order[static_cast<size_t>(i)] == current_column_) return false;
      *row = r;
      *column = order[static_cast<size_t>(i)];
      return true;
    }
  }
}

int CMGridEngine::FilterKey(MSG* msg) {
  if (!msg || !props_.enable || msg->message != WM_KEYDOWN) return kKeyNotTaken;
  HWND hwnd = EngineWindow();
  if (props_.use_npk_crypt && msg->lParam == kImeToggleKeyParam) {
    HIMC context = edit_.Window() ? ImmGetContext(edit_.Window()) : nullptr;
    const bool open = context && ImmGetOpenStatus(context);
    if (context) ImmReleaseContext(edit_.Window(), context);
    if (open && !npk_open_) {
      if (!OpenKeyProtection()) {
        if (hwnd) EnableWindow(hwnd, FALSE);
        props_.enable = 0;
        FireError(kErrorKeyProtection);
      }
    } else if (!open && npk_open_) {
      CloseKeyProtection();
    }
  }
  if (CountRow() == 0) return kKeyNotTaken;
  const WPARAM key = msg->wParam;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
      return kKeyDelivered;
    case VK_TAB: {
      const long m = KeyState();
      CMGridRowNode* row = nullptr;
      const CMGridColumn* column = nullptr;
      const bool has_cell = cell_mode_ && current_row_ && current_column_;
      if (!has_cell || !HasEditorColumns() || !FindTabTarget((m & 2) != 0, &row, &column)) {
        Fire(MGEVENT_OnKeyDown, {CComVariant(LONG{0xFF}), CComVariant(m)});
        return kKeyNotTaken;
      }
      if (edit_.active && !EditorExit(kExitMove)) {
        Fire(MGEVENT_OnKeyDown, {CComVariant(LONG{0xFF}), CComVariant(m)});
        return kKeyConsumed;
      }
      FinishCellMove(row, column, SublineOfTop(column->view.rect.top), true);
      // Nothing else reacts to the Tab.
      msg->wParam = kMGridHandledTab;
      return kKeyNotTaken;
    }
    case 'V':
      if (!ctrl) return kKeyNotTaken;
      if (edit_.active) return kKeyNotTaken;
      if (cell_mode_ && current_row_ && current_column_) {
        Fire(MGEVENT_OnPaste,
             {CComVariant(current_column_->id), CComVariant(GetRowIndex(current_row_))});
      } else {
        CMGridRowNode* first = tree_.NextVisible(tree_.GetRoot());
        Fire(MGEVENT_OnPaste, {CComVariant(u""), CComVariant(GetRowIndex(first))});
      }
      return kKeyConsumed;
    case 'C':
      if (!ctrl) return kKeyNotTaken;
      if (cell_mode_ && current_column_ && edit_.active) return kKeyDelivered;
      if (events_) events_->Fire_OnCopy(cell_mode_ && current_column_ != nullptr, block_.active);
      return kKeyConsumed;
    default:
      return kKeyNotTaken;
  }
}
