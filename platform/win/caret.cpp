// The caret model: a rectangle of the owner window, drawn by inversion while shown.
#include "platform/win/caret.h"

#include "platform/gdi/dc.h"
#include "platform/win/window.h"

namespace {

struct Caret {
  HWND owner = nullptr;
  RECT rect{};
  int hide_count = 0;
  bool drawn = false;
  bool painting = false;  // the owner is between BeginPaint and EndPaint
};

// The caret of the calling thread.
Caret& ThreadCaret() {
  thread_local Caret caret;
  return caret;
}

// Inverts the caret's rectangle over its owner (drawing it or taking it away).
void Invert(Caret& c) {
  if (!IsWindow(c.owner)) return;
  HDC dc = GetDC(c.owner);
  if (!dc) return;
  InvertRect(dc, &c.rect);
  ReleaseDC(c.owner, dc);
  c.drawn = !c.drawn;
}

void TakeAway(Caret& c) {
  if (c.drawn) Invert(c);
}

void DrawIfShown(Caret& c) {
  if (!c.drawn && c.owner && c.hide_count == 0 && !c.painting) Invert(c);
}

bool Owns(const Caret& c, HWND hwnd) { return c.owner && (!hwnd || hwnd == c.owner); }

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  Caret& c = ThreadCaret();
  TakeAway(c);
  c = Caret{};
  c.owner = hwnd;
  c.rect = RECT{0, 0, width > 0 ? width : 1, height > 0 ? height : 1};
  c.hide_count = 1;  // a new caret is hidden
  return TRUE;
}

BOOL DestroyCaret() {
  Caret& c = ThreadCaret();
  if (!c.owner) return FALSE;
  TakeAway(c);
  c = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret& c = ThreadCaret();
  if (!Owns(c, hwnd)) return FALSE;
  if (c.hide_count > 0) --c.hide_count;
  DrawIfShown(c);
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret& c = ThreadCaret();
  if (!Owns(c, hwnd)) return FALSE;
  ++c.hide_count;
  TakeAway(c);
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = ThreadCaret();
  if (!c.owner) return FALSE;
  const bool was_drawn = c.drawn;
  TakeAway(c);
  const LONG w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
  c.rect = RECT{x, y, x + w, y + h};
  if (was_drawn) DrawIfShown(c);
  return TRUE;
}

BOOL GetCaretPos(POINT* point) {
  const Caret& c = ThreadCaret();
  if (!point || !c.owner) return FALSE;
  *point = POINT{c.rect.left, c.rect.top};
  return TRUE;
}

namespace plat::win {

CaretInfo CaretState() {
  Caret& c = ThreadCaret();
  if (c.owner && !IsWindow(c.owner)) c = Caret{};  // its window went, and the caret with it
  CaretInfo info;
  info.owner = c.owner;
  info.rect = c.rect;
  info.hide_count = c.hide_count;
  info.drawn = c.drawn;
  return info;
}

namespace detail {

void CaretBeforePaint(HWND hwnd) {
  Caret& c = ThreadCaret();
  if (c.owner != hwnd) return;
  TakeAway(c);
  c.painting = true;
}

void CaretAfterPaint(HWND hwnd) {
  Caret& c = ThreadCaret();
  if (c.owner != hwnd) return;
  c.painting = false;
  DrawIfShown(c);
}

}  // namespace detail
}  // namespace plat::win
