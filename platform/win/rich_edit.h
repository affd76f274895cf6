// The rich edit window class ("RichEdit50W") as the controls use it: a multi-line edit (the
// "Edit" class's text, selection, keys, clipboard and painting) with the rich edit's own
// messages: EM_EXLIMITTEXT, EM_SETEVENTMASK (EN_CHANGE is sent only while the mask holds
// ENM_CHANGE; a new window's mask is 0), EM_SETBKGNDCOLOR, the default character format's
// colour (EM_GETCHARFORMAT/EM_SETCHARFORMAT with SCF_DEFAULT), EM_SETLANGOPTIONS,
// EM_EXGETSEL/EM_EXSETSEL, EM_CANPASTE (0: any text format) and line scrolling by WM_VSCROLL
// (SB_LINEUP/DOWN, SB_PAGEUP/DOWN; EM_GETFIRSTVISIBLELINE answers the first shown line).
// There is no rich text: what is pasted is plain text. No library is loaded for it.
#pragma once

#include "platform/win/defs.h"

inline constexpr const char16_t* kRichEditClass = u"RichEdit50W";

constexpr UINT EM_CANPASTE = 0x0432;
constexpr UINT EM_EXGETSEL = 0x0434;
constexpr UINT EM_EXLIMITTEXT = 0x0435;
constexpr UINT EM_EXSETSEL = 0x0437;
constexpr UINT EM_GETCHARFORMAT = 0x043A;
constexpr UINT EM_GETEVENTMASK = 0x043B;
constexpr UINT EM_SETBKGNDCOLOR = 0x0443;
constexpr UINT EM_SETCHARFORMAT = 0x0444;
constexpr UINT EM_SETEVENTMASK = 0x0445;
constexpr UINT EM_SETLANGOPTIONS = 0x0478;
constexpr UINT EM_GETLANGOPTIONS = 0x0479;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;

constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD IMF_AUTOFONT = 0x0002;
constexpr WPARAM SCF_DEFAULT = 0x0000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFE_AUTOCOLOR = 0x40000000;

struct CHARRANGE {
  LONG cpMin = 0;
  LONG cpMax = 0;
};

struct CHARFORMATW {
  UINT cbSize = sizeof(CHARFORMATW);
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  LONG yHeight = 0;
  LONG yOffset = 0;
  COLORREF crTextColor = 0;
  BYTE bCharSet = 0;
  BYTE bPitchAndFamily = 0;
  WCHAR szFaceName[32] = {};
};
