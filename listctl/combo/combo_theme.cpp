// The visual-style library by name, its replacements, and the theme handle.
#include "listctl/combo/combo_theme.h"

#include <dlfcn.h>

namespace {

using OpenFn = HTHEME (*)(HWND, LPCWSTR);
using CloseFn = HRESULT (*)(HTHEME);
using DrawFn = HRESULT (*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
using ThemedFn = BOOL (*)();

struct Library {
  void* module = nullptr;
  bool attempted = false;
  bool looked_up = false;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  DrawFn draw = nullptr;
  ThemedFn themed = nullptr;
};

Library& State() {
  static Library library;
  return library;
}

// The entry points, looked up by name on first use once the module is there.
Library& Entries() {
  Library& l = State();
  if (!l.module) UxThemeLibrary::Load();
  if (l.module && !l.looked_up) {
    l.looked_up = true;
    l.open = reinterpret_cast<OpenFn>(dlsym(l.module, "OpenThemeData"));
    l.close = reinterpret_cast<CloseFn>(dlsym(l.module, "CloseThemeData"));
    l.draw = reinterpret_cast<DrawFn>(dlsym(l.module, "DrawThemeBackground"));
    l.themed = reinterpret_cast<ThemedFn>(dlsym(l.module, "IsAppThemed"));
  }
  return l;
}

}  // namespace

bool UxThemeLibrary::Load() {
  Library& l = State();
  if (l.module) return true;
  if (l.attempted) return false;
  l.attempted = true;
  l.module = dlopen(kModuleName, RTLD_NOW | RTLD_LOCAL);
  return l.module != nullptr;
}

void UxThemeLibrary::Unload() {
  Library& l = State();
  if (l.module) dlclose(l.module);
  l = Library{};
}

bool UxThemeLibrary::Attempted() { return State().attempted; }

HTHEME UxThemeLibrary::OpenThemeData(HWND window, LPCWSTR class_list) {
  Library& l = Entries();
  return l.open ? l.open(window, class_list) : nullptr;
}

HRESULT UxThemeLibrary::CloseThemeData(HTHEME theme) {
  Library& l = Entries();
  return l.close ? l.close(theme) : E_FAIL;
}

HRESULT UxThemeLibrary::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state,
                                            const RECT* rect, const RECT* clip) {
  Library& l = Entries();
  return l.draw ? l.draw(theme, dc, part, state, rect, clip) : E_FAIL;
}

BOOL UxThemeLibrary::IsAppThemed() {
  Library& l = Entries();
  return l.themed ? l.themed() : FALSE;
}

void CThemeHandle::Open(HWND window, LPCWSTR class_list) {
  Close();
  handle_ = UxThemeLibrary::OpenThemeData(window, class_list);
}

void CThemeHandle::Close() {
  if (handle_) UxThemeLibrary::CloseThemeData(handle_);
  handle_ = nullptr;
}

bool IsWindowsXP() { return false; }
