// CPercentProgressCtrl: a progress bar that keeps its own position and range and draws its
// own text, either a caption set through the window text or the percentage, in two colours
// so that it stays readable over the filled and the unfilled part.
#pragma once

#include <string>

#include "platform/win/defs.h"

namespace installer {

class CPercentProgressCtrl {
 public:
  CPercentProgressCtrl();
  ~CPercentProgressCtrl();
  CPercentProgressCtrl(const CPercentProgressCtrl&) = delete;
  CPercentProgressCtrl& operator=(const CPercentProgressCtrl&) = delete;

  // Takes over an existing control's window procedure (the dialog's control binding).
  bool SubclassWindow(HWND hwnd);
  HWND Window() const { return hwnd_; }

  void SetRange(int min, int max);
  // Answers the previous position, or -1 without a window. Redraws at once only when the
  // filled width changes.
  int SetPos(int pos);
  int StepIt() { return SetPos(pos_ + step_); }
  int SetStep(int step);
  void SetShowText(bool on);

  int Pos() const { return pos_; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Step() const { return step_; }
  bool ShowText() const { return show_text_; }
  const std::u16string& Text() const { return text_; }
  int BarWidth() const { return bar_width_; }
  // Paints done so far (for tests of the redraw rule).
  int PaintCount() const { return paints_; }

  COLORREF bar_colour;
  COLORREF back_colour;
  COLORREF text_on_back_colour;
  COLORREF text_on_bar_colour;

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();

  HWND hwnd_ = nullptr;
  WNDPROC previous_ = nullptr;
  int pos_ = 0;
  int step_ = 1;
  int max_ = 100;
  int min_ = 0;
  std::u16string text_;
  bool show_text_ = true;
  int bar_width_ = -1;
  int paints_ = 0;
};

}  // namespace installer
