// The caret (a counted, inverted rectangle of its owner that painting does not wipe) and the
// accelerator tables (module tables by id, keys with their modifiers into WM_COMMAND).
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/dc.h"
#include "platform/win/accelerator.h"
#include "platform/win/caret.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

std::vector<WPARAM>* g_commands = nullptr;

LRESULT WhiteProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{0, 0, 40, 20};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &r, white);
    DeleteObject(white);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (message == WM_COMMAND && g_commands) g_commands->push_back(wParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class CaretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = WhiteProc;
    wc.lpszClassName = u"CaretTestWindow";
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, u"CaretTestWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20,
                            nullptr, nullptr, nullptr, nullptr);
    UpdateWindow(hwnd_);
  }
  void TearDown() override {
    DestroyCaret();
    DestroyWindow(hwnd_);
  }
  COLORREF Pixel(int x, int y) {
    HDC dc = GetDC(hwnd_);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd_, dc);
    return c;
  }
  HWND hwnd_ = nullptr;
};

TEST_F(CaretTest, ShownCaretIsInvertedAndSurvivesPainting) {
  ASSERT_TRUE(CreateCaret(hwnd_, nullptr, 4, 10));
  EXPECT_FALSE(plat::win::CaretState().drawn);  // made hidden
  SetCaretPos(5, 2);
  ShowCaret(hwnd_);
  EXPECT_TRUE(plat::win::CaretState().drawn);
  EXPECT_EQ(Pixel(6, 3), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(10, 3), RGB(255, 255, 255));
  // A repaint draws white over it; the caret comes back after EndPaint.
  InvalidateRect(hwnd_, nullptr, TRUE);
  UpdateWindow(hwnd_);
  EXPECT_EQ(Pixel(6, 3), RGB(0, 0, 0));
  // Hidden twice, shown once: still hidden.
  HideCaret(hwnd_);
  HideCaret(nullptr);
  ShowCaret(hwnd_);
  EXPECT_EQ(Pixel(6, 3), RGB(255, 255, 255));
  ShowCaret(hwnd_);
  // Moving a shown caret restores what it covered.
  SetCaretPos(20, 2);
  EXPECT_EQ(Pixel(6, 3), RGB(255, 255, 255));
  EXPECT_EQ(Pixel(21, 3), RGB(0, 0, 0));
  POINT at{};
  EXPECT_TRUE(GetCaretPos(&at));
  EXPECT_EQ(at.x, 20);
  EXPECT_FALSE(ShowCaret(reinterpret_cast<HWND>(0x1234)));  // not the owner
  DestroyCaret();
  EXPECT_EQ(Pixel(21, 3), RGB(255, 255, 255));
  EXPECT_EQ(plat::win::CaretState().owner, nullptr);
}

TEST_F(CaretTest, AcceleratorTableSendsCommandsForItsKeys) {
  static const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(&kModule);
  const ACCEL entries[] = {{FVIRTKEY | FCONTROL | FNOINVERT, 'C', 0x8001},
                           {FVIRTKEY | FCONTROL | FSHIFT, 'V', 0x8002},
                           {0, u'x', 0x8005}};
  plat::win::RegisterAcceleratorResource(kModule, 206, entries);
  HACCEL table = LoadAcceleratorsW(kModule, MAKEINTRESOURCEW(206));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(LoadAcceleratorsW(kModule, MAKEINTRESOURCEW(207)), nullptr);
  EXPECT_FALSE(DestroyAcceleratorTable(table));  // the module's table stays

  std::vector<WPARAM> commands;
  g_commands = &commands;
  MSG msg{hwnd_, WM_KEYDOWN, 'C', 0, 0, {}};
  EXPECT_EQ(TranslateAcceleratorW(hwnd_, table, &msg), 0);  // Ctrl is not down
  plat::win::SetKeyDown(VK_CONTROL, true);
  EXPECT_EQ(TranslateAcceleratorW(hwnd_, table, &msg), 1);
  msg.wParam = 'V';
  EXPECT_EQ(TranslateAcceleratorW(hwnd_, table, &msg), 0);  // Shift is missing
  plat::win::SetKeyDown(VK_SHIFT, true);
  EXPECT_EQ(TranslateAcceleratorW(hwnd_, table, &msg), 1);
  plat::win::ResetInput();
  MSG chr{hwnd_, WM_CHAR, u'x', 0, 0, {}};
  EXPECT_EQ(TranslateAcceleratorW(hwnd_, table, &chr), 1);
  g_commands = nullptr;
  EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(0x8001, 1), MAKEWPARAM(0x8002, 1),
                                           MAKEWPARAM(0x8005, 1)}));
}

}  // namespace
