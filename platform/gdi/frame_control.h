// Frame controls, state drawing and icons: the radio mark of owner-drawn radio buttons
// (DrawFrameControl), an icon drawn normal or disabled (DrawState), and an icon drawn at a
// size (DrawIconEx). The recording backend logs each call once with its arguments; the
// raster backend paints it.
//
// An icon is the 32-bit premultiplied DIB that a picture of type PICTYPE_ICON holds: the
// picture's handle serves as HICON. Its transparent pixels (alpha 0) leave the destination
// as it was.
#pragma once

#include "platform/gdi/types.h"

struct HICON__;
using HICON = HICON__*;

// DrawFrameControl kinds and states.
constexpr UINT DFC_BUTTON = 4;
constexpr UINT DFCS_BUTTONRADIO = 0x0004;
constexpr UINT DFCS_INACTIVE = 0x0100;
constexpr UINT DFCS_PUSHED = 0x0200;
constexpr UINT DFCS_CHECKED = 0x0400;

// DrawState kinds and states.
constexpr UINT DST_ICON = 0x0003;
constexpr UINT DSS_NORMAL = 0x0000;
constexpr UINT DSS_DISABLED = 0x0020;

// DrawIconEx flags.
constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;

// Draws a radio mark (DFC_BUTTON with DFCS_BUTTONRADIO) into rect: a round box, white, or
// in the button-face colour when DFCS_INACTIVE or DFCS_PUSHED; with DFCS_CHECKED a dot, in
// the window-text colour, or the shadow colour when DFCS_INACTIVE. Other kinds: FALSE.
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);

using DRAWSTATEPROC = BOOL (*)(HDC dc, LPARAM data, WPARAM wparam, int cx, int cy);
// DST_ICON only (data: the HICON): the icon at (x, y), sized cx x cy (0: its own size);
// DSS_DISABLED draws its shape flat in the shadow colour. Other kinds: FALSE.
BOOL DrawState(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wparam, int x, int y,
               int cx, int cy, UINT flags);

// The icon at (x, y), stretched to cx x cy (0: its own size), blended over the destination.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH brush,
                UINT flags);
