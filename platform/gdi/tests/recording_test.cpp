#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"

using plat::gdi::Backend;
using plat::gdi::Recording;
using plat::gdi::Surface;

namespace {

HFONT MakeFont(const char16_t* face, LONG height) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWeight = 400;
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

}  // namespace

TEST(Recording, LogsEveryCallWithItsArgumentsAndNamesObjectsOnce) {
  Recording recording;
  Surface surface(200, 100, Backend::kRecording);
  HDC dc = surface.CreateDC();
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
  HFONT font = MakeFont(u"Arial", -12);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_font = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 255));
  MoveToEx(dc, 1, 2, nullptr);
  LineTo(dc, 30, 2);
  RECT r{0, 0, 50, 20};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  TextOutW(dc, 4, 5, u"가A", 2);
  DrawTextW(dc, u"&Open", -1, &r, DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, old_pen);
  SelectObject(dc, pen);
  SelectObject(dc, old_font);
  BitBlt(dc, 0, 0, 10, 10, nullptr, 0, 0, PATCOPY);
  DeleteDC(dc);
  DeleteObject(pen);
  DeleteObject(font);
  EXPECT_EQ(recording.Text(),
            "SelectObject(dc1, pen1{style 0 width 2 #FF0000})\n"
            "SelectObject(dc1, font1{\"Arial\" -12 400 charset 0})\n"
            "SetBkMode(dc1, TRANSPARENT)\n"
            "SetTextColor(dc1, #0000FF)\n"
            "MoveToEx(dc1, 1, 2)\n"
            "LineTo(dc1, 30, 2)\n"
            "FillRect(dc1, (0,0,50,20), LTGRAY_BRUSH)\n"
            "TextOutW(dc1, 4, 5, \"가A\")\n"
            "DrawTextW(dc1, \"&Open\", (0,0,50,20), 36)\n"
            "SelectObject(dc1, BLACK_PEN)\n"
            "SelectObject(dc1, pen1)\n"
            "SelectObject(dc1, SYSTEM_FONT)\n"
            "BitBlt(dc1, 0, 0, 10, 10, 0x00F00021)\n");
}

TEST(Recording, FixedMetricsMeasureNarrowAndWideCharacters) {
  Recording recording;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = MakeFont(u"Whatever", -20);
  SelectObject(dc, font);
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_EQ(tm.tmHeight, 20);
  EXPECT_EQ(tm.tmAscent, 16);
  EXPECT_EQ(tm.tmDescent, 4);
  EXPECT_EQ(tm.tmAveCharWidth, 10);
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"ab가나", 4, &size));
  EXPECT_EQ(size, (SIZE{10 + 10 + 20 + 20, 20}));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"", 0, &size));
  EXPECT_EQ(size, (SIZE{0, 20}));
  INT fit = 0;
  INT dx[3];
  ASSERT_TRUE(GetTextExtentExPointW(dc, u"a가b", 3, 35, &fit, dx, &size));
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(dx[0], 10);
  EXPECT_EQ(dx[1], 30);
  EXPECT_EQ(dx[2], 40);
  DeleteDC(dc);
  DeleteObject(font);
}

TEST(Recording, DrawTextMeasuresLinesWithWordBreakAndAlignment) {
  Recording recording;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = MakeFont(u"Any", -10);  // narrow 5, wide 10, line 10
  SelectObject(dc, font);
  struct Case {
    const char16_t* text;
    UINT format;
    RECT in;
    RECT out;
    int height;
  };
  const Case cases[] = {
      {u"abc", DT_SINGLELINE, {0, 0, 100, 50}, {0, 0, 15, 10}, 10},
      {u"aa bb cc", DT_WORDBREAK, {0, 0, 30, 0}, {0, 0, 25, 20}, 20},
      {u"aaaaaaaa b", DT_WORDBREAK, {0, 0, 20, 0}, {0, 0, 40, 20}, 20},
      {u"aaaaaaaa", DT_WORDBREAK | DT_EDITCONTROL, {0, 0, 20, 0}, {0, 0, 20, 20}, 20},
      {u"가나다라", DT_WORDBREAK, {0, 0, 25, 0}, {0, 0, 20, 20}, 20},
      {u"one\r\ntwo\nx", 0, {5, 5, 100, 100}, {5, 5, 20, 35}, 30},
      {u"&&a&b", DT_SINGLELINE, {0, 0, 100, 10}, {0, 0, 15, 10}, 10},
      {u"&&a&b", DT_SINGLELINE | DT_NOPREFIX, {0, 0, 100, 10}, {0, 0, 25, 10}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).size());
    RECT r = c.in;
    EXPECT_EQ(DrawTextW(dc, c.text, -1, &r, c.format | DT_CALCRECT), c.height);
    EXPECT_EQ(r, c.out);
  }
  RECT r{0, 0, 100, 40};
  EXPECT_EQ(DrawTextW(dc, u"x", -1, &r, DT_SINGLELINE | DT_VCENTER), 25);
  DeleteDC(dc);
  DeleteObject(font);
}

TEST(Recording, MappingModesMapLogicalUnitsToPixels) {
  Recording recording;
  HDC dc = CreateCompatibleDC(nullptr);
  SetMapMode(dc, MM_LOMETRIC);
  POINT p[2] = {{254, -254}, {0, 0}};
  LPtoDP(dc, p, 2);
  EXPECT_EQ(p[0], (POINT{96, 96}));
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 500, 250, nullptr);
  SIZE ext;
  GetViewportExtEx(dc, &ext);
  EXPECT_EQ(ext, (SIZE{250, 250}));
  SetViewportOrgEx(dc, 10, 20, nullptr);
  POINT q{400, 400};
  LPtoDP(dc, &q, 1);
  EXPECT_EQ(q, (POINT{110, 120}));
  DPtoLP(dc, &q, 1);
  EXPECT_EQ(q, (POINT{400, 400}));
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  // Fonts are sized in logical units: under LOMETRIC a 10 mm font is 38 pixels high.
  SetMapMode(dc, MM_LOMETRIC);
  HFONT font = MakeFont(u"Any", -100);
  SelectObject(dc, font);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  EXPECT_EQ(tm.tmHeight, 100);
  DeleteDC(dc);
  DeleteObject(font);
}

TEST(Recording, SaveAndRestoreAndClipping) {
  Recording recording;
  Surface surface(100, 100, Backend::kRecording);
  HDC dc = surface.CreateDC({10, 10}, RECT{10, 10, 60, 60});
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 50, 50}));
  int level = SaveDC(dc);
  SetTextColor(dc, RGB(1, 2, 3));
  EXPECT_EQ(IntersectClipRect(dc, 5, 5, 20, 80), SIMPLEREGION);
  GetClipBox(dc, &box);
  EXPECT_EQ(box, (RECT{5, 5, 20, 50}));
  EXPECT_EQ(ExcludeClipRect(dc, 10, 0, 12, 100), COMPLEXREGION);
  EXPECT_FALSE(PtVisible(dc, 11, 10));
  EXPECT_TRUE(PtVisible(dc, 13, 10));
  EXPECT_TRUE(RestoreDC(dc, level));
  EXPECT_EQ(GetTextColor(dc), 0u);
  GetClipBox(dc, &box);
  EXPECT_EQ(box, (RECT{0, 0, 50, 50}));
  EXPECT_FALSE(RestoreDC(dc, 1));
  DeleteDC(dc);
}

TEST(Objects, SelectionKeepsDeletedObjectsAliveAndBitmapsInOneDc) {
  long before = plat::gdi::LiveObjects();
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(a, 8, 8);
  BITMAP info;
  ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);  // a fresh memory DC is monochrome
  HGDIOBJ old = SelectObject(a, bitmap);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  SelectObject(a, brush);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(GetObjectType(brush), 0u);
  EXPECT_EQ(GetObjectType(GetCurrentObject(a, OBJ_BRUSH)), 0u);  // its handle is gone
  SelectObject(a, old);
  EXPECT_NE(SelectObject(b, bitmap), nullptr);
  DeleteDC(a);
  DeleteDC(b);
  DeleteObject(bitmap);
  DeleteObject(old);
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
  EXPECT_NE(GetObjectType(GetStockObject(BLACK_PEN)), 0u);
  EXPECT_EQ(plat::gdi::LiveObjects(), before);
}

TEST(Objects, RegionsCombine) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  HRGN d = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(d, a, b, RGN_AND), SIMPLEREGION);
  RECT box;
  GetRgnBox(d, &box);
  EXPECT_EQ(box, (RECT{5, 5, 10, 10}));
  EXPECT_EQ(CombineRgn(d, a, b, RGN_OR), COMPLEXREGION);
  EXPECT_EQ(CombineRgn(d, a, a, RGN_DIFF), NULLREGION);
  EXPECT_TRUE(PtInRegion(a, 9, 9));
  EXPECT_FALSE(PtInRegion(a, 10, 10));
  for (HRGN r : {a, b, d}) DeleteObject(r);
}

TEST(Objects, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(MulDiv(12, 96, 72), 16);
  EXPECT_EQ(MulDiv(5, 1, 2), 3);
  EXPECT_EQ(MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  EXPECT_EQ(MulDiv(0x7FFFFFFF, 2, 1), -1);
}

TEST(Recording, WindowDcsComeFromTheWindowLayersProvider) {
  static Surface* window_surface = nullptr;
  Recording recording;
  Surface surface(30, 20, Backend::kRecording);
  window_surface = &surface;
  HWND window = reinterpret_cast<HWND>(uintptr_t{0x1234});
  EXPECT_EQ(GetDC(window), nullptr);  // no window layer yet
  plat::gdi::SetWindowDcProvider([](HWND) { return window_surface->CreateDC(); });
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 30);
  EXPECT_EQ(ReleaseDC(window, dc), 1);
  plat::gdi::SetWindowDcProvider(nullptr);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1920);
  ReleaseDC(nullptr, screen);
}
