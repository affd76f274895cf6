// The installer: its command line, the component table against a cabfiles folder, the run
// of the main dialog over fake installing steps, and the self-drawn progress bar.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "installer/component_table.h"
#include "installer/installer_dialog.h"
#include "installer/installer_helpers.h"
#include "installer/installer_strings.h"
#include "installer/percent_progress.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/sys/clock.h"
#include "platform/sys/process.h"
#include "platform/sys/settings.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "testing/prompt_capture.h"
#include "testing/temp_dir.h"

namespace installer {
namespace {

using ::testing::ElementsAre;

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

ComponentEntry Entry(const std::string& name) {
  ComponentEntry entry;
  entry.class_id = "{00000000-0000-0000-0000-0000000000" + std::to_string(10 + name[0] - 'A') + "}";
  entry.cab_name = name + ".cab";
  entry.version = "-1,-1,-1,-1";
  entry.module_name = name + ".dll";
  entry.inf_name = name + ".inf";
  entry.display_name = "Product " + name;
  return entry;
}

std::vector<ComponentEntry> Entries(std::initializer_list<const char*> names) {
  std::vector<ComponentEntry> entries;
  for (const char* n : names) entries.push_back(Entry(n));
  return entries;
}

TEST(InstallerCommandLine, DigitsReadAsThreeBits) {
  struct Case {
    const char* text;
    bool automatic, ask, confirm, remove_only;
  };
  const Case cases[] = {
      {"", true, false, false, false},    {"0", true, false, false, true},
      {"1", false, false, false, false},  {"2", true, true, false, false},
      {"3", false, true, false, false},   {"4", true, false, true, false},
      {"5", false, false, true, false},   {"6", true, true, true, false},
      {"7", false, true, true, false},    {"8", false, false, false, false},
      {"01", false, false, false, false}, {" 1", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const CommandLine line = ParseCommandLine(c.text);
    EXPECT_EQ(line.automatic, c.automatic);
    EXPECT_EQ(line.ask_before_close, c.ask);
    EXPECT_EQ(line.confirm_at_end, c.confirm);
    EXPECT_EQ(line.remove_only, c.remove_only);
  }
}

TEST(InstallerTable, VersionWords) {
  DWORD ms = 0, ls = 0;
  ASSERT_TRUE(VersionValues("2,0,1,5", &ms, &ls));
  EXPECT_EQ(ms, 0x00020000u);
  EXPECT_EQ(ls, 0x00010005u);
  ASSERT_TRUE(VersionValues("-1,-1,-1,-1", &ms, &ls));
  EXPECT_EQ(ms, 0xFFFFFFFFu);
  EXPECT_EQ(ls, 0xFFFFFFFFu);
  EXPECT_FALSE(VersionValues("1,2,3", &ms, &ls));
  EXPECT_FALSE(VersionValues("1,2,3,4,5", &ms, &ls));
}

TEST(InstallerTable, SystemRowsNameEveryDeliverable) {
  const auto& rows = SystemComponents();
  EXPECT_EQ(rows.size(), 21u);
  int runtime_rows = 0;
  for (const auto& row : rows) {
    EXPECT_EQ(row.class_id.size(), 38u) << row.cab_name;
    EXPECT_EQ(row.version, "-1,-1,-1,-1");
    if (row.attributes.raises_connection_limit) ++runtime_rows;
    EXPECT_FALSE(row.attributes.needs_registration_tool);
  }
  EXPECT_EQ(runtime_rows, 2);
}

TEST(InstallerTable, FillAgainstTheFolder) {
  testkit::TempDir dir;
  testkit::PromptCapture prompts;
  {
    // A missing folder: box 130, nothing filled.
    plat::settings::ScopedSetting folder("cabfiles_folder", dir / "missing");
    CComponentTable table(Entries({"A", "B"}));
    EXPECT_FALSE(table.Fill(nullptr, false));
    ASSERT_EQ(prompts.Records().size(), 1u);
    EXPECT_EQ(prompts.Records()[0].text, Widen(InstallerString(IDS_NO_CABFILES)));
    EXPECT_TRUE(table.Row(0).cabName.empty());
    // Remove-only needs no folder: rows filled, nothing present, no box.
    EXPECT_TRUE(table.Fill(nullptr, true));
    EXPECT_EQ(table.Row(1).cabName, "B.cab");
    EXPECT_EQ(table.PresentCount(), 0);
    EXPECT_EQ(prompts.Records().size(), 1u);
  }
  {
    // A plain file of the folder's name counts as found; every cabinet then misses.
    Touch(dir / "plain");
    plat::settings::ScopedSetting folder("cabfiles_folder", dir / "plain");
    CComponentTable table(Entries({"A"}));
    EXPECT_TRUE(table.Fill(nullptr, false));
    EXPECT_FALSE(table.Row(0).present);
  }
  {
    // The registration-tool row is present only with its two tool files.
    plat::settings::ScopedSetting folder("cabfiles_folder", dir.path());
    auto entries = Entries({"A", "B"});
    entries[1].attributes.needs_registration_tool = true;
    Touch(dir / "A.cab");
    Touch(dir / "B.cab");
    Touch(dir / kRegistrationToolProgram);
    CComponentTable table(entries);
    ASSERT_TRUE(table.Fill(nullptr, false));
    EXPECT_TRUE(table.Row(0).present);
    EXPECT_FALSE(table.Row(1).present);
    EXPECT_EQ(table.Row(0).cabPath, dir / "A.cab");
    Touch(dir / kRegistrationToolControl);
    ASSERT_TRUE(table.Fill(nullptr, false));
    EXPECT_TRUE(table.Row(1).present);
    EXPECT_EQ(table.PresentCount(), 2);
  }
}

TEST(InstallerHelpers, TextsAndVersions) {
  EXPECT_EQ(FormatInserts("%1 is installed.", "A.cab"), "A.cab is installed.");
  EXPECT_EQ(FormatInserts(InstallerString(IDS_FILE_FAILED), "A.cab", "A.dll"),
            "[QNI-73036]  A.cab[A.dll]file installation failed.");
  EXPECT_EQ(FormatCounts("%d/%d is installed.", 1, 3), "1/3 is installed.");
  EXPECT_EQ(ExactCompare(nullptr, ""), 0);
  EXPECT_LT(ExactCompare("a", "b"), 0);
  EXPECT_NE(ExactCompare("A", "a"), 0);
  EXPECT_TRUE(ContainsNoCase("C:/x/LUGRIDU.OCX", "lugridu.ocx"));
  EXPECT_FALSE(ContainsNoCase("grid", "lugrid"));
  EXPECT_EQ(FileVersionText("no-such-module.dll"), "");
}

TEST(InstallerHelpers, TheWebSiteGoesToTheDesktopOpener) {
  // Under the test runner the desktop opener records the target and starts nothing.
  EXPECT_GT(OpenUrlInBrowser(kMakerWebSite, SW_SHOWNORMAL), 32);
  const std::vector<std::string> opened = plat::DesktopOpenRecords();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), kMakerWebSite);
}

// ---- the run ----------------------------------------------------------------------------

// What the fake steps do for each row, by cabinet name.
enum class RowPlay { kInstall, kAlreadyInstalled, kFail };

class FakeSteps : public InstallSteps {
 public:
  std::map<std::string, RowPlay> plays;
  std::vector<std::string> started;
  int aborts = 0;
  int removals = 0;
  bool refuse_browsers = false;
  bool cancel_during_removal = false;
  bool cancel_after_last_row = false;

  void StartInstall(HWND host, const ComponentRow& row, DWORD ms, DWORD ls) override {
    started.push_back(row.cabName);
    EXPECT_EQ(ms, 0xFFFFFFFFu);
    EXPECT_EQ(ls, 0xFFFFFFFFu);
    const RowPlay play = plays.count(row.cabName) ? plays[row.cabName] : RowPlay::kInstall;
    if (play == RowPlay::kFail) {
      PostMessageW(host, WM_DOWNLOAD_DONE, 0, -1);
      return;
    }
    if (play == RowPlay::kInstall) {
      for (int i = 0; i < 3; ++i) PostMessageW(host, WM_DOWNLOAD_PROGRESS, 0, 0);
      PostMessageW(host, WM_OBJECT_AVAILABLE, 1, 0);
    }
    PostMessageW(host, WM_DOWNLOAD_DONE, 1, 0);
    PostMessageW(host, WM_DOWNLOAD_DONE, 0, 0);
    if (cancel_after_last_row && row.cabName == "C.cab") {
      PostMessageW(GetParent(host), WM_COMMAND, IDCANCEL, 0);
    }
  }
  void AbortInstall() override { ++aborts; }
  bool CloseBrowsers(CInstallerDlg&) override { return !refuse_browsers; }
  void RemoveComponents(CInstallerDlg& dialog) override {
    ++removals;
    dialog.SetRemoving(true);
    if (cancel_during_removal) {
      PostMessageW(dialog.Window(), WM_COMMAND, IDCANCEL, 0);
      plat::win::PumpPending();
    }
    dialog.SetRemoving(false);
  }
};

// Runs the dialog on a manual clock. The idle handler moves time on and plays the user:
// `user` is called when the dialog waits for one and answers whether it acted; without an
// act the dialog is closed as a user pressing Close would.
struct RunResult {
  INT_PTR result = 0;
  std::string report;
  std::vector<std::u16string> boxes;
  int paces = 0;
  bool waited_for_user = false;
  // What the steps saw, copied before the dialog (their owner) goes.
  std::vector<std::string> started;
  int aborts = 0;
  int removals = 0;
};

class InstallerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Touch(dir_ / "A.cab");
    Touch(dir_ / "C.cab");
  }

  RunResult Run(const std::string& command, std::unique_ptr<FakeSteps> steps,
                std::function<bool(CInstallerDlg&)> user = nullptr,
                std::vector<ComponentEntry> entries = Entries({"A", "B", "C"})) {
    plat::ManualClock clock;
    plat::ScopedClock scoped(clock);
    testkit::PromptCapture prompts;
    FakeSteps* fake = steps.get();
    CInstallerDlg dialog(command, std::move(steps), CComponentTable(std::move(entries)));
    RunResult out;
    dialog.pace = [&out](DWORD ms) {
      EXPECT_EQ(ms, 50u);
      ++out.paces;
    };
    int idles = 0;
    plat::win::SetIdleHandler([&] {
      if (++idles > 1000) {
        ADD_FAILURE() << "the dialog never ended";
        EndDialog(dialog.Window(), -2);
        return true;
      }
      if (HWND report = FindWindowW(nullptr, u"Report")) {
        PostMessageW(report, WM_COMMAND, IDOK, 0);
        return true;
      }
      if (dialog.WaitingForUser()) {
        out.waited_for_user = true;
        if (!user || !user(dialog)) PostMessageW(dialog.Window(), WM_COMMAND, IDCANCEL, 0);
        return true;
      }
      clock.Advance(100);
      return true;
    });
    out.result = dialog.DoModal();
    plat::win::SetIdleHandler(nullptr);
    out.report = dialog.ReportText();
    out.started = fake->started;
    out.aborts = fake->aborts;
    out.removals = fake->removals;
    for (const auto& r : prompts.Records()) out.boxes.push_back(r.text);
    return out;
  }

  testkit::TempDir dir_;
  plat::settings::ScopedSetting folder_{"cabfiles_folder", dir_.path()};
};

TEST_F(InstallerRun, InstallsThePresentRowsInOrderAndEndsWithOk) {
  auto steps = std::make_unique<FakeSteps>();
  FakeSteps* fake = steps.get();
  fake->plays["C.cab"] = RowPlay::kAlreadyInstalled;
  const RunResult run = Run("4", std::move(steps));
  EXPECT_EQ(run.result, IDOK);
  EXPECT_THAT(run.started, ElementsAre("A.cab", "C.cab"));
  EXPECT_EQ(run.removals, 1);
  EXPECT_EQ(run.report,
            "A.cab;[QNI-73051] Completed installation successfully.:"
            "B.cab;[QNI-73046] No files.:"
            "C.cab;[QNI-73051] Completed installation successfully.");
  // A: three progress steps then seven to fill; C, already installed: ten to fill.
  EXPECT_EQ(run.paces, 3 + 7 + 10);
  EXPECT_THAT(run.boxes, ElementsAre(Widen(InstallerString(IDS_COMPLETED_BOX))));
}

TEST_F(InstallerRun, AFailedRowIsRecordedAndPassedOver) {
  auto steps = std::make_unique<FakeSteps>();
  FakeSteps* fake = steps.get();
  fake->plays["A.cab"] = RowPlay::kFail;
  const RunResult run = Run("4", std::move(steps));
  EXPECT_THAT(run.started, ElementsAre("A.cab", "C.cab"));
  EXPECT_EQ(run.report,
            "A.cab;[QNI-73036]  A.cab[A.dll]file installation failed.:"
            "B.cab;[QNI-73046] No files.:"
            "C.cab;[QNI-73051] Completed installation successfully.");
  // The report is shown instead of the success box.
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(run.result, IDOK);
}

// A download that stalls until it is aborted; the user presses Cancel as the first row starts.
struct CancelOnStart : FakeSteps {
  HWND host = nullptr;
  void StartInstall(HWND h, const ComponentRow& row, DWORD, DWORD) override {
    started.push_back(row.cabName);
    host = h;
    PostMessageW(GetParent(h), WM_COMMAND, IDCANCEL, 0);
  }
  void AbortInstall() override {
    ++aborts;
    PostMessageW(host, WM_DOWNLOAD_DONE, 0, E_ABORT);
  }
};

TEST_F(InstallerRun, CancelWhileInstallingAbortsAndClosesWithBox108) {
  const RunResult run = Run("", std::make_unique<CancelOnStart>());
  EXPECT_EQ(run.result, IDCANCEL);
  EXPECT_EQ(run.aborts, 1);
  EXPECT_THAT(run.started, ElementsAre("A.cab"));
  EXPECT_THAT(run.boxes, ElementsAre(Widen(InstallerString(IDS_INSTALLED_INCORRECTLY))));
}

TEST_F(InstallerRun, CancelAfterTheLastRowEndsTheRun) {
  auto steps = std::make_unique<FakeSteps>();
  steps->cancel_after_last_row = true;
  const RunResult run = Run("", std::move(steps));
  EXPECT_EQ(run.result, IDOK);
  EXPECT_THAT(run.started, ElementsAre("A.cab", "C.cab"));
  EXPECT_EQ(run.aborts, 0);
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(InstallerRun, CancelDuringRemovalClosesWithBox108) {
  auto steps = std::make_unique<FakeSteps>();
  FakeSteps* fake = steps.get();
  fake->cancel_during_removal = true;
  const RunResult run = Run("", std::move(steps));
  EXPECT_EQ(run.result, IDCANCEL);
  EXPECT_TRUE(run.started.empty());
  EXPECT_THAT(run.boxes, ElementsAre(Widen(InstallerString(IDS_INSTALLED_INCORRECTLY))));
}

TEST_F(InstallerRun, NoPresentRowLeavesTheDialogIdleUntilClose) {
  const RunResult run = Run("", std::make_unique<FakeSteps>(), nullptr, Entries({"B", "D"}));
  EXPECT_TRUE(run.waited_for_user);
  EXPECT_EQ(run.result, IDCANCEL);
  EXPECT_TRUE(run.started.empty());
  EXPECT_EQ(run.report, "B.cab;[QNI-73046] No files.:D.cab;[QNI-73046] No files.");
}

TEST_F(InstallerRun, WaitsForInstallWhenTheModeSaysSo) {
  auto steps = std::make_unique<FakeSteps>();
  FakeSteps* fake = steps.get();
  int presses = 0;
  const RunResult run = Run("1", std::move(steps), [&](CInstallerDlg& dialog) {
    if (presses++ > 0) return false;
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog.Window(), IDC_INSTALL)));
    EXPECT_TRUE(fake->started.empty());
    PostMessageW(dialog.Window(), WM_COMMAND, IDC_INSTALL, 0);
    return true;
  });
  EXPECT_EQ(run.result, IDOK);
  EXPECT_THAT(run.started, ElementsAre("A.cab", "C.cab"));
  EXPECT_TRUE(run.boxes.empty());  // no confirmation without bit 2
}

TEST_F(InstallerRun, RefusedBrowserCloseKeepsTheDialogReady) {
  auto steps = std::make_unique<FakeSteps>();
  FakeSteps* fake = steps.get();
  fake->refuse_browsers = true;
  HWND install = nullptr;
  bool enabled = false;
  const RunResult run = Run("", std::move(steps), [&](CInstallerDlg& dialog) {
    install = GetDlgItem(dialog.Window(), IDC_INSTALL);
    enabled = IsWindowEnabled(install);
    return false;
  });
  EXPECT_TRUE(enabled);
  EXPECT_EQ(run.removals, 0);
  EXPECT_TRUE(run.started.empty());
  EXPECT_EQ(run.result, IDCANCEL);
}

TEST_F(InstallerRun, MissingFolderGivesTheCloseOnlyState) {
  plat::settings::ScopedSetting missing("cabfiles_folder", dir_ / "none");
  std::u16string close_text;
  bool install_enabled = true;
  const RunResult run = Run("", std::make_unique<FakeSteps>(), [&](CInstallerDlg& dialog) {
    char16_t text[32] = {};
    GetDlgItemTextW(dialog.Window(), IDCANCEL, text, 32);
    close_text = text;
    install_enabled = IsWindowEnabled(GetDlgItem(dialog.Window(), IDC_INSTALL));
    return false;
  });
  EXPECT_THAT(run.boxes, ElementsAre(Widen(InstallerString(IDS_NO_CABFILES))));
  EXPECT_EQ(close_text, u"Close");
  EXPECT_FALSE(install_enabled);
  EXPECT_EQ(run.removals, 0);  // the start timer found the window but started nothing
  EXPECT_EQ(run.result, IDCANCEL);
}

TEST_F(InstallerRun, RemoveOnlyRemovesAndCloses) {
  plat::settings::ScopedSetting missing("cabfiles_folder", dir_ / "none");
  const RunResult run = Run("0", std::make_unique<FakeSteps>());
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(run.removals, 1);
  EXPECT_TRUE(run.started.empty());
  EXPECT_EQ(run.result, IDCANCEL);
}

// ---- the progress bar -------------------------------------------------------------------

class ProgressBar : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 240,
                           60, nullptr, nullptr, nullptr, nullptr);
    bar_hwnd_ = CreateWindowExW(0, PROGRESS_CLASSW, u"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20,
                                top_, nullptr, nullptr, nullptr);
    ASSERT_TRUE(bar_.SubclassWindow(bar_hwnd_));
    plat::win::PumpPending();  // the first paints, before the test's own
  }
  void TearDown() override { DestroyWindow(top_); }

  COLORREF Pixel(int x, int y) {
    plat::win::PumpPending();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, plat::win::WindowSurface(top_)->Bitmap());
    POINT p{x, y};
    MapWindowPoints(bar_hwnd_, top_, &p, 1);
    const COLORREF c = GetPixel(dc, p.x, p.y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
  }

  HWND top_ = nullptr;
  HWND bar_hwnd_ = nullptr;
  CPercentProgressCtrl bar_;
};

int Distance(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
         std::abs(GetBValue(a) - GetBValue(b));
}

TEST_F(ProgressBar, HalfFilledWithItsPercentageInTwoColours) {
  bar_.SetRange(0, 10);
  bar_.SetPos(5);
  EXPECT_EQ(bar_.BarWidth(), 100);
  EXPECT_EQ(Pixel(2, 10), bar_.bar_colour);
  EXPECT_EQ(Pixel(98, 2), bar_.bar_colour);
  EXPECT_EQ(Pixel(101, 2), bar_.back_colour);
  EXPECT_EQ(Pixel(197, 10), bar_.back_colour);
  // The "50%" text straddles the split: glyph pixels left of it are drawn in the colour for
  // the filled part, right of it in the colour for the unfilled part.
  int on_bar = 0, on_back = 0;
  for (int y = 2; y < 18; ++y) {
    for (int x = 80; x < 100; ++x) on_bar += Distance(Pixel(x, y), bar_.text_on_bar_colour) < 60;
    for (int x = 100; x < 120; ++x) {
      // Glyph strokes over white: closer to the text colour than to the background.
      const COLORREF c = Pixel(x, y);
      on_back += Distance(c, bar_.text_on_back_colour) < Distance(c, bar_.back_colour);
    }
  }
  EXPECT_GT(on_bar, 3);
  EXPECT_GT(on_back, 3);
}

TEST_F(ProgressBar, RedrawsOnlyWhenTheFilledWidthChanges) {
  bar_.SetRange(0, 1000);
  plat::win::PumpPending();
  bar_.SetPos(500);
  const int paints = bar_.PaintCount();
  bar_.SetPos(500);
  bar_.SetPos(501);  // 100.2 px: still 100
  EXPECT_EQ(bar_.PaintCount(), paints);
  EXPECT_EQ(bar_.SetPos(600), 501);
  EXPECT_EQ(bar_.PaintCount(), paints + 1);
  // After a resize the next position always redraws.
  SetWindowPos(bar_hwnd_, nullptr, 0, 0, 200, 24, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(bar_.BarWidth(), -1);
  plat::win::PumpPending();
  const int after_resize = bar_.PaintCount();
  bar_.SetPos(600);
  EXPECT_EQ(bar_.PaintCount(), after_resize + 1);
}

TEST_F(ProgressBar, ACaptionReplacesThePercentageUntilCleared) {
  bar_.SetRange(0, 10);
  bar_.SetPos(0);
  SetWindowTextW(bar_hwnd_, u"A.cab is installed.");
  EXPECT_EQ(bar_.Text(), u"A.cab is installed.");
  char16_t buffer[8] = {};
  EXPECT_EQ(SendMessageW(bar_hwnd_, WM_GETTEXT, 8, reinterpret_cast<LPARAM>(buffer)), 7);
  EXPECT_EQ(std::u16string(buffer), u"A.cab i");
  SetWindowTextW(bar_hwnd_, nullptr);
  EXPECT_TRUE(bar_.Text().empty());
}

TEST(ProgressBarWithoutWindow, AnswersMinusOne) {
  CPercentProgressCtrl bar;
  EXPECT_EQ(bar.SetPos(3), -1);
  EXPECT_EQ(bar.SetStep(5), 1);
  EXPECT_EQ(bar.Step(), 5);
}

}  // namespace
}  // namespace installer
