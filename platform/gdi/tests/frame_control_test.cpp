// Radio marks, icons drawn normal and disabled, and icons at a size: one log line per call
// on the recording backend, and the pixels they cover on the raster backend.
#include "platform/gdi/frame_control.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"

using plat::gdi::Backend;
using plat::gdi::Recording;
using plat::gdi::Surface;

namespace {

// A 4 x 4 icon: opaque red on the left half, transparent on the right.
HICON MakeIcon() {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = -4;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px[y * 4 + x] = x < 2 ? 0xFFFF0000u : 0u;
  return reinterpret_cast<HICON>(bitmap);
}

}  // namespace

TEST(FrameControl, EachCallIsLoggedOnceAndUnknownKindsAreRefused) {
  HICON icon = MakeIcon();
  Recording recording;
  Surface surface(40, 20, Backend::kRecording);
  HDC dc = surface.CreateDC();
  RECT box{5, 3, 19, 17};
  EXPECT_TRUE(DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED));
  EXPECT_FALSE(DrawFrameControl(dc, &box, 3, 0));  // a caption button: not a mark drawn here
  EXPECT_TRUE(DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 1, 2, 16, 16,
                        DST_ICON | DSS_DISABLED));
  EXPECT_FALSE(DrawState(dc, nullptr, nullptr, 0, 0, 1, 2, 16, 16, DST_ICON));
  EXPECT_TRUE(DrawIconEx(dc, 3, 4, icon, 0, 0, 0, nullptr, DI_NORMAL));
  DeleteDC(dc);
  EXPECT_EQ(recording.Text(),
            "DrawFrameControl(dc1, (5,3,19,17), 4, 1028)\n"
            "DrawState(dc1, bitmap1{4x4x32}, 1, 2, 16, 16, 35)\n"
            "DrawIconEx(dc1, 3, 4, bitmap1, 0, 0, 3)\n");
  DeleteObject(reinterpret_cast<HBITMAP>(icon));
}

TEST(FrameControl, RasterMarksAndIconsCoverTheirPixels) {
  HICON icon = MakeIcon();
  Surface surface(60, 20, Backend::kRaster);
  HDC dc = surface.CreateDC();
  RECT checked{0, 0, 14, 14}, empty{20, 0, 34, 14};
  DrawFrameControl(dc, &checked, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  DrawFrameControl(dc, &empty, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_INACTIVE);
  EXPECT_EQ(GetPixel(dc, 7, 7), GetSysColor(COLOR_WINDOWTEXT));  // the dot
  EXPECT_EQ(GetPixel(dc, 27, 7), GetSysColor(COLOR_BTNFACE));    // no dot, inactive face
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));             // outside the circle
  // Normal: the red half shows, the transparent half leaves white; disabled: the shadow.
  DrawIconEx(dc, 40, 0, icon, 8, 8, 0, nullptr, DI_NORMAL);
  DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 50, 0, 0, 0,
            DST_ICON | DSS_DISABLED);
  EXPECT_EQ(GetPixel(dc, 41, 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 46, 5), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 50, 1), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(GetPixel(dc, 53, 1), RGB(255, 255, 255));
  DeleteDC(dc);
  DeleteObject(reinterpret_cast<HBITMAP>(icon));
}
