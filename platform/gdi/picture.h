// Pictures: IPicture over a bitmap decoded from bytes (BMP, ICO, GIF, JPEG, PNG), loaded
// from a stream with OleLoadPicture as the controls do with downloaded or stored bytes.
// The handle is a 32-bit top-down DIB section of premultiplied pixels, for icons too (an
// icon's transparent pixels have alpha 0); sizes are HIMETRIC (0.01 mm) at 96 dpi.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/com/stream.h"
#include "platform/com/unknown.h"
#include "platform/gdi/types.h"

using OLE_HANDLE = uintptr_t;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;

constexpr SHORT PICTYPE_UNINITIALIZED = -1;
constexpr SHORT PICTYPE_NONE = 0;
constexpr SHORT PICTYPE_BITMAP = 1;
constexpr SHORT PICTYPE_METAFILE = 2;
constexpr SHORT PICTYPE_ICON = 3;
constexpr SHORT PICTYPE_ENHMETAFILE = 4;

// The picture loader's answer to bytes it cannot decode.
constexpr HRESULT CTL_E_INVALIDPICTURE = MakeHresult(0x800A017C);

struct IPicture : IUnknown {
  virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;
  virtual HRESULT get_hPal(OLE_HANDLE* palette) = 0;
  virtual HRESULT get_Type(SHORT* type) = 0;
  virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  // Draws the part of the picture at (x_src, y_src) sized (cx_src, cy_src) in HIMETRIC,
  // whose y runs up from the bottom (so (0, height, width, -height) is the whole picture
  // upright), stretched into (x, y, cx, cy) of the device context.
  virtual HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC x_src,
                         OLE_YPOS_HIMETRIC y_src, OLE_XSIZE_HIMETRIC cx_src,
                         OLE_YSIZE_HIMETRIC cy_src, const RECT* bounds) = 0;
};
PLAT_INTERFACE_IID(IPicture, IUnknown, "7BF80980-BF32-101A-8BBB-00AA00300CAB");

// Reads size bytes of the stream (the rest of it when size is 0) and decodes them as a
// picture. CTL_E_INVALIDPICTURE for bytes of no known format or a broken picture.
HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL run_mode, REFIID iid, void** picture);

namespace plat::gdi {
// The same from bytes in memory; *error (when given) says why no picture was made.
HRESULT LoadPicture(std::span<const uint8_t> bytes, IPicture** picture,
                    std::string* error = nullptr);
}  // namespace plat::gdi
