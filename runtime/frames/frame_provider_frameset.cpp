// The frame provider's frameset members: the frameset that divides this frame's window, and
// this frame's size inside its parent's frameset.
#include "platform/win/window.h"
#include "runtime/frames/frame_provider.h"
#include "runtime/frames/frame_registry.h"

HRESULT CFrameProvider::get_CreateFrameset(BSTR bstrSortType, IDispatch** pVal) {
  if (!bstrSortType) return E_INVALIDARG;
  if (frameset_) return kFramesetExists;
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const int orientation = CFrameset::OrientationOf(bstrSortType);
  if (orientation < 0) return E_FAIL;
  RECT client{0, 0, 0, 0};
  if (frame_hwnd_) GetClientRect(frame_hwnd_, &client);
  plat::CComPtr<CFrameset> frameset = plat::MakeComObject<CFrameset>();
  frameset->Init(this, orientation, {0, 0, client.right - client.left, client.bottom - client.top});
  frameset_ = frameset;
  return frameset->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CFrameProvider::get_FramesetInterface(IDispatch** pIDisp) {
  if (!pIDisp) return E_POINTER;
  *pIDisp = nullptr;
  if (!frameset_) return S_FALSE;
  return frameset_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pIDisp));
}

HRESULT CFrameProvider::_IsFramesetWindow() {
  frameset_member_ = true;
  return S_OK;
}

namespace {
// The frameset of the frame that owns `host` (the parent frame), null when unreachable.
plat::CComPtr<IFrameset> ParentFrameset(HWND host) {
  plat::CComPtr<IFrameset> out;
  plat::CComPtr<IFrameProvider> parent = GetWindowObject(host);
  plat::CComPtr<IDispatch> d;
  if (!parent || FAILED(parent->get_FramesetInterface(&d.p)) || !d) return out;
  out = plat::ComQuery<IFrameset>(d.p);
  return out;
}
}  // namespace

HRESULT CFrameProvider::get_size(VARIANT* varSize) {
  if (!frameset_member_) return S_OK;
  plat::CComPtr<IFrameset> frameset = ParentFrameset(host_hwnd_);
  if (!frameset) return S_FALSE;
  return frameset->get_size(frame_id_, varSize);
}

HRESULT CFrameProvider::put_size(VARIANT value) {
  if (!frameset_member_) return S_OK;
  plat::CComPtr<IFrameset> frameset = ParentFrameset(host_hwnd_);
  if (!frameset) return S_FALSE;
  return frameset->put_size(frame_id_, value);
}

HRESULT CFrameProvider::ScriptCreateFrameset(BSTR type, VARIANT* out) {
  IDispatch* d = nullptr;
  HRESULT hr = get_CreateFrameset(type, &d);
  return DispatchResult(hr, d, out);
}

HRESULT CFrameProvider::ScriptFramesetInterface(VARIANT* out) {
  IDispatch* d = nullptr;
  HRESULT hr = get_FramesetInterface(&d);
  return DispatchResult(hr, d, out);
}
