// CInstallerDlg: the installer's main dialog (dialog 102) and the run it drives over the
// component table: which row is installed when, what the two bars show, how a run ends and
// how the user cancels it. Installing a row, closing browsers and removing earlier
// installations are steps behind InstallSteps; the dialog only sequences them.
//
// Window messages of a run (private numbers, posted to the invisible host window and passed
// on to the dialog by synchronous sends):
//   2025 WM_DOWNLOAD_DONE       twice per installed row: wParam = the class object (the row
//                               completed), then wParam = 0 (go on); a failed row sends only
//                               the second, with its result code in lParam
//   2026 WM_OBJECT_AVAILABLE    wParam = the class object
//   2027 WM_DOWNLOAD_PROGRESS   wParam = bind status, lParam = status text
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "installer/component_table.h"
#include "installer/percent_progress.h"
#include "platform/win/defs.h"

namespace installer {

constexpr UINT WM_DOWNLOAD_DONE = 2025;
constexpr UINT WM_OBJECT_AVAILABLE = 2026;
constexpr UINT WM_DOWNLOAD_PROGRESS = 2027;

constexpr int IDD_INSTALLER = 102;
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_REPORT = 130;
constexpr int IDC_CURRENT_BAR = 1002;
constexpr int IDC_INSTALL = 1003;
constexpr int IDC_REMOVE = 1005;
constexpr int IDC_REPORT_LIST = 1021;
constexpr int IDC_ABOUT_TEXT = 1023;
constexpr int IDC_WEB_SITE = 1025;
constexpr int IDC_TOTAL_BAR = 1027;
constexpr UINT IDM_ABOUTBOX = 16;
constexpr UINT_PTR kRunTimer = 1;    // every 2000 ms while installing
constexpr UINT_PTR kStartTimer = 2;  // every 100 ms until the dialog can be found by caption

// The maker's web site, opened by command 1025.
constexpr const char* kMakerWebSite = "https://www.plexos.example/";

class CInstallerDlg;

// The steps a run hands out. The default ones install nothing: a present row fails with
// E_NOTIMPL, there is no browser to close and nothing to remove.
class InstallSteps {
 public:
  virtual ~InstallSteps() = default;
  // Starts installing a row; its notices are posted to host (messages 2025 to 2027).
  virtual void StartInstall(HWND host, const ComponentRow& row, DWORD version_ms, DWORD version_ls);
  // Aborts the active installation; its done notice still arrives.
  virtual void AbortInstall() {}
  // The browser-closing test over the top-level windows: false when the user refused to close
  // a browser window (no run takes place).
  virtual bool CloseBrowsers(CInstallerDlg& dialog);
  // The removal step: sets the dialog's removing flag while it runs and pumps messages
  // between rows, so Cancel can be pressed.
  virtual void RemoveComponents(CInstallerDlg& dialog);
  // Runs the outside registration tool of the row that needs it, and waits for it.
  virtual void RunRegistrationTool(const CComponentTable& table, int row);
};

// The command line read as the dialog reads it: the whole text after the program name,
// compared exactly.
struct CommandLine {
  bool automatic = false;  // start without waiting for Install
  bool ask_before_close = false;
  bool confirm_at_end = false;
  bool remove_only = false;
};
CommandLine ParseCommandLine(const std::string& text);

// The outcome of one row in the run's report.
struct ReportEntry {
  std::string name;
  std::string text;
};

class CInstallerDlg {
 public:
  CInstallerDlg(std::string command_line, std::unique_ptr<InstallSteps> steps = nullptr,
                CComponentTable table = CComponentTable());
  ~CInstallerDlg();
  CInstallerDlg(const CInstallerDlg&) = delete;
  CInstallerDlg& operator=(const CInstallerDlg&) = delete;

  // Runs the dialog modally; answers IDOK or IDCANCEL (-1 when it could not be made).
  INT_PTR DoModal(HWND owner = nullptr);

  HWND Window() const { return hwnd_; }
  HWND Host() const { return host_; }
  CComponentTable& Table() { return table_; }
  CPercentProgressCtrl& CurrentBar() { return current_bar_; }
  CPercentProgressCtrl& TotalBar() { return total_bar_; }
  InstallSteps& Steps() { return *steps_; }

  // State a headless driver and the removal step read or set.
  bool TableReady() const { return table_ready_; }
  bool Installing() const { return installing_; }
  bool Removing() const { return removing_; }
  void SetRemoving(bool on) { removing_ = on; }
  bool Cancelled() const { return cancelled_; }
  bool RemoveOnly() const { return command_.remove_only; }
  bool AskBeforeClose() const { return command_.ask_before_close; }
  bool StartTimerRunning() const { return start_timer_running_; }
  int CurrentRow() const { return current_row_; }
  int PresentCount() const { return present_count_; }
  int InstalledCount() const { return installed_count_; }
  bool AnyRowFailed() const { return failed_rows_ > 0; }
  const std::string& Caption() const { return caption_; }
  const std::string& AboutText() const { return about_text_; }
  // The report text: "name;outcome" entries joined by ":".
  std::string ReportText() const;
  const std::vector<ReportEntry>& Report() const { return report_; }
  // True while nothing but a user could move the dialog on: no run, no removal and no start
  // pending (the Close-only state, the idle state after an empty scan, or waiting for
  // Install).
  bool WaitingForUser() const;

  // Animates the current bar for one removed row: string 126 with the display name, shortened
  // with a middle ellipsis to the bar's width, ten paced steps.
  void ShowFileRemoved(const std::string& display_name);

  // Paces the progress display (50 ms per step); a test replaces it.
  std::function<void(DWORD)> pace;

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnStartTimer();
  void OnRunTimer();
  void StartRun();
  // Scans from current_row_ for the next checked and present row, recording the outcomes of
  // the rows passed; answers whether a row was taken.
  bool ScanForRow();
  void StartRow();
  void OnRowCompleted();
  void OnGoOn(LPARAM result);
  void OnProgress();
  void OnCancel();
  void FinishRun();
  void Close(INT_PTR result);
  void AddOutcome(const std::string& name, std::string text);
  void SetItemText(int id, std::string_view text);
  void ShowBox(std::string_view text);
  void ShowReportDialog();
  void ShowAbout();

  std::string command_text_;
  CommandLine command_;
  std::unique_ptr<InstallSteps> steps_;
  CComponentTable table_;
  std::vector<bool> checked_;
  HWND hwnd_ = nullptr;
  HWND host_ = nullptr;
  WNDPROC host_previous_ = nullptr;
  CPercentProgressCtrl current_bar_;
  CPercentProgressCtrl total_bar_;
  bool cancelled_ = false;
  int current_row_ = 0;
  bool installing_ = false;
  bool removing_ = false;
  bool start_timer_running_ = false;
  int step_count_ = 0;
  std::vector<ReportEntry> report_;
  int present_count_ = 0;
  int installed_count_ = 0;
  int failed_rows_ = 0;
  bool last_row_completed_ = false;
  bool table_ready_ = false;
  std::string caption_;
  std::string about_text_;
};

// Registers the installer's dialog templates (102, 100 and 130) with the dialog manager.
void RegisterInstallerDialogs();

}  // namespace installer
