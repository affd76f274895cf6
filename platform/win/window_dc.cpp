// Device contexts of windows: each top-level window owns a surface the size of its window
// rectangle; a window's device context draws into its top-level window's surface with the
// window's offset as origin, clipped to the window and to the client areas of its parents.
// Nothing of a window shows while it or a parent is hidden, nor where a window of
// WS_CLIPSIBLINGS (or a parent of that style) lies wholly under a shown sibling in front of
// it: such a device context clips everything away, so that windows no one sees (a control
// drawing itself inside its creation, a page of controls stacked over each other) cost no
// pixel work.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

using plat::win::detail::Find;
using plat::win::detail::Lock;
using plat::win::detail::Mutex;
using plat::win::detail::Window;

namespace {

struct Surfaces {
  std::mutex mutex;
  std::map<HWND, std::unique_ptr<plat::gdi::Surface>> by_root;
};

Surfaces& GetSurfaces() {
  static Surfaces s;
  return s;
}

// How many siblings in front of a window are compared with it: the front-most ones, where a
// covering window of a stacked page stands. A window lying under one further back is drawn
// as usual, and the cost of a device context stays bounded on a page of many windows.
constexpr size_t kCoverSiblingsLooked = 32;

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Whether a shown sibling in front of w (one of the front-most) covers `area` (screen
// coordinates) whole; the caller holds the lock.
bool CoveredInFront(const Window& w, const RECT& area) {
  if (!w.parent) return false;
  const Window* parent = Find(w.parent);
  if (!parent) return false;
  const size_t looked = std::min(parent->children.size(), kCoverSiblingsLooked);
  for (size_t i = 0; i < looked && parent->children[i] != w.handle; ++i) {
    const Window* sibling = Find(parent->children[i]);
    if (!sibling || !(sibling->style & WS_VISIBLE) || (sibling->ex_style & WS_EX_TRANSPARENT))
      continue;
    if (Contains(plat::win::detail::WindowRectOnScreen(*sibling), area)) return true;
  }
  return false;
}

// A device context over the part of hwnd given in its window coordinates (client or whole
// window), clipped to `area` of the window and to every parent's client area.
HDC MakeDc(HWND hwnd, bool whole_window, const RECT* clip) {
  HWND root = GetAncestor(hwnd, GA_ROOT);
  plat::gdi::Surface* surface = plat::win::WindowSurface(root);
  if (!surface) return nullptr;
  RECT root_rect;
  RECT area;
  {
    Lock lock(Mutex());
    Window* w = Find(hwnd);
    Window* r = Find(root);
    if (!w || !r) return nullptr;
    root_rect = plat::win::detail::WindowRectOnScreen(*r);
    RECT own = plat::win::detail::WindowRectOnScreen(*w);
    if (!whole_window) {
      POINT o = plat::win::detail::ClientOriginOnScreen(*w);
      own = RECT{o.x, o.y, o.x + (w->client.right - w->client.left),
                 o.y + (w->client.bottom - w->client.top)};
    }
    area = own;
    if (clip) {
      RECT c = *clip;
      OffsetRect(&c, own.left, own.top);
      IntersectRect(&area, &area, &c);
    }
    for (Window* p = w->parent ? Find(w->parent) : nullptr; p; p = p->parent ? Find(p->parent) : nullptr) {
      POINT o = plat::win::detail::ClientOriginOnScreen(*p);
      RECT pc{o.x, o.y, o.x + (p->client.right - p->client.left),
              o.y + (p->client.bottom - p->client.top)};
      IntersectRect(&area, &area, &pc);
    }
    // The window or a parent hidden, or covered in front: nothing of it shows.
    for (const Window* v = w; v && !IsRectEmpty(&area); v = v->parent ? Find(v->parent) : nullptr) {
      if (!(v->style & WS_VISIBLE) ||
          ((v->style & WS_CLIPSIBLINGS) && CoveredInFront(*v, area))) {
        area = RECT{};
      }
    }
    OffsetRect(&own, -root_rect.left, -root_rect.top);
    OffsetRect(&area, -root_rect.left, -root_rect.top);
    return surface->CreateDC(POINT{own.left, own.top}, area);
  }
}

HDC ProvideWindowDc(HWND hwnd) {
  if (!IsWindow(hwnd) || hwnd == GetDesktopWindow()) return nullptr;
  return MakeDc(hwnd, false, nullptr);
}

}  // namespace

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) return GetDC(nullptr);
  return IsWindow(hwnd) ? MakeDc(hwnd, true, nullptr) : nullptr;
}

namespace plat::win {

plat::gdi::Surface* WindowSurface(HWND hwnd) {
  // The root (the top-level window above hwnd) and its size, in one look at the tree.
  HWND root;
  int width;
  int height;
  {
    Lock lock(Mutex());
    const Window* w = Find(hwnd);
    while (w && w->parent) w = Find(w->parent);
    if (!w) return nullptr;
    root = w->handle;
    width = std::max(1, static_cast<int>(w->rect.right - w->rect.left));
    height = std::max(1, static_cast<int>(w->rect.bottom - w->rect.top));
  }
  Surfaces& s = GetSurfaces();
  std::lock_guard lock(s.mutex);
  auto& surface = s.by_root[root];
  if (!surface) {
    surface = std::make_unique<plat::gdi::Surface>(width, height);
  } else if (surface->Width() != width || surface->Height() != height) {
    surface->Resize(width, height);
  }
  return surface.get();
}

namespace detail {

HDC ClientDc(HWND hwnd, const RECT* clip) {
  InstallWindowDcProvider();
  return MakeDc(hwnd, false, clip);
}

HDC MeasuringDc(HWND hwnd) {
  InstallWindowDcProvider();
  if (!IsWindow(hwnd) || hwnd == GetDesktopWindow()) return nullptr;
  plat::gdi::Surface* surface = plat::win::WindowSurface(hwnd);
  return surface ? surface->CreateDC(POINT{0, 0}, RECT{}) : nullptr;
}

void InstallWindowDcProvider() {
  static std::once_flag once;
  std::call_once(once, [] { plat::gdi::SetWindowDcProvider(ProvideWindowDc); });
}

void ForgetWindowSurface(HWND hwnd) {
  Surfaces& s = GetSurfaces();
  std::lock_guard lock(s.mutex);
  s.by_root.erase(hwnd);
}

}  // namespace detail
}  // namespace plat::win
