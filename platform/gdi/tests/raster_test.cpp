#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pdf_document.h"
#include "platform/gdi/surface.h"

using plat::gdi::Backend;
using plat::gdi::Surface;

namespace {

HFONT MakeFont(const char16_t* face, LONG height, BYTE charset) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWeight = 400;
  lf.lfCharSet = charset;
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// The scene of the golden image: shapes, then a line of Korean, Japanese and Chinese each,
// in fonts whose faces are missing here, so the glyphs come from fallback.
void PaintScene(HDC dc) {
  RECT all{0, 0, 360, 150};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH blue = CreateSolidBrush(RGB(40, 80, 200));
  HPEN red = CreatePen(PS_SOLID, 3, RGB(220, 30, 30));
  HGDIOBJ old_brush = SelectObject(dc, blue);
  HGDIOBJ old_pen = SelectObject(dc, red);
  Rectangle(dc, 250, 10, 340, 60);
  Ellipse(dc, 260, 80, 340, 140);
  SelectObject(dc, old_pen);
  MoveToEx(dc, 10, 145, nullptr);
  LineTo(dc, 240, 145);
  SelectObject(dc, old_brush);
  SetBkMode(dc, TRANSPARENT);
  struct Line {
    const char16_t* face;
    BYTE charset;
    const char16_t* text;
  };
  const Line lines[] = {{u"\uad74\ub9bc", HANGUL_CHARSET, u"\ud55c\uad6d\uc5b4 \uae00\uaf34"},
                        {u"MS Gothic", SHIFTJIS_CHARSET, u"\u65e5\u672c\u8a9e\u306e\u6587\u5b57"},
                        {u"SimSun", GB2312_CHARSET, u"\u4e2d\u6587\u5b57\u4f53"}};
  int y = 10;
  for (const Line& line : lines) {
    HFONT font = MakeFont(line.face, -28, line.charset);
    HGDIOBJ old = SelectObject(dc, font);
    std::u16string_view text(line.text);
    TextOutW(dc, 10, y, line.text, static_cast<int>(text.size()));
    SelectObject(dc, old);
    DeleteObject(font);
    y += 42;
  }
  DeleteObject(blue);
  DeleteObject(red);
}

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace

TEST(Raster, CjkTextWithFallbackMatchesTheGoldenImage) {
  Surface surface(360, 150, Backend::kRaster);
  HDC dc = surface.CreateDC();
  PaintScene(dc);
  DeleteDC(dc);
  std::string out = TempPath("plexo_gdi_cjk.png");
  std::string error;
  ASSERT_TRUE(surface.SavePng(out, &error)) << error;
  std::string golden = std::string(PLEXO_TEST_DATA) + "/cjk_text.png";
  if (std::getenv("PLEXO_UPDATE_GOLDEN"))
    std::filesystem::copy_file(out, golden, std::filesystem::copy_options::overwrite_existing);
  std::string command =
      "/usr/bin/python3 " + std::string(PLEXO_TEST_DATA) + "/compare_png.py " + out + " " + golden;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::remove(out.c_str());
}

TEST(Raster, TheSameCallsOnTheRecordingBackendGiveAnExactLog) {
  plat::gdi::Recording recording;
  Surface surface(360, 150, Backend::kRecording);
  HDC dc = surface.CreateDC();
  PaintScene(dc);
  DeleteDC(dc);
  EXPECT_EQ(recording.Text(),
            "FillRect(dc1, (0,0,360,150), WHITE_BRUSH)\n"
            "SelectObject(dc1, brush1{#2850C8})\n"
            "SelectObject(dc1, pen1{style 0 width 3 #DC1E1E})\n"
            "Rectangle(dc1, 250, 10, 340, 60)\n"
            "Ellipse(dc1, 260, 80, 340, 140)\n"
            "SelectObject(dc1, BLACK_PEN)\n"
            "MoveToEx(dc1, 10, 145)\n"
            "LineTo(dc1, 240, 145)\n"
            "SelectObject(dc1, WHITE_BRUSH)\n"
            "SetBkMode(dc1, TRANSPARENT)\n"
            "SelectObject(dc1, font1{\"굴림\" -28 400 charset 129})\n"
            "TextOutW(dc1, 10, 10, \"한국어 글꼴\")\n"
            "SelectObject(dc1, SYSTEM_FONT)\n"
            "SelectObject(dc1, font2{\"MS Gothic\" -28 400 charset 128})\n"
            "TextOutW(dc1, 10, 52, \"日本語の文字\")\n"
            "SelectObject(dc1, SYSTEM_FONT)\n"
            "SelectObject(dc1, font3{\"SimSun\" -28 400 charset 134})\n"
            "TextOutW(dc1, 10, 94, \"中文字体\")\n"
            "SelectObject(dc1, SYSTEM_FONT)\n");
}

TEST(Raster, FillsLinesAndRectanglesCoverTheRightPixels) {
  Surface surface(20, 20, Backend::kRaster);
  HDC dc = surface.CreateDC();
  RECT r{2, 3, 6, 8};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(dc, &r, black);
  EXPECT_EQ(GetPixel(dc, 2, 3), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 5, 7), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 6, 7), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 5, 8), RGB(255, 255, 255));
  // A line leaves out its last pixel.
  MoveToEx(dc, 10, 1, nullptr);
  LineTo(dc, 15, 1);
  EXPECT_EQ(GetPixel(dc, 10, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 14, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 15, 1), RGB(255, 255, 255));
  // A rectangle: pen on the outer pixels, brush inside.
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  SelectObject(dc, green);
  Rectangle(dc, 10, 10, 15, 15);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 14, 14), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 12, 12), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 255, 255));
  // A system colour index plus one stands for its brush.
  RECT corner{18, 18, 20, 20};
  FillRect(dc, &corner, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_HIGHLIGHT + 1)));
  EXPECT_EQ(GetPixel(dc, 19, 19), GetSysColor(COLOR_HIGHLIGHT));
  // Clipping stops a fill.
  IntersectClipRect(dc, 0, 0, 1, 1);
  RECT all{0, 0, 20, 20};
  FillRect(dc, &all, black);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
  DeleteDC(dc);
  DeleteObject(green);
}

namespace {

// The 32-bit words of a bitmap, top row first.
std::vector<uint32_t> Words(HBITMAP bitmap) {
  const plat::gdi::PixelView view = plat::gdi::ViewPixels(bitmap);
  if (!view.data) return {};
  return std::vector<uint32_t>(view.data,
                               view.data + static_cast<size_t>(view.width) * view.height);
}

}  // namespace

// Rectangle fills, on a device bitmap and on a 32-bit DIB section (which keeps alpha), each
// without a clip and through a clip of one rectangle, then again through a clip of two
// rectangles that gives the same pixels (the first, and a corner pixel no fill reaches):
// the words written must be the same either way.
TEST(Raster, RectangleFillsWriteTheSameWordsWhateverTheClipsShape) {
  constexpr int kW = 40, kH = 30;
  enum Clip { kNone, kAllButCorner, kOne, kOneAndCorner };
  auto paint = [](HDC dc, Clip kind) {
    HRGN clip = nullptr;
    if (kind == kAllButCorner) {
      clip = CreateRectRgn(-10, -10, kW + 10, kH - 1);
      HRGN last_row = CreateRectRgn(1, kH - 1, kW + 10, kH + 10);
      CombineRgn(clip, clip, last_row, RGN_OR);
      DeleteObject(last_row);
    } else if (kind != kNone) {
      clip = CreateRectRgn(3, 2, 33, 25);
      if (kind == kOneAndCorner) {
        HRGN corner = CreateRectRgn(0, kH - 1, 1, kH);
        CombineRgn(clip, clip, corner, RGN_OR);
        DeleteObject(corner);
      }
    }
    if (clip) {
      SelectClipRgn(dc, clip);
      DeleteObject(clip);
    }
    SetDCBrushColor(dc, RGB(12, 34, 56));
    const RECT rects[] = {{-5, -5, 10, 10}, {8, 4, 20, 12}, {15, 20, 60, 40}, {30, 0, 31, 30}};
    for (const RECT& r : rects) FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    const RECT white{20, 14, 28, 18};
    FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const RECT black{4, 16, 9, 24};
    FillRect(dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // A mix mode set on the DC leaves rectangle fills alone.
    SetROP2(dc, R2_XORPEN);
    const RECT mixed{10, 18, 14, 23};
    FillRect(dc, &mixed, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  };
  auto on_surface = [&](Clip kind) {
    Surface surface(kW, kH, Backend::kRaster);
    HDC dc = surface.CreateDC(POINT{1, 1}, RECT{0, 0, kW - 2, kH});
    paint(dc, kind);
    DeleteDC(dc);
    return Words(surface.Bitmap());
  };
  auto on_dib = [&](Clip kind) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kW;
    info.bmiHeader.biHeight = -kH;  // top-down: the pixels are the bits
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    paint(dc, kind);
    SelectObject(dc, old);
    DeleteDC(dc);
    std::vector<uint32_t> words = Words(dib);
    DeleteObject(dib);
    return words;
  };
  for (Clip kind : {kNone, kOne}) {
    SCOPED_TRACE(kind == kNone ? "no clip" : "a clip of one rectangle");
    const Clip same = kind == kNone ? kAllButCorner : kOneAndCorner;
    const std::vector<uint32_t> surface_words = on_surface(kind);
    ASSERT_EQ(surface_words.size(), size_t{kW * kH});
    EXPECT_EQ(surface_words[5 * kW + 10] & 0xFFFFFF, 0x0C2238u);  // moved by the origin
    EXPECT_EQ(surface_words, on_surface(same));
    const std::vector<uint32_t> dib_words = on_dib(kind);
    ASSERT_EQ(dib_words.size(), size_t{kW * kH});
    EXPECT_EQ(dib_words[5 * kW + 10], 0xFF0C2238u);
    EXPECT_EQ(dib_words[(kH - 2) * kW + kW - 1], kind == kNone ? 0xFF0C2238u : 0u);
    EXPECT_EQ(dib_words, on_dib(same));
  }
}

// Texts measured and drawn (aligned in rectangles, spaced by the caller, underlined, bold)
// give the same pixels on a thread that has drawn nothing before as after other texts in
// other fonts and the same texts in the same fonts.
TEST(Raster, TextPixelsDoNotDependOnWhatWasDrawnBefore) {
  constexpr int kW = 220, kH = 120;
  auto scene = [](HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    const LONG heights[] = {-13, 16};
    const LONG weights[] = {400, 700};
    int y = 0;
    for (int i = 0; i < 4; ++i) {
      LOGFONTW lf{};
      lf.lfHeight = heights[i % 2];
      lf.lfWeight = weights[i / 2];
      lf.lfUnderline = i == 1;
      std::copy_n(u"Tahoma", 7, lf.lfFaceName);
      HFONT font = CreateFontIndirectW(&lf);
      HGDIOBJ old = SelectObject(dc, font);
      RECT left{2, y, 70, y + 20}, right{72, y, 140, y + 20}, centre{142, y, 218, y + 20};
      DrawTextW(dc, u"R50001", 6, &left, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      DrawTextW(dc, u"1,234.50", 8, &right, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
      DrawTextW(dc, u"\uac00\ub098 ab", 5, &centre, DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS);
      const INT dx[] = {9, 7, 11, 8};
      ExtTextOutW(dc, 2, y + 22, 0, nullptr, u"Wide", 4, dx);
      TextOutW(dc, 60, y + 22, u"Wide", 4);
      SelectObject(dc, old);
      DeleteObject(font);
      y += 30;
    }
  };
  auto paint = [&] {
    Surface surface(kW, kH, Backend::kRaster);
    HDC dc = surface.CreateDC();
    scene(dc);
    DeleteDC(dc);
    return Words(surface.Bitmap());
  };
  std::vector<uint32_t> fresh;
  std::thread([&] { fresh = paint(); }).join();
  ASSERT_EQ(fresh.size(), size_t{kW * kH});
  EXPECT_NE(std::count(fresh.begin(), fresh.end(), fresh[0]), static_cast<long>(fresh.size()));
  {
    Surface other(kW, kH, Backend::kRaster);
    HDC dc = other.CreateDC();
    for (const char16_t* face : {u"Courier", u"\uad74\ub9bc", u"Tahoma"}) {
      HFONT font = MakeFont(face, -15, DEFAULT_CHARSET);
      HGDIOBJ old = SelectObject(dc, font);
      for (const char16_t* text : {u"R50001", u"1,234.50", u"Wide", u"other"}) {
        TextOutW(dc, 5, 5, text, static_cast<int>(std::u16string_view(text).size()));
        SIZE size;
        GetTextExtentPoint32W(dc, text, static_cast<int>(std::u16string_view(text).size()), &size);
      }
      SelectObject(dc, old);
      DeleteObject(font);
    }
    scene(dc);
    // Last, the scene's first text in its face at another size.
    LOGFONTW lf{};
    lf.lfHeight = -22;
    lf.lfWeight = 400;
    std::copy_n(u"Tahoma", 7, lf.lfFaceName);
    HFONT larger = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, larger);
    TextOutW(dc, 5, 5, u"R50001", 6);
    SelectObject(dc, old);
    DeleteObject(larger);
    DeleteDC(dc);
  }
  EXPECT_EQ(paint(), fresh);
}

TEST(Raster, ATextMeasuredAgainInAnotherFontTakesThatFontsExtent) {
  // Each text in each size, alternately and twice over, against a thread that measures each
  // once: a measure kept from before answers for its own font only.
  const std::u16string_view texts[] = {u"A", u"Ag 12", u"\uac00\ub098"};
  auto measure = [&](int height, std::u16string_view text) {
    Surface surface(10, 10, Backend::kRaster);
    HDC dc = surface.CreateDC();
    HFONT font = MakeFont(u"Tahoma", height, DEFAULT_CHARSET);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return std::pair(size.cx, size.cy);
  };
  std::vector<std::pair<LONG, LONG>> fresh;
  for (std::u16string_view text : texts) {
    for (int height : {-12, -24}) {
      std::thread([&] { fresh.push_back(measure(height, text)); }).join();
    }
  }
  for (int round = 0; round < 2; ++round) {
    size_t at = 0;
    for (std::u16string_view text : texts) {
      for (int height : {-12, -24}) {
        SCOPED_TRACE(testing::Message() << "height " << height << " round " << round);
        EXPECT_EQ(measure(height, text), fresh[at]);
        ++at;
      }
      EXPECT_GT(fresh[at - 1].first, fresh[at - 2].first);
    }
  }
}

// Pixels are made when first read or drawn: a surface reads white and a new bitmap black
// (of 32 bits or 1) before anything is drawn, and a blit from one that was never drawn into
// copies its starting colour.
TEST(Raster, PixelsNeverDrawnReadAsTheirStartingColour) {
  Surface surface(6, 4, Backend::kRaster);
  HDC dc = surface.CreateDC();
  EXPECT_EQ(GetPixel(dc, 5, 3), RGB(255, 255, 255));
  HDC memory = CreateCompatibleDC(dc);
  for (UINT bits : {32u, 1u}) {
    HBITMAP bitmap = CreateBitmap(3, 2, 1, bits, nullptr);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_EQ(GetPixel(memory, 2, 1), RGB(0, 0, 0)) << bits;
    ASSERT_TRUE(BitBlt(dc, 0, 0, 3, 2, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 0)) << bits;
    EXPECT_EQ(GetPixel(dc, 3, 1), RGB(255, 255, 255)) << bits;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    RECT all{0, 0, 6, 4};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  DeleteDC(memory);
  DeleteDC(dc);
}

TEST(Raster, BlitsWithRasterOperationsColourKeysAndAlpha) {
  Surface surface(10, 10, Backend::kRaster);
  HDC dc = surface.CreateDC();
  HDC memory = CreateCompatibleDC(dc);
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = -2;  // top-down: drawn in place
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  auto* px = static_cast<uint32_t*>(bits);
  px[0] = 0xFFFF0000;  // red
  px[1] = 0xFF00FF00;  // green
  px[2] = 0xFF0000FF;  // blue
  px[3] = 0x80000000;  // half-transparent black (premultiplied)
  HGDIOBJ old = SelectObject(memory, dib);
  ASSERT_TRUE(BitBlt(dc, 0, 0, 2, 2, memory, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
  ASSERT_TRUE(StretchBlt(dc, 4, 0, 4, 4, memory, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(GetPixel(dc, 5, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 6, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 7, 3), RGB(0, 0, 0));
  ASSERT_TRUE(BitBlt(dc, 0, 0, 1, 1, nullptr, 0, 0, DSTINVERT));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 255));
  ASSERT_TRUE(TransparentBlt(dc, 0, 4, 2, 2, memory, 0, 0, 2, 2, RGB(0, 255, 0)));
  EXPECT_EQ(GetPixel(dc, 0, 4), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 4), RGB(255, 255, 255));  // the key colour stays out
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dc, 0, 8, 2, 2, memory, 0, 0, 2, 2, blend));
  COLORREF half = GetPixel(dc, 1, 9);
  EXPECT_NEAR(GetRValue(half), 127, 2);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteDC(dc);
  DeleteObject(dib);
}

TEST(Raster, DibSectionsOfOtherLayoutsShowDrawingAfterAFlush) {
  HDC dc = CreateCompatibleDC(nullptr);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info{};
  info.header.biWidth = 3;
  info.header.biHeight = 2;  // bottom-up
  info.header.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP dib =
      CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  SelectObject(dc, dib);
  SetPixel(dc, 0, 0, RGB(1, 2, 3));  // top-left: the last row of a bottom-up DIB
  GdiFlush();
  auto* b = static_cast<uint8_t*>(bits);
  EXPECT_EQ(b[12 + 0], 3);
  EXPECT_EQ(b[12 + 1], 2);
  EXPECT_EQ(b[12 + 2], 1);
  b[0] = 0xFF;  // bottom-left, blue, written by the caller
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
  // The pixels seen in place, top row first, after the caller's bits too; the view holds
  // the bitmap when its handle is gone.
  b[3] = 0x80;  // bottom row, second pixel, blue
  const plat::gdi::PixelView view = plat::gdi::ViewPixels(dib);
  DeleteDC(dc);
  DeleteObject(dib);
  EXPECT_EQ(plat::gdi::ViewPixels(dib).data, nullptr);
  ASSERT_NE(view.data, nullptr);
  ASSERT_EQ(view.width, 3);
  ASSERT_EQ(view.height, 2);
  EXPECT_EQ(view.row(0)[0] & 0xFFFFFF, 0x010203u);
  EXPECT_EQ(view.row(1)[0] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(view.row(1)[1] & 0xFFFFFF, 0x000080u);
}

TEST(Pdf, PagesArePrintedIntoAFileWrittenWhole) {
  std::string path = TempPath("plexo_gdi_job.pdf");
  std::remove(path.c_str());
  plat::gdi::PageSetup setup;
  setup.dpi = 100;
  setup.width = 827;  // A4 at 100 dpi
  setup.height = 1169;
  setup.offset_x = setup.offset_y = 25;
  std::string error;
  auto document = plat::gdi::PdfDocument::Create(path, setup, &error);
  ASSERT_NE(document, nullptr) << error;
  HDC dc = document->DC();
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 100);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 25);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 777);
  SetMapMode(dc, MM_LOMETRIC);  // 0.1 mm units, y up, as the report prints
  TextOutW(dc, 100, -100, u"Page one", 8);
  ASSERT_TRUE(document->NextPage(&error)) << error;
  Rectangle(document->DC(), 10, 10, 200, 100);
  EXPECT_FALSE(std::filesystem::exists(path));  // nothing in place before the end
  ASSERT_TRUE(document->Close(&error)) << error;
  EXPECT_EQ(document->Pages(), 2);
  // An independent look at the file: a PDF with two page objects.
  std::string command =
      "/usr/bin/python3 -c \"import re,sys; d=open(sys.argv[1],'rb').read(); "
      "sys.exit(0 if d.startswith(b'%PDF-') and "
      "len(re.findall(rb'/Type\\s*/Page[^s]', d)) == 2 else 1)\" " +
      path;
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
  // A document abandoned leaves no file behind.
  {
    auto abandoned = plat::gdi::PdfDocument::Create(path, setup, &error);
    ASSERT_NE(abandoned, nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_EQ(plat::gdi::PdfDocument::Create(path, {.dpi = 5}, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(Raster, AChildWindowsDcDrawsAtItsOriginAndStaysInsideItsClip) {
  Surface surface(40, 30, Backend::kRaster);
  HDC dc = surface.CreateDC({10, 5}, RECT{10, 5, 20, 15});  // a 10 x 10 child at (10, 5)
  RECT all{-100, -100, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DeleteDC(dc);
  HDC whole = surface.CreateDC();
  EXPECT_EQ(GetPixel(whole, 10, 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(whole, 19, 14), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(whole, 9, 5), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(whole, 20, 14), RGB(255, 255, 255));
  DeleteDC(whole);
  surface.Resize(50, 20);  // pixels that still fit are kept
  HDC resized = surface.CreateDC();
  EXPECT_EQ(GetPixel(resized, 10, 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(resized, 45, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetDeviceCaps(resized, HORZRES), 50);
  DeleteDC(resized);
}

TEST(Raster, GetDIBitsWritesTheRowsAFileWriterAsksFor) {
  Surface surface(3, 2, Backend::kRaster);
  HDC dc = surface.CreateDC();
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  SetPixel(dc, 2, 1, RGB(0, 0, 255));
  DeleteDC(dc);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header.biWidth = 3;
  info.header.biHeight = 2;  // bottom-up, as BMP files store them
  info.header.biBitCount = 24;
  auto* bmi = reinterpret_cast<BITMAPINFO*>(&info);
  ASSERT_EQ(GetDIBits(nullptr, surface.Bitmap(), 0, 2, nullptr, bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.header.biSizeImage, 24u);  // two rows of 9 bytes padded to 12
  uint8_t rows[24] = {};
  ASSERT_EQ(GetDIBits(nullptr, surface.Bitmap(), 0, 2, rows, bmi, DIB_RGB_COLORS), 2);
  // Row 0 of the DIB is the bottom row: its last pixel is blue (B, G, R).
  EXPECT_EQ(rows[6], 255);
  EXPECT_EQ(rows[8], 0);
  // Row 1 is the top row: red first.
  EXPECT_EQ(rows[12 + 2], 255);
  EXPECT_EQ(rows[12 + 0], 0);
  // An 8-bit read with a grey colour table maps to the nearest entry.
  info.header.biBitCount = 8;
  info.header.biClrUsed = 0;
  uint8_t grey[8] = {};
  ASSERT_EQ(GetDIBits(nullptr, surface.Bitmap(), 0, 2, grey, bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.colours[255].rgbRed, 255);
  EXPECT_EQ(grey[4 + 1], 255);  // a white pixel of the top row
}

TEST(Raster, StretchDIBitsCountsABottomUpSourceFromItsBottom) {
  Surface surface(4, 4, Backend::kRaster);
  HDC dc = surface.CreateDC();
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = 2;  // bottom-up: the first row in memory is the bottom one
  info.bmiHeader.biBitCount = 32;
  const uint32_t rows[2] = {0x00FF0000, 0x000000FF};  // bottom red, top blue
  ASSERT_EQ(StretchDIBits(dc, 0, 0, 1, 2, 0, 0, 1, 2, rows, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
  // The bottom row alone: source row 0 counted from the bottom.
  ASSERT_EQ(StretchDIBits(dc, 2, 0, 1, 1, 0, 0, 1, 1, rows, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 0, 0));
  DeleteDC(dc);
}

namespace {

// The scene both printer pages draw: shapes, text, pictures blitted with raster operations
// that read the page (a mask pair, an inversion, an exclusive-or pen), a colour key, a
// constant alpha, a hatched pattern, a gradient and a clip.
void PaintPrinterScene(HDC dc) {
  HBRUSH blue = CreateSolidBrush(RGB(40, 80, 200));
  HPEN red = CreatePen(PS_SOLID, 3, RGB(220, 30, 30));
  HGDIOBJ old_brush = SelectObject(dc, blue);
  HGDIOBJ old_pen = SelectObject(dc, red);
  Rectangle(dc, 10, 10, 110, 60);
  Ellipse(dc, 120, 10, 200, 60);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 210, 10, 290, 60);
  BitBlt(dc, 220, 20, 30, 30, nullptr, 0, 0, DSTINVERT);
  SetROP2(dc, R2_XORPEN);
  SelectObject(dc, CreatePen(PS_SOLID, 6, RGB(255, 255, 0)));
  MoveToEx(dc, 200, 35, nullptr);
  LineTo(dc, 300, 35);
  DeleteObject(SelectObject(dc, old_pen));
  SetROP2(dc, R2_COPYPEN);
  // A 2 x 2 picture stretched, and the same keyed and half blended.
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = -2;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  px[0] = 0xFFFF0000, px[1] = 0xFF00FF00, px[2] = 0xFF0000FF, px[3] = 0xFFFFFFFF;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old_bitmap = SelectObject(memory, picture);
  StretchBlt(dc, 10, 70, 60, 60, memory, 0, 0, 2, 2, SRCCOPY);
  StretchBlt(dc, 80, 130, 60, -60, memory, 0, 0, 2, 2, SRCCOPY);  // mirrored upside down
  TransparentBlt(dc, 150, 70, 60, 60, memory, 0, 0, 2, 2, RGB(0, 255, 0));
  AlphaBlend(dc, 220, 70, 60, 60, memory, 0, 0, 2, 2, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0});
  // A mask pair over a grey ground: the mask's black keeps the picture, its white the ground.
  px[0] = 0xFF000000, px[1] = 0xFFFFFFFF, px[2] = 0xFFFFFFFF, px[3] = 0xFF000000;
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  RECT ground{10, 140, 70, 200};
  FillRect(dc, &ground, grey);
  StretchBlt(dc, 10, 140, 60, 60, memory, 0, 0, 2, 2, SRCAND);
  px[0] = 0xFFFF8000, px[1] = 0xFF000000, px[2] = 0xFF000000, px[3] = 0xFF0080FF;
  StretchBlt(dc, 10, 140, 60, 60, memory, 0, 0, 2, 2, SRCPAINT);
  SelectObject(memory, old_bitmap);
  DeleteDC(memory);
  DeleteObject(picture);
  DeleteObject(grey);
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 128, 0));
  SelectObject(dc, hatch);
  PatBlt(dc, 80, 140, 60, 60, PATCOPY);
  TRIVERTEX v[2] = {{150, 140, 0xFF00, 0, 0, 0}, {210, 200, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT r{0, 1};
  GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H);
  SaveDC(dc);
  IntersectClipRect(dc, 220, 140, 250, 200);
  SelectObject(dc, blue);
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 220, 140, 290, 200);  // only its left half shows
  RestoreDC(dc, -1);
  SelectObject(dc, old_brush);
  DeleteObject(hatch);
  DeleteObject(blue);
  DeleteObject(red);
  HFONT font = MakeFont(u"Tahoma", -24, ANSI_CHARSET);
  HGDIOBJ old_font = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 10, 210, u"Printed as vectors", 18);
  RECT box{10, 240, 290, 290};
  DrawTextW(dc, u"Centred in its box", -1, &box, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, old_font);
  DeleteObject(font);
}

// The pixels of a binary PPM file (0x00RRGGBB, top row first).
bool ReadPpm(const std::string& path, int* width, int* height, std::vector<uint32_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int max = 0;
  bool ok = std::fscanf(f, "P6 %d %d %d", width, height, &max) == 3 && max == 255 &&
            std::fgetc(f) != EOF && *width > 0 && *height > 0;
  std::vector<unsigned char> rgb(ok ? size_t(*width) * *height * 3 : 0);
  ok = ok && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
  std::fclose(f);
  for (size_t i = 0; ok && i < rgb.size(); i += 3)
    out->push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  return ok;
}

int ChannelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return most;
}

}  // namespace

TEST(Pdf, AVectorPageLooksLikeTheRasterPageAndKeepsItsText) {
  // The same scene on a 100 dpi raster page and on a PDF page of a 100 dpi printer.
  constexpr int kWidth = 320, kHeight = 320, kMargin = 10;
  Surface raster(kWidth, kHeight, Backend::kRaster);
  HDC dc = raster.CreateDC({kMargin, kMargin},
                           RECT{kMargin, kMargin, kWidth - kMargin, kHeight - kMargin});
  PaintPrinterScene(dc);
  DeleteDC(dc);
  std::string path = TempPath("plexo_gdi_vector.pdf");
  plat::gdi::PageSetup setup{
      .dpi = 100, .width = kWidth, .height = kHeight, .offset_x = kMargin, .offset_y = kMargin};
  std::string error;
  auto document = plat::gdi::PdfDocument::Create(path, setup, &error);
  ASSERT_NE(document, nullptr) << error;
  PaintPrinterScene(document->DC());
  EXPECT_EQ(GetPixel(document->DC(), 20, 20), CLR_INVALID);  // paper cannot be read back
  ASSERT_TRUE(document->Close(&error)) << error;
  // The texts are text in the file, not pictures of it.
  std::string text_path = TempPath("plexo_gdi_vector.txt");
  std::string command = "pdftotext " + path + " " + text_path;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream text_file(text_path);
  std::string text((std::istreambuf_iterator<char>(text_file)), {});
  EXPECT_NE(text.find("Printed as vectors"), std::string::npos) << text;
  EXPECT_NE(text.find("Centred in its box"), std::string::npos) << text;
  // Rendered by poppler at the printer's resolution, the page looks like the raster one:
  // edges of glyphs and curves differ (poppler smooths them), the rest matches.
  std::string picture = TempPath("plexo_gdi_vector");
  command = "pdftoppm -r 100 -singlefile " + path + " " + picture;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int width = 0, height = 0;
  std::vector<uint32_t> rendered;
  ASSERT_TRUE(ReadPpm(picture + ".ppm", &width, &height, &rendered));
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  HDC reader = raster.CreateDC();
  auto raster_at = [&](int x, int y) {
    COLORREF c = GetPixel(reader, x, y);
    return uint32_t{GetRValue(c)} << 16 | uint32_t{GetGValue(c)} << 8 | GetBValue(c);
  };
  // A pixel differs when no rendered pixel at most one away is near it: poppler may place
  // an edge a pixel to either side.
  int differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t want = raster_at(x, y);
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int rx = std::clamp(x + dx, 0, kWidth - 1), ry = std::clamp(y + dy, 0, kHeight - 1);
          near = ChannelDistance(want, rendered[size_t(ry) * kWidth + rx]) <= 48;
        }
      differing += near ? 0 : 1;
    }
  EXPECT_LE(differing, kWidth * kHeight / 50) << differing;
  // Inside each region the colours are the raster's: the mask pair, the inversion, the
  // exclusive-or pen, the key, the blend, the mirrored picture, the hatch, the clip.
  struct Sample {
    int x, y;
    const char* what;
  };
  const Sample kSamples[] = {
      {kMargin + 25, kMargin + 155, "mask pair, picture kept"},
      {kMargin + 55, kMargin + 155, "mask pair, ground kept"},
      {kMargin + 235, kMargin + 25, "inverted black"},
      {kMargin + 270, kMargin + 35, "exclusive-or pen over black"},
      {kMargin + 203, kMargin + 35, "exclusive-or pen over white"},
      {kMargin + 195, kMargin + 85, "key colour left out"},
      {kMargin + 235, kMargin + 85, "half blended"},
      {kMargin + 95, kMargin + 85, "mirrored picture"},
      {kMargin + 60, kMargin + 40, "filled rectangle"},
      {kMargin + 270, kMargin + 170, "clipped away"},
      {kMargin + 230, kMargin + 170, "inside the clip"},
      {kMargin + 180, kMargin + 170, "gradient"},
  };
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.what);
    const uint32_t want = raster_at(s.x, s.y);
    EXPECT_LE(ChannelDistance(want, rendered[size_t(s.y) * kWidth + s.x]), 8)
        << std::hex << want << " " << rendered[size_t(s.y) * kWidth + s.x];
  }
  DeleteDC(reader);
  // The same pictures on a second page are held once in the file.
  auto images = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    size_t count = 0;
    for (size_t at = bytes.find("/Subtype /Image"); at != std::string::npos;
         at = bytes.find("/Subtype /Image", at + 1))
      ++count;
    return count;
  };
  const size_t one_page = images(path);
  EXPECT_GT(one_page, 0u);
  document = plat::gdi::PdfDocument::Create(path, setup, &error);
  ASSERT_NE(document, nullptr) << error;
  PaintPrinterScene(document->DC());
  ASSERT_TRUE(document->NextPage(&error)) << error;
  PaintPrinterScene(document->DC());
  ASSERT_TRUE(document->Close(&error)) << error;
  EXPECT_EQ(images(path), one_page);
  std::remove(path.c_str());
  std::remove(text_path.c_str());
  std::remove((picture + ".ppm").c_str());
}
