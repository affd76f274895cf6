// The edit controls' accelerator table (resource 206): Ctrl+X, Ctrl+C, Ctrl+V and Ctrl+Z as
// the commands their control window turns into cut, copy, paste and undo. A plain header, so
// that every edit control registers and reads the same table.
#pragma once

#include "platform/win/accelerator.h"

// The accelerator resource's id and its commands (WM_COMMAND ids of the control window).
constexpr int kEditAcceleratorResource = 206;
constexpr WORD kEditCommandCut = 0x8000;
constexpr WORD kEditCommandCopy = 0x8001;
constexpr WORD kEditCommandPaste = 0x8002;
constexpr WORD kEditCommandUndo = 0x8003;

// Virtual keys with Ctrl, no inversion.
inline constexpr ACCEL kEditAccelerators[] = {
    {FVIRTKEY | FCONTROL | FNOINVERT, 'C', kEditCommandCopy},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'V', kEditCommandPaste},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'X', kEditCommandCut},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'Z', kEditCommandUndo},
};
