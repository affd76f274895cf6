// External locks of objects.
#include "platform/com/drag_drop.h"

HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL) {
  if (!object) return E_INVALIDARG;
  if (lock) {
    object->AddRef();
  } else {
    object->Release();
  }
  return S_OK;
}
