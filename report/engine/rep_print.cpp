// Printing a report: the printer (the print dialog's, one by name, or the default one) with
// the report's paper and orientation, the print job over the print range with its copies and
// collation, the printer offsets, and the abort procedure that lets a job be cancelled while
// its pages are drawn.
#include <algorithm>
#include <string>

#include "platform/print/printing.h"
#include "platform/win/message_queue.h"
#include "report/engine/quarn_rep.h"

namespace {

// The name every print job of a report carries.
constexpr char16_t kJobName[] = u"QuarnWebReport";

// The abort flag of the job printing on this thread (one job runs at a time on a thread).
thread_local std::atomic<bool>* current_abort = nullptr;

BOOL PrintAbortProc(HDC, int) {
  // Waiting messages are dispatched so that the Cancel button can be pressed mid-job.
  MSG msg;
  while (current_abort && !*current_abort && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return current_abort && *current_abort ? FALSE : TRUE;
}

}  // namespace

int CQuarnRep::Print() {
  measure_.row = 1;
  measure_.page = 0;
  measure_.status = kPageStarted;
  return PrintDocument();
}

HDC CreateReportPrinterDC(const CRepInfo& settings, const std::u16string& name, bool user_paper) {
  HANDLE printer = nullptr;
  if (name.empty() || !OpenPrinterW(name.c_str(), &printer, nullptr)) return nullptr;
  DEVMODEW mode;
  HDC dc = nullptr;
  if (DocumentPropertiesW(nullptr, printer, name.c_str(), nullptr, nullptr, 0) > 0 &&
      DocumentPropertiesW(nullptr, printer, name.c_str(), &mode, nullptr, DM_OUT_BUFFER) == 1) {
    mode.dmOrientation = settings.GetOrientation();
    mode.dmFields |= DM_ORIENTATION;
    const SHORT code = settings.GetPaperCode();
    if (code != kPaperUser) {
      mode.dmPaperSize = code;
      mode.dmFields |= DM_PAPERSIZE;
    } else if (user_paper) {
      LONG width = 0, height = 0;
      settings.GetPaperSize(&width, &height);
      mode.dmPaperSize = DMPAPER_USER;
      mode.dmPaperLength = static_cast<SHORT>(height);
      mode.dmPaperWidth = static_cast<SHORT>(width);
      mode.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    }
    dc = CreateDCW(nullptr, name.c_str(), nullptr, &mode);
  }
  ClosePrinter(printer);
  return dc;
}

HDC CreateDefaultReportPrinterDC(const CRepInfo& settings, bool user_paper) {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return nullptr;
  std::u16string name(size, u'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return nullptr;
  name.resize(size - 1);
  return CreateReportPrinterDC(settings, name, user_paper);
}

HDC CQuarnRep::PrinterDC(const std::u16string& name, bool user_paper) {
  return CreateReportPrinterDC(settings_, name, user_paper);
}

HDC CQuarnRep::CreateDefaultPrinterDC() {
  return CreateDefaultReportPrinterDC(settings_, options_.user_paper_print);
}

void CQuarnRep::AdjustForPrinterOffset() {
  HDC dc = CreateDefaultPrinterDC();
  if (!dc) return;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  const LONG unprintable =
      dpi > 0 ? (GetDeviceCaps(dc, PHYSICALHEIGHT) - GetDeviceCaps(dc, VERTRES)) * 254 / dpi : 0;
  DeleteDC(dc);
  // The lower limit of the pages rises by the height the printer cannot print.
  measure_.lower += unprintable;
  draw_.lower += unprintable;
}

HDC CQuarnRep::CreatePrinterDCByName(const std::u16string& name, bool* cancelled) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.c_str(), &printer, nullptr)) return ShowPrintDialog(cancelled);
  ClosePrinter(printer);
  // A printer named by the page keeps its own paper for a user size.
  return PrinterDC(name, false);
}

HDC CQuarnRep::ShowPrintDialog(bool* cancelled) {
  PRINTDLGW pd;
  pd.Flags = PD_RETURNDEFAULT;
  if (!PrintDlgW(&pd) || !pd.hDevMode) return nullptr;
  DEVMODEW& mode = *pd.hDevMode;
  mode.dmOrientation = settings_.GetOrientation();
  mode.dmPaperSize = settings_.GetPaperCode();
  mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  if (mode.dmPaperSize == kPaperUser) {
    LONG width = 0, height = 0;
    settings_.GetPaperSize(&width, &height);
    mode.dmPaperLength = static_cast<SHORT>(height);
    mode.dmPaperWidth = static_cast<SHORT>(width);
    mode.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  }
  pd.Flags = PD_HIDEPRINTTOFILE | PD_RETURNDC | PD_COLLATE | PD_NOSELECTION;
  pd.nCopies = static_cast<WORD>(std::clamp<LONG>(copies, 1, 0xFFFF));
  pd.nFromPage = pd.nMinPage = 1;
  pd.nToPage = pd.nMaxPage = static_cast<WORD>(std::clamp<LONG>(page_count_, 1, 0xFFFF));
  if (PrintDlgW(&pd) && pd.hDC) {
    copies = pd.nCopies;
    from_page = pd.nFromPage;
    to_page = pd.nToPage;
    collate = (pd.Flags & PD_COLLATE) != 0;
    return pd.hDC;
  }
  *cancelled = true;
  if (const DWORD error = PrintDlgExtendedError(); error != 0 && owner_) {
    const std::string code = std::to_string(error);
    owner_->ReportError(kErrPrintDialog,
                        u"System Error Code=" + std::u16string(code.begin(), code.end()));
  }
  return nullptr;
}

void CQuarnRep::GetPhysicalOffsets(HDC dc, CPageState& s) const {
  const int dpi_x = GetDeviceCaps(dc, LOGPIXELSX), dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
  if (dpi_x > 0) s.x_offset = GetDeviceCaps(dc, PHYSICALOFFSETX) * 254 / dpi_x;
  if (dpi_y > 0) s.y_offset = GetDeviceCaps(dc, PHYSICALOFFSETY) * 254 / dpi_y;
}

int CQuarnRep::PrintDocument() {
  int result = 1;
  bool cancelled = false;
  HDC dc = nullptr;
  if (options_.print_setup_dlg)
    dc = ShowPrintDialog(&cancelled);
  else if (!options_.printer_name.empty())
    dc = CreatePrinterDCByName(options_.printer_name, &cancelled);
  else
    dc = CreateDefaultPrinterDC();
  if (!dc) {
    if (!cancelled && owner_) owner_->ReportError(kErrPrinter, std::nullopt);
    return 0;
  }
  if (options_.fix_paper_size) GetPhysicalOffsets(dc, measure_);
  BeginPrintPages();
  const int old_mode = SetBkMode(dc, options_.transparent ? TRANSPARENT : OPAQUE);
  print_abort_ = false;
  std::atomic<bool>* outer = current_abort;
  current_abort = &print_abort_;
  DOCINFOW info;
  info.lpszDocName = kJobName;
  const bool job_window = !owner_ || owner_->StartPrintJob(&print_abort_);
  if (!job_window || SetAbortProc(dc, PrintAbortProc) <= 0 || StartDocW(dc, &info) <= 0) {
    result = 0;
    if (owner_) {
      owner_->EndPrintJob();
      owner_->ReportError(kErrPrinter, std::nullopt);
    }
  } else {
    bool done = false;
    while (!done) {
      if (StartPage(dc) <= 0) {
        result = 0;
      } else {
        SetMapMode(dc, MM_LOMETRIC);
        SeekPrintPage();
        bool last = false;
        if (FAILED(DrawPage(dc, &last, measure_))) result = 0;
        NextPrintPage(&done);
      }
      if (result == 0 || print_abort_) {
        AbortDoc(dc);
        // A job that failed on its own (not cancelled) says so.
        if (result == 0 && !print_abort_ && owner_) owner_->ReportError(kErrPrinter, std::nullopt);
        result = 0;
        done = true;
      } else if (EndPage(dc) <= 0) {
        result = 0;
        done = true;
        if (!print_abort_ && owner_) owner_->ReportError(kErrPrinter, std::nullopt);
      }
    }
    if (owner_) owner_->EndPrintJob();
    if (result == 1 && EndDoc(dc) <= 0) {
      result = 0;
      if (owner_) owner_->ReportError(kErrPrinter, std::nullopt);
    }
  }
  current_abort = outer;
  SetBkMode(dc, old_mode);
  DeleteDC(dc);
  return result;
}
