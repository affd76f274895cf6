// The installer's main dialog and its run over the component table.
#include "installer/installer_dialog.h"

#include <cstdio>

#include "installer/installer_helpers.h"
#include "installer/installer_strings.h"
#include "platform/gdi/dc.h"
#include "platform/sys/module_version.h"
#include "platform/sys/prompt.h"
#include "platform/sys/thread.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/path_compact.h"
#include "platform/win/window.h"

namespace installer {
namespace {

constexpr const char16_t* kSelfProp = u"installer.CInstallerDlg";
constexpr int kStepsPerRow = 10;
constexpr DWORD kPaceMs = 50;
constexpr UINT kRunTimerMs = 2000;
constexpr UINT kStartTimerMs = 100;
// The module name the installer's version is registered under.
constexpr std::u16string_view kInstallerModule = u"Instalio.exe";

plat::win::DialogItem Item(const char16_t* window_class, const char16_t* text, int id, DWORD style,
                           short x, short y, short cx, short cy) {
  plat::win::DialogItem item;
  item.window_class = window_class;
  item.text = text;
  item.id = id;
  item.style = style | WS_VISIBLE;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  return item;
}

plat::win::DialogTemplate MainTemplate() {
  plat::win::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT;
  t.ex_style = WS_EX_APPWINDOW;
  t.cx = 227;
  t.cy = 130;
  t.font_face = u"Arial";
  t.font_size = 9;
  t.items = {
      Item(u"Static", u"", -1, SS_LEFT, 7, 8, 214, 31),
      Item(u"Static", u"Current :", -1, SS_LEFT, 7, 47, 28, 8),
      Item(PROGRESS_CLASSW, u"", IDC_CURRENT_BAR, 0, 7, 58, 214, 14),
      Item(u"Static", u"Total :", -1, SS_LEFT, 7, 79, 20, 8),
      Item(PROGRESS_CLASSW, u"", IDC_TOTAL_BAR, 0, 7, 90, 214, 14),
      Item(u"Button", u"Install", IDC_INSTALL, BS_PUSHBUTTON | WS_TABSTOP, 104, 111, 50, 12),
      Item(u"Button", u"Close", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 171, 111, 50, 12),
  };
  return t;
}

plat::win::DialogTemplate AboutTemplate() {
  plat::win::DialogTemplate t;
  t.cx = 235;
  t.cy = 63;
  t.caption = u"About Instalio";
  t.font_face = u"Arial";
  t.font_size = 9;
  t.items = {
      Item(u"Static", u"", IDC_ABOUT_TEXT, SS_LEFT, 35, 14, 169, 8),
      Item(u"Static", u"Installs and removes the Plexos client components.", -1, SS_LEFT, 35, 26,
           159, 8),
      Item(u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 178, 42, 50, 14),
  };
  return t;
}

plat::win::DialogTemplate ReportTemplate() {
  plat::win::DialogTemplate t;
  t.cx = 237;
  t.cy = 156;
  t.caption = u"Report";
  t.font_face = u"Arial";
  t.font_size = 9;
  t.items = {
      Item(u"ListBox", u"", IDC_REPORT_LIST, WS_BORDER | WS_VSCROLL, 7, 7, 223, 124),
      Item(u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 180, 136, 50, 14),
  };
  return t;
}

INT_PTR SimpleDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* lines = reinterpret_cast<const std::vector<std::u16string>*>(lParam);
      if (lines && !lines->empty()) {
        if (GetDlgItem(hwnd, IDC_ABOUT_TEXT)) {
          SetDlgItemTextW(hwnd, IDC_ABOUT_TEXT, lines->front().c_str());
        } else {
          for (const auto& line : *lines) {
            SendDlgItemMessageW(hwnd, IDC_REPORT_LIST, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(line.c_str()));
          }
        }
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void RegisterInstallerDialogs() {
  plat::win::RegisterDialogTemplate(nullptr, IDD_INSTALLER, MainTemplate());
  plat::win::RegisterDialogTemplate(nullptr, IDD_ABOUTBOX, AboutTemplate());
  plat::win::RegisterDialogTemplate(nullptr, IDD_REPORT, ReportTemplate());
}

// ---- the default steps ----------------------------------------------------------------

void InstallSteps::StartInstall(HWND host, const ComponentRow&, DWORD, DWORD) {
  PostMessageW(host, WM_DOWNLOAD_DONE, 0, static_cast<LPARAM>(E_NOTIMPL));
}

bool InstallSteps::CloseBrowsers(CInstallerDlg&) { return true; }

void InstallSteps::RemoveComponents(CInstallerDlg&) {}

void InstallSteps::RunRegistrationTool(const CComponentTable&, int) {}

// ---- command line ---------------------------------------------------------------------

CommandLine ParseCommandLine(const std::string& text) {
  CommandLine line;
  if (text.empty()) {
    line.automatic = true;
  } else if (text == "0") {
    line.automatic = true;
    line.remove_only = true;
  } else if (text.size() == 1 && text[0] >= '1' && text[0] <= '7') {
    const int bits = text[0] - '0';
    line.automatic = (bits & 1) == 0;
    line.ask_before_close = (bits & 2) != 0;
    line.confirm_at_end = (bits & 4) != 0;
  }
  return line;
}

// ---- the dialog -----------------------------------------------------------------------

CInstallerDlg::CInstallerDlg(std::string command_line, std::unique_ptr<InstallSteps> steps,
                             CComponentTable table)
    : pace([](DWORD ms) { Sleep(ms); }),
      command_text_(std::move(command_line)),
      command_(ParseCommandLine(command_text_)),
      steps_(steps ? std::move(steps) : std::make_unique<InstallSteps>()),
      table_(std::move(table)),
      checked_(table_.Count(), true) {
  plat::RegisterModule(kInstallerModule);
}

CInstallerDlg::~CInstallerDlg() = default;

INT_PTR CInstallerDlg::DoModal(HWND owner) {
  RegisterInstallerDialogs();
  return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_INSTALLER), owner, &DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

std::string CInstallerDlg::ReportText() const {
  std::string text;
  for (const auto& entry : report_) {
    if (!text.empty()) text.push_back(':');
    text += entry.name;
    text.push_back(';');
    text += entry.text;
  }
  return text;
}

bool CInstallerDlg::WaitingForUser() const {
  return hwnd_ && !installing_ && !removing_ && !start_timer_running_;
}

INT_PTR CInstallerDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<CInstallerDlg*>(lParam);
    SetPropW(hwnd, kSelfProp, self);
    self->hwnd_ = hwnd;
    self->OnInitDialog();
    return TRUE;
  }
  auto* self = static_cast<CInstallerDlg*>(GetPropW(hwnd, kSelfProp));
  if (!self) return FALSE;
  const INT_PTR handled = self->Handle(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    RemovePropW(hwnd, kSelfProp);
    self->hwnd_ = nullptr;
  }
  return handled;
}

LRESULT CInstallerDlg::HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CInstallerDlg*>(GetPropW(hwnd, kSelfProp));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_DOWNLOAD_DONE:
    case WM_OBJECT_AVAILABLE:
    case WM_DOWNLOAD_PROGRESS:
      // The host window passes the download's notices on to the dialog.
      return self->hwnd_ ? SendMessageW(self->hwnd_, message, wParam, lParam) : 0;
    case WM_NCDESTROY: {
      const LRESULT result = CallWindowProcW(self->host_previous_, hwnd, message, wParam, lParam);
      RemovePropW(hwnd, kSelfProp);
      self->host_ = nullptr;
      return result;
    }
    default:
      return CallWindowProcW(self->host_previous_, hwnd, message, wParam, lParam);
  }
}

INT_PTR CInstallerDlg::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
        ShowAbout();
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_INSTALL:
          StartRun();
          return TRUE;
        case IDC_REMOVE:
          steps_->RemoveComponents(*this);
          return TRUE;
        case IDC_WEB_SITE:
          OpenUrlInBrowser(kMakerWebSite, SW_SHOWNORMAL);
          return TRUE;
        case IDCANCEL:
          OnCancel();
          return TRUE;
        default:
          return FALSE;
      }
    case WM_TIMER:
      if (wParam == kStartTimer) OnStartTimer();
      if (wParam == kRunTimer) OnRunTimer();
      return TRUE;
    case WM_DOWNLOAD_DONE:
      if (wParam != 0) {
        OnRowCompleted();
      } else {
        OnGoOn(lParam);
      }
      return TRUE;
    case WM_DOWNLOAD_PROGRESS:
      OnProgress();
      return TRUE;
    case WM_DESTROY:
      if (host_) DestroyWindow(host_);
      return FALSE;
    default:
      return FALSE;
  }
}

void CInstallerDlg::OnInitDialog() {
  if (command_text_ == "0") command_.remove_only = true;
  table_ready_ = table_.Fill(hwnd_, command_.remove_only);
  if (!table_ready_) {
    SetItemText(IDCANCEL, InstallerString(IDS_CLOSE));
    EnableWindow(GetDlgItem(hwnd_, IDC_INSTALL), FALSE);
  } else {
    present_count_ = table_.PresentCount();
  }

  host_ = CreateWindowExW(0, u"button", u"", WS_CHILD, 0, 0, 0, 0, hwnd_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(1)), nullptr, nullptr);
  if (host_) {
    SetPropW(host_, kSelfProp, this);
    host_previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc)));
  }

  current_bar_.SubclassWindow(GetDlgItem(hwnd_, IDC_CURRENT_BAR));
  total_bar_.SubclassWindow(GetDlgItem(hwnd_, IDC_TOTAL_BAR));
  current_bar_.SetShowText(false);
  total_bar_.SetShowText(false);

  if (command_.automatic) {
    HWND install = GetDlgItem(hwnd_, IDC_INSTALL);
    SetWindowPos(install, nullptr, 0, 0, 0, 0, SWP_NOZORDER);
    ShowWindow(install, SW_HIDE);
    SetTimer(hwnd_, kStartTimer, kStartTimerMs, nullptr);
    start_timer_running_ = true;
  }

  VS_FIXEDFILEINFO info{};
  plat::GetModuleFileVersion(kInstallerModule, &info);
  const int a = HIWORD(info.dwFileVersionMS), b = LOWORD(info.dwFileVersionMS);
  const int c = HIWORD(info.dwFileVersionLS), d = LOWORD(info.dwFileVersionLS);
  char text[128];
  std::snprintf(text, sizeof text, "%sV%d.%d.%d.%d", "Instalio ", a, b, c, d);
  caption_ = text;
  SetWindowTextW(hwnd_, Widen(caption_).c_str());
  std::snprintf(text, sizeof text, "%sVersion %d,%d,%d,%d", "Instalio ", a, b, c, d);
  about_text_ = text;
}

void CInstallerDlg::OnStartTimer() {
  if (!FindWindowW(nullptr, Widen(caption_).c_str())) return;
  KillTimer(hwnd_, kStartTimer);
  start_timer_running_ = false;
  if (table_ready_) StartRun();
}

void CInstallerDlg::StartRun() {
  report_.clear();
  failed_rows_ = 0;
  SetItemText(IDCANCEL, InstallerString(IDS_CANCEL));
  EnableWindow(GetDlgItem(hwnd_, IDC_INSTALL), FALSE);
  if (!steps_->CloseBrowsers(*this)) {
    EnableWindow(GetDlgItem(hwnd_, IDC_INSTALL), TRUE);
    return;
  }
  steps_->RemoveComponents(*this);
  if (!hwnd_) return;
  if (cancelled_) {
    ShowBox(InstallerString(IDS_INSTALLED_INCORRECTLY));
    Close(IDCANCEL);
    return;
  }
  if (command_.remove_only) {
    Close(IDCANCEL);
    return;
  }
  current_row_ = 0;
  if (!ScanForRow()) return;  // idle after an empty scan: the user closes

  current_bar_.SetShowText(true);
  current_bar_.SetPos(0);
  current_bar_.SetRange(0, kStepsPerRow);
  current_bar_.SetStep(1);
  total_bar_.SetShowText(true);
  SetWindowTextW(
      total_bar_.Window(),
      Widen(FormatCounts(InstallerString(IDS_TOTAL_INSTALLED), 0, present_count_)).c_str());
  total_bar_.SetPos(0);
  total_bar_.SetRange(0, present_count_);
  total_bar_.SetStep(1);
  StartRow();
  installing_ = true;
  SetTimer(hwnd_, kRunTimer, kRunTimerMs, nullptr);
}

bool CInstallerDlg::ScanForRow() {
  for (; current_row_ < table_.Count(); ++current_row_) {
    const ComponentRow& row = table_.Row(current_row_);
    if (!checked_[current_row_]) {
      AddOutcome(row.cabName, std::string(InstallerString(IDS_NOT_SELECTED)));
    } else if (!row.present) {
      AddOutcome(row.cabName, std::string(InstallerString(IDS_NO_FILES)));
    } else {
      return true;
    }
  }
  return false;
}

void CInstallerDlg::StartRow() {
  const ComponentRow& row = table_.Row(current_row_);
  SetWindowTextW(current_bar_.Window(),
                 Widen(FormatInserts(InstallerString(IDS_ROW_INSTALLED), row.cabName)).c_str());
  DWORD ms = 0, ls = 0;
  if (!VersionValues(row.versionText, &ms, &ls)) ms = ls = 0xFFFFFFFF;
  steps_->StartInstall(host_, row, ms, ls);
  if (table_.Attributes(current_row_).needs_registration_tool) {
    steps_->RunRegistrationTool(table_, current_row_);
  }
}

void CInstallerDlg::OnRowCompleted() {
  for (int i = step_count_; i < kStepsPerRow; ++i) {
    current_bar_.StepIt();
    pace(kPaceMs);
  }
  current_bar_.SetPos(0);
  current_bar_.SetRange(0, kStepsPerRow);
  step_count_ = 0;
  ++installed_count_;
  SetWindowTextW(total_bar_.Window(), Widen(FormatCounts(InstallerString(IDS_TOTAL_INSTALLED),
                                                         installed_count_, present_count_))
                                          .c_str());
  total_bar_.StepIt();
  if (current_row_ < table_.Count()) {
    AddOutcome(table_.Row(current_row_).cabName, std::string(InstallerString(IDS_COMPLETED)));
  }
  ++current_row_;
  // Marks that this row's go-on notice follows a completion.
  last_row_completed_ = true;
  if (cancelled_) Close(IDCANCEL);
}

void CInstallerDlg::OnGoOn(LPARAM) {
  const bool completed = last_row_completed_;
  last_row_completed_ = false;
  if (cancelled_) {
    ShowBox(InstallerString(IDS_INSTALLED_INCORRECTLY));
    Close(IDCANCEL);
    return;
  }
  if (!completed && installing_ && current_row_ < table_.Count()) {
    // A row that ended without its class object is recorded as failed and passed over,
    // rather than started again without end.
    const ComponentRow& row = table_.Row(current_row_);
    AddOutcome(row.cabName,
               FormatInserts(InstallerString(IDS_FILE_FAILED), row.cabName, row.moduleName));
    ++failed_rows_;
    current_bar_.SetPos(0);
    step_count_ = 0;
    ++current_row_;
  }
  if (current_row_ < table_.Count() && ScanForRow()) StartRow();
}

void CInstallerDlg::OnProgress() {
  current_bar_.StepIt();
  pace(kPaceMs);
  ++step_count_;
}

void CInstallerDlg::OnRunTimer() {
  if (current_row_ < table_.Count()) return;
  current_bar_.SetShowText(false);
  KillTimer(hwnd_, kRunTimer);
  FinishRun();
}

void CInstallerDlg::FinishRun() {
  installing_ = false;
  current_row_ = 0;
  step_count_ = 0;
  EnableWindow(GetDlgItem(hwnd_, IDC_INSTALL), TRUE);
  SetItemText(IDCANCEL, InstallerString(IDS_CLOSE));
  total_bar_.SetShowText(false);
  total_bar_.SetPos(0);
  if (failed_rows_ > 0) {
    ShowReportDialog();
  } else if (command_.confirm_at_end) {
    plat::PromptService::Show(hwnd_, Widen(InstallerString(IDS_COMPLETED_BOX)), kInstallerCaption,
                              MB_OK);
  }
  Close(IDOK);
}

void CInstallerDlg::OnCancel() {
  if (installing_) {
    if (current_row_ >= table_.Count()) {
      // Every row has ended and only the run timer's tick is left: end the run now.
      KillTimer(hwnd_, kRunTimer);
      current_bar_.SetShowText(false);
      FinishRun();
      return;
    }
    KillTimer(hwnd_, kRunTimer);
    steps_->AbortInstall();
    cancelled_ = true;
    return;
  }
  if (removing_) {
    cancelled_ = true;
    return;
  }
  Close(IDCANCEL);
}

void CInstallerDlg::Close(INT_PTR result) {
  installing_ = false;
  if (hwnd_) {
    KillTimer(hwnd_, kRunTimer);
    KillTimer(hwnd_, kStartTimer);
    start_timer_running_ = false;
    EndDialog(hwnd_, result);
  }
}

void CInstallerDlg::ShowFileRemoved(const std::string& display_name) {
  current_bar_.SetPos(0);
  current_bar_.SetStep(10);
  current_bar_.SetRange(0, 100);
  current_bar_.SetShowText(true);
  std::u16string text = Widen(FormatInserts(InstallerString(IDS_ROW_DELETED), display_name));
  RECT client{};
  GetClientRect(current_bar_.Window(), &client);
  HDC dc = GetDC(hwnd_);
  std::vector<char16_t> buffer(text.begin(), text.end());
  buffer.push_back(u'\0');
  PathCompactPathW(dc, buffer.data(), static_cast<UINT>(client.right - client.left));
  ReleaseDC(hwnd_, dc);
  SetWindowTextW(current_bar_.Window(), buffer.data());
  for (int i = 0; i < 10; ++i) {
    current_bar_.StepIt();
    pace(kPaceMs);
  }
  SetWindowTextW(current_bar_.Window(), u"");
  current_bar_.SetPos(0);
  current_bar_.SetShowText(false);
}

void CInstallerDlg::AddOutcome(const std::string& name, std::string text) {
  report_.push_back({name, std::move(text)});
}

void CInstallerDlg::SetItemText(int id, std::string_view text) {
  SetDlgItemTextW(hwnd_, id, Widen(text).c_str());
}

void CInstallerDlg::ShowBox(std::string_view text) {
  plat::PromptService::Show(hwnd_, Widen(text), kInstallerCaption, MB_OK);
}

void CInstallerDlg::ShowReportDialog() {
  std::vector<std::u16string> lines;
  lines.push_back(Widen(std::string(InstallerString(IDS_COLUMN_COMPONENT)) + "\t" +
                        std::string(InstallerString(IDS_COLUMN_RESULT))));
  for (const auto& entry : report_) lines.push_back(Widen(entry.name + "\t" + entry.text));
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_REPORT), hwnd_, &SimpleDialogProc,
                  reinterpret_cast<LPARAM>(&lines));
}

void CInstallerDlg::ShowAbout() {
  std::vector<std::u16string> lines{Widen(about_text_)};
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_ABOUTBOX), hwnd_, &SimpleDialogProc,
                  reinterpret_cast<LPARAM>(&lines));
}

}  // namespace installer
