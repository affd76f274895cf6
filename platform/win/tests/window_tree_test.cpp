// A window tree painted into its top-level window's surface and written out as text.
#include "platform/win/window_tree.h"

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Register(const char16_t* name, COLORREF colour) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = name;
  wc.hbrBackground = CreateSolidBrush(colour);
  RegisterClassExW(&wc);
}

COLORREF PixelAt(HWND top, int x, int y) {
  HDC dc = plat::win::WindowSurface(top)->CreateDC();
  COLORREF c = GetPixel(dc, x, y);
  DeleteDC(dc);
  return c;
}

TEST(WindowTree, PaintsBackToFrontAndWritesTheTree) {
  Register(u"TreeTop", RGB(255, 255, 255));
  Register(u"TreeRed", RGB(255, 0, 0));
  Register(u"TreeBlue", RGB(0, 0, 255));
  HWND top = CreateWindowExW(0, u"TreeTop", u"Top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
  HWND red = CreateWindowExW(0, u"TreeRed", u"Red \"one\"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10,
                             10, 100, 100, top, nullptr, nullptr, nullptr);
  // Made later, so in front of the red one; it overlaps it from 60,60.
  HWND blue =
      CreateWindowExW(0, u"TreeBlue", u"Blue", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 60,
                      60, 120, 100, top, nullptr, nullptr, nullptr);
  HWND hidden = CreateWindowExW(0, u"TreeRed", u"", WS_CHILD, 0, 0, 300, 200, blue, nullptr,
                                nullptr, nullptr);
  ASSERT_TRUE(red && blue && hidden);
  plat::win::PaintWindowTree(top);
  EXPECT_EQ(PixelAt(top, 5, 5), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(top, 30, 30), RGB(255, 0, 0));
  EXPECT_EQ(PixelAt(top, 10, 10), GetSysColor(COLOR_WINDOWFRAME));  // the red one's border
  EXPECT_EQ(PixelAt(top, 100, 150), RGB(0, 0, 255));                // the overlap
  EXPECT_NE(PixelAt(top, 100, 70), RGB(255, 0, 0));                 // the blue one's caption

  EXPECT_EQ(plat::win::DumpWindowTree(top),
            "\"TreeTop\" \"Top\" 0,0 300x200 client 300x200 style=0x90000000 exstyle=0x00000000\n"
            "  \"TreeRed\" \"Red \\\"one\\\"\" 10,10 100x100 client 98x98 style=0x50800000 "
            "exstyle=0x00000000\n"
            "  \"TreeBlue\" \"Blue\" 60,60 120x100 client 114x75 style=0x50c80000 "
            "exstyle=0x00000000\n"
            "    \"TreeRed\" \"\" 0,0 300x200 client 300x200 style=0x40000000 exstyle=0x00000000 "
            "hidden\n");
  DestroyWindow(top);
  plat::win::PumpPending();
}

}  // namespace
