// Drag and drop inside the process. A window registers a drop target (RegisterDragDrop); a
// drag (DoDragDrop) runs a modal loop over the thread's queued input: each mouse message
// gives the point and the key state (its MK_* bits; Alt from the key state), WM_KEYDOWN of
// Escape sets the escape flag, and other messages are dispatched as usual. The loop asks the
// source whether to go on, finds the registered window under the point (the window or its
// nearest parent with a target) and tells it DragEnter, DragOver, DragLeave or Drop. A drop
// over a target whose last answer was DROPEFFECT_NONE, or over no target, tells it DragLeave
// and ends with DRAGDROP_S_DROP and the effect DROPEFFECT_NONE. The drag takes the mouse: a
// window holding the capture loses it when the drag starts.
//
// The loop never waits: a drag that runs out of queued input before the source drops or
// cancels ends as cancelled (DRAGDROP_S_CANCEL), so a test that feeds too little input never
// hangs. A registration holds a reference to its target until RevokeDragDrop or the window
// goes.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/drag_drop.h"
#include "platform/win/defs.h"

// E_INVALIDARG for a null target, DRAGDROP_E_INVALIDHWND for a window that does not exist,
// DRAGDROP_E_ALREADYREGISTERED when the window has one.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
// DRAGDROP_E_NOTREGISTERED when the window has none.
HRESULT RevokeDragDrop(HWND hwnd);
// DRAGDROP_S_DROP with the effect the target took (within allowed), DRAGDROP_S_CANCEL with
// DROPEFFECT_NONE, E_INVALIDARG for a null data object, source or effect.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect);

namespace plat::win {

// A data object holding one global-memory block of one clipboard format (the bytes given,
// copied); GetData hands out copies. For drags that come from outside a control.
plat::CComPtr<IDataObject> MakeBlockDataObject(UINT format, std::span<const uint8_t> bytes);
// The usual drop source: Escape cancels, the left button released drops, the default cursors.
plat::CComPtr<IDropSource> MakeDefaultDropSource();

// How a test drag ends.
enum class DragEnd { kDrop, kEscape };
struct DragResult {
  HRESULT result = E_FAIL;
  DWORD effect = DROPEFFECT_NONE;
};
// Drags data from outside onto the window: the left button is down and key_state's
// modifiers (MK_CONTROL, MK_SHIFT) held, the mouse moves to the client point of hwnd and
// a few pixels on, then the button is released there (or Escape is pressed).
DragResult DragOnto(HWND hwnd, POINT client_point, IDataObject* data,
                    DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE, DWORD key_state = 0,
                    DragEnd end = DragEnd::kDrop);
// DragOnto with a data object offering the text, NUL-terminated, as CF_UNICODETEXT.
DragResult DragTextOnto(HWND hwnd, POINT client_point, std::u16string_view text,
                        DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE, DWORD key_state = 0,
                        DragEnd end = DragEnd::kDrop);

namespace detail {
// Drops the window's registration when the window goes.
void ForgetDropTarget(HWND hwnd);
}  // namespace detail

}  // namespace plat::win
