// The frame provider's placement members: position and size in pixels or percent of the
// parent, resizing the child frames when the frame's window changes size, docking at the
// parent's edges, the child list, the active child, the window order, and the cascade and
// tiling of the child frames.
#include <cstdio>
#include <mutex>

#include "platform/win/message_queue.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "runtime/frames/frame_events.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/frame_provider.h"

namespace {

constexpr WCHAR kWinSortPath[] = u"/WINFORMAT/WinSort";
constexpr int kSortMethodLimit = 16;
constexpr uint32_t kSortCascade = 0;
constexpr uint32_t kSortHorizon = 1;
constexpr uint32_t kSortVertical = 2;

// Which pixel value of ResolvePlacementValue belongs to a record index.
constexpr int kResolveOf[] = {kPlacementX, kPlacementY, kPlacementWidth, kPlacementHeight};

bool EqualsNoCase(BSTR text, std::u16string_view word) {
  if (!text || SysStringLen(text) != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    WCHAR c = text[i] >= u'A' && text[i] <= u'Z' ? static_cast<WCHAR>(text[i] + 32) : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

// Integer square root, truncated.
LONG IntSqrt(LONG k) {
  LONG s = 0;
  while (static_cast<int64_t>(s + 1) * (s + 1) <= k) ++s;
  return s;
}

HRESULT ReturnProvider(IFrameProvider* provider, IDispatch** out) {
  if (!provider) return S_OK;
  return provider->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

}  // namespace

// ---- Position and size ----------------------------------------------------------------------

HRESULT CFrameProvider::PutPlacementValue(int index, VARIANT* value) {
  if (value && value->vt == VT_NULL) {
    value->vt = VT_I4;
    value->lVal = 0;
  }
  ReadPlacementValue(placement_, index, value);
  const LONG pixels = ResolvePlacementValue(placement_, nullptr, frame_hwnd_, kResolveOf[index]);
  if (!frame_hwnd_ || !IsWindow(frame_hwnd_)) return S_OK;
  const LONG* x = index == kRecordX ? &pixels : nullptr;
  const LONG* y = index == kRecordY ? &pixels : nullptr;
  const LONG* cx = index == kRecordWidth ? &pixels : nullptr;
  const LONG* cy = index == kRecordHeight ? &pixels : nullptr;
  ApplyPlacement(frame_hwnd_, x, y, cx, cy, nullptr, show_command_);
  return S_OK;
}

HRESULT CFrameProvider::GetPlacementValue(int index, VARIANT* out) const {
  if (!out) return E_POINTER;
  VariantInit(out);
  const auto i = static_cast<size_t>(index);
  if (placement_.percent[i]) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", placement_.value[i]);
    const std::u16string wide(text, text + std::char_traits<char>::length(text));
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocString(wide.c_str());
  } else {
    out->vt = VT_I4;
    out->lVal = placement_.value[i];
  }
  return S_OK;
}

HRESULT CFrameProvider::get_XPos(VARIANT* pVal) { return GetPlacementValue(kRecordX, pVal); }
HRESULT CFrameProvider::put_XPos(VARIANT* value) { return PutPlacementValue(kRecordX, value); }
HRESULT CFrameProvider::get_YPos(VARIANT* pVal) { return GetPlacementValue(kRecordY, pVal); }
HRESULT CFrameProvider::put_YPos(VARIANT* value) { return PutPlacementValue(kRecordY, value); }
HRESULT CFrameProvider::get_Width(VARIANT* pVal) { return GetPlacementValue(kRecordWidth, pVal); }
HRESULT CFrameProvider::put_Width(VARIANT* value) {
  return PutPlacementValue(kRecordWidth, value);
}
HRESULT CFrameProvider::get_Height(VARIANT* pVal) {
  return GetPlacementValue(kRecordHeight, pVal);
}
HRESULT CFrameProvider::put_Height(VARIANT* value) {
  return PutPlacementValue(kRecordHeight, value);
}

HRESULT CFrameProvider::SetPlacement(LONG x, LONG y, LONG cx, LONG cy) {
  // A frame without a window, or whose placement cannot be read, is left as it is.
  ApplyPlacement(frame_hwnd_, &x, &y, &cx, &cy, nullptr, show_command_);
  return S_OK;
}

HRESULT CFrameProvider::WindowResize() {
  bool any_percent = false;
  for (int32_t p : placement_.percent) any_percent = any_percent || p != 0;
  if (!any_percent) return S_OK;
  const LONG x = ResolvePlacementValue(placement_, host_hwnd_, frame_hwnd_, kPlacementX);
  const LONG y = ResolvePlacementValue(placement_, host_hwnd_, frame_hwnd_, kPlacementY);
  const LONG cx = ResolvePlacementValue(placement_, host_hwnd_, frame_hwnd_, kPlacementWidth);
  const LONG cy = ResolvePlacementValue(placement_, host_hwnd_, frame_hwnd_, kPlacementHeight);
  WINDOWPLACEMENT p;
  p.length = sizeof p;
  if (!frame_hwnd_ || !GetWindowPlacement(frame_hwnd_, &p)) return S_OK;
  if (p.showCmd == static_cast<UINT>(SW_MINIMIZE) ||
      p.showCmd == static_cast<UINT>(SW_SHOWMINIMIZED)) {
    return S_OK;
  }
  // The move is the frame's own: it is not recorded as the user's placement.
  const int32_t tracking = placement_.tracking;
  placement_.tracking = 0;
  MoveWindow(frame_hwnd_, x, y, cx, cy, TRUE);
  placement_.tracking = tracking;
  return S_OK;
}

HRESULT CFrameProvider::_OnSizeFrame(LONG x, LONG y, LONG Width, LONG Height) {
  placement_.percent = {0, 0, 0, 0};
  placement_.value = {x, y, Width, Height};
  ResizeChildren();
  if (size_event_enable_ && frame_hwnd_) {
    PostMessageW(frame_hwnd_, kFrameEventMessage, kFrameEventSize, 0);
  }
  return S_OK;
}

void CFrameProvider::ResizeChildren() {
  ChildWndCollection();
  // Copied: a child's handlers may rebuild this frame's list while it is walked.
  const std::vector<plat::CComPtr<IFrameProvider>> children = children_;
  RECT client{0, 0, 0, 0};
  if (frame_hwnd_) GetClientRect(frame_hwnd_, &client);
  if (frameset_) {
    plat::CComPtr<CFrameset> frameset = frameset_;
    frameset->_OnResizeEvent(client);
  }
  const int fx = GetSystemMetrics(SM_CXFRAME);
  const int fy = GetSystemMetrics(SM_CYFRAME);
  for (const auto& child : children) {
    LONG handle = 0;
    child->get_FHWND(&handle);
    HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<ULONG>(handle)));
    if (h && IsZoomed(h)) {
      // A maximised child fills the client area with its borders outside it.
      MoveWindow(h, -fx, -fy, client.right + 2 * fx, client.bottom + 2 * fy, TRUE);
    } else {
      child->WindowResize();
      child->_ModifyDocking();
    }
  }
  TrackPlacement(placement_, frame_hwnd_);
  DeleteCollection();
}

HRESULT CFrameProvider::get_ShowMaxCaption(VARIANT_BOOL* pVal) {
  if (!frame_window_) return E_FAIL;
  if (!pVal) return E_POINTER;
  *pVal = frame_window_->ShowMaxCaption();
  return S_OK;
}

HRESULT CFrameProvider::put_ShowMaxCaption(VARIANT_BOOL value) {
  if (!frame_window_) return E_FAIL;
  if (value == frame_window_->ShowMaxCaption()) return S_OK;
  frame_window_->SetShowMaxCaption(value);
  if (IsWindow(frame_hwnd_) && IsZoomed(frame_hwnd_)) {
    LONG style = GetWindowLongW(frame_hwnd_, GWL_STYLE);
    style = value ? (style | static_cast<LONG>(WS_CAPTION)) : (style & ~static_cast<LONG>(WS_CAPTION));
    SetWindowLongW(frame_hwnd_, GWL_STYLE, style);
    Redraw();
  }
  return S_OK;
}

HRESULT CFrameProvider::get_FrameLock(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = frame_lock_;
  return S_OK;
}

HRESULT CFrameProvider::put_FrameLock(VARIANT_BOOL value) {
  frame_lock_ = value;
  return S_OK;
}

// ---- Docking --------------------------------------------------------------------------------

HRESULT CFrameProvider::DockingLeft() {
  if (frame_window_) frame_window_->Docking().DockAt(frame_hwnd_, DockEdge::kLeft);
  return S_OK;
}
HRESULT CFrameProvider::DockingRight() {
  if (frame_window_) frame_window_->Docking().DockAt(frame_hwnd_, DockEdge::kRight);
  return S_OK;
}
HRESULT CFrameProvider::DockingTop() {
  if (frame_window_) frame_window_->Docking().DockAt(frame_hwnd_, DockEdge::kTop);
  return S_OK;
}
HRESULT CFrameProvider::DockingBottom() {
  if (frame_window_) frame_window_->Docking().DockAt(frame_hwnd_, DockEdge::kBottom);
  return S_OK;
}
HRESULT CFrameProvider::_ModifyDocking() {
  if (frame_window_) frame_window_->Docking().Reapply(frame_hwnd_);
  return S_OK;
}

namespace {
// A snap distance of the frame window's docking; a provider without a frame window has none.
HRESULT GetDistance(CFrameWindow* window, LONG CDocking::*field, LONG* out) {
  if (!out) return E_POINTER;
  *out = window ? window->Docking().*field : 0;
  return S_OK;
}
HRESULT PutDistance(CFrameWindow* window, LONG CDocking::*field, LONG value) {
  if (window) window->Docking().*field = value;
  return S_OK;
}
}  // namespace

HRESULT CFrameProvider::get_DockingSizeTop(LONG* pVal) {
  return GetDistance(frame_window_.get(), &CDocking::size_top, pVal);
}
HRESULT CFrameProvider::put_DockingSizeTop(LONG value) {
  return PutDistance(frame_window_.get(), &CDocking::size_top, value);
}
HRESULT CFrameProvider::get_DockingSizeBottom(LONG* pVal) {
  return GetDistance(frame_window_.get(), &CDocking::size_bottom, pVal);
}
HRESULT CFrameProvider::put_DockingSizeBottom(LONG value) {
  return PutDistance(frame_window_.get(), &CDocking::size_bottom, value);
}
HRESULT CFrameProvider::get_DockingSizeLeft(LONG* pVal) {
  return GetDistance(frame_window_.get(), &CDocking::size_left, pVal);
}
HRESULT CFrameProvider::put_DockingSizeLeft(LONG value) {
  return PutDistance(frame_window_.get(), &CDocking::size_left, value);
}
HRESULT CFrameProvider::get_DockingSizeRight(LONG* pVal) {
  return GetDistance(frame_window_.get(), &CDocking::size_right, pVal);
}
HRESULT CFrameProvider::put_DockingSizeRight(LONG value) {
  return PutDistance(frame_window_.get(), &CDocking::size_right, value);
}

// ---- Child list, active child, window order -------------------------------------------------

HRESULT CFrameProvider::ChildWndCollection() {
  std::vector<plat::CComPtr<IFrameProvider>> found;
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    std::shared_ptr<CPathTree> tree = GetSharedRegistry();
    WindowEntry* entry = tree ? FindWindowEntry(frame_hwnd_) : nullptr;
    if (!entry) return S_FALSE;
    tree->EnumChildren(
        entry->node,
        [](const WCHAR*, void* data, uint32_t, uint32_t type, uint32_t, uint32_t, void* user) {
          if (!(type & kPathChildNode)) return 0;
          WindowNodeRecord* r = NodeRecord(static_cast<PathTreeNode*>(data));
          if (r && r->object) {
            static_cast<std::vector<plat::CComPtr<IFrameProvider>>*>(user)->emplace_back(r->object);
          }
          return 0;
        },
        &found);
  }
  children_ = std::move(found);
  return S_OK;
}

HRESULT CFrameProvider::get_item(LONG nIndex, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= children_.size()) return S_FALSE;
  return ReturnProvider(children_[static_cast<size_t>(nIndex)], pVal);
}

HRESULT CFrameProvider::ScriptItem(LONG index, VARIANT* out) {
  IDispatch* d = nullptr;
  HRESULT hr = get_item(index, &d);
  return DispatchResult(hr, d, out);
}

HRESULT CFrameProvider::get_CollectionLength(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(children_.size());
  return S_OK;
}

HRESULT CFrameProvider::DeleteCollection() {
  children_.clear();
  return S_OK;
}

HRESULT CFrameProvider::get_ActiveFrame(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  plat::CComPtr<IFrameProvider> active;
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    WindowNodeRecord* record = FindWindowNodeRecord(frame_hwnd_);
    WindowNodeRecord* child = record ? FindWindowNodeRecord(record->last_active) : nullptr;
    if (child && child->object) active = child->object;
  }
  return ReturnProvider(active, pVal);
}

HRESULT CFrameProvider::ScriptActiveFrame(VARIANT* out) {
  IDispatch* d = nullptr;
  HRESULT hr = get_ActiveFrame(&d);
  return DispatchResult(hr, d, out);
}

HRESULT CFrameProvider::get_ZIndex(INT nZIndex, BSTR* pbstrID) {
  if (!pbstrID) return E_INVALIDARG;
  *pbstrID = nullptr;
  if (!manager_ || nZIndex < 0) return S_OK;
  INT seen = 0;
  for (HWND w : manager_->WindowOrder()) {
    if (GetParent(w) != frame_hwnd_) continue;
    if (seen++ != nZIndex) continue;
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    if (WindowEntry* entry = FindWindowEntry(w)) *pbstrID = SysAllocString(entry->name);
    break;
  }
  return S_OK;
}

// ---- Arrangement ----------------------------------------------------------------------------

HRESULT CFrameProvider::SortFrame(BSTR bstrMethod) {
  if (!bstrMethod) return E_INVALIDARG;
  return Arrange(bstrMethod, false);
}

HRESULT CFrameProvider::SortFrameEx(BSTR bstrMethod, BSTR bstrOption, INT, INT) {
  if (!bstrMethod || !bstrOption) return E_INVALIDARG;
  return Arrange(bstrMethod, EqualsNoCase(bstrOption, u"noresize"));
}

HRESULT CFrameProvider::Arrange(BSTR method, bool keep_size) {
  if (CheckNameLength(method, kSortMethodLimit, u"SortFrame-SortMethod")) return S_FALSE;
  uint32_t mode = 0;
  if (ParseKeywordList(kWinSortPath, std::u16string_view(method, SysStringLen(method)), &mode) != 0) {
    mode = kSortCascade;
  }
  RECT c{0, 0, 0, 0};
  if (frame_hwnd_) GetClientRect(frame_hwnd_, &c);
  const LONG step = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
  const LONG mw = GetSystemMetrics(SM_CXMINIMIZED);
  const LONG mh = GetSystemMetrics(SM_CYMINIMIZED);
  const LONG cw = (c.right / 10) * 7;
  const LONG ch = (c.bottom / 10) * 7;

  HWND active = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    if (WindowNodeRecord* record = FindWindowNodeRecord(frame_hwnd_)) active = record->last_active;
  }
  bool moved = false;
  ChildWndCollection();
  // The walk works on its own list: activating a child runs handlers that may rebuild this one.
  std::vector<HWND> list;
  for (const auto& child : children_) {
    LONG handle = 0;
    child->get_FHWND(&handle);
    list.push_back(reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<ULONG>(handle))));
  }
  const LONG n = static_cast<LONG>(list.size());
  LONG m = 0;
  for (HWND h : list) m += IsIconic(h) ? 1 : 0;
  const LONG icon_row = m > 0 ? mh : 0;

  LONG ix = 0;
  LONG iy = c.bottom - mh;
  LONG cx = 0;  // also the tile column position
  LONG cy = 0;
  LONG t = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    HWND h = list[i];
    if (!IsWindow(h)) continue;
    LONG x = 0, y = 0, width = 0, height = 0;
    if (IsIconic(h)) {
      x = ix;
      y = iy;
      const LONG old_ix = ix;
      ix += mw;
      if (old_ix + 2 * mw > c.right) {
        ix = 0;
        iy -= mh;
        if (iy < 0) iy = c.bottom - mh;
      }
    } else {
      if (IsZoomed(h)) {
        SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) | static_cast<LONG>(WS_CAPTION));
        ShowWindow(h, SW_SHOWNORMAL);
      }
      if (mode == kSortCascade) {
        if (!moved && h == active && i + 1 < list.size()) {
          // The active window is arranged last, so it ends on top.
          list.push_back(h);
          moved = true;
          continue;
        }
        x = cx;
        y = cy;
        cx += step;
        cy += step;
        width = cw;
        height = ch;
        if (keep_size) {
          RECT r{0, 0, 0, 0};
          GetWindowRect(h, &r);
          width = r.right - r.left;
          height = r.bottom - r.top;
        }
        if (cx + cw > c.right || cy + ch > c.bottom - icon_row) cx = cy = 0;
      } else if (mode == kSortHorizon || mode == kSortVertical) {
        const LONG k = n - m;
        const LONG s = IntSqrt(k);
        if (s > 0) {
          LONG columns = mode == kSortHorizon ? s : k / s;
          LONG rows = mode == kSortHorizon ? k / s : s;
          const LONG r = k % s;
          if (r != 0) {
            LONG j = (t + 1) % columns;
            if (j == 0) j = s;
            if (r >= j) rows += 1;
          }
          width = c.right / columns;
          height = (c.bottom - icon_row) / rows;
          if (t == 0) {
            x = 0;
            y = 0;
          } else {
            if (cx + 2 * width > c.right) {
              cx = 0;
            } else {
              cx += width;
            }
            x = cx;
            y = (t / columns) * height;
          }
          t += 1;
        }
      }
    }
    MoveWindow(h, x, y, width, height, TRUE);
    if (manager_) manager_->ActivateWindow(h);
  }
  if (active && manager_) manager_->ActivateWindow(active);
  DeleteCollection();
  return S_OK;
}
