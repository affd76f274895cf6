// Printers from the settings and print jobs as PDF files: a printer device context draws
// each page, between StartPage and EndPage, as vector drawing on the job's PDF document
// (measured in printer dots), which an OutputFile writes and renames into place at EndDoc.
#include "platform/print/printing.h"

#include <cairo-pdf.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/gdi/dc.h"
#include "platform/gdi/printer_caps.h"
#include "platform/sys/files.h"
#include "platform/sys/output_file.h"
#include "platform/sys/settings.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"

namespace {

using plat::print::Printer;

// Resolutions and margins a printer setting may name.
constexpr int kMinDpi = 72;
constexpr int kMaxDpi = 1200;
constexpr int kMaxMargin = 300;

// Paper sizes by DMPAPER code, 0.1 mm, portrait.
struct Paper {
  SHORT code;
  int width;
  int height;
};
constexpr Paper kPapers[] = {
    {1, 2159, 2794},  {5, 2159, 3556},  {8, 2970, 4200},  {9, 2100, 2970},  {10, 2100, 2970},
    {11, 1480, 2100}, {12, 2500, 3540}, {13, 1820, 2570}, {15, 2150, 2750}, {27, 1100, 2200},
    {28, 1620, 2290}, {29, 3240, 4580}, {30, 2290, 3240}, {31, 1140, 1620}, {32, 1140, 2290},
    {33, 2500, 3530}, {34, 1760, 2500}, {35, 1760, 1250}, {36, 1100, 2300},
};

std::u16string View(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

std::optional<Printer> FindPrinter(std::u16string_view name) {
  for (const Printer& p : plat::print::Printers())
    if (p.name == name) return p;
  return std::nullopt;
}

std::u16string DefaultPrinterName() {
  const auto printers = plat::print::Printers();
  std::optional<std::string> chosen = plat::settings::Find("default_printer");
  if (!chosen) return printers.empty() ? std::u16string() : printers.front().name;
  const std::u16string name = plat::utf8::ToUtf16(*chosen);
  return FindPrinter(name) ? name : std::u16string();
}

DEVMODEW DefaultMode(const Printer& printer) {
  DEVMODEW mode;
  std::copy_n(printer.name.begin(), std::min<size_t>(printer.name.size(), CCHDEVICENAME - 1),
              mode.dmDeviceName);
  mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLLATE;
  mode.dmPaperSize = printer.paper;
  return mode;
}

// The paper of a device mode in 0.1 mm, turned for landscape.
void PaperSize(const DEVMODEW& mode, int* width, int* height) {
  *width = 2100;
  *height = 2970;
  if (mode.dmPaperSize == DMPAPER_USER && mode.dmPaperWidth > 0 && mode.dmPaperLength > 0) {
    *width = mode.dmPaperWidth;
    *height = mode.dmPaperLength;
  } else {
    for (const Paper& p : kPapers) {
      if (p.code == mode.dmPaperSize) {
        *width = p.width;
        *height = p.height;
      }
    }
  }
  if (mode.dmOrientation == DMORIENT_LANDSCAPE) std::swap(*width, *height);
}

int Pixels(int tenths_mm, int dpi) {
  return static_cast<int>((static_cast<long long>(tenths_mm) * dpi + 127) / 254);
}

cairo_status_t WriteTo(void* closure, const unsigned char* data, unsigned int length) {
  return plat::files::WriteAll(static_cast<plat::OutputFile*>(closure)->Fd(),
                               std::string_view(reinterpret_cast<const char*>(data), length))
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

// A printer device context and, while a document runs, its job.
struct Job {
  Printer printer;
  int paper_w = 0, paper_h = 0;  // device pixels
  HDC dc = nullptr;
  ABORTPROC abort = nullptr;
  std::unique_ptr<plat::OutputFile> out;
  cairo_surface_t* pdf = nullptr;
  std::string path;
  bool in_page = false;

  void Abandon() {
    plat::gdi::SetPrinterPage(dc, nullptr);  // false for a DC the caller deleted
    if (pdf) cairo_surface_destroy(pdf);
    pdf = nullptr;
    out.reset();  // an unfinished temporary file goes
    in_page = false;
  }
  ~Job() { Abandon(); }
};

struct State {
  std::mutex mutex;
  std::map<HDC, std::unique_ptr<Job>> jobs;
  plat::print::PrintDialogAnswerer answerer;
  DWORD dialog_failure = 0;
  std::string next_file;
  std::string last_file;
  int next_job = 1;
};

State& Shared() {
  static State state;
  return state;
}

thread_local DWORD dialog_error = 0;

// The job of a printer DC; printer DCs the caller deleted are let go first.
Job* FindJob(HDC dc) {
  State& s = Shared();
  for (auto it = s.jobs.begin(); it != s.jobs.end();) {
    if (GetDeviceCaps(it->first, TECHNOLOGY) == 0)
      it = s.jobs.erase(it);
    else
      ++it;
  }
  auto it = s.jobs.find(dc);
  return it == s.jobs.end() ? nullptr : it->second.get();
}

std::string JobPath(const DOCINFOW* info) {
  State& s = Shared();
  if (!s.next_file.empty()) return std::exchange(s.next_file, std::string());
  if (info && info->lpszOutput && *info->lpszOutput) return plat::utf8::FromUtf16(info->lpszOutput);
  std::string folder = plat::settings::Get("print_folder");
  if (folder.empty()) {
    const std::string temp = plat::PrivateTempFolder();
    if (temp.empty()) return {};
    folder = temp + "/print";
    mkdir(folder.c_str(), 0700);
  }
  std::string name = info && info->lpszDocName ? plat::utf8::FromUtf16(info->lpszDocName) : "";
  // The document name becomes part of a file name: nothing in it may leave the folder.
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name.empty() || name == "." || name == "..") name = "document";
  for (int n = 1; n < 100000; ++n) {
    const std::string path = folder + "/" + name + "-" + std::to_string(n) + ".pdf";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return path;
  }
  return {};
}

}  // namespace

namespace plat::print {

std::vector<Printer> Printers() {
  const std::string text = settings::Get("printers", "PDF:300:9:0");
  std::vector<Printer> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> f;
    for (size_t a = 0;;) {
      const size_t b = entry.find(':', a);
      f.push_back(entry.substr(a, b == std::string::npos ? std::string::npos : b - a));
      if (b == std::string::npos) break;
      a = b + 1;
    }
    if (f.empty() || f[0].empty()) continue;
    Printer p;
    p.name = utf8::ToUtf16(f[0]);
    if (f.size() > 1) p.dpi = std::clamp(std::atoi(f[1].c_str()), kMinDpi, kMaxDpi);
    if (f.size() > 2 && std::atoi(f[2].c_str()) > 0)
      p.paper = static_cast<SHORT>(std::atoi(f[2].c_str()));
    if (f.size() > 3) p.margin = std::clamp(std::atoi(f[3].c_str()), 0, kMaxMargin);
    out.push_back(p);
  }
  return out;
}

void SetPrintDialogAnswerer(PrintDialogAnswerer answerer) {
  std::lock_guard lock(Shared().mutex);
  Shared().answerer = std::move(answerer);
}

void SetPrintDialogFailure(DWORD error) {
  std::lock_guard lock(Shared().mutex);
  Shared().dialog_failure = error;
}

void SetNextJobFile(const std::string& path) {
  std::lock_guard lock(Shared().mutex);
  Shared().next_file = path;
}

std::string LastJobFile() {
  std::lock_guard lock(Shared().mutex);
  return Shared().last_file;
}

}  // namespace plat::print

BOOL GetDefaultPrinterW(LPWSTR buffer, DWORD* size) {
  if (!size) return FALSE;
  const std::u16string name = DefaultPrinterName();
  if (name.empty()) {
    *size = 0;
    return FALSE;
  }
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *size = needed;
  return TRUE;
}

BOOL OpenPrinterW(LPCWSTR name, HANDLE* printer, void*) {
  if (!printer) return FALSE;
  *printer = nullptr;
  if (!FindPrinter(View(name))) return FALSE;
  // The handle is the printer's position in the list, counted from 1.
  const auto printers = plat::print::Printers();
  for (size_t i = 0; i < printers.size(); ++i)
    if (printers[i].name == View(name)) *printer = reinterpret_cast<HANDLE>(i + 1);
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) { return printer != nullptr; }

LONG DocumentPropertiesW(HWND, HANDLE printer, LPCWSTR device, DEVMODEW* out, const DEVMODEW* in,
                         DWORD mode) {
  const auto printers = plat::print::Printers();
  const size_t index = reinterpret_cast<size_t>(printer);
  std::optional<Printer> found;
  if (index >= 1 && index <= printers.size()) found = printers[index - 1];
  if (!found && device) found = FindPrinter(View(device));
  if (!found) return -1;
  if (mode == 0) return sizeof(DEVMODEW);
  if (!(mode & DM_OUT_BUFFER) || !out) return 1;
  DEVMODEW result = DefaultMode(*found);
  if ((mode & DM_IN_BUFFER) && in) {
    if (in->dmFields & DM_ORIENTATION) result.dmOrientation = in->dmOrientation;
    if (in->dmFields & DM_PAPERSIZE) result.dmPaperSize = in->dmPaperSize;
    if (in->dmFields & DM_PAPERLENGTH) result.dmPaperLength = in->dmPaperLength;
    if (in->dmFields & DM_PAPERWIDTH) result.dmPaperWidth = in->dmPaperWidth;
    if (in->dmFields & DM_COPIES) result.dmCopies = in->dmCopies;
    if (in->dmFields & DM_COLLATE) result.dmCollate = in->dmCollate;
    result.dmFields |= in->dmFields;
  }
  *out = result;
  return 1;
}

HDC CreateDCW(LPCWSTR, LPCWSTR device, LPCWSTR, const DEVMODEW* mode) {
  std::optional<Printer> printer = FindPrinter(View(device));
  if (!printer) return nullptr;
  const DEVMODEW m = mode ? *mode : DefaultMode(*printer);
  int width = 0, height = 0;
  PaperSize(m, &width, &height);
  auto job = std::make_unique<Job>();
  job->printer = *printer;
  job->paper_w = Pixels(width, printer->dpi);
  job->paper_h = Pixels(height, printer->dpi);
  const int margin = Pixels(printer->margin, printer->dpi);
  if (job->paper_w <= 2 * margin || job->paper_h <= 2 * margin) return nullptr;
  plat::gdi::PrinterCaps caps;
  caps.dpi = printer->dpi;
  caps.printable_width = job->paper_w - 2 * margin;
  caps.printable_height = job->paper_h - 2 * margin;
  caps.paper_width = job->paper_w;
  caps.paper_height = job->paper_h;
  caps.offset_x = caps.offset_y = margin;
  HDC dc = plat::gdi::CreatePrinterDC(caps);
  job->dc = dc;
  std::lock_guard lock(Shared().mutex);
  FindJob(nullptr);  // lets go of printer DCs deleted since
  Shared().jobs[dc] = std::move(job);
  return dc;
}

int SetAbortProc(HDC dc, ABORTPROC proc) {
  std::lock_guard lock(Shared().mutex);
  Job* job = FindJob(dc);
  if (!job) return SP_ERROR;
  job->abort = proc;
  return 1;
}

int StartDocW(HDC dc, const DOCINFOW* info) {
  std::lock_guard lock(Shared().mutex);
  Job* job = FindJob(dc);
  if (!job || job->pdf) return SP_ERROR;
  job->path = JobPath(info);
  if (job->path.empty()) return SP_ERROR;
  job->out = std::make_unique<plat::OutputFile>();
  std::string error;
  if (!job->out->Open(job->path, &error)) {
    job->out.reset();
    return SP_ERROR;
  }
  const double scale = 72.0 / job->printer.dpi;
  job->pdf = cairo_pdf_surface_create_for_stream(WriteTo, job->out.get(), job->paper_w * scale,
                                                 job->paper_h * scale);
  if (cairo_surface_status(job->pdf) != CAIRO_STATUS_SUCCESS) {
    job->Abandon();
    return SP_ERROR;
  }
  return Shared().next_job++;
}

int StartPage(HDC dc) {
  ABORTPROC abort = nullptr;
  {
    std::lock_guard lock(Shared().mutex);
    Job* job = FindJob(dc);
    if (!job || !job->pdf || job->in_page) return SP_ERROR;
    job->in_page = true;
    abort = job->abort;
    // Every page starts blank; only what is drawn inside the page reaches it.
    plat::gdi::SetPrinterPage(dc, job->pdf);
  }
  if (abort && !abort(dc, 0)) {
    AbortDoc(dc);
    return SP_APPABORT;
  }
  return 1;
}

int EndPage(HDC dc) {
  ABORTPROC abort = nullptr;
  {
    std::lock_guard lock(Shared().mutex);
    Job* job = FindJob(dc);
    if (!job || !job->pdf || !job->in_page) return SP_ERROR;
    abort = job->abort;
  }
  // The abort procedure runs outside the lock: it may pump messages that print.
  if (abort && !abort(dc, 0)) {
    AbortDoc(dc);
    return SP_APPABORT;
  }
  std::lock_guard lock(Shared().mutex);
  Job* job = FindJob(dc);
  if (!job || !job->pdf) return SP_ERROR;
  job->in_page = false;
  plat::gdi::SetPrinterPage(dc, nullptr);
  cairo_surface_show_page(job->pdf);
  return cairo_surface_status(job->pdf) == CAIRO_STATUS_SUCCESS ? 1 : SP_ERROR;
}

int EndDoc(HDC dc) {
  std::lock_guard lock(Shared().mutex);
  Job* job = FindJob(dc);
  if (!job || !job->pdf || job->in_page) return SP_ERROR;
  cairo_surface_finish(job->pdf);
  const bool written = cairo_surface_status(job->pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(job->pdf);
  job->pdf = nullptr;
  std::string error;
  if (!written || !job->out->Commit(&error)) {
    job->Abandon();
    return SP_ERROR;
  }
  job->out.reset();
  Shared().last_file = job->path;
  return 1;
}

int AbortDoc(HDC dc) {
  std::lock_guard lock(Shared().mutex);
  Job* job = FindJob(dc);
  if (!job) return SP_ERROR;
  job->Abandon();
  return 1;
}

BOOL PrintDlgW(PRINTDLGW* pd) {
  dialog_error = 0;
  if (!pd) return FALSE;
  plat::print::PrintDialogAnswerer answerer;
  DWORD failure = 0;
  {
    std::lock_guard lock(Shared().mutex);
    failure = Shared().dialog_failure;
    answerer = Shared().answerer;
  }
  const std::u16string name = DefaultPrinterName();
  if (pd->Flags & PD_RETURNDEFAULT) {
    std::optional<Printer> printer = FindPrinter(name);
    if (!printer) {
      dialog_error = PDERR_NODEFAULTPRN;
      return FALSE;
    }
    pd->hDevMode = DefaultMode(*printer);
    pd->hDevNames = name;
    return TRUE;
  }
  if (failure) {
    dialog_error = failure;
    return FALSE;
  }
  // A headless run has nobody to answer: the dialog is cancelled.
  if (!answerer || !answerer(*pd)) return FALSE;
  if (pd->hDevNames.empty()) pd->hDevNames = name;
  std::optional<Printer> printer = FindPrinter(pd->hDevNames);
  if (!printer) {
    dialog_error = PDERR_PRINTERNOTFOUND;
    return FALSE;
  }
  if (!pd->hDevMode) pd->hDevMode = DefaultMode(*printer);
  if (pd->Flags & PD_RETURNDC)
    pd->hDC = CreateDCW(nullptr, pd->hDevNames.c_str(), nullptr, &*pd->hDevMode);
  return TRUE;
}

DWORD PrintDlgExtendedError() { return dialog_error; }
