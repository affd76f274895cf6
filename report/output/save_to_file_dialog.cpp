// The Save to File dialog: its template, the settings shown and read back, the checks made
// before a save starts, and the page-a-step save with its progress, done and cancel.
#include "report/output/save_to_file_dialog.h"

#include <algorithm>
#include <cstring>

#include "common/wide_string.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "report/engine/quarn_rep.h"
#include "support/c_decimal.h"

namespace {

constexpr int kStatic = -1;
constexpr DWORD kRadioFirst = BS_AUTORADIOBUTTON | WS_VISIBLE | WS_TABSTOP | WS_GROUP;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kSpin = UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_ALIGNRIGHT | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;

const plat::win::DialogTemplate& Template() {
  static const plat::win::DialogTemplate t = [] {
    plat::win::DialogTemplate d;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    d.cx = 322;
    d.cy = 225;
    d.caption = u"Save to File";
    d.font_face = u"굴림체";
    d.font_size = 9;
    d.items = {
        {u"Static", u"File Name", kStatic, kLabel, 0, 7, 9, 40, 10, {}},
        {u"Edit", u"", kSaveIdFileName, kEdit, 0, 50, 7, 220, 14, {}},
        {u"Button", u"...", kSaveIdBrowse, kButton, 0, 274, 7, 20, 14, {}},
        {u"Static", u"File Type", kStatic, kLabel, 0, 7, 29, 40, 10, {}},
        {u"ComboBox", u"", kSaveIdFileType, kList, 0, 50, 27, 50, 60, {}},
        {u"Static", u"Quality", kStatic, kLabel, 0, 108, 29, 30, 10, {}},
        {u"Edit", u"", kSaveIdQuality, kEdit | ES_NUMBER, 0, 140, 27, 30, 14, {}},
        {u"msctls_updown32", u"", kSaveIdQualitySpin, kSpin, 0, 170, 27, 10, 14, {}},
        {u"Static", u"Bit/Pixel", kStatic, kLabel, 0, 190, 29, 40, 10, {}},
        {u"ComboBox", u"", kSaveIdBits, kList, 0, 232, 27, 62, 80, {}},
        {u"Button", u"PageCount per File", kStatic, kGroup, 0, 7, 46, 150, 50, {}},
        {u"Button", u"Total Page", kSaveIdAllInOne, kRadioFirst, 0, 14, 58, 70, 12, {}},
        {u"Button", u"Set Page Count", kSaveIdSetPerFile, kRadio, 0, 14, 76, 70, 12, {}},
        {u"Edit", u"", kSaveIdPerFile, kEdit | ES_NUMBER | WS_GROUP, 0, 90, 74, 30, 14, {}},
        {u"msctls_updown32", u"", kSaveIdPerFileSpin, kSpin, 0, 120, 74, 10, 14, {}},
        {u"Button", u"Pages to Save", kStatic, kGroup, 0, 164, 46, 150, 50, {}},
        {u"Button", u"All (", kSaveIdAllPages, kRadioFirst, 0, 170, 58, 30, 12, {}},
        {u"Static", u"Total", kSaveIdPageCount, kLabel, 0, 202, 60, 28, 10, {}},
        {u"Static", u"Pages )", kStatic, kLabel, 0, 232, 60, 40, 10, {}},
        {u"Button", u"Set Pages", kSaveIdSetPages, kRadio, 0, 170, 76, 50, 12, {}},
        {u"Edit", u"", kSaveIdPages, kEdit | WS_GROUP, 0, 222, 74, 86, 14, {}},
        {u"Button", u"File Size", kStatic, kGroup, 0, 7, 100, 307, 50, {}},
        {u"Button", u"User Resolution", kSaveIdResolution, kRadioFirst, 0, 14, 112, 80, 12, {}},
        {u"Button", u"PreDefine", kSaveIdPreDefine, kRadio, 0, 14, 130, 80, 12, {}},
        {u"Button",
         u"UserDefine\n(Fixed Rate)",
         kSaveIdUserDefine,
         kRadio,
         0,
         100,
         112,
         64,
         22,
         {}},
        {u"Static", u"Width", kStatic, kLabel, 0, 172, 114, 26, 10, {}},
        {u"Edit", u"", kSaveIdWidth, kEdit | ES_NUMBER | WS_GROUP, 0, 200, 112, 40, 14, {}},
        {u"Static", u"Height", kStatic, kLabel, 0, 172, 132, 26, 10, {}},
        {u"Edit", u"", kSaveIdHeight, kEdit | ES_NUMBER, 0, 200, 130, 40, 14, {}},
        {u"Button", u"Progress", kStatic, kGroup, 0, 7, 154, 307, 42, {}},
        {u"Static",
         u"Printed Page Count / Total Page Count",
         kStatic,
         kLabel,
         0,
         14,
         166,
         160,
         10,
         {}},
        {u"msctls_progress32",
         u"",
         kSaveIdProgress,
         WS_VISIBLE | WS_BORDER,
         0,
         14,
         178,
         200,
         10,
         {}},
        {u"Static", u"0%", kSaveIdPercent, kLabel, 0, 220, 178, 30, 10, {}},
        {u"Static", u"0 / 0", kSaveIdCount, kLabel, 0, 252, 178, 58, 10, {}},
        {u"Button",
         u"Defer",
         kSaveIdDefer,
         BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP,
         0,
         130,
         203,
         55,
         16,
         {}},
        {u"Button", u"Save", kSaveIdSave, kButton, 0, 192, 203, 55, 16, {}},
        {u"Button", u"Close", kSaveIdClose, kButton, 0, 254, 203, 55, 16, {}},
    };
    return d;
  }();
  return t;
}

std::u16string Number(long n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

void Enable(HWND dialog, int id, bool on) {
  EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

int BitsIndex(int bits) {
  switch (bits) {
    case 1:
      return 0;
    case 16:
      return 2;
    case 24:
      return 3;
    default:
      return 1;  // 8, and any other value
  }
}

void Inform(HWND owner, const std::u16string& text) {
  MessageBoxW(owner, text.c_str(), u"Information", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

CSaveToFileDlg::CSaveToFileDlg() = default;

CSaveToFileDlg::~CSaveToFileDlg() { saver_.reset(); }

INT_PTR CSaveToFileDlg::Run(HWND owner, CQuarnRep* renderer, bool immediate,
                            std::u16string_view env, bool transparent) {
  if (!renderer) return -1;
  INITCOMMONCONTROLSEX init;
  init.dwICC = ICC_UPDOWN_CLASS;
  InitCommonControlsEx(&init);
  renderer_ = renderer;
  immediate_ = immediate;
  transparent_ = transparent;
  close_when_done_ = false;
  cancelled_ = false;
  result_ = {};
  settings_.ApplyText(env);
  const INT_PTR result =
      DialogBoxIndirectParamW(nullptr, &Template(), owner, Proc, reinterpret_cast<LPARAM>(this));
  saver_.reset();
  renderer_ = nullptr;
  window_ = nullptr;
  return result;
}

std::u16string CSaveToFileDlg::Text(int id) const {
  HWND item = GetDlgItem(window_, id);
  const int n = item ? GetWindowTextLengthW(item) : 0;
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  if (n > 0) GetWindowTextW(item, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return text;
}

void CSaveToFileDlg::OnInitDialog() {
  HWND d = window_;
  renderer_->Settings().GetPaperSize(&paper_width_, &paper_height_);
  paper_width_ = std::abs(paper_width_);
  paper_height_ = std::abs(paper_height_);
  const LONG pages = renderer_->PageCount();
  SetDlgItemTextW(d, kSaveIdFileName, settings_.fileName.c_str());
  for (const char16_t* type : {u" JPG", u" BMP"})
    SendDlgItemMessageW(d, kSaveIdFileType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
  const bool jpeg = settings_.fileType == 0;
  SendDlgItemMessageW(d, kSaveIdFileType, CB_SETCURSEL, jpeg ? 0 : 1, 0);
  Enable(d, kSaveIdQuality, jpeg);
  Enable(d, kSaveIdBits, !jpeg);
  // Each spin gets its range and buddy before the buddy gets its number, so neither
  // attaching nor ranging can change what the edit shows.
  SendDlgItemMessageW(d, kSaveIdQualitySpin, UDM_SETRANGE32, 1, 100);
  SendDlgItemMessageW(d, kSaveIdPerFileSpin, UDM_SETRANGE32, 1, std::max<LONG>(pages, 1));
  SendDlgItemMessageW(d, kSaveIdQualitySpin, UDM_SETBUDDY,
                      reinterpret_cast<WPARAM>(GetDlgItem(d, kSaveIdQuality)), 0);
  SendDlgItemMessageW(d, kSaveIdPerFileSpin, UDM_SETBUDDY,
                      reinterpret_cast<WPARAM>(GetDlgItem(d, kSaveIdPerFile)), 0);
  SetDlgItemTextW(d, kSaveIdQuality, Number(settings_.quality).c_str());
  for (const char16_t* bits : {u"  1 bit", u"  8 bits", u" 16 bits", u" 24 bits"})
    SendDlgItemMessageW(d, kSaveIdBits, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(bits));
  SendDlgItemMessageW(d, kSaveIdBits, CB_SETCURSEL,
                      static_cast<WPARAM>(BitsIndex(settings_.bitsPerPixel)), 0);
  if (settings_.pagesPerFile == 0) {
    CheckRadioButton(d, kSaveIdAllInOne, kSaveIdSetPerFile, kSaveIdAllInOne);
    Enable(d, kSaveIdPerFile, false);
    SetDlgItemTextW(d, kSaveIdPerFile, u"1");
  } else {
    CheckRadioButton(d, kSaveIdAllInOne, kSaveIdSetPerFile, kSaveIdSetPerFile);
    SetDlgItemTextW(d, kSaveIdPerFile, Number(settings_.pagesPerFile).c_str());
  }
  if (StrICmpW(settings_.pagesToSave.c_str(), u"All") == 0) {
    CheckRadioButton(d, kSaveIdAllPages, kSaveIdSetPages, kSaveIdAllPages);
    Enable(d, kSaveIdPages, false);
  } else {
    CheckRadioButton(d, kSaveIdAllPages, kSaveIdSetPages, kSaveIdSetPages);
    SetDlgItemTextW(d, kSaveIdPages, settings_.pagesToSave.c_str());
  }
  SetDlgItemTextW(d, kSaveIdPageCount, Number(pages).c_str());
  const int size_option = settings_.sizeType == 2   ? kSaveIdPreDefine
                          : settings_.sizeType == 3 ? kSaveIdUserDefine
                                                    : kSaveIdResolution;
  CheckRadioButton(d, kSaveIdResolution, kSaveIdUserDefine, size_option);
  sizing_ = true;  // the values are taken as they are
  if (size_option == kSaveIdUserDefine) {
    SetDlgItemTextW(d, kSaveIdWidth, Number(settings_.userWidth).c_str());
    SetDlgItemTextW(d, kSaveIdHeight, Number(settings_.userHeight).c_str());
  }
  sizing_ = false;
  Enable(d, kSaveIdWidth, size_option == kSaveIdUserDefine);
  Enable(d, kSaveIdHeight, size_option == kSaveIdUserDefine);
  SendDlgItemMessageW(d, kSaveIdProgress, PBM_SETRANGE32, 0, 100);
  SetDlgItemTextW(d, kSaveIdPercent, u"0%");
  SetDlgItemTextW(d, kSaveIdCount, u"0 / 0");
  if (immediate_) {
    // A name script gave without the user seeing it.
    StartSave(true);
    close_when_done_ = true;
  }
}

bool CSaveToFileDlg::StartSave(bool script_path) {
  HWND d = window_;
  cancelled_ = false;
  settings_.fileName = Text(kSaveIdFileName);
  if (settings_.fileName.empty()) {
    MessageBoxW(d, u"Please Insert File Name!", u"Information", MB_OK | MB_ICONINFORMATION);
    return false;
  }
  settings_.fileType = SendDlgItemMessageW(d, kSaveIdFileType, CB_GETCURSEL, 0, 0) == 1 ? 1 : 0;
  settings_.quality = support::ReadCDecimal(Text(kSaveIdQuality));
  static constexpr int kBits[] = {1, 8, 16, 24};
  const LRESULT bits = SendDlgItemMessageW(d, kSaveIdBits, CB_GETCURSEL, 0, 0);
  settings_.bitsPerPixel = bits >= 0 && bits < 4 ? kBits[bits] : 8;
  if (IsDlgButtonChecked(d, kSaveIdAllInOne))
    settings_.pagesPerFile = 0;
  else if (IsDlgButtonChecked(d, kSaveIdSetPerFile))
    settings_.pagesPerFile = support::ReadCDecimal(Text(kSaveIdPerFile));
  const LONG count = renderer_->PageCount();
  std::vector<LONG> pages;
  if (IsDlgButtonChecked(d, kSaveIdSetPages)) {
    std::u16string message;
    if (!ParsePageList(Text(kSaveIdPages), count, &pages, &message)) {
      Inform(d, message);
      return false;
    }
  } else {
    for (LONG p = 0; p < count; ++p) pages.push_back(p);
  }
  settings_.sizeType = IsDlgButtonChecked(d, kSaveIdPreDefine)    ? 2
                       : IsDlgButtonChecked(d, kSaveIdUserDefine) ? 3
                                                                  : 1;
  if (settings_.sizeType == 3) {
    settings_.userWidth = support::ReadCDecimal(Text(kSaveIdWidth));
    settings_.userHeight = support::ReadCDecimal(Text(kSaveIdHeight));
  }
  result_ = {};
  SetRunning(true);
  saver_ = std::make_unique<CSavePages>(renderer_, settings_, paper_width_, paper_height_,
                                        std::move(pages), transparent_, d, script_path);
  if (!saver_->Begin()) {
    if (!saver_->ChosenName().empty())
      SetDlgItemTextW(d, kSaveIdFileName, saver_->ChosenName().c_str());
    EndSave(false);
    return true;
  }
  if (!saver_->ChosenName().empty())
    SetDlgItemTextW(d, kSaveIdFileName, saver_->ChosenName().c_str());
  PostMessageW(d, kSaveStep, 0, 0);
  return true;
}

void CSaveToFileDlg::OnStep() {
  if (!saver_) return;
  const bool more = saver_->Step();
  SendMessageW(window_, kSaveProgress, static_cast<WPARAM>(saver_->Done()),
               static_cast<LPARAM>(saver_->Total()));
  if (more && saver_) {
    PostMessageW(window_, kSaveStep, 0, 0);
    return;
  }
  EndSave(false);
}

void CSaveToFileDlg::EndSave(bool cancelled) {
  if (saver_) {
    saver_->Finish();
    result_ = saver_->Result();
    saver_.reset();
  }
  result_.cancelled = result_.cancelled || cancelled;
  PostMessageW(window_, kSaveDone, 0, 0);
}

void CSaveToFileDlg::SetRunning(bool running) {
  Enable(window_, kSaveIdSave, !running);
  Enable(window_, kSaveIdDefer, !running);
  SetDlgItemTextW(window_, kSaveIdClose, running ? u"Cancel" : u"Close");
}

void CSaveToFileDlg::OnClose() {
  if (!saver_) {
    EndDialog(window_, IDCANCEL);
    return;
  }
  // The page being drawn is the last; its file is not written.
  cancelled_ = true;
  EndSave(true);
  if (immediate_) {
    EndDialog(window_, IDCANCEL);
    return;
  }
  SetDlgItemTextW(window_, kSaveIdClose, u"Close");
}

void CSaveToFileDlg::OnSaveDone() {
  if (close_when_done_ && !cancelled_ && !saver_) {
    EndDialog(window_, IDOK);
    return;
  }
  if (saver_) return;
  SetRunning(false);
  close_when_done_ = false;
}

void CSaveToFileDlg::OnSizeEdited(int id) {
  if (sizing_) {
    sizing_ = false;  // the change our own write caused
    return;
  }
  if (paper_width_ <= 0 || paper_height_ <= 0) return;
  sizing_ = true;
  if (id == kSaveIdWidth) {
    const int width = support::ReadCDecimal(Text(kSaveIdWidth));
    SetDlgItemTextW(window_, kSaveIdHeight,
                    Number(MulDiv(width, paper_height_, paper_width_)).c_str());
  } else {
    const int height = support::ReadCDecimal(Text(kSaveIdHeight));
    SetDlgItemTextW(window_, kSaveIdWidth,
                    Number(MulDiv(height, paper_width_, paper_height_)).c_str());
  }
}

void CSaveToFileDlg::OnCommand(int id, int code) {
  HWND d = window_;
  switch (id) {
    case kSaveIdAllInOne:
    case kSaveIdSetPerFile:
      Enable(d, kSaveIdPerFile, id == kSaveIdSetPerFile);
      return;
    case kSaveIdAllPages:
    case kSaveIdSetPages:
      Enable(d, kSaveIdPages, id == kSaveIdSetPages);
      return;
    case kSaveIdResolution:
    case kSaveIdPreDefine:
    case kSaveIdUserDefine:
      Enable(d, kSaveIdWidth, id == kSaveIdUserDefine);
      Enable(d, kSaveIdHeight, id == kSaveIdUserDefine);
      return;
    case kSaveIdFileType:
      if (code == CBN_SELCHANGE) {
        const bool jpeg = SendDlgItemMessageW(d, kSaveIdFileType, CB_GETCURSEL, 0, 0) == 0;
        Enable(d, kSaveIdQuality, jpeg);
        Enable(d, kSaveIdBits, !jpeg);
      }
      return;
    case kSaveIdWidth:
    case kSaveIdHeight:
      if (code == EN_CHANGE) OnSizeEdited(id);
      return;
    case kSaveIdBrowse: {
      std::vector<WCHAR> buffer(MAX_PATH, 0);
      const std::u16string name = Text(kSaveIdFileName);
      std::copy_n(name.begin(), std::min<size_t>(name.size(), MAX_PATH - 1), buffer.begin());
      static const std::u16string kFilter(u"bmp, jpg files(*.bmp, *.jpg)\0*.bmp;*.jpg\0\0", 41);
      OPENFILENAMEW ofn;
      ofn.hwndOwner = d;
      ofn.lpstrFile = buffer.data();
      ofn.nMaxFile = MAX_PATH;
      ofn.lpstrFilter = kFilter.c_str();
      ofn.nFilterIndex = 1;
      ofn.Flags = OFN_OVERWRITEPROMPT;
      if (GetSaveFileNameW(&ofn)) SetDlgItemTextW(d, kSaveIdFileName, buffer.data());
      return;
    }
    case kSaveIdSave:
      if (!saver_ && StartSave(false)) close_when_done_ = true;
      return;
    case kSaveIdDefer:
      if (!saver_) StartSave(false);
      return;
    case kSaveIdClose:
      OnClose();
      return;
    default:
      return;
  }
}

INT_PTR CSaveToFileDlg::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CSaveToFileDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      self = reinterpret_cast<CSaveToFileDlg*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      self->window_ = dialog;
      // The dialog can be sized.
      SetWindowLongPtrW(dialog, GWL_STYLE, GetWindowLongPtrW(dialog, GWL_STYLE) | WS_THICKFRAME);
      const HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)));
      self->OnInitDialog();
      SetCursor(previous);
      return TRUE;
    }
    case WM_COMMAND:
      if (self) self->OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case kSaveStep:
      if (self) self->OnStep();
      return TRUE;
    case kSaveProgress: {
      const int done = static_cast<int>(wParam), total = static_cast<int>(lParam);
      const int percent = total > 0 ? MulDiv(done, 100, total) : 0;
      SendDlgItemMessageW(dialog, kSaveIdProgress, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
      SetDlgItemTextW(dialog, kSaveIdPercent, (Number(percent) + u"%").c_str());
      SetDlgItemTextW(dialog, kSaveIdCount, (Number(done) + u" / " + Number(total)).c_str());
      return TRUE;
    }
    case kSaveDone:
      if (self) self->OnSaveDone();
      return TRUE;
    default:
      return FALSE;
  }
}
