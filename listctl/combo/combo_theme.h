// The visual-style look of the combo's field: the theme handle it holds, the visual-style
// library loaded by name on first need (with replacements for every entry point when it or
// the entry point is missing), and the system version test that gates it. This system has
// no visual-style library, so the replacements answer and the themed look is never chosen.
#pragma once

#include "platform/win/defs.h"

using HTHEME = void*;

class UxThemeLibrary {
 public:
  // The module's name, tried once until Unload.
  static constexpr const char* kModuleName = "UxTheme.dll";
  // Loads the module on first need; false when it is not there (no second attempt).
  static bool Load();
  // Frees the module and forgets the attempt and the entry points.
  static void Unload();
  // The entry points, or their replacements: no handle, E_FAIL, E_FAIL, FALSE.
  static HTHEME OpenThemeData(HWND window, LPCWSTR class_list);
  static HRESULT CloseThemeData(HTHEME theme);
  static HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                     const RECT* clip);
  static BOOL IsAppThemed();
  // Whether a load was attempted since the last Unload (for tests).
  static bool Attempted();
};

// One theme handle (0 when closed).
class CThemeHandle {
 public:
  CThemeHandle() = default;
  ~CThemeHandle() { Close(); }
  CThemeHandle(const CThemeHandle&) = delete;
  CThemeHandle& operator=(const CThemeHandle&) = delete;
  // Closes a held handle first and keeps what OpenThemeData answers.
  void Open(HWND window, LPCWSTR class_list);
  void Close();
  HTHEME Handle() const { return handle_; }

 private:
  HTHEME handle_ = nullptr;
};

// True only on the system version that introduced visual styles (NT platform 5.1); this
// system is not it.
bool IsWindowsXP();
