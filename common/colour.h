// Colour text of the controls: the colour names they accept, the lenient and the strict
// reading of colour text into a COLORREF (red in the low byte, then green, then blue), and
// the "#rrggbb" text of a colour. 0x1000000, which no COLORREF reaches, means "no colour".
#pragma once

#include <span>

#include "platform/com/types.h"

using COLORREF = DWORD;

// The value that stands for no colour in the controls' colour slots.
constexpr LONG kNoColor = 0x1000000;

struct ColorName {
  const WCHAR* name;
  COLORREF value;
};

// The 142 names in their fixed lookup order ("default" and "none" first).
std::span<const ColorName> ColorNameTable();

// "#" and two lower-case hex digits each for red, green and blue; only the low 24 bits count.
BSTR ColorToHtml(COLORREF colour);
// The same seven characters written into `out` (no terminator), for writers that build their
// text in place.
void ColorToHtmlChars(COLORREF colour, char16_t out[7]);

// Lenient reading: "#" and up to six hex digits as rrggbb, leading decimal digits as the
// COLORREF itself, else a name of the table (A-Z folded). Failure gives -1 when flag is set,
// else kNoColor.
LONG ParseColor(LPCWSTR text, BOOL flag);

// Strict reading: "#" with exactly six hex digits, at most eight decimal digits and nothing
// else, or a name of the table. A result below kNoColor is returned; otherwise mode 0 gives
// kNoColor, mode 1 gives -1 and any other mode the value found (kNoColor for invalid text).
LONG ParseColorStrict(LPCWSTR text, int mode);
