// The drop target a control registers on its window (the grids, the combo box's field). It
// accepts data that offers Unicode text in a global block and turns each call of the drag
// loop into a message sent to the window, whose handler sets the effect before the call
// returns: kDragEnterMessage, kDragOverMessage and kDropMessage with wParam pointing to a
// DropInfo (lParam 0), kDragLeaveMessage with both 0. Other data gets DROPEFFECT_NONE and no
// message (a leave still sends kDragLeaveMessage).
#pragma once

#include <atomic>
#include <string>

#include "platform/com/drag_drop.h"

inline constexpr UINT kDropMessage = 0x8B0;
inline constexpr UINT kDragOverMessage = 0x8B1;
inline constexpr UINT kDragEnterMessage = 0x8B2;
inline constexpr UINT kDragLeaveMessage = 0x8B3;

// What the drop messages carry.
struct DropInfo {
  IDataObject* data = nullptr;  // null for kDragOverMessage
  DWORD key_state = 0;          // the drag's key state (MK_* bits)
  LONG x = 0;                   // screen coordinates
  LONG y = 0;
  DWORD* effect = nullptr;  // the effect the handler sets
};

// The format a drop target accepts: Unicode text, content aspect, index -1, global block.
FORMATETC UnicodeTextFormat();

class CDropTarget : public IDropTarget {
 public:
  // Locks itself and registers for the window; the count starts at 1. A window that cannot
  // take the registration leaves the target unregistered (Registered() false).
  explicit CDropTarget(HWND window);
  // Revokes the registration, unlocks and gives up the first reference. The owner deletes
  // the target (Release never does).
  ~CDropTarget() override;
  CDropTarget(const CDropTarget&) = delete;
  CDropTarget& operator=(const CDropTarget&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  // Only counts down.
  ULONG Release() override;
  HRESULT DragEnter(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD key_state, POINTL point, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD key_state, POINTL point, DWORD* effect) override;

  bool Registered() const { return registered_; }
  ULONG References() const { return refs_; }

 private:
  void Send(UINT message, IDataObject* data, DWORD key_state, POINTL point, DWORD* effect);

  std::atomic<ULONG> refs_{1};
  HWND window_;
  bool accept_ = false;  // set at DragEnter
  bool registered_ = false;
};

// The Unicode text a dropped data object offers, at most max_chars characters: up to its
// first NUL, or the whole block when it holds none (a text without its terminator is read
// within its block, never past it). The medium is released. S_OK, or the data object's
// failure (DV_E_FORMATETC when it offers no such text).
HRESULT GetDroppedText(IDataObject* data, size_t max_chars, std::u16string* text);
