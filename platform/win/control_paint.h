// Inside the window layer: what the standard controls share when they paint: the font they
// draw with, the colours their parent gives them, a painting scope, and the owner-draw asks.
// Not for use outside platform/win.
#pragma once

#include <string>

#include "platform/gdi/dc.h"
#include "platform/win/controls.h"
#include "platform/win/paint.h"

namespace plat::win::detail {

// The space between a field's edge and its text.
inline constexpr int kTextGap = 2;

// The font the control was given (WM_SETFONT), else DEFAULT_GUI_FONT.
HFONT ControlFont(HWND control);

// Asks the control's parent (its owner for a pop-up) for its colours with one of the
// WM_CTLCOLOR* messages: the parent sets the text and background colours on dc and answers
// the background brush. A parent that answers no brush gets the default colours.
HBRUSH AskColours(HWND control, HDC dc, UINT message);
// The same ask of a given window (a list box asks the parent it was created under).
HBRUSH AskColoursOf(HWND parent, HWND control, HDC dc, UINT message);

// The painting of one WM_PAINT: BeginPaint, the control's font selected, background mode
// transparent; EndPaint when it goes.
class PaintScope {
 public:
  explicit PaintScope(HWND hwnd);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC dc() const { return paint_.hdc; }
  const RECT& client() const { return client_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_;
  RECT client_;
  HGDIOBJ old_font_ = nullptr;
};

// A device context over the control with its font selected, for measuring text.
class MeasureDc {
 public:
  explicit MeasureDc(HWND hwnd);
  ~MeasureDc();
  MeasureDc(const MeasureDc&) = delete;
  MeasureDc& operator=(const MeasureDc&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
  HGDIOBJ old_font_ = nullptr;
};

// The extent of text in the selected font.
int TextWidth(HDC dc, std::u16string_view text);
int TextHeight(HDC dc);

// Fills with a system colour.
void FillSys(HDC dc, const RECT& rect, int colour);

// The owner-draw asks: WM_MEASUREITEM answers the height the owner gives (the default when
// it gives none); WM_DRAWITEM hands the owner the device context and the item's place.
UINT MeasureItem(HWND owner, MEASUREITEMSTRUCT item, UINT default_height);
void DrawItem(HWND owner, const DRAWITEMSTRUCT& item);

}  // namespace plat::win::detail
