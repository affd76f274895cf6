// Colours of the automation layer (OLE_COLOR) turned into drawing-layer colours. The top
// byte says the form:
//   0x00 RRGGBB   a plain colour (red in the low byte)
//   0x01 00iiii   an index into the palette (PALETTEINDEX)
//   0x02 RRGGBB   the palette colour nearest to RRGGBB (PALETTERGB)
//   0x80 00iiii   the system colour of index iiii (COLOR_WINDOW is 0x80000005)
#pragma once

#include "platform/com/types.h"
#include "platform/gdi/types.h"

using OLE_COLOR = DWORD;

// The COLORREF of a colour: a plain colour as it is; a system colour through GetSysColor;
// a palette form as it is (the drawing layer takes both), after checking that a palette
// index lies inside the palette when one is given. E_INVALIDARG for a system colour index
// that does not exist and for any other top byte. colour may be null (only checking).
HRESULT OleTranslateColor(OLE_COLOR colour, HPALETTE palette, COLORREF* out);
