// Positions, sizes, z-order, show states and placements of windows; rectangles and
// coordinate mapping; the scroll bars of a window.
#include <algorithm>

#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

using plat::win::detail::Find;
using plat::win::detail::Lock;
using plat::win::detail::Mutex;
using plat::win::detail::Window;
using plat::win::detail::WindowRare;

// Flags the window layer adds to WM_WINDOWPOSCHANGED: the client area did not move or
// change size (so the default procedure sends no WM_MOVE or WM_SIZE).
constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
constexpr UINT SWP_NOCLIENTMOVE = 0x1000;

namespace plat::win::detail {

RECT NonClientInsets(DWORD style, DWORD ex_style) {
  int fx = 0;
  int fy = 0;
  if (style & WS_THICKFRAME) {
    fx = GetSystemMetrics(SM_CXFRAME);
    fy = GetSystemMetrics(SM_CYFRAME);
  } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
    fx = GetSystemMetrics(SM_CXDLGFRAME);
    fy = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    fx = GetSystemMetrics(SM_CXBORDER);
    fy = GetSystemMetrics(SM_CYBORDER);
  }
  if (ex_style & WS_EX_CLIENTEDGE) {
    fx += GetSystemMetrics(SM_CXEDGE);
    fy += GetSystemMetrics(SM_CYEDGE);
  }
  if (ex_style & WS_EX_STATICEDGE) {
    fx += GetSystemMetrics(SM_CXBORDER);
    fy += GetSystemMetrics(SM_CYBORDER);
  }
  RECT r{fx, fy, fx, fy};
  if ((style & WS_CAPTION) == WS_CAPTION) {
    r.top += (ex_style & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION)
                                           : GetSystemMetrics(SM_CYCAPTION);
  }
  if (style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

POINT ClientOriginOnScreen(const Window& w) {
  POINT p{w.rect.left + w.client.left, w.rect.top + w.client.top};
  if (w.parent) {
    if (Window* parent = Find(w.parent)) {
      POINT o = ClientOriginOnScreen(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

RECT WindowRectOnScreen(const Window& w) {
  RECT r = w.rect;
  if (w.parent) {
    if (Window* parent = Find(w.parent)) {
      POINT o = ClientOriginOnScreen(*parent);
      OffsetRect(&r, o.x, o.y);
    }
  }
  return r;
}

}  // namespace plat::win::detail

namespace {

RECT ScreenRect() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// The parent's client size, or the work area for a top-level window; lock held.
RECT ParentClient(const Window& w) {
  if (w.parent) {
    if (Window* p = Find(w.parent)) {
      return RECT{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    }
  }
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// Moves hwnd within its sibling list as insert_after asks; answers whether the list's order
// changed. Lock held. Places are counted in the list without the window, and a window that
// is already where it is asked to go is not touched.
bool Reorder(Window& w, HWND insert_after) {
  auto& siblings = plat::win::detail::Siblings(w);
  const size_t size = siblings.size();
  const size_t now =
      static_cast<size_t>(std::find(siblings.begin(), siblings.end(), w.handle) - siblings.begin());
  // The i-th window of the list without this one.
  auto at = [&](size_t i) { return siblings[i < now ? i : i + 1]; };
  const size_t others = now < size ? size - 1 : size;
  auto first_plain = [&] {
    size_t i = 0;
    while (i < others && Find(at(i)) && (Find(at(i))->ex_style & WS_EX_TOPMOST)) ++i;
    return i;
  };
  size_t place;
  if (insert_after == HWND_TOPMOST) {
    w.ex_style |= WS_EX_TOPMOST;
    place = 0;
  } else if (insert_after == HWND_NOTOPMOST) {
    w.ex_style &= ~WS_EX_TOPMOST;
    place = first_plain();
  } else if (insert_after == HWND_TOP) {
    place = (w.ex_style & WS_EX_TOPMOST) ? 0 : first_plain();
  } else if (insert_after == HWND_BOTTOM) {
    w.ex_style &= ~WS_EX_TOPMOST;
    place = others;
  } else {
    auto it = insert_after == w.handle ? siblings.end()
                                       : std::find(siblings.begin(), siblings.end(), insert_after);
    const auto found = static_cast<size_t>(it - siblings.begin());
    place = it == siblings.end() ? 0 : (found > now ? found - 1 : found) + 1;
  }
  if (now < size && place == now) return false;
  plat::win::detail::DetachFromPaintOrder(w);
  if (now < size) siblings.Erase(now);
  plat::win::detail::InsertSibling(siblings, place, w);
  plat::win::detail::NotePaintState(w);
  return true;
}

}  // namespace

namespace plat::win::detail {

// The window's client rectangle from WM_NCCALCSIZE, stored relative to the window.
void RecalcClient(HWND hwnd) {
  RECT r;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return;
    r = w->rect;
  }
  RECT window = r;
  SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return;
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  w->client = RECT{r.left - window.left, r.top - window.top, r.right - window.left,
                   r.bottom - window.top};
}

}  // namespace plat::win::detail

namespace {

using plat::win::detail::RecalcClient;

// Another top-level window to activate when hwnd hides or goes: its owner, else the
// frontmost visible, enabled top-level window of the thread.
HWND NextToActivate(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (w->owner && IsWindowVisible(w->owner) && IsWindowEnabled(w->owner)) return w->owner;
  for (HWND h : plat::win::detail::TopLevel()) {
    Window* o = Find(h);
    if (h != hwnd && o && o->thread == w->thread && (o->style & WS_VISIBLE) &&
        !(o->style & WS_DISABLED) && !o->destroying && !(o->style & WS_MINIMIZE))
      return h;
  }
  return nullptr;
}

bool IsTopLevel(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  return w && !(w->style & WS_CHILD);
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height,
                  UINT flags) {
  WINDOWPOS wp{hwnd, insert_after, x, y, width, height, flags};
  RECT old_rect;
  RECT old_client;
  bool was_visible;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    old_rect = w->rect;
    old_client = w->client;
    was_visible = (w->style & WS_VISIBLE) != 0;
    if (flags & SWP_NOMOVE) {
      wp.x = old_rect.left;
      wp.y = old_rect.top;
    }
    if (flags & SWP_NOSIZE) {
      wp.cx = old_rect.right - old_rect.left;
      wp.cy = old_rect.bottom - old_rect.top;
    }
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  }
  wp.cx = std::max(wp.cx, 0);
  wp.cy = std::max(wp.cy, 0);
  bool resized;
  bool z_changed = false;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    w->rect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    if (w->rare.Made() && w->Rare().show_state == SW_SHOWNORMAL) w->MutableRare().normal = w->rect;
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    if (!(wp.flags & SWP_NOZORDER)) z_changed = Reorder(*w, wp.hwndInsertAfter);
    resized = (w->rect.right - w->rect.left) != (old_rect.right - old_rect.left) ||
              (w->rect.bottom - w->rect.top) != (old_rect.bottom - old_rect.top);
    if (wp.flags & SWP_FRAMECHANGED) w->frame_dirty = true;
    plat::win::detail::NotePaintState(*w);
  }
  if (resized || (wp.flags & SWP_FRAMECHANGED)) RecalcClient(hwnd);

  bool visible_now;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    visible_now = (w->style & WS_VISIBLE) != 0;
    RECT c = w->client;
    bool client_sized = (c.right - c.left) != (old_client.right - old_client.left) ||
                        (c.bottom - c.top) != (old_client.bottom - old_client.top);
    bool client_moved = (w->rect.left + c.left) != (old_rect.left + old_client.left) ||
                        (w->rect.top + c.top) != (old_rect.top + old_client.top);
    if (!client_sized) wp.flags |= SWP_NOCLIENTSIZE;
    if (!client_moved) wp.flags |= SWP_NOCLIENTMOVE;
    if (!w->created) wp.flags |= SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE;
    if (!resized && !(wp.flags & SWP_NOSIZE)) wp.flags |= SWP_NOSIZE;
    if (w->rect.left == old_rect.left && w->rect.top == old_rect.top) wp.flags |= SWP_NOMOVE;
    if (!z_changed) wp.flags |= SWP_NOZORDER;
  }
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));

  // Repainting: a window that appears or changes size is painted whole.
  if (visible_now && !(flags & SWP_NOREDRAW) &&
      (!was_visible || resized || (flags & SWP_FRAMECHANGED))) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  if (was_visible && !visible_now) {
    HWND focus = GetFocus();
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
      HWND root = GetAncestor(hwnd, GA_ROOT);
      SetFocus(root != hwnd && IsWindowVisible(root) ? root : nullptr);
    }
    if (GetActiveWindow() == hwnd) SetActiveWindow(NextToActivate(hwnd));
  }
  if (!(flags & SWP_NOACTIVATE) && visible_now && IsTopLevel(hwnd) && IsWindowEnabled(hwnd) &&
      !IsIconic(hwnd) && GetActiveWindow() != hwnd) {
    SetActiveWindow(hwnd);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL IsIconic(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  return w && w->ShowState() == SW_SHOWMINIMIZED;
}

BOOL IsZoomed(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  return w && w->ShowState() == SW_SHOWMAXIMIZED;
}

namespace {

// The rectangle of a maximized window: the parent's client area (or the work area) with
// the window's frame outside it, as WM_GETMINMAXINFO may change.
RECT MaximizedRect(HWND hwnd) {
  MINMAXINFO mmi;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    RECT area = ParentClient(*w);
    // The frame, not the caption, goes outside: a maximized window keeps its caption.
    RECT frame = plat::win::detail::NonClientInsets(
        w->style & ~(WS_VSCROLL | WS_HSCROLL), w->ex_style & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    frame.top = frame.bottom;
    mmi.ptMaxPosition = POINT{area.left - frame.left, area.top - frame.top};
    mmi.ptMaxSize = POINT{area.right - area.left + frame.left + frame.right,
                          area.bottom - area.top + frame.top + frame.bottom};
    mmi.ptMaxTrackSize = mmi.ptMaxSize;
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
  }
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
              mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
}

// Minimized child windows line up along the bottom of the parent's client area, left to
// right; minimized top-level windows go off the screen, as on the platform.
RECT MinimizedRect(HWND hwnd) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  int cx = GetSystemMetrics(SM_CXMINIMIZED);
  int cy = GetSystemMetrics(SM_CYMINIMIZED);
  const POINT min_position = w->Rare().min_position;
  if (min_position.x != -1 || min_position.y != -1) {
    return RECT{min_position.x, min_position.y, min_position.x + cx, min_position.y + cy};
  }
  if (!w->parent) return RECT{-32000, -32000, -32000 + cx, -32000 + cy};
  RECT area = ParentClient(*w);
  int slot = 0;
  for (HWND h : plat::win::detail::Siblings(*w)) {
    Window* s = Find(h);
    if (h != hwnd && s && s->ShowState() == SW_SHOWMINIMIZED) ++slot;
  }
  int per_row = std::max(1, static_cast<int>((area.right - area.left) / std::max(cx, 1)));
  int x = (slot % per_row) * cx;
  int y = area.bottom - cy * (1 + slot / per_row);
  return RECT{x, y, x + cx, y + cy};
}

void SetShowState(HWND hwnd, UINT state) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return;
  // A window that has only ever been shown normally keeps no rare block for it.
  if (w->rare.Made() || state != SW_SHOWNORMAL) {
    WindowRare& rare = w->MutableRare();
    if (rare.show_state == SW_SHOWNORMAL && state != SW_SHOWNORMAL) rare.normal = w->rect;
    rare.show_state = state;
  }
  w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
  if (state == SW_SHOWMINIMIZED) w->style |= WS_MINIMIZE;
  if (state == SW_SHOWMAXIMIZED) w->style |= WS_MAXIMIZE;
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int command) {
  UINT state;
  RECT normal;
  bool was_visible;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    state = w->ShowState();
    normal = w->NormalRect();
    was_visible = (w->style & WS_VISIBLE) != 0;
  }
  if (command == SW_HIDE) {
    if (!was_visible) return FALSE;
    SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  UINT new_state = state;
  bool activate = true;
  switch (command) {
    case SW_SHOWMINIMIZED:
      new_state = SW_SHOWMINIMIZED;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      new_state = SW_SHOWMINIMIZED;
      activate = false;
      break;
    case SW_SHOWMAXIMIZED:
      new_state = SW_SHOWMAXIMIZED;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      new_state = SW_SHOWNORMAL;
      break;
    case SW_SHOWNOACTIVATE:
      new_state = SW_SHOWNORMAL;
      activate = false;
      break;
    case SW_SHOWNA:
      activate = false;
      break;
    case SW_SHOW:
    default:
      break;
  }
  if (!was_visible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
  UINT flags = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
  RECT target{};
  if (new_state != state) {
    SetShowState(hwnd, new_state);
    if (new_state == SW_SHOWMINIMIZED) {
      target = MinimizedRect(hwnd);
    } else if (new_state == SW_SHOWMAXIMIZED) {
      target = MaximizedRect(hwnd);
    } else {
      target = normal;
    }
    flags |= SWP_FRAMECHANGED;
  } else {
    flags |= SWP_NOMOVE | SWP_NOSIZE;
  }
  SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left,
               target.bottom - target.top, flags);
  bool top_level;
  {
    Lock lock(Mutex());
    const Window* w = Find(hwnd);
    if (!w) return was_visible;  // gone while it was shown
    top_level = !(w->style & WS_CHILD);
  }
  if (top_level && activate && command != SW_SHOWNA) {
    BringWindowToTop(hwnd);
    if (GetActiveWindow() != hwnd) SetActiveWindow(hwnd);
  } else if (top_level && new_state == SW_SHOWMINIMIZED && GetActiveWindow() == hwnd) {
    // A window minimized without activation hands the activation on.
    SetActiveWindow(NextToActivate(hwnd));
  }
  return was_visible;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  if (!placement) return FALSE;
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->flags = 0;
  const WindowRare& rare = w->Rare();
  placement->showCmd = rare.show_state;
  placement->ptMinPosition = rare.min_position;
  placement->ptMaxPosition = rare.max_position;
  placement->rcNormalPosition = rare.show_state == SW_SHOWNORMAL ? w->rect : w->NormalRect();
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  if (!placement) return FALSE;
  UINT state;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    WindowRare& rare = w->MutableRare();
    rare.normal = placement->rcNormalPosition;
    if (placement->flags & WPF_SETMINPOSITION) rare.min_position = placement->ptMinPosition;
    state = rare.show_state;
  }
  const RECT& r = placement->rcNormalPosition;
  if (state == SW_SHOWNORMAL) {
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  return TRUE;
}

BOOL FlashWindowEx(const FLASHWINFO* info) {
  if (!info) return FALSE;
  bool was_active = GetActiveWindow() == info->hwnd;
  Lock lock(Mutex());
  Window* w = Find(info->hwnd);
  if (!w) return FALSE;
  WindowRare& rare = w->MutableRare();
  rare.flash_flags = info->dwFlags;
  ++rare.flash_count;
  return was_active ? TRUE : FALSE;
}

// ---- Rectangles and coordinates ---------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (hwnd == GetDesktopWindow()) {
    *rect = ScreenRect();
    return TRUE;
  }
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  *rect = plat::win::detail::WindowRectOnScreen(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (hwnd == GetDesktopWindow()) {
    *rect = ScreenRect();
    return TRUE;
  }
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

namespace {
bool ClientOrigin(HWND hwnd, POINT* origin) {
  if (!hwnd || hwnd == GetDesktopWindow()) {
    *origin = POINT{0, 0};
    return true;
  }
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return false;
  *origin = plat::win::detail::ClientOriginOnScreen(*w);
  return true;
}
}  // namespace

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  POINT o;
  if (!point || !ClientOrigin(hwnd, &o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  POINT o;
  if (!point || !ClientOrigin(hwnd, &o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a;
  POINT b;
  if (!ClientOrigin(from, &a) || !ClientOrigin(to, &b)) return 0;
  int dx = a.x - b.x;
  int dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD ex_style) {
  if (!rect) return FALSE;
  RECT in = plat::win::detail::NonClientInsets(style & ~(WS_VSCROLL | WS_HSCROLL), ex_style);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

// ---- Scroll bars ------------------------------------------------------------------------

namespace {

int ClampPos(const SCROLLINFO& si, int pos) {
  int max_pos = si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0);
  return std::clamp(pos, si.nMin, std::max(si.nMin, max_pos));
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (!info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return 0;
  SCROLLINFO& si = w->MutableRare().scroll[static_cast<size_t>(bar)].info;
  if (info->fMask & SIF_RANGE) {
    si.nMin = info->nMin;
    si.nMax = info->nMax;
  }
  if (info->fMask & SIF_PAGE) {
    int range = si.nMax - si.nMin + 1;
    si.nPage = std::min(info->nPage, static_cast<UINT>(std::max(range, 0)));
  }
  if (info->fMask & SIF_POS) si.nPos = info->nPos;
  si.nPos = ClampPos(si, si.nPos);
  // A shown bar is drawn again with the frame.
  if (redraw && (w->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) {
    w->frame_dirty = true;
    plat::win::detail::NotePaintState(*w);
  }
  return si.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (!info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  const SCROLLINFO& si = w->Rare().scroll[static_cast<size_t>(bar)].info;
  if (info->fMask & SIF_RANGE) {
    info->nMin = si.nMin;
    info->nMax = si.nMax;
  }
  if (info->fMask & SIF_PAGE) info->nPage = si.nPage;
  if (info->fMask & SIF_POS) info->nPos = si.nPos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = si.nTrackPos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS};
  if (!GetScrollInfo(hwnd, bar, &old)) return 0;
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS};
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE};
  si.nMin = min;
  si.nMax = max;
  return IsWindow(hwnd) && (SetScrollInfo(hwnd, bar, &si, redraw), TRUE);
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL
                                         : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : 0;
  bool changed = false;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    if (!w || !bits) return FALSE;
    DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    changed = style != w->style;
    w->style = style;
    for (int b : {SB_HORZ, SB_VERT}) {
      if ((bar == b || bar == SB_BOTH) && (w->rare.Made() || show))
        w->MutableRare().scroll[static_cast<size_t>(b)].shown = show != FALSE;
    }
  }
  // Showing or hiding a bar changes the client area.
  if (changed) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  Lock lock(Mutex());
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  for (UINT b : {static_cast<UINT>(SB_HORZ), static_cast<UINT>(SB_VERT)}) {
    if ((bar == b || bar == static_cast<UINT>(SB_BOTH)) && (w->rare.Made() || arrows != ESB_ENABLE_BOTH))
      w->MutableRare().scroll[b].disabled = arrows;
  }
  if (w->style & (WS_VSCROLL | WS_HSCROLL)) {
    w->frame_dirty = true;
    plat::win::detail::NotePaintState(*w);
  }
  return TRUE;
}
