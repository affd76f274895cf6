// The export progress dialogs 113 and 114 (export_dialog.h).
#include "grid/export/export_dialog.h"

#include "platform/sys/prompt.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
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

namespace {

plat::win::StageProgressLayout ProgressLayout(int id) {
  const bool office = id == IDD_GRIDTOOFFICE;
  return {{office ? IDC_EXPORT_LOADING_OFFICE : IDC_EXPORT_LOADING_EXCEL, IDC_EXPORT_HEADER,
           IDC_EXPORT_ROWS, IDC_EXPORT_COMPLETING},
          {office ? u"Loading Office" : u"Loading Excel", u"Loading Header", u"Loading Rows",
           u"Completing"},
          IDC_EXPORT_PROGRESS,
          IDC_EXPORT_PERCENT,
          kStepColour};
}

}  // namespace

CGridExportDlg::CGridExportDlg(int id, CLuGridU& grid, ExportWorkerProc worker)
    : id_(id),
      grid_(grid),
      worker_(worker),
      state_(ExportState(grid)),
      progress_(ProgressLayout(id)) {}

CGridExportDlg::~CGridExportDlg() = default;

INT_PTR CGridExportDlg::DoModal(HWND owner) {
  const INT_PTR result =
      DialogBoxIndirectParamW(nullptr, &ExportDialogTemplate(id_), owner, &CGridExportDlg::Proc,
                              reinterpret_cast<LPARAM>(this));
  state_.m_exportDlgWnd.store(nullptr);
  // A dialog that could not open still leaves its worker (if any) to the starting method.
  state_.m_exportThread = std::move(thread_);
  return result;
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
      return reinterpret_cast<INT_PTR>(self->progress_.OnCtlColorStatic(
          reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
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
  progress_.Start(hwnd_);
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
  const ExportWorkerProc worker = worker_;
  thread_ = std::make_unique<gridkit::ExportWorker>([grid, worker] { return worker(*grid); });
  SetTimer(hwnd_, kExportTimerId, kExportTimerMs, nullptr);
  return TRUE;
}

void CGridExportDlg::OnProgress(int stage, const ExportProgressCounts* counts) {
  SetFocus(hwnd_);
  if (stage != 4) {
    progress_.OnStage(stage);
  } else if (counts) {
    // 64-bit: done × 97 overflows 32 bits beyond some 22 million rows.
    const int64_t total = counts->total > 0 ? counts->total : 1;
    progress_.SetPercent(static_cast<int>(static_cast<int64_t>(counts->done) * 97 / total + 2));
  }
}

void CGridExportDlg::OnTimer(UINT_PTR id) {
  if (id != kExportTimerId) return;
  if (progress_.percent() == 100 || !thread_ || !thread_->Running()) {
    KillTimer(hwnd_, kExportTimerId);
    EndDialog(hwnd_, 0);
    return;
  }
  progress_.Blink();
}

void CGridExportDlg::OnCancel() {
  if (progress_.percent() != 100) state_.m_exportCancel.fetch_add(1);
  EndDialog(hwnd_, IDCANCEL);
}

}  // namespace gridexport
