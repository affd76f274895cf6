// The mouse: the order of a left press (editor exit, focus, header check box, resize or
// header press, selection veto, cell buttons, click selection, tree box), the release with
// its header sort, double clicks, the right button, pointer moves and cursors, and column
// resizing by a header edge within its limits.
#include <algorithm>

#include "mgrid/engine/mgrid_engine.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

// Resizing: the edge is found within this distance, and a column keeps this much past its
// inner edge.
constexpr int kResizeGrip = 6;
constexpr int kResizeMinimum = 5;
constexpr int kCursorGrip = 5;
// The header check box (the checked picture's size).
constexpr int kHeadCheckSize = 14;
constexpr int kHeadCheckInset = 3;
// The sunken border of a pressed header cell.
constexpr int kPressedBorder = 4;
// A press starts a block selection or a drag once the pointer moved this far.
constexpr int kDragSlop = 2;

bool Inside(const CMGridCellRect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

LPCWSTR CursorOf(int number) {
  switch (number) {
    case 2:
      return MAKEINTRESOURCEW(IDC_IBEAM);
    case 3:
      return MAKEINTRESOURCEW(IDC_CROSS);
    case 4:
      return MAKEINTRESOURCEW(IDC_NO);
    case 5:
      return MAKEINTRESOURCEW(IDC_HELP);
    case 6:
      return MAKEINTRESOURCEW(IDC_WAIT);
    case 7:
      return MAKEINTRESOURCEW(IDC_APPSTARTING);
    case 8:
      return MAKEINTRESOURCEW(IDC_SIZEWE);
    case 9:
      return MAKEINTRESOURCEW(IDC_HAND);
    default:
      return MAKEINTRESOURCEW(IDC_ARROW);
  }
}

}  // namespace

CMGridColumn* CMGridEngine::MutableColumn(const CMGridColumn* column) {
  auto* n = columns_.FindIf([&](const CMGridColumn& c) { return &c == column; });
  return n ? n->value() : nullptr;
}

void CMGridEngine::FireMouse(DISPID id, const MGridHit& hit, int x, int y) {
  if (events_)
    events_->Fire_Mouse(id, hit.area, hit.row, hit.column ? hit.column->id : std::u16string(), x,
                        y);
}

// ---- Header check box and resizing ----

bool CMGridEngine::HitHeaderCheck(int x, int y, const CMGridColumn& column) const {
  if (!column.header.check) return false;
  const CMGridCellRect& r = column.header.rect;
  const int mid = (r.top + r.bottom) / 2;
  const int half = kHeadCheckSize / 2 + 1;
  if (y < mid - half || y >= mid + half) return false;
  const int align = column.header.GetAlign();
  int left = r.left, right = r.right;
  if ((align & 1) || (align & 2)) {
    left = r.left + kHeadCheckInset;
    right = left + kHeadCheckSize;
  } else if (align & 4) {
    right = r.right - kHeadCheckInset;
    left = right - kHeadCheckSize;
  }
  return x >= left && x < right;
}

const CMGridColumn* CMGridEngine::FindResizeColumn(int x, int y, bool* fixed_only) const {
  *fixed_only = false;
  if (x <= IndicatorWidth() + kResizeMinimum) return nullptr;
  int fixed_left = 0, fixed_right = 0, fixed_width = 0;
  if (any_fixed_ && GetFixedExtent(&fixed_left, &fixed_right, &fixed_width) &&
      x < fixed_right + kResizeMinimum)
    *fixed_only = true;
  const CMGridColumn* best = nullptr;
  int distance = 0;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (*fixed_only && !ColumnFixed(c)) continue;
    if (!(c.header.rect.top < y && y < c.header.rect.bottom)) continue;
    const int d = std::abs(c.header.rect.right - x);
    if (!best || d <= distance) {
      best = &c;
      distance = d;
    }
  }
  return best && distance < kResizeGrip ? best : nullptr;
}

void CMGridEngine::ResizeColumnsAt(int edge, int delta, bool fixed_only) {
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    CMGridColumn& c = *n->value();
    CMGridCellRect& h = c.header.rect;
    CMGridCellRect& v = c.view.rect;
    auto move = [&] {
      h.left += delta;
      h.right += delta;
      v.left += delta;
      v.right += delta;
    };
    const bool starts_right = h.left >= edge || v.left >= edge;
    const bool reaches = h.right >= edge || v.right >= edge;
    if (starts_right) {
      move();
    } else if (reaches) {
      if (fixed_only && !ColumnFixed(c)) {
        move();
      } else {
        h.right += delta;
        v.right += delta;
      }
    } else if (fixed_only && !ColumnFixed(c)) {
      move();
    }
  }
}

void CMGridEngine::EndResize() {
  if (!resize_.active) return;
  resize_.active = false;
  ReleaseCapture();
  UpdateScrollBars(1);
}

// ---- Header press and sort ----

void CMGridEngine::EndHeaderPress() {
  if (!header_press_.pressed) return;
  if (CMGridColumn* c = MutableColumn(header_press_.column))
    c->header.SetBorderStyle(header_press_.border);
  header_press_ = HeaderPress{};
  ReleaseCapture();
}

void CMGridEngine::SortByHeader(const CMGridColumn* column) {
  if (!column || !header_press_.pressed || header_press_.column != column || !dataset_) return;
  if (!props_.sort && !column->view.sort) return;
  CComBSTR expr;
  dataset_->get_SortExpr(&expr.m_str);
  // The expression is read as its keys: the column is sorted ascending when one key is
  // exactly "+" and its id.
  const std::u16string_view text = expr ? expr.view() : std::u16string_view();
  const std::u16string& id = column->ref_column_id;
  bool ascending = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == std::u16string_view::npos) comma = text.size();
    std::u16string_view key = text.substr(start, comma - start);
    while (!key.empty() && key.front() == u' ') key.remove_prefix(1);
    while (!key.empty() && key.back() == u' ') key.remove_suffix(1);
    if (key.size() == id.size() + 1 && key[0] == u'+' && key.substr(1) == id) ascending = true;
    start = comma + 1;
  }
  const std::u16string next = (ascending ? u"-" : u"+") + id;
  for (auto* n = columns_.GetHead(); n; n = n->next) n->value()->header.SetIconState(0);
  if (CMGridColumn* c = MutableColumn(column)) c->header.SetIconState(ascending ? 2 : 1);
  if (cell_mode_ && current_column_) remembered_ref_id_ = current_column_->ref_column_id;
  dataset_->put_SortExpr(CComBSTR(next));
  dataset_->Sort();
}

// ---- Click selection ----

int CMGridEngine::SelectByClick(int x, int y, bool ctrl, bool range) {
  const int hh = ShownHeaderHeight();
  const int rh = record_height_;
  if (y < hh || rh <= 0) return 0;
  const RECT body = GetBodyRect(false);
  const int summary_top = props_.view_summary == 2 ? rh : 0;
  if (props_.view_summary == 2 && y < hh + rh) return 0;
  if (props_.view_summary == 1 && y >= body.bottom - rh) return 0;
  const long index = (y - hh - summary_top) / rh;
  if (index < 0 || index >= static_cast<long>(screen_rows_.size())) return 0;
  CMGridRowNode* node = screen_rows_[static_cast<size_t>(index)];
  const long row = GetRowIndex(node);
  if (x >= IndicatorWidth()) {
    if (cell_mode_) {
      PutRowMark(GetRowIndex(current_row_), 0);
    } else {
      for (CMGridRowNode* s : selected_rows_) PutRowMark(GetRowIndex(s), 0);
      selected_rows_.clear();
      cell_mode_ = 1;
    }
    current_row_ = node;
    PutRowMark(row, 1);
    const int y_in = (y - hh - summary_top) % rh;
    for (const CMGridColumn* c : ColumnsTreeFirst()) {
      if (!c->IsVisible()) continue;
      if (!ColumnFixed(*c) && any_fixed_ && c->view.rect.right <= IndicatorWidth()) continue;
      if (x >= c->view.rect.left && x < c->view.rect.right && y_in >= c->view.rect.top &&
          y_in < c->view.rect.bottom) {
        current_column_ = c;
        current_x_ = c->view.rect.left;
        subline_index_ = SublineOfTop(c->view.rect.top);
        break;
      }
    }
    SyncDataSetRow(true);
    ScrollColumnIntoView(current_column_, node);
    ApplyImeMode();
    return 1;
  }
  // The indicator: whole rows.
  const bool selected =
      std::find(selected_rows_.begin(), selected_rows_.end(), node) != selected_rows_.end();
  if ((props_.drag_drop & 1) && selected_rows_.size() > 1 && selected) return 0;
  if (cell_mode_) {
    PutRowMark(GetRowIndex(current_row_), 0);
    current_row_ = nullptr;
    current_column_ = nullptr;
    cell_mode_ = 0;
  }
  if (ctrl) {
    if (selected) {
      if (selected_rows_.size() > 1) {
        std::erase(selected_rows_, node);
        PutRowMark(row, 0);
      }
    } else {
      selected_rows_.insert(selected_rows_.begin(), node);
      PutRowMark(row, 1);
    }
  } else if (range && !selected_rows_.empty()) {
    CMGridRowNode* anchor = selected_rows_.front();
    for (CMGridRowNode* s : selected_rows_) PutRowMark(GetRowIndex(s), 0);
    // The rows from the anchor to the clicked row: in tree order for a group tree, else
    // by dataset row.
    bool backwards;
    if (tree_.type == 1) {
      backwards = VisibleIndexOf(node) < VisibleIndexOf(anchor);
    } else {
      backwards = row < GetRowIndex(anchor);
    }
    selected_rows_.assign(1, anchor);
    PutRowMark(GetRowIndex(anchor), 1);
    for (CMGridRowNode* w = anchor; w && w != node;) {
      w = backwards ? tree_.PrevVisible(w) : tree_.NextVisible(w);
      if (!w) break;
      selected_rows_.push_back(w);
      PutRowMark(GetRowIndex(w), 1);
    }
  } else {
    SelectOnly(node);
  }
  if (!selected_rows_.empty()) {
    EnsureRowVisible(selected_rows_.front());
    SyncDataSetRow(true);
  }
  return 1;
}

// ---- Buttons ----

void CMGridEngine::OnLButtonDown(int x, int y) {
  HWND hwnd = EngineWindow();
  const MGridHit hit = HitTest(x, y);
  if (edit_.active && !EditorExit(kExitMove)) {
    FireMouse(MGEVENT_OnLButtonDown, hit, x, y);
    return;
  }
  if (hwnd) SetFocus(hwnd);
  bool button_took = false;
  if (hit.area == kHitHeader) {
    if (hit.column && HitHeaderCheck(x, y, *hit.column)) {
      CMGridColumn* c = MutableColumn(hit.column);
      c->header.check_state = c->header.check_state ? 0 : 1;
      Redraw(nullptr);
      Fire(MGEVENT_OnHeadCheckClick, {CComVariant(LONG{c->index}), CComVariant(c->id),
                                      CComVariant(LONG{c->header.check_state})});
      return;
    }
    bool fixed_only = false;
    const CMGridColumn* resize =
        props_.view_header && (props_.resize & 1) ? FindResizeColumn(x, y, &fixed_only) : nullptr;
    if (resize) {
      resize_.active = true;
      resize_.edge = resize->header.rect.right;
      resize_.upper = GetBodyRect(false).right - 1;
      int inner = resize->header.rect.left;
      for (auto* n = columns_.GetHead(); n; n = n->next) {
        const CMGridColumn& c = *n->value();
        if (c.header.rect.right > resize->header.rect.left &&
            c.header.rect.right < resize->header.rect.right)
          inner = std::max(inner, c.header.rect.right);
      }
      resize_.lower = inner + kResizeMinimum;
      resize_.fixed_only = fixed_only;
      resize_.last_x = x;
      if (hwnd) SetCapture(hwnd);
    } else if (hit.column && props_.view_header && tree_.type != 2 && hit.column->IsVisible() &&
               !hit.column->ref_column_id.empty() && (props_.sort || hit.column->view.sort) &&
               Inside(hit.column->header.rect, x, y)) {
      header_press_.pressed = true;
      header_press_.column = hit.column;
      header_press_.rect = hit.column->header.rect;
      header_press_.border = hit.column->header.GetBorderStyle();
      MutableColumn(hit.column)->header.SetBorderStyle(kPressedBorder);
      if (hwnd) SetCapture(hwnd);
    }
  } else if (hit.area == kHitIndicator || hit.area == kHitCell || hit.area == kHitSubtotal) {
    // A press on a drag source drags; OnDrag refusing leaves it a normal press.
    if ((props_.drag_drop & 1) && BeginDrag(x, y)) return;
    const std::u16string colid = hit.column ? hit.column->id : std::u16string();
    const bool on_current = cell_mode_ && hit.area != kHitIndicator && hit.node == current_row_ &&
                            hit.column == current_column_;
    const bool on_single = !cell_mode_ && hit.area == kHitIndicator && selected_rows_.size() == 1 &&
                           selected_rows_.front() == hit.node;
    const bool asked = !on_current && !on_single;
    if (asked && events_ && !events_->Fire_OnSelChange(colid, hit.row)) {
      FireMouse(MGEVENT_OnLButtonDown, hit, x, y);
      return;
    }
    if (hit.column && hit.node) button_took = ClickCellButton(x, y, *hit.column, hit.node) != 0;
    if (!button_took) {
      SelectByClick(x, y, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0);
      if (hit.column && hit.node && HitTreeBox(x, y, *hit.column, hit.node))
        ToggleRowNode(hit.node);
    }
    CancelBlockSelection();
    if (asked && events_) events_->Fire_OnSelChanged(colid, hit.row);
  }
  if (props_.drag_drop != 0 && !button_took) {
    mouse_state_ = kMousePressed;
    press_point_ = POINT{x, y};
  }
  Redraw(nullptr);
  FireMouse(MGEVENT_OnLButtonDown, hit, x, y);
}

void CMGridEngine::OnLButtonUp(int x, int y) {
  const MGridHit hit = HitTest(x, y);
  if (hit.area == kHitHeader) SortByHeader(hit.column);
  EndHeaderPress();
  EndResize();
  EndMouseBlock();
  mouse_state_ = kMouseIdle;
  Redraw(nullptr);
  FireMouse(MGEVENT_OnLButtonUp, hit, x, y);
}

void CMGridEngine::OnLButtonDblClk(int x, int y) {
  const MGridHit hit = HitTest(x, y);
  if ((hit.area == kHitCell || hit.area == kHitSubtotal) && hit.column && hit.node) {
    const bool editable = IsCellEditable(*hit.column, hit.row);
    if (!props_.enable_dbl_clk && !editable) return;
    if (cell_mode_ && hit.node == current_row_ && hit.column == current_column_) {
      OpenEditEditor(false);
      Redraw(nullptr);
    }
  }
  FireMouse(MGEVENT_OnLButtonDblClk, hit, x, y);
}

void CMGridEngine::OnRButton(UINT message, int x, int y) {
  const MGridHit hit = HitTest(x, y);
  if (message == WM_RBUTTONDOWN) {
    if (edit_.active && !EditorExit(kExitMove)) return;
    if (focus_state_ == kFocusNone && EngineWindow()) SetFocus(EngineWindow());
    FireMouse(MGEVENT_OnRButtonDown, hit, x, y);
  } else if (message == WM_RBUTTONUP) {
    FireMouse(MGEVENT_OnRButtonUp, hit, x, y);
  } else if (message == WM_RBUTTONDBLCLK) {
    FireMouse(MGEVENT_OnRButtonDblClk, hit, x, y);
  }
}

void CMGridEngine::OnMouseMove(int x, int y) {
  bool changed = false;
  if (resize_.active && x >= resize_.lower && x <= resize_.upper && x != resize_.last_x) {
    const int delta =
        std::clamp(x - resize_.last_x, resize_.lower - resize_.edge, resize_.upper - resize_.edge);
    ResizeColumnsAt(resize_.edge, delta, resize_.fixed_only);
    resize_.edge += delta;
    resize_.last_x = x;
    changed = true;
  }
  if (header_press_.pressed) {
    CMGridColumn* c = MutableColumn(header_press_.column);
    const int want = Inside(header_press_.rect, x, y) ? kPressedBorder : header_press_.border;
    if (c && c->header.GetBorderStyle() != want) {
      c->header.SetBorderStyle(want);
      changed = true;
    }
  }
  if (mouse_state_ == kMousePressed &&
      (std::abs(x - press_point_.x) > kDragSlop || std::abs(y - press_point_.y) > kDragSlop)) {
    if (BeginMouseBlock(x, y)) {
      changed = true;
    } else {
      mouse_state_ = kMouseIdle;
    }
  }
  if (mouse_state_ == kMouseBlock && (x != drag_.last_x || y != drag_.last_y)) {
    TrackMouseBlock(x, y);
    changed = true;
  }
  if (changed) Redraw(nullptr);
}

bool CMGridEngine::OnSetCursor() {
  HWND hwnd = EngineWindow();
  if (!hwnd) return false;
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  const RECT body = GetBodyRect(false);
  int number = 1;
  if (mouse_state_ == kMouseBlock) {
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)));
    return true;
  }
  if (HitDragSource(p.x, p.y, false) != kDragNone) {
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_SIZEALL)));
    return true;
  }
  if (p.x >= body.left && p.x < body.right && p.y >= body.top && p.y < body.bottom) {
    const MGridHit hit = HitTest(p.x, p.y);
    switch (hit.area) {
      case kHitHeader:
        if (hit.column) number = hit.column->header.GetCursor();
        if (props_.resize & 1) {
          for (auto* n = columns_.GetHead(); n; n = n->next) {
            const CMGridColumn& c = *n->value();
            const CMGridCellRect& r = c.header.rect;
            if (!(r.top < p.y && p.y < r.bottom)) continue;
            if (std::abs(p.x - r.left) <= kCursorGrip || std::abs(p.x - r.right) <= kCursorGrip)
              number = 8;
          }
        }
        break;
      case kHitCell:
      case kHitSubtotal:
      case kHitSummary:
        if (hit.column) number = hit.column->view.GetCursor();
        break;
      default:
        break;
    }
  }
  SetCursor(LoadCursorW(nullptr, CursorOf(number)));
  return true;
}
