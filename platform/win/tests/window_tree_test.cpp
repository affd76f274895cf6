// A window tree painted into its top-level window's surface and written out as text.
#include "platform/win/window_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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
  // Handed on as it is made: one window's whole line at a time, the same text in all.
  std::vector<std::string> lines;
  plat::win::DumpWindowTree(top, [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_EQ(lines.size(), 4u);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    joined += line;
  }
  EXPECT_EQ(joined, plat::win::DumpWindowTree(top));
  DestroyWindow(top);
  plat::win::PumpPending();
}

// Texts are written as UTF-8 with backslashes, quotes and line breaks escaped; places left of
// and above the parent's client area are negative.
TEST(WindowTree, WritesEscapedTextsAndNegativePlaces) {
  Register(u"TreeTop", RGB(255, 255, 255));
  Register(u"TreeRed", RGB(255, 0, 0));
  HWND top = CreateWindowExW(WS_EX_TOOLWINDOW, u"TreeTop", u"a\\b", WS_POPUP | WS_VISIBLE, -20, -30,
                             50, 40, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"TreeRed", u"x\r\ny \u00e9", WS_CHILD | WS_VISIBLE, -5, -7, 10,
                               12, top, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top && child);
  EXPECT_EQ(plat::win::DumpWindowTree(top),
            "\"TreeTop\" \"a\\\\b\" -20,-30 50x40 client 50x40 style=0x90000000 "
            "exstyle=0x00000080\n"
            "  \"TreeRed\" \"x\\r\\ny \xc3\xa9\" -5,-7 10x12 client 10x12 style=0x50000000 "
            "exstyle=0x00000000\n");
  DestroyWindow(top);
  plat::win::PumpPending();
}

// What a window draws through its device context reaches the picture only where a person
// could see it: not while it or a parent is hidden, not where a window of WS_CLIPSIBLINGS
// (or a parent of that style) lies wholly under a shown sibling in front of it.
TEST(WindowTree, DrawingOfWindowsNoOneSeesTouchesNoPixel) {
  Register(u"TreeTop", RGB(255, 255, 255));
  Register(u"TreeRed", RGB(255, 0, 0));
  enum Front { kNone, kBeforeBack, kBeforeMiddle };
  struct Case {
    const char* what;
    DWORD back_style;    // besides WS_CHILD
    DWORD middle_style;  // 0: the back window is the top window's child
    Front front;
    RECT front_rect;
    DWORD front_style;  // besides WS_CHILD
    DWORD front_ex_style;
    bool drawn;
  };
  const RECT whole{0, 0, 300, 200}, part{0, 0, 40, 40};
  const Case cases[] = {
      {"shown", WS_VISIBLE | WS_CLIPSIBLINGS, 0, kNone, {}, 0, 0, true},
      {"hidden", WS_CLIPSIBLINGS, 0, kNone, {}, 0, 0, false},
      {"in a hidden parent", WS_VISIBLE, WS_CLIPSIBLINGS, kNone, {}, 0, 0, false},
      {"under a sibling", WS_VISIBLE | WS_CLIPSIBLINGS, 0, kBeforeBack, whole, WS_VISIBLE, 0,
       false},
      {"under a sibling, not clipping", WS_VISIBLE, 0, kBeforeBack, whole, WS_VISIBLE, 0, true},
      {"partly under a sibling", WS_VISIBLE | WS_CLIPSIBLINGS, 0, kBeforeBack, part, WS_VISIBLE,
       0, true},
      {"under a hidden sibling", WS_VISIBLE | WS_CLIPSIBLINGS, 0, kBeforeBack, whole, 0, 0, true},
      {"under a transparent sibling", WS_VISIBLE | WS_CLIPSIBLINGS, 0, kBeforeBack, whole,
       WS_VISIBLE, WS_EX_TRANSPARENT, true},
      {"in a parent under its sibling", WS_VISIBLE, WS_VISIBLE | WS_CLIPSIBLINGS, kBeforeMiddle,
       whole, WS_VISIBLE, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND top = CreateWindowExW(0, u"TreeTop", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    HWND middle = c.middle_style ? CreateWindowExW(0, u"TreeTop", u"", WS_CHILD | c.middle_style,
                                                   0, 0, 300, 200, top, nullptr, nullptr, nullptr)
                                 : top;
    HWND back = CreateWindowExW(0, u"TreeRed", u"", WS_CHILD | c.back_style, 10, 10, 100, 100,
                                middle, nullptr, nullptr, nullptr);
    // Made later, so in front.
    if (c.front != kNone) {
      ASSERT_TRUE(CreateWindowExW(c.front_ex_style, u"TreeTop", u"", WS_CHILD | c.front_style,
                                  c.front_rect.left, c.front_rect.top, c.front_rect.right,
                                  c.front_rect.bottom, c.front == kBeforeBack ? middle : top,
                                  nullptr, nullptr, nullptr));
    }
    ASSERT_TRUE(back);
    HDC dc = GetDC(back);
    RECT all{0, 0, 100, 100};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &all, green);
    ReleaseDC(back, dc);
    EXPECT_EQ(PixelAt(top, 60, 60) == RGB(0, 255, 0), c.drawn);
    // Once shown and uncovered, the same drawing shows.
    if (!c.drawn && c.front == kNone) {
      ShowWindow(middle, SW_SHOW);
      ShowWindow(back, SW_SHOW);
      dc = GetDC(back);
      FillRect(dc, &all, green);
      ReleaseDC(back, dc);
      EXPECT_EQ(PixelAt(top, 60, 60), RGB(0, 255, 0));
    }
    DeleteObject(green);
    DestroyWindow(top);
    plat::win::PumpPending();
  }
}

}  // namespace
