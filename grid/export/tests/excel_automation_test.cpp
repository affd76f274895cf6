// The automation client against the spreadsheet application's stand-in: the calls each
// operation makes as the application's journal records them, the texts of its message boxes,
// and the completion notice the progress dialog gets before every box.
#include "grid/export/excel_automation.h"

#include <gtest/gtest.h>

#include "grid/export/grid_export.h"
#include "platform/office/excel_automation.h"
#include "platform/office/sheet_model.h"
#include "platform/sys/utf8.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/prompt_capture.h"

namespace {

using gridexport::CExcelAutomation;

// A window that records the progress notices it gets.
std::vector<WPARAM> g_notices;
LRESULT NoticeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == gridexport::ExportProgress) {
    g_notices.push_back(wParam);
    return 1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ExcelClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
    plat::office::ClearAutomationJournal();
    plat::office::ClearWorkbookModels();
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = &NoticeProc;
    wc.lpszClassName = u"ExportNoticeWindow";
    RegisterClassExW(&wc);
    window_ = CreateWindowExW(0, u"ExportNoticeWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
    g_notices.clear();
  }
  void TearDown() override {
    DestroyWindow(window_);
    plat::office::SetApplicationVersion({});
  }
  std::vector<std::u16string> Journal() { return plat::office::AutomationJournal(); }
  std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> texts;
    for (const plat::PromptRecord& r : prompts_.Records())
      texts.push_back(r.caption + u": " + r.text);
    return texts;
  }

  testkit::PromptCapture prompts_;
  HWND window_ = nullptr;
};

TEST_F(ExcelClient, WritesCellsOfANewWorkbook) {
  CExcelAutomation xl;
  ASSERT_EQ(xl.Open(0, true), S_OK);
  ASSERT_EQ(xl.SetSheetName(u"Rows"), S_OK);
  ASSERT_EQ(xl.SelectColumn(3), S_OK);
  ASSERT_EQ(xl.SetColumnWidth(12), S_OK);
  ASSERT_EQ(xl.SelectBlock(0, 0, 1, 2, true), S_OK);
  ASSERT_EQ(xl.SetBorderLineStyle(gridexport::xlContinuous), S_OK);
  ASSERT_EQ(xl.SetHorizontalAlignment(gridexport::xlCenter), S_OK);
  ASSERT_EQ(xl.SetInteriorColor(0x0000FF), S_OK);
  ASSERT_EQ(xl.SetFont(u"Malgun Gothic", 9, 1, 0, 1), S_OK);
  ASSERT_EQ(xl.SetNumberFormat(u"@"), S_OK);
  ASSERT_EQ(xl.SetValue(u"Total"), S_OK);
  ASSERT_EQ(xl.SetValue(nullptr), S_OK);
  ASSERT_EQ(xl.SelectCell(2, 1), S_OK);
  ASSERT_EQ(xl.SetNumberFormatDecimals(0), S_OK);
  ASSERT_EQ(xl.SetNumberFormatDecimals(2), S_OK);
  ASSERT_EQ(xl.Select(), S_OK);
  ASSERT_EQ(xl.Select(), S_OK);  // sends nothing once it succeeded
  ASSERT_EQ(xl.PasteAt(4, u"<HTML>doc</HTML>"), S_OK);
  const std::vector<std::u16string> want = {u"Visible=1",
                                            u"Workbooks.Add -4167",
                                            u"Worksheets #1",
                                            u"Sheet.Name=Rows",
                                            u"Range D1:D1",
                                            u"Range.ColumnWidth=12",
                                            u"Range A1:C2",
                                            u"Range.Merge A1:C2",
                                            u"Borders.LineStyle=1",
                                            u"Range.HorizontalAlignment=-4108",
                                            u"Interior.Color=255",
                                            u"Font.Name=Malgun Gothic",
                                            u"Font.Size=9",
                                            u"Font.Bold=1",
                                            u"Font.Italic=0",
                                            u"Font.Underline=2",
                                            u"Range.NumberFormat=@",
                                            u"Range.Value=Total",
                                            u"Range B3:B3",
                                            u"Range.NumberFormat=#,##0",
                                            u"Range.NumberFormat=#,##0.00",
                                            u"Range.Select",
                                            u"Range A5:A5",
                                            u"Sheet.Paste A5"};
  EXPECT_EQ(Journal(), want);
  const auto books = plat::office::WorkbookModels();
  ASSERT_EQ(books.size(), 1u);
  const auto& sheet = *books[0]->sheets.at(0);
  EXPECT_EQ(sheet.name, u"Rows");
  EXPECT_EQ(sheet.merges, (std::vector<plat::office::SheetRange>{{0, 0, 1, 2}}));
  EXPECT_EQ(sheet.cells.at({0, 0}).value, u"Total");
  EXPECT_EQ(sheet.column_widths.at(3), 12);
  ASSERT_EQ(sheet.pasted.size(), 1u);
  EXPECT_EQ(sheet.pasted[0].row, 4u);
  EXPECT_EQ(sheet.pasted[0].html, u"<HTML>doc</HTML>");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ExcelClient, FailuresShowTheirBoxAfterTheCompletionNotice) {
  CExcelAutomation xl;
  xl.SetProgressWindow(window_);
  ASSERT_EQ(xl.Open(0, false), S_OK);
  plat::office::ClearAutomationJournal();
  // The stand-in writes no workbook files: a save fails, and says so.
  EXPECT_EQ(xl.SaveAsDbf(u"/tmp/x.dbf", u"dbf3"), DISP_E_EXCEPTION);
  EXPECT_EQ(xl.SaveAsDbf(u"/tmp/x.dbf", u"DBF9"), DISP_E_EXCEPTION);
  // A path that cannot be opened is saved through SaveAs with both passwords left out.
  EXPECT_EQ(xl.Save(u"/nonexistent/a.xls"), DISP_E_EXCEPTION);
  EXPECT_EQ(xl.PrintOut(), S_OK);  // after its box
  EXPECT_EQ(xl.SelectCell(0, 16384), E_INVALIDARG);
  EXPECT_EQ(Journal(), (std::vector<std::u16string>{
                           u"Sheet.SaveAs /tmp/x.dbf 8", u"Sheet.SaveAs /tmp/x.dbf 11",
                           u"Sheet.SaveAs /nonexistent/a.xls", u"Sheet.PrintOut"}));
  const std::vector<std::u16string> boxes = {
      u"DBF Error: IDispatch::Invoke(SaveAs) failed with 80020009",
      u"DBF Error: IDispatch::Invoke(SaveAs) failed with 80020009",
      u"Excel Error: /nonexistent/a.xls\nThis file cannot be saved to this location.\nPlease "
      u"check to the file ,It is in use or make sure to read.\r\n\r\nIDispatch::Invoke(SaveAs) "
      u"failed with 80020009",
      u"Excel Error: Sheet.PrintOut Invoke Failed",
      u"Excel Error: Column 16385 is beyond the sheet's last column."};
  EXPECT_EQ(Boxes(), boxes);
  EXPECT_EQ(g_notices, std::vector<WPARAM>(boxes.size(), 6));
}

TEST_F(ExcelClient, VersionsAndSessionsThatOpenNothing) {
  struct Case {
    std::u16string_view version;
    HRESULT is97, is12;
  };
  for (const Case& c :
       {Case{u"8.0", S_OK, E_FAIL}, Case{u"8.00", E_FAIL, E_FAIL}, Case{u"11.0", E_FAIL, E_FAIL},
        Case{u"12.0", E_FAIL, S_OK}, Case{u"16.0", E_FAIL, S_OK}}) {
    plat::office::SetApplicationVersion(std::u16string(c.version));
    CExcelAutomation xl;
    ASSERT_EQ(xl.Open(0, false), S_OK);
    EXPECT_EQ(xl.IsExcel97(), c.is97);
    EXPECT_EQ(xl.IsExcel12OrLater(), c.is12);
  }
  plat::office::ClearAutomationJournal();
  CExcelAutomation none;
  EXPECT_EQ(none.Open(3, true), S_OK);
  EXPECT_EQ(none.SelectCell(0, 0), E_FAIL);
  EXPECT_EQ(none.SetValue(u"x"), E_FAIL);
  EXPECT_TRUE(Journal().empty());
  {
    CExcelAutomation xl;
    ASSERT_EQ(xl.Open(0, false), S_OK);
    plat::office::ClearAutomationJournal();
    EXPECT_EQ(xl.Quit(), S_OK);
    EXPECT_EQ(xl.CloseWorkbooks(), S_OK);
    EXPECT_EQ(Journal(), (std::vector<std::u16string>{u"Workbooks.Close", u"Application.Quit"}));
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(CExcelAutomation::IsExcelInstalled(true), 1);
}

}  // namespace
