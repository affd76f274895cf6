// The runtime's window hook: one WH_CALLWNDPROC hook per process, installed by the first
// runtime control's set-up on its thread and removed when the last control goes. It keeps
// the active frame's caption active and hands a client area's size changes to the runtime
// control that fills it.
#pragma once

#include "platform/win/defs.h"

// Installs the hook for the calling thread when the process has none; the handle (the one
// now installed, or null when one was there already).
HHOOK InstallRuntimeHook();
// Removes the process's hook, if any.
void RemoveRuntimeHook();
// The process's hook; null when none is installed.
HHOOK RuntimeHook();

// The hook procedure's rules for one sent message (exposed for tests): WM_NCACTIVATE to a
// manager's own or browser frame window reaches the window activated last under it;
// WM_NCACTIVATE to any other window reaches the window activated last in the process (when
// the browser generation is above 6); WM_SIZE to a client area reaches the control window
// registered with it. Messages are posted, never sent.
void ApplyHookRules(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
