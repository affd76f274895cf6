// Drag and drop: a press on the border of the current cell, of the selected rows or of the
// block starts a drag of GetText's text (CF_UNICODETEXT) through the platform's drag loop;
// the window's drop target turns the loop's calls into messages that move the dragged
// pictures, ask OnDragging at each new target, auto-scroll on timer 1 near the edges
// (1010 ms at first, 100 ms less each step) and fire OnDrop. The grid writes nothing on a
// drop: page script decides in OnDrop.
#include <algorithm>

#include "common/data_object.h"
#include "common/drop_source.h"
#include "mgrid/engine/mgrid_engine.h"
#include "platform/com/stream.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/drag_drop.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

using plat::CComVariant;

namespace {

// A press this close to a border hits it.
constexpr int kDragTolerance = 3;
// Auto-scroll bands along the body's edges.
constexpr int kEdgeBand = 20;
constexpr UINT kPeriodStep = 100;
constexpr UINT kPeriodFloor = 10;
constexpr DWORD kDragAllowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
constexpr DWORD kDragAccepted = DROPEFFECT_COPY | DROPEFFECT_MOVE;
// The constant alpha of the dragged pictures.
constexpr BYTE kShotAlpha = 128;
constexpr COLORREF kTargetColour = 0x808080;
// The most text taken from a drop.
constexpr size_t kMaxDropText = 1 << 20;

// Within the tolerance of r's border: beside a vertical edge while within r widened by the
// tolerance vertically, or beside a horizontal edge while within r horizontally.
bool NearBorder(const RECT& r, int x, int y) {
  const bool near_side =
      std::abs(x - r.left) <= kDragTolerance || std::abs(x - r.right) <= kDragTolerance;
  const bool near_line =
      std::abs(y - r.top) <= kDragTolerance || std::abs(y - r.bottom) <= kDragTolerance;
  const bool beside_vertically = y >= r.top - kDragTolerance && y <= r.bottom + kDragTolerance;
  const bool within_horizontally = x >= r.left && x <= r.right;
  return (near_side && beside_vertically) || (near_line && within_horizontally);
}

void MoveRect(RECT* r, int dx, int dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

}  // namespace

std::u16string CMGridEngine::DragText(std::u16string_view, long, long) { return {}; }

void CMGridEngine::CreateDropTarget() {
  HWND hwnd = EngineWindow();
  if (drop_target_ || !hwnd) return;
  drop_target_ = std::make_unique<CDropTarget>(hwnd);
}

void CMGridEngine::RevokeDropTarget() { drop_target_.reset(); }

void CMGridEngine::DeleteDragShots() {
  for (HBITMAP b : drag_.shots)
    if (b) DeleteObject(b);
  drag_.shots.clear();
  drag_.rects.clear();
}

int CMGridEngine::HitDragSource(int x, int y, bool begin) {
  if (!(props_.drag_drop & 1) || mouse_state_ == kMouseBlock) return kDragNone;
  const RECT body = GetBodyRect(false);
  int largest_right = 0;
  for (auto* n = columns_.GetHead(); n; n = n->next)
    if (n->value()->IsVisible())
      largest_right = std::max(largest_right, n->value()->view.rect.right);
  const int right_limit = std::min<int>(largest_right, body.right);
  auto start = [&](long row, std::u16string_view colid, long kind) {
    DeleteDragShots();
    drag_.row = row;
    drag_.column_id = colid;
    drag_.value = CComVariant(u"");
    drag_.kind = kind;
    drag_.edge = 0;
    drag_.period = kDragPeriodStart;
    drag_.effect = 0;
    drag_.right_limit = right_limit;
    drag_.last_x = x;
    drag_.last_y = y;
  };
  int found = kDragNone;
  if (cell_mode_ && current_row_ && current_column_) {
    RECT r{};
    if (GetCellRect(*current_column_, current_row_, &r) && NearBorder(r, x, y)) {
      found = kDragCell;
      if (begin) {
        const long row = GetRowIndex(current_row_);
        start(row, current_column_->id, GetRowLevel(row) > 0 ? 4 : 3);
        drag_.value.Clear();
        GetNameValue(row, current_column_->ref_column_id, &drag_.value);
        drag_.target_column = current_column_;
        drag_.target_node = current_row_;
        drag_.rects.push_back(r);
      }
    }
  } else if (!cell_mode_ && record_height_ > 0) {
    const int top0 = ShownHeaderHeight() + (props_.view_summary == 2 ? record_height_ : 0);
    const int iw = IndicatorWidth();
    std::vector<RECT> bands;
    for (CMGridRowNode* s : selected_rows_) {
      const long index = ScreenIndexOf(s);
      if (index < 0) continue;
      const int top = top0 + static_cast<int>(index) * record_height_;
      bands.push_back(RECT{0, top, right_limit, top + record_height_});
    }
    for (const RECT& b : bands) {
      const bool hit = x < iw ? (y >= b.top - kDragTolerance && y <= b.bottom + kDragTolerance)
                              : NearBorder(RECT{iw, b.top, b.right, b.bottom}, x, y);
      if (hit) found = kDragRows;
    }
    if (found && begin) {
      start(GetRowIndex(selected_rows_.front()), u"", 3);
      drag_.right_limit = body.right;
      drag_.target_column = nullptr;
      drag_.target_node = selected_rows_.front();
      for (RECT b : bands) {
        b.right = body.right;
        drag_.rects.push_back(b);
      }
    }
  }
  if (!found && block_.active) {
    const RECT r = GetBlockRect();
    if (r.right > r.left && NearBorder(r, x, y)) {
      found = kDragBlock;
      if (begin) {
        start(-1, kDragBlockId, 3);
        drag_.target_column = nullptr;
        drag_.target_node = nullptr;
        drag_.rects.push_back(r);
      }
    }
  }
  return found;
}

bool CMGridEngine::BeginDrag(int x, int y) {
  const int source = HitDragSource(x, y, true);
  if (source == kDragNone) return false;
  if (events_ && !events_->Fire_OnDrag(drag_.column_id, drag_.row)) {
    DeleteDragShots();
    return false;
  }
  HWND hwnd = EngineWindow();
  // Pictures of what is dragged, copied from the window as it stands.
  if (hwnd) {
    HDC window_dc = GetDC(hwnd);
    for (const RECT& r : drag_.rects) {
      const int w = std::max<int>(r.right - r.left, 1), h = std::max<int>(r.bottom - r.top, 1);
      HDC memory = CreateCompatibleDC(window_dc);
      HBITMAP shot = CreateCompatibleBitmap(window_dc, w, h);
      HGDIOBJ old = SelectObject(memory, shot);
      BitBlt(memory, 0, 0, w, h, window_dc, r.left, r.top, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
      drag_.shots.push_back(shot);
      if (source != kDragRows) break;
    }
    ReleaseDC(hwnd, window_dc);
  }
  drag_.effect =
      events_ && !events_->Fire_OnDragging(drag_.column_id, drag_.row) ? 0 : kDragAccepted;
  const MGridHit press = HitTest(x, y);
  const std::u16string text = DragText(drag_.column_id, drag_.row, drag_.kind);
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (block) {
    auto* chars = static_cast<char16_t*>(GlobalLock(block));
    std::copy(text.begin(), text.end(), chars);
    GlobalUnlock(block);
    FORMATETC format = UnicodeTextFormat();
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    auto* data = new CDataObject(&format, &medium, 1);
    auto* drop_source = new CDropSource;
    mouse_state_ = kMouseDragInside;
    DWORD effect = DROPEFFECT_NONE;
    DoDragDrop(data, drop_source, kDragAllowed, &effect);
    EndDrag();
    data->Release();
    drop_source->Release();
  } else {
    DeleteDragShots();
  }
  mouse_state_ = kMouseIdle;
  Redraw(nullptr);
  FireMouse(MGEVENT_OnLButtonDown, press, x, y);
  return true;
}

LRESULT CMGridEngine::OnDropMessage(UINT message, const DropInfo* info) {
  HWND hwnd = EngineWindow();
  switch (message) {
    case kDragEnterMessage: {
      if (!info) return 0;
      if (mouse_state_ == kMouseIdle) {
        POINT p{info->x, info->y};
        if (hwnd) ScreenToClient(hwnd, &p);
        const MGridHit hit = HitTest(p.x, p.y);
        drag_.last_x = p.x;
        drag_.last_y = p.y;
        drag_.kind = hit.area == kHitSubtotal ? 4 : 3;
        drag_.row = GetRowIndex(hit.node);
        drag_.target_column = hit.column;
        drag_.target_node = hit.node;
        // The target's column id is taken too, so a drop without a further move names it.
        drag_.column_id = hit.column ? hit.column->id : std::u16string();
        drag_.value = CComVariant(u"");
        drag_.edge = 0;
        drag_.period = kDragPeriodStart;
        drag_.effect = kDragAccepted;
        mouse_state_ = kMouseDragForeign;
      } else if (mouse_state_ == kMouseDragOutside) {
        mouse_state_ = kMouseDragInside;
      }
      if (info->effect) *info->effect = drag_.effect;
      Redraw(nullptr);
      return 0;
    }
    case kDragOverMessage: {
      if (!info) return 0;
      const int x = drag_.last_x, y = drag_.last_y;
      const DWORD effect = TrackDrag(info->x, info->y);
      if (info->effect) *info->effect = effect;
      if (x != drag_.last_x || y != drag_.last_y) Redraw(nullptr);
      return 0;
    }
    case kDragLeaveMessage:
      if (mouse_state_ == kMouseDragForeign) {
        // A drag from elsewhere that left scrolls no further.
        if (hwnd) KillTimer(hwnd, kDragTimer);
        drag_.edge = 0;
        drag_.period = kDragPeriodStart;
        mouse_state_ = kMouseIdle;
      } else if (mouse_state_ == kMouseDragInside) {
        mouse_state_ = kMouseDragOutside;
      }
      Redraw(nullptr);
      return 0;
    case kDropMessage:
      if (info && mouse_state_ == kMouseDragForeign) {
        std::u16string text;
        if (info->data && GetDroppedText(info->data, kMaxDropText, &text) == S_OK)
          drag_.value = CComVariant(std::u16string_view(text));
        EndDrag();
        mouse_state_ = kMouseIdle;
      }
      Redraw(nullptr);
      return 0;
    default:
      return 0;
  }
}

DWORD CMGridEngine::TrackDrag(LONG screen_x, LONG screen_y) {
  if (!(props_.drag_drop & 1)) {
    drag_.effect = 0;
    return 0;
  }
  HWND hwnd = EngineWindow();
  POINT p{screen_x, screen_y};
  if (hwnd) ScreenToClient(hwnd, &p);
  for (RECT& r : drag_.rects) MoveRect(&r, p.x - drag_.last_x, p.y - drag_.last_y);
  drag_.last_x = p.x;
  drag_.last_y = p.y;
  const RECT body = GetBodyRect(false);
  const int iw = IndicatorWidth();
  const int hh = ShownHeaderHeight();
  auto in_band = [&](int edge) {
    switch (edge) {
      case 1:
        return iw < p.x && p.x < iw + kEdgeBand;
      case 2:
        return body.right - kEdgeBand < p.x && p.x < body.right;
      case 4:
        return hh < p.y && p.y < hh + kEdgeBand;
      case 8:
        return body.bottom - kEdgeBand < p.y && p.y < body.bottom;
      default:
        return false;
    }
  };
  if (drag_.edge == 0) {
    for (int edge : {1, 2, 4, 8}) {
      if (in_band(edge)) {
        drag_.edge = edge;
        break;
      }
    }
    if (drag_.edge && hwnd) SetTimer(hwnd, kDragTimer, drag_.period, nullptr);
  } else if (!in_band(drag_.edge)) {
    drag_.edge = 0;
    drag_.period = kDragPeriodStart;
    if (hwnd) KillTimer(hwnd, kDragTimer);
  }
  const MGridHit hit = HitTest(p.x, p.y);
  if (hit.column != drag_.target_column || hit.node != drag_.target_node) {
    drag_.target_column = hit.column;
    drag_.target_node = hit.node;
    drag_.column_id = hit.column ? hit.column->id : std::u16string();
    drag_.row = GetRowIndex(hit.node);
    drag_.effect =
        events_ && !events_->Fire_OnDragging(drag_.column_id, drag_.row) ? 0 : kDragAccepted;
  }
  return drag_.effect;
}

void CMGridEngine::OnDragTimer() {
  HWND hwnd = EngineWindow();
  bool moved = false;
  switch (drag_.edge) {
    case 1:
      moved = ScrollLeftStop(false) != 0;
      break;
    case 2:
      moved = ScrollRightStop(false) != 0;
      break;
    case 4:
      moved = ScrollUp(1, false) != 0;
      break;
    case 8:
      moved = ScrollDown(1, false) != 0;
      break;
    default:
      break;
  }
  if (!moved) {
    drag_.edge = 0;
    drag_.period = kDragPeriodStart;
    if (hwnd) KillTimer(hwnd, kDragTimer);
  } else if (drag_.period >= kPeriodFloor + kPeriodStep) {
    drag_.period -= kPeriodStep;
    if (hwnd) SetTimer(hwnd, kDragTimer, drag_.period, nullptr);
  } else {
    // Below the floor the timer keeps its last period.
    drag_.period = 0;
  }
  Redraw(nullptr);
}

void CMGridEngine::EndDrag() {
  if (mouse_state_ == kMouseIdle) return;
  DeleteDragShots();
  if (HWND hwnd = EngineWindow()) KillTimer(hwnd, kDragTimer);
  drag_.edge = 0;
  drag_.period = kDragPeriodStart;
  // The own drag dropped outside the grid fires nothing.
  if (mouse_state_ == kMouseDragOutside) return;
  if (events_) events_->Fire_OnDrop(drag_.column_id, drag_.row, drag_.value);
}

void CMGridEngine::PaintDrag(HDC dc) {
  if (!(props_.drag_drop & 1)) return;
  if (mouse_state_ != kMouseDragInside && mouse_state_ != kMouseDragForeign) return;
  for (size_t i = 0; i < drag_.rects.size() && i < drag_.shots.size(); ++i) {
    const RECT& r = drag_.rects[i];
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) continue;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, drag_.shots[i]);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, kShotAlpha, 0};
    AlphaBlend(dc, r.left, r.top, w, h, memory, 0, 0, w, h, bf);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  if (drag_.row <= 0 || drag_.effect == 0 || !drag_.target_node) return;
  RECT t{};
  if (drag_.target_column) {
    if (!GetCellRect(*drag_.target_column, drag_.target_node, &t)) return;
  } else {
    const long index = ScreenIndexOf(drag_.target_node);
    if (index < 0) return;
    const int top = ShownHeaderHeight() +
                    static_cast<int>(index + (props_.view_summary == 2 ? 1 : 0)) * record_height_;
    t = RECT{0, top, drag_.right_limit, top + record_height_};
  }
  const int hh = ShownHeaderHeight();
  const int bottom = GetBodyRect(false).bottom;
  HPEN pen = CreatePen(PS_SOLID, 2, kTargetColour);
  HGDIOBJ old = SelectObject(dc, pen);
  const int top = std::max<int>(t.top, hh);
  const int low = std::min<int>(t.bottom, bottom);
  if (t.top > hh) {
    MoveToEx(dc, t.left, t.top, nullptr);
    LineTo(dc, t.right, t.top);
  }
  if (t.bottom < bottom) {
    MoveToEx(dc, t.left, t.bottom, nullptr);
    LineTo(dc, t.right, t.bottom);
  }
  MoveToEx(dc, t.left, top, nullptr);
  LineTo(dc, t.left, low);
  MoveToEx(dc, t.right, top, nullptr);
  LineTo(dc, t.right, low);
  SelectObject(dc, old);
  DeleteObject(pen);
}
