// System metrics and system parameters (system colours are the drawing layer's), from a table of defaults that a
// setting ("metric.<NAME>", e.g. PLEXO_METRIC_SM_CXFRAME) or a test overrides. The defaults
// are those of the classic 96-dpi desktop: a 1920 × 1080 screen (the drawing layer's screen), 4-pixel sizing frames,
// 3-pixel dialog frames, 19-pixel captions, 18-pixel caption buttons, 17-pixel scroll bars.
#pragma once

#include <optional>

#include "platform/win/defs.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXMINIMIZED = 57;
constexpr int SM_CYMINIMIZED = 58;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CYSMCAPTION = 51;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

// A thread reads a metric's setting again only after a setting was set or unset in code or an
// override changed (the environment is the process's own from its start).
int GetSystemMetrics(int index);

// SystemParametersInfo actions answered here.
constexpr UINT SPI_GETWORKAREA = 0x0030;            // pvParam: RECT*
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;    // pvParam: UINT*
constexpr UINT SPI_GETKEYBOARDDELAY = 0x0016;       // pvParam: int*
constexpr UINT SPI_GETKEYBOARDSPEED = 0x000A;       // pvParam: DWORD*
BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni);
UINT GetDoubleClickTime();

namespace plat::win {

// Overrides one metric for the process (nullopt restores the table's value).
void SetSystemMetric(int index, std::optional<int> value);

// Restores a metric when it goes out of scope (for tests).
class ScopedSystemMetric {
 public:
  ScopedSystemMetric(int index, int value);
  ~ScopedSystemMetric();
  ScopedSystemMetric(const ScopedSystemMetric&) = delete;
  ScopedSystemMetric& operator=(const ScopedSystemMetric&) = delete;

 private:
  int index_;
  std::optional<int> previous_;
};
std::optional<int> SystemMetricOverride(int index);

}  // namespace plat::win
