// The drop target of a control's window.
#include "common/drop_target.h"

#include "platform/win/clipboard.h"
#include "platform/win/drag_drop.h"
#include "platform/win/message_queue.h"

FORMATETC UnicodeTextFormat() {
  FORMATETC f;
  f.cfFormat = CF_UNICODETEXT;
  f.ptd = nullptr;
  f.dwAspect = DVASPECT_CONTENT;
  f.lindex = -1;
  f.tymed = TYMED_HGLOBAL;
  return f;
}

CDropTarget::CDropTarget(HWND window) : window_(window) {
  CoLockObjectExternal(this, TRUE, FALSE);
  registered_ = SUCCEEDED(RegisterDragDrop(window_, this));
}

CDropTarget::~CDropTarget() {
  if (registered_) RevokeDragDrop(window_);
  CoLockObjectExternal(this, FALSE, TRUE);
  Release();
}

HRESULT CDropTarget::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != plat::iid_of<IDropTarget>()) return E_NOINTERFACE;
  *object = static_cast<IDropTarget*>(this);
  AddRef();
  return S_OK;
}

ULONG CDropTarget::AddRef() { return ++refs_; }

ULONG CDropTarget::Release() { return --refs_; }

void CDropTarget::Send(UINT message, IDataObject* data, DWORD key_state, POINTL point,
                       DWORD* effect) {
  DropInfo info;
  info.data = data;
  info.key_state = key_state;
  info.x = point.x;
  info.y = point.y;
  info.effect = effect;
  SendMessageW(window_, message, reinterpret_cast<WPARAM>(&info), 0);
}

HRESULT CDropTarget::DragEnter(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) {
  FORMATETC text = UnicodeTextFormat();
  accept_ = data && data->QueryGetData(&text) == S_OK;
  if (accept_) {
    Send(kDragEnterMessage, data, key_state, point, effect);
  } else if (effect) {
    *effect = DROPEFFECT_NONE;
  }
  return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD key_state, POINTL point, DWORD* effect) {
  if (accept_) {
    Send(kDragOverMessage, nullptr, key_state, point, effect);
  } else if (effect) {
    *effect = DROPEFFECT_NONE;
  }
  return S_OK;
}

HRESULT CDropTarget::DragLeave() {
  SendMessageW(window_, kDragLeaveMessage, 0, 0);
  return S_OK;
}

HRESULT CDropTarget::Drop(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) {
  if (accept_) {
    Send(kDropMessage, data, key_state, point, effect);
  } else if (effect) {
    *effect = DROPEFFECT_NONE;
  }
  return S_OK;
}

HRESULT GetDroppedText(IDataObject* data, size_t max_chars, std::u16string* text) {
  if (!data || !text) return E_INVALIDARG;
  text->clear();
  FORMATETC format = UnicodeTextFormat();
  HRESULT hr = data->QueryGetData(&format);
  if (hr != S_OK) return FAILED(hr) ? hr : DV_E_FORMATETC;
  STGMEDIUM medium;
  hr = data->GetData(&format, &medium);
  if (hr != S_OK) return FAILED(hr) ? hr : DV_E_FORMATETC;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    size_t units = GlobalSize(medium.hGlobal) / sizeof(char16_t);
    if (const auto* chars = static_cast<const char16_t*>(GlobalLock(medium.hGlobal))) {
      size_t n = 0;
      while (n < units && n < max_chars && chars[n] != u'\0') ++n;
      text->assign(chars, n);
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
  return S_OK;
}
