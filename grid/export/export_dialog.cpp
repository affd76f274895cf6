// The export progress dialogs 113 and 114 (export_dialog.h).
#include "grid/export/export_dialog.h"

#include "platform/com/variant.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/sys/prompt.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace gridexport {

namespace {

plat::win::DialogTemplate MakeTemplate(int id) {
  const bool excel = id == IDD_GRIDTOEXCEL;
  plat::win::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 195;
  t.cy = 110;
  t.caption = excel ? u"Grid to Excel" : u"Grid to Office";
  t.font_face = u"굴림체";
  t.font_size = 8;
  auto label = [](int item_id, short y, std::u16string text) {
    plat::win::DialogItem item;
    item.window_class = u"Static";
    item.text = std::move(text);
    item.id = item_id;
    item.style = WS_VISIBLE | SS_LEFT;
    item.x = 46;
    item.y = y;
    item.cx = 113;
    item.cy = 8;
    return item;
  };
  t.items.push_back(excel ? label(IDC_EXPORT_LOADING_EXCEL, 7, u"-  Loading Excel")
                          : label(IDC_EXPORT_LOADING_OFFICE, 7, u"-  Loading Office"));
  t.items.push_back(label(IDC_EXPORT_HEADER, 20, u"-  Loading Header"));
  t.items.push_back(label(IDC_EXPORT_ROWS, 34, u"-  Loading Rows"));
  t.items.push_back(label(IDC_EXPORT_COMPLETING, 47, u"-  Completing"));
  plat::win::DialogItem bar;
  bar.window_class = PROGRESS_CLASSW;
  bar.id = IDC_EXPORT_PROGRESS;
  bar.style = WS_VISIBLE;
  bar.x = 11;
  bar.y = 63;
  bar.cx = 150;
  bar.cy = 14;
  t.items.push_back(bar);
  plat::win::DialogItem percent = label(IDC_EXPORT_PERCENT, 66, u"");
  percent.x = 168;
  percent.cx = 21;
  t.items.push_back(percent);
  plat::win::DialogItem cancel;
  cancel.window_class = u"Button";
  cancel.text = u"Cancel";
  cancel.id = IDCANCEL;
  cancel.style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  cancel.x = 72;
  cancel.y = 89;
  cancel.cx = 50;
  cancel.cy = 14;
  t.items.push_back(cancel);
  return t;
}

}  // namespace

const plat::win::DialogTemplate& ExportDialogTemplate(int id) {
  static const plat::win::DialogTemplate excel = MakeTemplate(IDD_GRIDTOEXCEL);
  static const plat::win::DialogTemplate office = MakeTemplate(IDD_GRIDTOOFFICE);
  return id == IDD_GRIDTOOFFICE ? office : excel;
}

CGridExportDlg::CGridExportDlg(int id, CLuGridU& grid)
    : id_(id), grid_(grid), state_(ExportState(grid)) {
  brush_ = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

CGridExportDlg::~CGridExportDlg() {
  if (brush_) DeleteObject(brush_);
}

INT_PTR CGridExportDlg::DoModal(HWND owner) {
  const INT_PTR result =
      DialogBoxIndirectParamW(nullptr, &ExportDialogTemplate(id_), owner, &CGridExportDlg::Proc,
                              reinterpret_cast<LPARAM>(this));
  state_.m_exportDlgWnd.store(nullptr);
  // A dialog that could not open still leaves its worker (if any) to the starting method.
  state_.m_exportThread = std::move(thread_);
  return result;
}

int CGridExportDlg::FirstLabel() const {
  return id_ == IDD_GRIDTOOFFICE ? IDC_EXPORT_LOADING_OFFICE : IDC_EXPORT_LOADING_EXCEL;
}

std::u16string CGridExportDlg::Word() const {
  return id_ == IDD_GRIDTOOFFICE ? u"Office" : u"Excel";
}

void CGridExportDlg::SetLabel(int id, std::u16string_view text) {
  const std::u16string copy(text);
  SetDlgItemTextW(hwnd_, id, copy.c_str());
}

INT_PTR CGridExportDlg::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<CGridExportDlg*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->hwnd_ = hwnd;
    return self->OnInitDialog();
  }
  auto* self = reinterpret_cast<CGridExportDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self) return FALSE;
  switch (message) {
    case ExportProgress:
      self->OnProgress(static_cast<int>(wParam),
                       reinterpret_cast<const ExportProgressCounts*>(lParam));
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);
      return TRUE;
    case WM_TIMER:
      self->OnTimer(wParam);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(
          self->OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_COMMAND:
      if (LOWORD(wParam) != IDCANCEL) return FALSE;
      self->OnCancel();
      return TRUE;
    case WM_DESTROY:
      // A worker still reporting after this reaches no window.
      self->state_.m_exportDlgWnd.store(nullptr);
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL CGridExportDlg::OnInitDialog() {
  stage_ = 0;
  percent_ = 0;
  SendDlgItemMessageW(hwnd_, IDC_EXPORT_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SetLabel(IDC_EXPORT_PERCENT, u"0%");
  const LONG flags = state_.m_exportFlags;
  if (flags & kOptTopmost) {
    // Kept at its place and size, above other windows, shown without activation.
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  } else if (flags & kOptCentred) {
    RECT r;
    GetWindowRect(hwnd_, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  state_.m_exportDlgWnd.store(hwnd_);
  CLuGridU* grid = &grid_;
  const int id = id_;
  thread_ = std::make_unique<CExportWorker>([grid, id] {
    return id == IDD_GRIDTOOFFICE ? GridToOfficeThreadProc(*grid) : GridToExcelThreadProc(*grid);
  });
  SetTimer(hwnd_, kExportTimerId, kExportTimerMs, nullptr);
  return TRUE;
}

void CGridExportDlg::OnProgress(int stage, const ExportProgressCounts* counts) {
  SetFocus(hwnd_);
  const std::u16string word = Word();
  bool repaint = true;
  switch (stage) {
    case 0:
      stage_ = 1;
      SetLabel(FirstLabel(), u"->  Loading " + word);
      break;
    case 1:
      stage_ = 2;
      SetLabel(FirstLabel(), u"v  Loading " + word + u" (Complete)");
      SetLabel(IDC_EXPORT_HEADER, u"->  Loading Header");
      percent_ = 1;
      break;
    case 3:
      stage_ = 3;
      SetLabel(IDC_EXPORT_HEADER, u"v  Loading Header (Complete)");
      SetLabel(IDC_EXPORT_ROWS, u"->  Loading Rows");
      percent_ = 2;
      break;
    case 4:
      repaint = false;
      if (counts) {
        // 64-bit: done × 97 overflows 32 bits beyond some 22 million rows.
        const int64_t total = counts->total > 0 ? counts->total : 1;
        percent_ = static_cast<int>(static_cast<int64_t>(counts->done) * 97 / total + 2);
      }
      break;
    case 5:
      stage_ = 4;
      SetLabel(IDC_EXPORT_ROWS, u"v  Loading Rows (Complete)");
      SetLabel(IDC_EXPORT_COMPLETING, u"->  Completing");
      percent_ = 99;
      EnableWindow(GetDlgItem(hwnd_, IDCANCEL), FALSE);
      break;
    case 6:
      stage_ = 5;
      SetLabel(IDC_EXPORT_COMPLETING, u"v  Completed");
      percent_ = 100;
      EnableWindow(GetDlgItem(hwnd_, IDCANCEL), TRUE);
      SetLabel(IDCANCEL, u"OK");
      break;
    default:
      return;
  }
  if (repaint) InvalidateRect(hwnd_, nullptr, TRUE);
  HWND bar = GetDlgItem(hwnd_, IDC_EXPORT_PROGRESS);
  if (SendMessageW(bar, PBM_GETPOS, 0, 0) != percent_) {
    SetLabel(IDC_EXPORT_PERCENT, std::u16string(plat::NumberToText(percent_)) + u"%");
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(percent_), 0);
  }
}

void CGridExportDlg::OnTimer(UINT_PTR id) {
  if (id != kExportTimerId) return;
  if (percent_ == 100 || !thread_ || !thread_->Running()) {
    KillTimer(hwnd_, kExportTimerId);
    EndDialog(hwnd_, 0);
    return;
  }
  static constexpr int kStepLabels[] = {0, 0, IDC_EXPORT_HEADER, IDC_EXPORT_ROWS,
                                        IDC_EXPORT_COMPLETING};
  static constexpr std::u16string_view kStepWords[] = {u"", u"", u"Loading Header", u"Loading Rows",
                                                       u"Completing"};
  if (stage_ >= 1 && stage_ <= 4) {
    const int label = stage_ == 1 ? FirstLabel() : kStepLabels[stage_];
    const std::u16string words =
        stage_ == 1 ? u"Loading " + Word() : std::u16string(kStepWords[stage_]);
    SetLabel(label, (blink_ ? u"->  " : u"    ") + words);
  }
  blink_ = !blink_;
}

HBRUSH CGridExportDlg::OnCtlColorStatic(HDC dc, HWND label) {
  const int id = GetDlgCtrlID(label);
  static constexpr int kStepLabels[] = {0, 0, IDC_EXPORT_HEADER, IDC_EXPORT_ROWS,
                                        IDC_EXPORT_COMPLETING};
  auto paint = [&](COLORREF colour) {
    SetTextColor(dc, colour);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return brush_;
  };
  switch (stage_) {
    case 1:
      if (id == FirstLabel()) return paint(kStepColour);
      break;
    case 2:
    case 3:
    case 4: {
      const int current = kStepLabels[stage_];
      const int before = stage_ == 2 ? FirstLabel() : kStepLabels[stage_ - 1];
      if (id == current) return paint(kStepColour);
      if (id == before) return paint(RGB(0, 0, 0));
      break;
    }
    case 5:
      if (id == IDC_EXPORT_COMPLETING) return paint(RGB(0, 0, 0));
      break;
    default:
      break;
  }
  return nullptr;
}

void CGridExportDlg::OnCancel() {
  if (percent_ != 100) state_.m_exportCancel.fetch_add(1);
  EndDialog(hwnd_, IDCANCEL);
}

}  // namespace gridexport
