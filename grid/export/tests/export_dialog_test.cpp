// The progress dialogs and their workers: the stages and percentages a worker reports, the
// labels and the Cancel button they show, the dialog's options, Cancel before and after
// completion, and an export cancelled midway, which leaves no file.
#include "grid/export/export_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "grid/core/tests/grid_fixture.h"
#include "grid/export/grid_export.h"
#include "platform/gdi/dc.h"
#include "platform/sys/clock.h"
#include "platform/sys/message_loop.h"
#include "platform/win/controls.h"
#include "platform/win/message_queue.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "testing/temp_dir.h"

namespace {

using gridtest::CComVariant;
using namespace gridexport;

std::u16string Label(HWND dialog, int id) {
  char16_t text[128] = {};
  GetDlgItemTextW(dialog, id, text, 128);
  return text;
}

// What the dialog shows after a report.
struct Shown {
  int stage;
  std::u16string first, header, rows, completing, percent, button;
  bool button_enabled;
};

// The page-thread hook that watches the dialog's messages.
struct Watch {
  static inline Watch* current = nullptr;
  std::vector<Shown> after_reports;
  int percent_label_sets = 0;
  int click_at_stage = -1;  // presses Cancel (or OK) once this stage is shown
  std::vector<Shown> at_destroy;
  int first_label = IDC_EXPORT_LOADING_EXCEL;
  // The colours of the labels of the first and the current step, asked at stage 3.
  COLORREF header_colour = 1, rows_colour = 1;
  HHOOK before = nullptr, after = nullptr;

  Watch() {
    current = this;
    before = SetWindowsHookExW(WH_CALLWNDPROC, &Before, nullptr, 0);
    after = SetWindowsHookExW(WH_CALLWNDPROCRET, &After, nullptr, 0);
  }
  ~Watch() {
    UnhookWindowsHookEx(before);
    UnhookWindowsHookEx(after);
    current = nullptr;
  }
  static Shown Read(HWND d, int stage) {
    return {stage,
            Label(d, current ? current->first_label : IDC_EXPORT_LOADING_EXCEL),
            Label(d, IDC_EXPORT_HEADER),
            Label(d, IDC_EXPORT_ROWS),
            Label(d, IDC_EXPORT_COMPLETING),
            Label(d, IDC_EXPORT_PERCENT),
            Label(d, IDCANCEL),
            IsWindowEnabled(GetDlgItem(d, IDCANCEL)) != 0};
  }
  static LRESULT Before(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (current && m->message == WM_SETTEXT && GetDlgCtrlID(m->hwnd) == IDC_EXPORT_PERCENT) {
      ++current->percent_label_sets;
    }
    if (current && m->message == WM_DESTROY && GetDlgItem(m->hwnd, IDCANCEL)) {
      current->at_destroy.push_back(Read(m->hwnd, -1));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static LRESULT After(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (current && m->message == ExportProgress && IsWindow(m->hwnd)) {
      current->after_reports.push_back(Read(m->hwnd, static_cast<int>(m->wParam)));
      if (m->wParam == 3) {
        HDC dc = CreateCompatibleDC(nullptr);
        auto colour = [&](int id, COLORREF* out) {
          const LRESULT brush =
              SendMessageW(m->hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(GetDlgItem(m->hwnd, id)));
          *out = GetTextColor(dc);
          return brush;
        };
        colour(IDC_EXPORT_HEADER, &current->header_colour);
        colour(IDC_EXPORT_ROWS, &current->rows_colour);
        DeleteDC(dc);
      }
      if (static_cast<int>(m->wParam) == current->click_at_stage) {
        SendMessageW(m->hwnd, WM_COMMAND, IDCANCEL, 0);
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
};

// The worker's script: the reports it sends, in order.
struct Report {
  int stage;
  int done, total;
};
std::vector<Report> g_reports;
HWND g_dialog_seen = nullptr;
LONG_PTR g_ex_style = 0;
RECT g_rect{};

int ScriptedWriter(CLuGridU& grid) {
  CGridExportState& state = ExportState(grid);
  g_dialog_seen = state.m_exportDlgWnd.load();
  g_ex_style = GetWindowLongPtrW(g_dialog_seen, GWL_EXSTYLE);
  GetWindowRect(g_dialog_seen, &g_rect);
  for (const Report& r : g_reports) {
    const ExportProgressCounts counts{r.done, r.total};
    SendExportProgress(state, r.stage, r.stage == 4 ? &counts : nullptr);
  }
  return 1;
}

class ExportDialog : public gridtest::GridPage {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    plat::win::SetIdleHandler([this] {
      // A tick about every 20 ms: the dialog does not repaint its labels in a busy loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      clock_.Advance(50);
      return true;
    });
    grid_ptr_ = MakeGrid();
  }
  void TearDown() override {
    plat::win::SetIdleHandler(nullptr);
    GridPage::TearDown();
  }
  // Runs dialog 113 with the scripted worker.
  int Run(std::vector<Report> reports, LONG flags = 0) {
    g_reports = std::move(reports);
    CGridExportState& state = ExportState(*grid_ptr_);
    state.m_exportToHtmlTable = 0;
    state.m_exportFlags = flags;
    return RunExportDialog(*grid_ptr_, IDD_GRIDTOEXCEL, &ScriptedWriter);
  }

  plat::MessageLoop loop_;
  plat::ManualClock clock_;
  plat::ScopedClock use_clock_{clock_};
  CLuGridU* grid_ptr_ = nullptr;
};

TEST_F(ExportDialog, StagesLabelsAndPercentages) {
  Watch watch;
  EXPECT_EQ(Run({{0, 0, 0},
                 {1, 0, 0},
                 {3, 0, 0},
                 {4, 5, 10},
                 {4, 5, 10},
                 {4, 10, 10},
                 {5, 0, 0},
                 {6, 0, 0},
                 {2, 0, 0}}),
            1);
  const std::u16string init_h = u"-  Loading Header", init_r = u"-  Loading Rows",
                       init_c = u"-  Completing";
  const std::vector<Shown> want = {
      {0, u"->  Loading Excel", init_h, init_r, init_c, u"0%", u"Cancel", true},
      {1, u"v  Loading Excel (Complete)", u"->  Loading Header", init_r, init_c, u"1%", u"Cancel",
       true},
      {3, u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)", u"->  Loading Rows",
       init_c, u"2%", u"Cancel", true},
      {4, u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)", u"->  Loading Rows",
       init_c, u"50%", u"Cancel", true},
      {4, u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)", u"->  Loading Rows",
       init_c, u"50%", u"Cancel", true},
      // done equal to total: 99 %.
      {4, u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)", u"->  Loading Rows",
       init_c, u"99%", u"Cancel", true},
      {5, u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)",
       u"v  Loading Rows (Complete)", u"->  Completing", u"99%", u"Cancel", false},
      {6, u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)",
       u"v  Loading Rows (Complete)", u"v  Completed", u"100%", u"OK", true},
      // An unknown stage changes nothing.
      {2, u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)",
       u"v  Loading Rows (Complete)", u"v  Completed", u"100%", u"OK", true},
  };
  ASSERT_EQ(watch.after_reports.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const Shown& got = watch.after_reports[i];
    EXPECT_EQ(got.stage, want[i].stage);
    EXPECT_EQ(got.first, want[i].first);
    EXPECT_EQ(got.header, want[i].header);
    EXPECT_EQ(got.rows, want[i].rows);
    EXPECT_EQ(got.completing, want[i].completing);
    EXPECT_EQ(got.percent, want[i].percent);
    EXPECT_EQ(got.button, want[i].button);
    EXPECT_EQ(got.button_enabled, want[i].button_enabled);
  }
  // "0%" at the start, then 1, 2, 50, 99 and 100: the second 50 % sets nothing.
  EXPECT_EQ(watch.percent_label_sets, 6);
  // At stage 3 the current step is green, the step before it black.
  EXPECT_EQ(watch.rows_colour, kStepColour);
  EXPECT_EQ(watch.header_colour, RGB(0, 0, 0));
  EXPECT_EQ(ExportState(*grid_).m_exportCancel.load(), 0);
  EXPECT_EQ(ExportState(*grid_).m_exportDlgWnd.load(), nullptr);
}

TEST_F(ExportDialog, OfficeDialogNamesTheOffice) {
  Watch watch;
  watch.first_label = IDC_EXPORT_LOADING_OFFICE;
  g_reports = {{0, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(RunExportDialog(*grid_ptr_, IDD_GRIDTOOFFICE, &ScriptedWriter), 1);
  ASSERT_EQ(watch.after_reports.size(), 2u);
  EXPECT_EQ(watch.after_reports[0].first, u"->  Loading Office");
  EXPECT_EQ(watch.after_reports[1].first, u"v  Loading Office (Complete)");
  EXPECT_EQ(ExportDialogTemplate(IDD_GRIDTOOFFICE).caption, u"Grid to Office");
}

TEST_F(ExportDialog, SilentWorkerClosesAtTheFirstTick) {
  Watch watch;
  EXPECT_EQ(Run({}), 1);
  ASSERT_EQ(watch.at_destroy.size(), 1u);
  EXPECT_EQ(watch.at_destroy[0].first, u"-  Loading Excel");
  EXPECT_EQ(watch.at_destroy[0].rows, u"-  Loading Rows");
  EXPECT_EQ(watch.at_destroy[0].percent, u"0%");
}

TEST_F(ExportDialog, CancelCountsOnlyBeforeCompletion) {
  struct Case {
    int click_at;
    int cancels;
  };
  for (const Case c : {Case{3, 1}, Case{6, 0}}) {
    SCOPED_TRACE(c.click_at);
    Watch watch;
    watch.click_at_stage = c.click_at;
    Run({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {5, 0, 0}, {6, 0, 0}});
    EXPECT_EQ(ExportState(*grid_).m_exportCancel.load(), c.cancels);
  }
}

TEST_F(ExportDialog, TopmostWinsOverCentred) {
  Run({}, kOptTopmost | kOptCentred);
  EXPECT_TRUE(g_ex_style & WS_EX_TOPMOST);
  const RECT topmost = g_rect;
  Run({}, kOptCentred);
  EXPECT_FALSE(g_ex_style & WS_EX_TOPMOST);
  const int w = g_rect.right - g_rect.left, h = g_rect.bottom - g_rect.top;
  EXPECT_EQ(g_rect.left, (GetSystemMetrics(SM_CXSCREEN) - w) / 2);
  EXPECT_EQ(g_rect.top, (GetSystemMetrics(SM_CYSCREEN) - h) / 2);
  EXPECT_NE(topmost.left, g_rect.left);
}

TEST_F(ExportDialog, CancelledExportLeavesNoFile) {
  for (int i = 0; i < 1200; ++i) ds_->Table().AppendRow(u"x,y,1,1,T", CDataTable::kRowNormal, 0);
  Put(u"Format", CComVariant(u"<C>id=ID</C>"));
  Put(u"DataID", CComVariant(u"ds"));
  testkit::TempDir dir;
  Watch watch;
  watch.click_at_stage = 3;  // once the header is written
  Call(u"GridToNexcel", {CComVariant(plat::utf8::ToUtf16(dir / "cut.html")), CComVariant(8L)});
  EXPECT_EQ(Get(u"ErrorCode").lVal, 40065);
  EXPECT_FALSE(std::filesystem::exists(dir / "cut.html"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // nor a temporary file beside it
  EXPECT_FALSE(grid_->Exports().Running());
}

}  // namespace
