// Printing: printers, their device modes, printer device contexts and print jobs. There is
// no paper here: a job becomes a PDF file. The printers are the setting "printers" (entries
// "name:dpi:paper code:margin in 0.1 mm" separated by ";"; by default one printer "PDF",
// 300 dpi, A4, no margin) and the default one the setting "default_printer" (default the
// first printer; an empty value means no default printer). A job writes
// "<print_folder>/<document name>-<n>.pdf" (setting "print_folder", default "print" in the
// private temporary folder) through a temporary file renamed at EndDoc; an aborted job leaves
// no file. The print dialog is answered like the other common dialogs: by a test's answerer,
// or cancelled in a headless run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/types.h"

using HANDLE = void*;

// Device mode fields.
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_COLLATE = 0x00008000;
constexpr SHORT DMORIENT_PORTRAIT = 1;
constexpr SHORT DMORIENT_LANDSCAPE = 2;
constexpr SHORT DMPAPER_A4 = 9;
constexpr SHORT DMPAPER_USER = 256;
// DocumentPropertiesW modes.
constexpr DWORD DM_OUT_BUFFER = 2;
constexpr DWORD DM_IN_BUFFER = 8;
constexpr int CCHDEVICENAME = 32;

struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME] = {};
  WORD dmSize = sizeof(DEVMODEW);
  DWORD dmFields = 0;
  SHORT dmOrientation = DMORIENT_PORTRAIT;
  SHORT dmPaperSize = DMPAPER_A4;
  SHORT dmPaperLength = 0;  // 0.1 mm, with DMPAPER_USER
  SHORT dmPaperWidth = 0;
  SHORT dmCopies = 1;
  SHORT dmCollate = 0;
};

struct DOCINFOW {
  int cbSize = sizeof(DOCINFOW);
  LPCWSTR lpszDocName = nullptr;
  LPCWSTR lpszOutput = nullptr;  // a file of the caller's choice; null: the print folder
  LPCWSTR lpszDatatype = nullptr;
  DWORD fwType = 0;
};

using ABORTPROC = BOOL (*)(HDC dc, int error);
// What a page start or end answers when the abort procedure stopped the job.
constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;

// The default printer's name; false (size set to the length needed with its NUL) when the
// buffer is too small, or when there is no default printer (size 0).
BOOL GetDefaultPrinterW(LPWSTR buffer, DWORD* size);
BOOL OpenPrinterW(LPCWSTR name, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);
// Mode 0: the size of the device mode; DM_OUT_BUFFER writes the printer's device mode (its
// defaults, merged with `in` under DM_IN_BUFFER for the fields `in` names) into `out`.
// Returns IDOK (1), or a negative value for an unknown printer.
LONG DocumentPropertiesW(HWND owner, HANDLE printer, LPCWSTR device, DEVMODEW* out,
                         const DEVMODEW* in, DWORD mode);
// A printer device context of the device (a printer name) with the device mode's paper and
// orientation (the printer's defaults without one); null for an unknown printer.
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* mode);
int SetAbortProc(HDC dc, ABORTPROC proc);
// The job: a positive job id, or 0 or below when it cannot start (no file can be made).
int StartDocW(HDC dc, const DOCINFOW* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

// The print dialog.
constexpr DWORD PD_ALLPAGES = 0x00000000;
constexpr DWORD PD_SELECTION = 0x00000001;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_COLLATE = 0x00000010;
constexpr DWORD PD_PRINTTOFILE = 0x00000020;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;
// CommDlgExtendedError's answer when no printer can be had.
constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;

// The dialog's request and result. The device mode and name are values owned by the
// structure (the platform's movable memory blocks have no stand-in).
struct PRINTDLGW {
  DWORD lStructSize = sizeof(PRINTDLGW);
  HWND hwndOwner = nullptr;
  std::optional<DEVMODEW> hDevMode;
  std::u16string hDevNames;  // the chosen printer
  HDC hDC = nullptr;
  DWORD Flags = 0;
  WORD nFromPage = 0;
  WORD nToPage = 0;
  WORD nMinPage = 0;
  WORD nMaxPage = 0;
  WORD nCopies = 1;
};
// With PD_RETURNDEFAULT: the default printer's device mode and name, no dialog. Otherwise
// the dialog: what the answerer chose (printer, device mode, range, copies, collation),
// with a device context under PD_RETURNDC. FALSE when cancelled (CommDlgExtendedError 0) or
// when it fails (its error code).
BOOL PrintDlgW(PRINTDLGW* pd);
// The error of the calling thread's last print dialog that failed (0 after a cancel).
DWORD PrintDlgExtendedError();

namespace plat::print {

struct Printer {
  std::u16string name;
  int dpi = 300;
  SHORT paper = DMPAPER_A4;
  int margin = 0;  // unprintable margin on every side, 0.1 mm
};
// The printers of the setting, in order.
std::vector<Printer> Printers();

// What the print dialog's user does: fills the dialog's choice and answers true (Print) or
// false (Cancel). Without an answerer the dialog is cancelled. Null removes it.
using PrintDialogAnswerer = std::function<bool(PRINTDLGW& pd)>;
void SetPrintDialogAnswerer(PrintDialogAnswerer answerer);
// A failure the shown dialog reports instead of showing itself (for tests); 0 clears it.
void SetPrintDialogFailure(DWORD error);

// The file the next job writes, in place of one in the print folder (once).
void SetNextJobFile(const std::string& path);
// The file of the last job that ended with EndDoc.
std::string LastJobFile();

}  // namespace plat::print
