// Device contexts of windows. Until the drawing layer hands out surfaces, a window's device
// context is null: painting runs its message sequence without drawing anything.
#include "platform/win/paint.h"

HDC GetDC(HWND) { return nullptr; }
HDC GetWindowDC(HWND) { return nullptr; }
int ReleaseDC(HWND, HDC) { return 1; }
