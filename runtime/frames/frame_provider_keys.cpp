// The frame provider's key maps and tab groups, and the keyboard routing of a frame: a key
// message goes to the frame's key maps first, then to its browser as an accelerator.
#include "platform/com/ole_control.h"
#include "platform/win/messages.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/frame_provider.h"
#include "runtime/frames/key_routing.h"

namespace {

std::u16string_view View(BSTR text) {
  return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

HRESULT Answer(int done) { return done ? S_OK : S_FALSE; }

}  // namespace

// ---- Key maps -------------------------------------------------------------------------------

HRESULT CFrameProvider::AddKeyMap(BSTR bstrKeyMap, IDispatch* pIDisp, VARIANT_BOOL bIsActNext) {
  if (!bstrKeyMap) return E_INVALIDARG;
  return Answer(AddOwnedKeyMap(key_maps_, View(bstrKeyMap), bIsActNext == VARIANT_TRUE, pIDisp));
}

HRESULT CFrameProvider::DelKeyMap(BSTR bstrKeyMap) {
  if (!bstrKeyMap) return E_INVALIDARG;
  return Answer(RemoveOwnedKeyMap(key_maps_, View(bstrKeyMap)));
}

HRESULT CFrameProvider::ClearKeyMap() {
  ClearOwnedKeyMaps(key_maps_);
  return S_OK;
}

// The control's own key maps belong to the root frame: a frame with an ID may not touch them.
HRESULT CFrameProvider::AddGlobalKeyMap(BSTR bstrKeyMap, IDispatch* pIDisp,
                                        VARIANT_BOOL bIsActNext) {
  if (frame_id_ || !bstrKeyMap) return E_INVALIDARG;
  if (!manager_) return S_FALSE;
  return Answer(AddOwnedKeyMap(manager_->KeyMaps(), View(bstrKeyMap), bIsActNext == VARIANT_TRUE,
                               pIDisp));
}

HRESULT CFrameProvider::DelGlobalKeyMap(BSTR bstrKeyMap) {
  if (frame_id_ || !bstrKeyMap) return E_INVALIDARG;
  if (!manager_) return S_FALSE;
  return Answer(RemoveOwnedKeyMap(manager_->KeyMaps(), View(bstrKeyMap)));
}

HRESULT CFrameProvider::ClearGlobalKeyMap() {
  if (frame_id_) return E_INVALIDARG;
  if (manager_) ClearOwnedKeyMaps(manager_->KeyMaps());
  return S_OK;
}

// ---- Tab groups -----------------------------------------------------------------------------

HRESULT CFrameProvider::AddTabGroup(BSTR bstrGroupName, IDispatch* pIDisp) {
  if (!bstrGroupName || !*bstrGroupName) return E_INVALIDARG;
  HWND owner = nullptr;
  if (pIDisp) {
    plat::CComPtr<IFrameProvider> frame;
    HRESULT hr = pIDisp->QueryInterface(plat::iid_of<IFrameProvider>(),
                                        reinterpret_cast<void**>(&frame));
    if (FAILED(hr)) return hr;
    LONG handle = 0;
    frame->get_FHWND(&handle);
    owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<ULONG>(handle)));
  }
  if (!manager_) return S_FALSE;
  return Answer(manager_->AddTabGroup(bstrGroupName, owner));
}

HRESULT CFrameProvider::DelTabGroup(BSTR bstrGroupName) {
  if (!bstrGroupName) return E_INVALIDARG;
  if (!manager_) return S_FALSE;
  return Answer(manager_->RemoveTabGroup(bstrGroupName));
}

HRESULT CFrameProvider::ClearTabGroup() {
  if (manager_) manager_->RemoveAllTabGroups();
  return S_OK;
}

HRESULT CFrameProvider::put_TabIndex(BSTR bstrGroupName, INT value) {
  // The frame leaves its group first, even when the new one turns out not to exist.
  ClearTabIndex();
  if (!bstrGroupName || !manager_ ||
      !manager_->InsertTabMember(bstrGroupName, frame_hwnd_, value)) {
    return E_INVALIDARG;
  }
  tab_group_ = plat::CComBSTR(View(bstrGroupName));
  tab_index_ = value;
  return S_OK;
}

HRESULT CFrameProvider::get_TabIndex(BSTR, INT* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = tab_index_;
  return S_OK;
}

HRESULT CFrameProvider::ClearTabIndex() {
  if (tab_group_ && *tab_group_.m_str && manager_ &&
      manager_->RemoveTabMember(tab_group_, frame_hwnd_)) {
    tab_group_.Attach(nullptr);
    tab_index_ = -1;
  }
  return S_OK;
}

HRESULT CFrameProvider::get_ActiveTabGroup(BSTR* pbstrGroupName) {
  if (!pbstrGroupName) return E_POINTER;
  const WCHAR* name = manager_ ? manager_->CurrentTabGroupName() : nullptr;
  *pbstrGroupName = name ? SysAllocString(name) : nullptr;
  return S_OK;
}

HRESULT CFrameProvider::put_ActiveTabGroup(BSTR value) {
  if (!value) return E_INVALIDARG;
  if (manager_) manager_->SelectTabGroup(value);
  return S_OK;
}

HRESULT CFrameProvider::TabKeyForwardDefine(BSTR bstrTabKey) {
  if (!bstrTabKey) return S_FALSE;
  if (manager_) manager_->DefineTabKey(View(bstrTabKey), 1);
  return S_OK;
}

HRESULT CFrameProvider::TabKeyBackwardDefine(BSTR bstrTabKey) {
  if (!bstrTabKey) return S_FALSE;
  if (manager_) manager_->DefineTabKey(View(bstrTabKey), 0);
  return S_OK;
}

// ---- Keyboard routing -----------------------------------------------------------------------

LONG CFrameProvider::RouteKey(const MSG* message) {
  if (!message || !manager_) return 0;
  switch (message->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      break;
    default:
      return 0;
  }
  // Hold this frame: a key map's function may close it.
  plat::CComPtr<IFrameProvider> self(static_cast<IFrameProvider*>(this));
  if (RunKeyMaps(key_maps_, manager_->KeyState()) == kKeyMapTaken) return 1;
  if (!browser_) return 0;
  plat::CComPtr<IOleInPlaceActiveObject> active = plat::ComQuery<IOleInPlaceActiveObject>(browser_.p);
  if (!active) return 1;
  MSG copy = *message;
  return active->TranslateAccelerator(&copy) == S_OK ? 1 : 0;
}
