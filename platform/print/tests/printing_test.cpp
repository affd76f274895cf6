// Printing as PDF jobs: printers from the setting, device modes, printer device contexts with
// the printer's capabilities, jobs read back by pdfinfo, aborted jobs that leave nothing,
// and the print dialog with its answerer, its cancel and its failure.
#include "platform/print/printing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/gdi/dc.h"
#include "platform/sys/settings.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using plat::settings::ScopedSetting;

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Prints one text per page through a printer DC.
int PrintPages(HDC dc, const DOCINFOW& info, std::initializer_list<const char16_t*> texts) {
  if (StartDocW(dc, &info) <= 0) return -1;
  for (const char16_t* text : texts) {
    if (StartPage(dc) <= 0) return -1;
    SetMapMode(dc, MM_LOMETRIC);
    TextOutW(dc, 200, -200, text, static_cast<int>(std::u16string_view(text).size()));
    if (EndPage(dc) <= 0) return -1;
  }
  return EndDoc(dc);
}

TEST(Printing, PrintersDeviceModesAndCapabilities) {
  ScopedSetting printers("printers", "Office:600:8:50;PDF");
  ScopedSetting chosen("default_printer", "PDF");
  auto list = plat::print::Printers();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].dpi, 600);
  EXPECT_EQ(list[0].paper, 8);
  EXPECT_EQ(list[1].dpi, 300);
  WCHAR name[40];
  DWORD size = 40;
  ASSERT_TRUE(GetDefaultPrinterW(name, &size));
  EXPECT_EQ(std::u16string(name), u"PDF");
  HANDLE printer = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Nowhere", &printer, nullptr));
  ASSERT_TRUE(OpenPrinterW(u"Office", &printer, nullptr));
  DEVMODEW in;
  in.dmFields = DM_ORIENTATION;
  in.dmOrientation = DMORIENT_LANDSCAPE;
  DEVMODEW mode;
  ASSERT_EQ(
      DocumentPropertiesW(nullptr, printer, u"Office", &mode, &in, DM_IN_BUFFER | DM_OUT_BUFFER),
      1);
  EXPECT_EQ(mode.dmPaperSize, 8);
  EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);
  ClosePrinter(printer);
  // A3 landscape at 600 dpi with a 5 mm margin.
  HDC dc = CreateDCW(nullptr, u"Office", nullptr, &mode);
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 9921);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 7016);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 118);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 9921 - 2 * 118);
  DeleteDC(dc);
  EXPECT_EQ(CreateDCW(nullptr, u"Nowhere", nullptr, nullptr), nullptr);
  ScopedSetting none("default_printer", "");
  size = 40;
  EXPECT_FALSE(GetDefaultPrinterW(name, &size));
}

TEST(Printing, JobsBecomePdfFilesAndAbortedJobsLeaveNothing) {
  testkit::TempDir dir;
  ScopedSetting folder("print_folder", dir.path());
  HDC dc = CreateDCW(nullptr, u"PDF", nullptr, nullptr);
  ASSERT_TRUE(dc);
  DOCINFOW info;
  info.lpszDocName = u"Report/1";
  ASSERT_EQ(PrintPages(dc, info, {u"first page", u"second page"}), 1);
  const std::string file = dir / "Report_1-1.pdf";
  EXPECT_EQ(plat::print::LastJobFile(), file);
  auto pages = testkit::RunProgram("pdfinfo", file, dir);
  EXPECT_NE(pages.out.find("Pages:           2"), std::string::npos) << pages.out;
  EXPECT_NE(pages.out.find("595.2 x 841.92 pts"), std::string::npos) << pages.out;
  // The pages hold their text as text, in page order.
  auto text = testkit::RunProgram("pdftotext", file + " -", dir);
  EXPECT_NE(text.out.find("first page\n\n\fsecond page"), std::string::npos) << text.out;
  // Only what is drawn between a page's start and its end reaches the page.
  plat::print::SetNextJobFile(dir / "between.pdf");
  SetMapMode(dc, MM_TEXT);
  ASSERT_GT(StartDocW(dc, &info), 0);
  TextOutW(dc, 100, 100, u"before", 6);
  ASSERT_GT(StartPage(dc), 0);
  TextOutW(dc, 100, 100, u"inside", 6);
  ASSERT_GT(EndPage(dc), 0);
  TextOutW(dc, 100, 200, u"after", 5);
  ASSERT_GT(EndDoc(dc), 0);
  text = testkit::RunProgram("pdftotext", dir / "between.pdf" + " -", dir);
  EXPECT_EQ(text.out, "inside\n\n\f") << text.out;
  // A second job of the same name takes the next number; an aborted one leaves no file.
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_EQ(AbortDoc(dc), 1);
  EXPECT_FALSE(Exists(dir / "Report_1-2.pdf"));
  // An abort procedure that answers FALSE ends the job at the page's end.
  SetAbortProc(dc, [](HDC, int) -> BOOL { return FALSE; });
  ASSERT_GT(StartDocW(dc, &info), 0);
  EXPECT_EQ(StartPage(dc), SP_APPABORT);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_FALSE(Exists(dir / "Report_1-2.pdf"));
  DeleteDC(dc);
  // The caller names the file.
  HDC again = CreateDCW(nullptr, u"PDF", nullptr, nullptr);
  plat::print::SetNextJobFile(dir / "named.pdf");
  ASSERT_EQ(PrintPages(again, info, {u"one"}), 1);
  EXPECT_TRUE(Exists(dir / "named.pdf"));
  DeleteDC(again);
}

TEST(Printing, PrintDialog) {
  ScopedSetting printers("printers", "PDF;Wide:300:8:0");
  PRINTDLGW pd;
  pd.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgW(&pd));
  EXPECT_EQ(pd.hDevNames, u"PDF");
  ASSERT_TRUE(pd.hDevMode);
  // Without an answerer (a headless run) the dialog is cancelled: no error.
  PRINTDLGW shown;
  shown.Flags = PD_RETURNDC;
  EXPECT_FALSE(PrintDlgW(&shown));
  EXPECT_EQ(PrintDlgExtendedError(), 0u);
  plat::print::SetPrintDialogAnswerer([](PRINTDLGW& d) {
    d.hDevNames = u"Wide";
    d.nFromPage = 2;
    d.nToPage = 3;
    d.nCopies = 2;
    d.Flags |= PD_COLLATE;
    return true;
  });
  ASSERT_TRUE(PrintDlgW(&shown));
  ASSERT_TRUE(shown.hDC);
  EXPECT_EQ(GetDeviceCaps(shown.hDC, PHYSICALWIDTH), 3508);  // A3 at 300 dpi
  EXPECT_EQ(shown.nCopies, 2);
  DeleteDC(shown.hDC);
  plat::print::SetPrintDialogAnswerer(nullptr);
  plat::print::SetPrintDialogFailure(0x1005);
  EXPECT_FALSE(PrintDlgW(&shown));
  EXPECT_EQ(PrintDlgExtendedError(), 0x1005u);
  plat::print::SetPrintDialogFailure(0);
  ScopedSetting none("default_printer", "");
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(PrintDlgExtendedError(), PDERR_NODEFAULTPRN);
}

}  // namespace
