// The grid's tooltip settings: the look and timing a ToolTip text ("use=true,createtime=500,
// backcolor=yellow") sets, read by the tooltip window and overridden for one tip by the text
// an OnToolTip handler returns.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

using COLORREF = DWORD;

struct ToolTipSettings {
  LONG width = 0;  // the widest line in pixels; 0 or less: automatic
  LONG createtime = 1000;
  LONG destroytime = 3000;
  LONG alt = 0;     // show the cell's own text, only when cut off
  LONG header = 0;  // tips on header cells
  std::u16string fontname;
  LONG fontsize = 0;  // points; 0 the grid font's size
  COLORREF color = 0;
  COLORREF backcolor = 0xF0FFFF;
  COLORREF edgecolor = 0;
};

struct ToolTipMargins {
  LONG top = 0, bottom = 0, left = 0, right = 0;
};

// The longest face name a setting keeps, and the longest tip text.
constexpr size_t kToolTipFaceChars = 31;
constexpr size_t kToolTipTextChars = 8191;

// Reads a settings text into settings and margins; "use" sets *use (1 or 0, left alone for
// other values). With tip_text, "ttt" and "tooltiptext" give the tip's text.
void ParseToolTipSettings(std::u16string_view text, ToolTipSettings* settings,
                          ToolTipMargins* margins, LONG* use, std::u16string* tip_text);
