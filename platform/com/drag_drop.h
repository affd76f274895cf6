// The interfaces of drag and drop inside the process: the drop source a drag asks whether to
// go on and what to show, and the drop target a window registers, with the platform's IIDs,
// member order, effects and result codes. The drag loop itself (DoDragDrop) and the window
// registry (RegisterDragDrop) belong to the window layer.
#pragma once

#include "platform/com/ole_control.h"
#include "platform/com/unknown.h"

// Effects a source allows and a target answers.
constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;
constexpr DWORD DROPEFFECT_SCROLL = 0x80000000;

// The key-state bit of the Alt key in grfKeyState (the others are the mouse messages' MK_*).
constexpr DWORD MK_ALT = 0x0020;

constexpr HRESULT DRAGDROP_S_DROP = MakeHresult(0x00040100);
constexpr HRESULT DRAGDROP_S_CANCEL = MakeHresult(0x00040101);
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = MakeHresult(0x00040102);
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = MakeHresult(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = MakeHresult(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = MakeHresult(0x80040102);

struct IDropSource : IUnknown {
  // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL ends without a drop.
  virtual HRESULT QueryContinueDrag(BOOL escape_pressed, DWORD key_state) = 0;
  // DRAGDROP_S_USEDEFAULTCURSORS lets the drag loop pick the cursor for the effect.
  virtual HRESULT GiveFeedback(DWORD effect) = 0;
};
PLAT_INTERFACE_IID(IDropSource, IUnknown, "00000121-0000-0000-C000-000000000046");

// Points are screen coordinates; *effect comes in as the effects the source allows and goes
// out as the one the target would take.
struct IDropTarget : IUnknown {
  virtual HRESULT DragEnter(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD key_state, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) = 0;
};
PLAT_INTERFACE_IID(IDropTarget, IUnknown, "00000122-0000-0000-C000-000000000046");

// An external lock on an object: lock takes a reference, unlock gives it back (both flags of
// the unlock are one release here, as no other client keeps references through the lock).
HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL last_unlock_releases);
