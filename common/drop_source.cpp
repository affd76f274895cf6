// The drop source of a control's drag.
#include "common/drop_source.h"

// The left button's bit in the key state.
constexpr DWORD kLeftButton = 0x0001;

HRESULT CDropSource::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != plat::iid_of<IDropSource>()) return E_NOINTERFACE;
  *object = static_cast<IDropSource*>(this);
  AddRef();
  return S_OK;
}

ULONG CDropSource::AddRef() { return ++refs_; }

ULONG CDropSource::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CDropSource::QueryContinueDrag(BOOL escape_pressed, DWORD key_state) {
  if (escape_pressed) return DRAGDROP_S_CANCEL;
  return (key_state & kLeftButton) ? S_OK : DRAGDROP_S_DROP;
}

HRESULT CDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }
