// Font objects of the drawing layer: a font is created from a LOGFONTW description, read
// back with GetObjectW and deleted with DeleteObject. Handles are process-wide; the drawing
// backends resolve them when text is drawn.
#pragma once

#include "platform/com/types.h"

// GDI charsets the controls create their fonts with.
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE HANGUL_CHARSET = 129;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;

constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  WCHAR lfFaceName[LF_FACESIZE] = {};
};

struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HFONT = HGDIOBJ;

// A new font handle holding a copy of the description; null for a null description.
HFONT CreateFontIndirectW(const LOGFONTW* description);
// Copies up to size bytes of the object's description into out and returns the bytes
// copied; with out null, returns the size of the description. 0 for an unknown handle.
int GetObjectW(HGDIOBJ object, int size, void* out);
// Frees the object; FALSE for an unknown handle.
BOOL DeleteObject(HGDIOBJ object);

namespace plat::gdi {
// Objects created and not yet deleted (for leak checks in tests).
long LiveObjects();
}  // namespace plat::gdi
