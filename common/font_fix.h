// The font fix of pages in a Unicode code page: a control's font is recreated with the
// face "Tahoma", which covers the scripts such pages mix, unless it is a bar-code font or
// Tahoma already.
#pragma once

#include "platform/com/types.h"
#include "platform/gdi/font.h"

// For code pages 1200, 1201, 65000 and 65001 only: replaces *font (deleting the old handle)
// by a font of the same description with the face "Tahoma", unless its face is
// "3 of 9 Barcode" or "Tahoma" (A-Z folded). 1 when the font was replaced, else 0.
int FixFontForUnicodeCodePage(UINT code_page, HFONT* font);
// The same fix on a description before a font is made of it: the face becomes "Tahoma" under
// the same conditions. 1 when the face was replaced, else 0.
int FixFontDescriptionForUnicodeCodePage(UINT code_page, LOGFONTW* description);
