// Drop-target registrations, the drag loop, and the objects of drags made by tests.
#include "platform/win/drag_drop.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win/clipboard.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

namespace {

struct Registry {
  std::mutex mutex;
  std::map<HWND, IDropTarget*> targets;  // one reference each
};

Registry& GetRegistry() {
  static Registry r;
  return r;
}

// The target registered for the window or its nearest parent, with a reference.
plat::CComPtr<IDropTarget> TargetAt(POINT screen) {
  Registry& r = GetRegistry();
  for (HWND h = WindowFromPoint(screen); h; h = GetParent(h)) {
    std::lock_guard lock(r.mutex);
    auto it = r.targets.find(h);
    if (it != r.targets.end()) return plat::CComPtr<IDropTarget>(it->second);
    if (!(GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;  // owners are not parents here
  }
  return nullptr;
}

bool IsMouseMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCRBUTTONUP);
}

constexpr DWORD kButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

// The key state a mouse message carries: its own MK_* bits for a client message; for a
// non-client one the buttons seen so far, less the one it releases.
DWORD KeyStateOf(const MSG& m, DWORD previous) {
  DWORD state;
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST && m.message != WM_MOUSEWHEEL) {
    state = static_cast<DWORD>(m.wParam) & (kButtons | MK_SHIFT | MK_CONTROL);
  } else {
    state = previous & kButtons;
    if (m.message == WM_NCLBUTTONUP) state &= ~static_cast<DWORD>(MK_LBUTTON);
    if (m.message == WM_NCRBUTTONUP) state &= ~static_cast<DWORD>(MK_RBUTTON);
    if (GetKeyState(VK_SHIFT) < 0) state |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) state |= MK_CONTROL;
  }
  if (GetKeyState(VK_MENU) < 0) state |= MK_ALT;
  return state;
}

DWORD ModifierState(DWORD previous) {
  DWORD state = previous & kButtons;
  if (GetKeyState(VK_SHIFT) < 0) state |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) state |= MK_CONTROL;
  if (GetKeyState(VK_MENU) < 0) state |= MK_ALT;
  return state;
}

class DragLoop {
 public:
  DragLoop(IDataObject* data, IDropSource* source, DWORD allowed)
      : data_(data), source_(source), allowed_(allowed) {}

  HRESULT Run(DWORD* effect) {
    for (;;) {
      MSG m;
      if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) return Cancel(effect);
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        return Cancel(effect);
      }
      if (IsMouseMessage(m.message)) {
        point_ = m.pt;
        key_state_ = KeyStateOf(m, key_state_);
      } else if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
                 m.message == WM_SYSKEYUP) {
        if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) escape_ = true;
        key_state_ = ModifierState(key_state_);
      } else {
        DispatchMessageW(&m);
        continue;
      }
      HRESULT go = source_->QueryContinueDrag(escape_ ? TRUE : FALSE, key_state_);
      if (go == DRAGDROP_S_DROP) return Drop(effect);
      if (go != S_OK) {
        Leave();
        *effect = DROPEFFECT_NONE;
        return go == DRAGDROP_S_CANCEL ? DRAGDROP_S_CANCEL : go;
      }
      Track();
    }
  }

 private:
  POINTL Point() const { return POINTL{point_.x, point_.y}; }

  void Leave() {
    if (target_) target_->DragLeave();
    target_.Release();
    current_ = DROPEFFECT_NONE;
  }

  // Tells the target under the point that the drag entered, moved over or left it.
  void Track() {
    tracked_ = point_;
    tracked_once_ = true;
    plat::CComPtr<IDropTarget> under = TargetAt(point_);
    DWORD e = allowed_;
    if (under.p != target_.p) {
      Leave();
      target_ = under;
      if (target_) target_->DragEnter(data_, key_state_, Point(), &e);
    } else if (target_) {
      target_->DragOver(key_state_, Point(), &e);
    }
    current_ = target_ ? (e & allowed_) : DROPEFFECT_NONE;
    if (source_->GiveFeedback(current_) == DRAGDROP_S_USEDEFAULTCURSORS) {
      SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(
                                         current_ == DROPEFFECT_NONE ? IDC_NO : IDC_ARROW))));
    }
  }

  HRESULT Drop(DWORD* effect) {
    // A drop where the drag has not been yet is tracked there first; a target that refused
    // it hears DragLeave.
    if (!tracked_once_ || !(tracked_ == point_)) Track();
    if (!target_ || current_ == DROPEFFECT_NONE) {
      Leave();
      *effect = DROPEFFECT_NONE;
      return DRAGDROP_S_DROP;
    }
    DWORD e = allowed_;
    target_->Drop(data_, key_state_, Point(), &e);
    target_.Release();
    *effect = e & allowed_;
    return DRAGDROP_S_DROP;
  }

  HRESULT Cancel(DWORD* effect) {
    Leave();
    *effect = DROPEFFECT_NONE;
    return DRAGDROP_S_CANCEL;
  }

  IDataObject* data_;
  IDropSource* source_;
  DWORD allowed_;
  plat::CComPtr<IDropTarget> target_;
  DWORD current_ = DROPEFFECT_NONE;
  POINT point_;
  POINT tracked_;  // where the target was last told of the drag
  bool tracked_once_ = false;
  DWORD key_state_ = MK_LBUTTON;
  bool escape_ = false;
};

class BlockDataObject : public plat::ComObject<IDataObject> {
 public:
  BlockDataObject(UINT format, std::span<const uint8_t> bytes)
      : format_(format), bytes_(bytes.begin(), bytes.end()) {}

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!medium) return E_INVALIDARG;
    HRESULT hr = QueryGetData(format);
    if (FAILED(hr)) return hr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
    if (!block) return E_OUTOFMEMORY;
    if (!bytes_.empty()) std::memcpy(GlobalLock(block), bytes_.data(), bytes_.size());
    GlobalUnlock(block);
    *medium = STGMEDIUM{};
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    bool match = format->cfFormat == format_ && format->dwAspect == DVASPECT_CONTENT &&
                 (format->tymed & TYMED_HGLOBAL);
    return match ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IUnknown**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  UINT format_;
  std::vector<uint8_t> bytes_;
};

class DefaultDropSource : public plat::ComObject<IDropSource> {
 public:
  HRESULT QueryContinueDrag(BOOL escape_pressed, DWORD key_state) override {
    if (escape_pressed) return DRAGDROP_S_CANCEL;
    return (key_state & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  Registry& r = GetRegistry();
  {
    std::lock_guard lock(r.mutex);
    if (!r.targets.emplace(hwnd, target).second) return DRAGDROP_E_ALREADYREGISTERED;
  }
  target->AddRef();
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  IDropTarget* target = nullptr;
  {
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.targets.find(hwnd);
    if (it == r.targets.end()) return DRAGDROP_E_NOTREGISTERED;
    target = it->second;
    r.targets.erase(it);
  }
  target->Release();
  return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  // The drag takes the mouse: a window that captured it for the press loses it
  // (WM_CAPTURECHANGED), and the release goes to the drag, not to that window.
  if (GetCapture()) ReleaseCapture();
  DragLoop loop(data, source, allowed);
  return loop.Run(effect);
}

namespace plat::win {

plat::CComPtr<IDataObject> MakeBlockDataObject(UINT format, std::span<const uint8_t> bytes) {
  return plat::CComPtr<IDataObject>(plat::MakeComObject<BlockDataObject>(format, bytes).p);
}

plat::CComPtr<IDropSource> MakeDefaultDropSource() {
  return plat::CComPtr<IDropSource>(plat::MakeComObject<DefaultDropSource>().p);
}

DragResult DragOnto(HWND hwnd, POINT client_point, IDataObject* data, DWORD allowed,
                    DWORD key_state, DragEnd end) {
  DragResult out;
  if (!IsWindow(hwnd) || !data) {
    out.result = E_INVALIDARG;
    return out;
  }
  POINT screen = client_point;
  ClientToScreen(hwnd, &screen);
  DWORD thread = detail::ThreadOf(hwnd);
  auto post = [&](UINT message, WPARAM wParam, POINT at) {
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    POINT c = at;
    ScreenToClient(hwnd, &c);
    m.lParam = MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y));
    m.pt = at;
    detail::PostInput(thread, m);
  };
  DWORD modifiers = key_state & (MK_SHIFT | MK_CONTROL);
  post(WM_MOUSEMOVE, MK_LBUTTON | modifiers, screen);
  POINT on{screen.x + 2, screen.y + 1};
  post(WM_MOUSEMOVE, MK_LBUTTON | modifiers, on);
  if (end == DragEnd::kEscape) {
    post(WM_KEYDOWN, static_cast<WPARAM>(VK_ESCAPE), on);
  } else {
    post(WM_LBUTTONUP, modifiers, on);
  }
  out.result = DoDragDrop(data, MakeDefaultDropSource().p, allowed, &out.effect);
  return out;
}

DragResult DragTextOnto(HWND hwnd, POINT client_point, std::u16string_view text, DWORD allowed,
                        DWORD key_state, DragEnd end) {
  std::u16string terminated(text);
  terminated.push_back(u'\0');
  auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(terminated.data()),
                                        terminated.size() * sizeof(char16_t));
  plat::CComPtr<IDataObject> data = MakeBlockDataObject(CF_UNICODETEXT, bytes);
  return DragOnto(hwnd, client_point, data.p, allowed, key_state, end);
}

namespace detail {

void ForgetDropTarget(HWND hwnd) { RevokeDragDrop(hwnd); }

}  // namespace detail
}  // namespace plat::win
