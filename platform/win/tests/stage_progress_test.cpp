// The staged progress of an export dialog on a modeless dialog of its own: the step labels
// and the percentage through every stage report, the blinking marker, Cancel turning into
// OK, and the colours of the current step and the one done.
#include "platform/win/stage_progress.h"

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"

namespace {

using plat::win::StageProgress;

constexpr int kSteps[] = {11, 12, 13, 14};
constexpr int kBar = 15, kPercent = 16;
constexpr COLORREF kGreen = 0x0A780A;

INT_PTR CALLBACK_Idle(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class StageProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::win::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.cx = 200;
    t.cy = 100;
    short y = 0;
    for (int id : {kSteps[0], kSteps[1], kSteps[2], kSteps[3], kPercent}) {
      t.items.push_back({u"Static", u"", id, WS_VISIBLE | SS_LEFT, 0, 4, y, 120, 8, {}});
      y += 12;
    }
    t.items.push_back({PROGRESS_CLASSW, u"", kBar, WS_VISIBLE, 0, 4, y, 120, 12, {}});
    t.items.push_back({u"Button", u"Cancel", IDCANCEL, WS_VISIBLE, 0, 4, 80, 50, 14, {}});
    dialog_ = CreateDialogIndirectParamW(nullptr, &t, nullptr, CALLBACK_Idle, 0);
    ASSERT_TRUE(dialog_);
    progress_.Start(dialog_);
  }
  void TearDown() override { DestroyWindow(dialog_); }

  std::vector<std::u16string> Labels() const {
    std::vector<std::u16string> out;
    for (int id : kSteps) out.push_back(plat::win::WindowText(GetDlgItem(dialog_, id)));
    return out;
  }
  std::u16string Text(int id) const { return plat::win::WindowText(GetDlgItem(dialog_, id)); }
  // The colour a label is given, or -1 when it is left as it is.
  long long Colour(int id) {
    HWND label = GetDlgItem(dialog_, id);
    HDC dc = GetDC(label);
    SetTextColor(dc, 0x123456);
    HBRUSH brush = progress_.OnCtlColorStatic(dc, label);
    const long long colour = brush ? static_cast<long long>(GetTextColor(dc)) : -1;
    ReleaseDC(label, dc);
    return colour;
  }

  HWND dialog_ = nullptr;
  StageProgress progress_{{{kSteps[0], kSteps[1], kSteps[2], kSteps[3]},
                           {u"Loading Office", u"Loading Header", u"Loading Rows", u"Completing"},
                           kBar,
                           kPercent}};
};

TEST_F(StageProgressTest, StagesMarkTheStepsAndThePercent) {
  EXPECT_EQ(Text(kPercent), u"0%");
  struct Case {
    int report;
    std::vector<std::u16string> labels;
    int stage;
    std::u16string percent;
    bool cancel_enabled;
  };
  const Case cases[] = {
      {0, {u"->  Loading Office", u"", u"", u""}, 1, u"0%", true},
      {1, {u"v  Loading Office (Complete)", u"->  Loading Header", u"", u""}, 2, u"1%", true},
      {2, {u"v  Loading Office (Complete)", u"->  Loading Header", u"", u""}, 2, u"1%", true},
      {3,
       {u"v  Loading Office (Complete)", u"v  Loading Header (Complete)", u"->  Loading Rows", u""},
       3,
       u"2%",
       true},
      {5,
       {u"v  Loading Office (Complete)", u"v  Loading Header (Complete)",
        u"v  Loading Rows (Complete)", u"->  Completing"},
       4,
       u"99%",
       false},
      {6,
       {u"v  Loading Office (Complete)", u"v  Loading Header (Complete)",
        u"v  Loading Rows (Complete)", u"v  Completed"},
       5,
       u"100%",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(progress_.OnStage(c.report), c.report != 2);
    EXPECT_EQ(Labels(), c.labels);
    EXPECT_EQ(progress_.stage(), c.stage);
    EXPECT_EQ(Text(kPercent), c.percent);
    EXPECT_EQ(SendDlgItemMessageW(dialog_, kBar, PBM_GETPOS, 0, 0), progress_.percent());
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog_, IDCANCEL)) != 0, c.cancel_enabled);
  }
  EXPECT_EQ(Text(IDCANCEL), u"OK");
}

TEST_F(StageProgressTest, RowsPercentBlinkAndColours) {
  // No step is current yet: a blink changes no label, nothing is coloured.
  progress_.Blink();
  EXPECT_EQ(Labels(), (std::vector<std::u16string>{u"", u"", u"", u""}));
  EXPECT_EQ(Colour(kSteps[0]), -1);
  progress_.OnStage(0);
  EXPECT_EQ(Colour(kSteps[0]), kGreen);
  progress_.OnStage(1);
  progress_.OnStage(3);
  progress_.SetPercent(50);
  EXPECT_EQ(Text(kPercent), u"50%");
  EXPECT_EQ(SendDlgItemMessageW(dialog_, kBar, PBM_GETPOS, 0, 0), 50);
  // The marker blinks on alternate calls (the phase ran on from the first blink).
  progress_.Blink();
  EXPECT_EQ(Text(kSteps[2]), u"->  Loading Rows");
  progress_.Blink();
  EXPECT_EQ(Text(kSteps[2]), u"    Loading Rows");
  // The current step is green, the one before it black, the others left alone.
  EXPECT_EQ(Colour(kSteps[2]), kGreen);
  EXPECT_EQ(Colour(kSteps[1]), 0);
  EXPECT_EQ(Colour(kSteps[0]), -1);
  EXPECT_EQ(Colour(kPercent), -1);
  progress_.OnStage(5);
  progress_.OnStage(6);
  EXPECT_EQ(Colour(kSteps[3]), 0);
  EXPECT_EQ(Colour(kSteps[2]), -1);
}

}  // namespace
