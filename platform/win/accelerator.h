// Accelerator tables: keys that become WM_COMMAND. A module's table is what its resources
// would hold: the module registers it under its numeric id (RegisterAcceleratorResource) and
// LoadAcceleratorsW finds it; such a table belongs to the module and is never destroyed.
// CreateAcceleratorTableW makes one at run time (DestroyAcceleratorTable frees it).
//
// TranslateAcceleratorW matches a WM_KEYDOWN or WM_SYSKEYDOWN against the entries with
// FVIRTKEY (the virtual key and exactly the Shift, Ctrl and Alt keys the entry names, read
// with GetKeyState) and a WM_CHAR or WM_SYSCHAR against the others (the character), then
// sends WM_COMMAND (command in the low word, 1 in the high word, lParam 0) to the window and
// answers nonzero; otherwise it answers 0 and sends nothing.
#pragma once

#include <span>

#include "platform/win/defs.h"

struct HACCEL__;
using HACCEL = HACCEL__*;

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
  BYTE fVirt = 0;
  WORD key = 0;
  WORD cmd = 0;
};

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// The table registered for the module under the numeric id (MAKEINTRESOURCEW); null when
// there is none.
HACCEL LoadAcceleratorsW(HINSTANCE module, LPCWSTR name);
int TranslateAcceleratorW(HWND hwnd, HACCEL table, MSG* msg);

namespace plat::win {
// Registers (or replaces) the module's accelerator table with the numeric id.
void RegisterAcceleratorResource(HINSTANCE module, int id, std::span<const ACCEL> entries);
}  // namespace plat::win
