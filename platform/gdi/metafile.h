// Memory metafiles (Windows metafiles, WMF): a device context that records what is drawn on
// it as metafile records instead of painting, closed into a metafile whose bits can be read.
// Drawing measures text as the default backend does (nothing is painted); the records hold
// logical coordinates of the metafile's own mapping (the last one set outside MM_TEXT), and
// text in the code page of the selected font's character set. What is recorded: the mapping
// (mode, window and viewport origins and extents), background mode and colour, text colour
// and alignment, ROP2, pens, brushes and fonts (created in the metafile's object table when
// first selected, deleted with DeleteObject), SaveDC and RestoreDC, IntersectClipRect,
// MoveToEx, LineTo, Rectangle, Ellipse, Polyline, Polygon, TextOutW and ExtTextOutW (as
// META_TEXTOUT and META_EXTTEXTOUT), DrawTextW (its lines as META_EXTTEXTOUT, clipped to its
// rectangle) and StretchBlt from a bitmap (as META_STRETCHDIB of 24-bit rows).
#pragma once

#include "platform/gdi/types.h"

struct HMETAFILE__;
using HMETAFILE = HMETAFILE__*;

// GetDeviceCaps(TECHNOLOGY) of a metafile DC.
constexpr int DT_METAFILE = 5;

// The record functions written.
constexpr WORD META_EOF = 0x0000;
constexpr WORD META_SAVEDC = 0x001E;
constexpr WORD META_SETBKMODE = 0x0102;
constexpr WORD META_SETMAPMODE = 0x0103;
constexpr WORD META_SETROP2 = 0x0104;
constexpr WORD META_RESTOREDC = 0x0127;
constexpr WORD META_SELECTOBJECT = 0x012D;
constexpr WORD META_SETTEXTALIGN = 0x012E;
constexpr WORD META_DELETEOBJECT = 0x01F0;
constexpr WORD META_SETBKCOLOR = 0x0201;
constexpr WORD META_SETTEXTCOLOR = 0x0209;
constexpr WORD META_SETWINDOWORG = 0x020B;
constexpr WORD META_SETWINDOWEXT = 0x020C;
constexpr WORD META_SETVIEWPORTORG = 0x020D;
constexpr WORD META_SETVIEWPORTEXT = 0x020E;
constexpr WORD META_LINETO = 0x0213;
constexpr WORD META_MOVETO = 0x0214;
constexpr WORD META_CREATEPENINDIRECT = 0x02FA;
constexpr WORD META_CREATEFONTINDIRECT = 0x02FB;
constexpr WORD META_CREATEBRUSHINDIRECT = 0x02FC;
constexpr WORD META_POLYGON = 0x0324;
constexpr WORD META_POLYLINE = 0x0325;
constexpr WORD META_INTERSECTCLIPRECT = 0x0416;
constexpr WORD META_ELLIPSE = 0x0418;
constexpr WORD META_RECTANGLE = 0x041B;
constexpr WORD META_TEXTOUT = 0x0521;
constexpr WORD META_EXTTEXTOUT = 0x0A32;
constexpr WORD META_STRETCHDIB = 0x0F43;

// A memory metafile's DC (file must be null: metafiles on disk are not made here).
HDC CreateMetaFileW(LPCWSTR file);
// Ends the recording: the DC is deleted and the metafile returned (null for another DC).
HMETAFILE CloseMetaFile(HDC dc);
// The metafile's bytes (its 18-byte header, the records, META_EOF): with data null or size 0
// the size in bytes; else the bytes copied (at most size), 0 for an unknown metafile.
UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* data);
BOOL DeleteMetaFile(HMETAFILE metafile);
