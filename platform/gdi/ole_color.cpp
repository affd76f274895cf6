// OLE_COLOR to COLORREF.
#include "platform/gdi/ole_color.h"

#include "platform/gdi/objects.h"

namespace {

constexpr DWORD kFormPlain = 0x00;
constexpr DWORD kFormPaletteIndex = 0x01;
constexpr DWORD kFormPaletteRgb = 0x02;
constexpr DWORD kFormSystem = 0x80;
// The system colours that exist: COLOR_SCROLLBAR (0) to COLOR_MENUBAR (30).
constexpr DWORD kSystemColourCount = COLOR_MENUBAR + 1;

}  // namespace

HRESULT OleTranslateColor(OLE_COLOR colour, HPALETTE palette, COLORREF* out) {
  COLORREF result = colour;
  switch (colour >> 24) {
    case kFormPlain:
    case kFormPaletteRgb:
      break;
    case kFormPaletteIndex:
      if (palette) {
        UINT entries = GetPaletteEntries(palette, 0, 0, nullptr);
        if ((colour & 0xFFFF) >= entries || (colour & 0x00FF0000)) return E_INVALIDARG;
      }
      break;
    case kFormSystem:
      if ((colour & 0x00FFFFFF) >= kSystemColourCount) return E_INVALIDARG;
      result = GetSysColor(static_cast<int>(colour & 0xFF));
      break;
    default:
      return E_INVALIDARG;
  }
  if (out) *out = result;
  return S_OK;
}
