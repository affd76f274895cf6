// The grid's tooltip window and the record of its text query.
#pragma once

#include <string>
#include <vector>

#include "grid/core/tooltip_settings.h"
#include "platform/gdi/types.h"
#include "platform/win/defs.h"

// Sent by the tip to the grid window with a CellTextQuery*; posted by the key filter to hide.
constexpr UINT kHideToolTipMessage = 0x85C;
constexpr UINT kCellTextQueryMessage = 0x85D;

struct CellTextQuery {
  LONG x = 0, y = 0;  // the cursor, screen coordinates
  std::u16string text;
  HFONT font = nullptr;
  bool semicolon_break = false;
  ToolTipSettings settings;
  ToolTipMargins margins;
};

class CToolTipWnd {
 public:
  CToolTipWnd();
  ~CToolTipWnd();
  CToolTipWnd(const CToolTipWnd&) = delete;
  CToolTipWnd& operator=(const CToolTipWnd&) = delete;

  // Takes the owner; the tip's window is made when the pointer first rests over the grid
  // (most grids of a page never show a tip).
  void Create(HWND owner);
  void Destroy();
  // The pointer at a screen point over the grid.
  void TrackMouse(LONG x, LONG y);
  void Show();
  void Hide();
  // 1 hidden, 2 waiting for the show timer, 3 shown.
  int GetState() const { return state_; }
  HWND Window() const { return hwnd_; }
  void SetSettings(const ToolTipSettings& settings) { settings_ = settings; }
  const std::vector<std::u16string>& Lines() const { return lines_; }
  const ToolTipSettings& ShownSettings() const { return shown_settings_; }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

 private:
  std::vector<std::u16string> BreakLines(HDC dc, const std::u16string& text, bool semicolons,
                                         LONG limit) const;
  void Paint();
  void MakeWindow();

  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  LONG last_x_ = -1, last_y_ = -1;
  int state_ = 1;
  ToolTipSettings settings_;
  ToolTipSettings shown_settings_;
  ToolTipMargins shown_margins_;
  std::vector<std::u16string> lines_;
  LONG line_height_ = 0;
  HFONT font_ = nullptr;
};

// Hides every visible tip window of this process (a key was pressed).
void HideGridToolTips();
