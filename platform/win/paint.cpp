// Update regions and the painting messages. Regions stay a short list of rectangles: a
// rectangle inside one already listed is dropped, one that covers others replaces them.
#include "platform/win/paint.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "platform/win/caret.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

using plat::win::detail::Find;
using plat::win::detail::Lock;
using plat::win::detail::Mutex;
using plat::win::detail::NotePaintState;
using plat::win::detail::Window;
using plat::win::PaintingHeld;

namespace {

std::atomic<bool> g_painting_held{false};

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECT ClientArea(const Window& w) {
  return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top};
}

void AddToRegion(Window& w, const RECT& r) {
  RECT clipped;
  RECT area = ClientArea(w);
  if (!IntersectRect(&clipped, &r, &area)) return;
  for (const RECT& u : w.update) {
    if (Contains(u, clipped)) return;
  }
  w.update.erase(std::remove_if(w.update.begin(), w.update.end(),
                                [&](const RECT& u) { return Contains(clipped, u); }),
                 w.update.end());
  w.update.push_back(clipped);
}

// Removes r from the region: rectangles inside r go, those it overlaps are cut to their
// parts outside it.
void RemoveFromRegion(Window& w, const RECT& r) {
  std::vector<RECT> kept;
  for (const RECT& u : w.update) {
    RECT overlap;
    if (!IntersectRect(&overlap, &u, &r)) {
      kept.push_back(u);
      continue;
    }
    if (u.top < overlap.top) kept.push_back(RECT{u.left, u.top, u.right, overlap.top});
    if (overlap.bottom < u.bottom) kept.push_back(RECT{u.left, overlap.bottom, u.right, u.bottom});
    if (u.left < overlap.left) kept.push_back(RECT{u.left, overlap.top, overlap.left, overlap.bottom});
    if (overlap.right < u.right) kept.push_back(RECT{overlap.right, overlap.top, u.right, overlap.bottom});
  }
  w.update = std::move(kept);
}

RECT Bounds(const std::vector<RECT>& region) {
  RECT b{};
  for (const RECT& r : region) UnionRect(&b, &b, &r);
  return b;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  AddToRegion(*w, rect ? *rect : ClientArea(*w));
  if (erase) w->erase = true;
  NotePaintState(*w);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (rect) {
    RemoveFromRegion(*w, *rect);
  } else {
    w->update.clear();
  }
  if (w->update.empty()) w->erase = false;
  NotePaintState(*w);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  bool need_erase = false;
  bool empty;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    RECT b = Bounds(w->update);
    if (rect) *rect = b;
    empty = w->update.empty();
    need_erase = erase && w->erase && !empty;
    if (need_erase) w->erase = false;
  }
  if (need_erase) {
    HDC dc = GetDC(hwnd);
    SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(hwnd, dc);
  }
  return empty ? FALSE : TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!paint || !IsWindow(hwnd)) return nullptr;
  bool frame;
  bool erase;
  std::vector<RECT> region;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    frame = w->frame_dirty;
    w->frame_dirty = false;
    erase = w->erase;
    w->erase = false;
    region = std::move(w->update);
    w->update.clear();
    NotePaintState(*w);
  }
  if (frame) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  plat::win::detail::CaretBeforePaint(hwnd);
  *paint = PAINTSTRUCT{};
  paint->rcPaint = Bounds(region);
  paint->hdc = plat::win::detail::ClientDc(hwnd, &paint->rcPaint);
  if (erase) {
    paint->fErase =
        SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
  }
  return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  ReleaseDC(hwnd, paint->hdc);
  plat::win::detail::CaretAfterPaint(hwnd);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (PaintingHeld()) return IsWindow(hwnd);
  bool needs;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    needs = !w->update.empty() && IsWindowVisible(hwnd);
  }
  if (needs) SendMessageW(hwnd, WM_PAINT, 0, 0);
  std::vector<HWND> children;
  {
    Lock lock(Mutex());
    if (Window* w = Find(hwnd)) children = w->children.ToVector();
  }
  for (HWND c : children) UpdateWindow(c);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  std::vector<HWND> children;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (flags & RDW_INVALIDATE) {
      AddToRegion(*w, rect ? *rect : ClientArea(*w));
      if (flags & RDW_ERASE) w->erase = true;
      if (flags & RDW_FRAME) w->frame_dirty = true;
    }
    if (flags & RDW_VALIDATE) {
      if (rect) {
        RemoveFromRegion(*w, *rect);
      } else {
        w->update.clear();
      }
      if (flags & RDW_NOFRAME) w->frame_dirty = false;
    }
    NotePaintState(*w);
    if (flags & RDW_ALLCHILDREN) children = w->children.ToVector();
  }
  for (HWND c : children) RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  if ((flags & RDW_UPDATENOW) && !PaintingHeld()) {
    bool frame = false;
    {
      Lock lock(Mutex());
      if (Window* w = Find(hwnd)) {
        frame = w->frame_dirty && w->update.empty();
        if (frame) {
          w->frame_dirty = false;
          NotePaintState(*w);
        }
      }
    }
    if (frame) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
    UpdateWindow(hwnd);
  }
  return TRUE;
}

namespace plat::win {

void HoldPainting(bool held) { g_painting_held.store(held, std::memory_order_relaxed); }

bool PaintingHeld() { return g_painting_held.load(std::memory_order_relaxed); }

std::vector<RECT> UpdateRegion(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  return w ? w->update : std::vector<RECT>{};
}

namespace detail {

namespace {

bool NeedsPaint(const Window& w) { return !w.update.empty() || w.frame_dirty; }

// The first window of the thread, in the order of the tree (parents before children,
// siblings front to back), that needs painting. The paint sets hold only visible windows
// with such a window at or below them, so the walk goes straight down to it; a window of
// another thread is passed over with what is below it.
Window* FirstToPaint(const std::set<Window*, ZOrderLess>& order, DWORD thread_id) {
  for (Window* w : order) {
    if (w->thread != thread_id) continue;
    if (NeedsPaint(*w)) return w;
    if (Window* below = FirstToPaint(w->paint_below, thread_id)) return below;
  }
  return nullptr;
}

}  // namespace

void NotePaintState(Window& window) {
  for (Window* w = &window; w;) {
    Window* parent = w->parent ? Find(w->parent) : nullptr;
    // A child that outlived its parent is reached by no walk from the top.
    const bool orphan = w->parent && !parent;
    const bool wanted =
        !orphan && (w->style & WS_VISIBLE) && (NeedsPaint(*w) || !w->paint_below.empty());
    if (wanted == w->in_paint_order) return;
    if (orphan) {
      w->in_paint_order = false;
      return;
    }
    auto& order = parent ? parent->paint_below : TopLevelPaintOrder();
    if (wanted) {
      order.insert(w);
    } else {
      order.erase(w);
    }
    w->in_paint_order = wanted;
    w = parent;
  }
}

void DetachFromPaintOrder(Window& w) {
  if (!w.in_paint_order) return;
  w.in_paint_order = false;
  if (!w.parent) {
    TopLevelPaintOrder().erase(&w);
  } else if (Window* parent = Find(w.parent)) {
    parent->paint_below.erase(&w);
    NotePaintState(*parent);
  }
}

HWND FindWindowToPaint(DWORD thread_id) {
  if (PaintingHeld()) return nullptr;
  Lock lock(Mutex());
  Window* w = FirstToPaint(TopLevelPaintOrder(), thread_id);
  return w ? w->handle : nullptr;
}

}  // namespace detail
}  // namespace plat::win
