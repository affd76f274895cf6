// The RunExcel family and SaveExcel on the office stand-in: the sheet the application keeps
// cell by cell (header band geometry, values with their apostrophes, alignments, number
// formats, the summary row above or below, repeated values left out), and where SaveExcel
// saves or does not.
#include "grid/export/run_excel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "grid/core/tests/grid_fixture.h"
#include "grid/export/grid_export.h"
#include "gridkit/office/cell_names.h"
#include "platform/office/excel_automation.h"
#include "platform/office/sheet_model.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "testing/command.h"
#include "testing/prompt_capture.h"
#include "testing/temp_dir.h"

namespace {

using gridtest::CComVariant;
using plat::office::SheetModel;
using plat::office::SheetRange;

class RunExcel : public gridtest::GridPage {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
    plat::office::ClearAutomationJournal();
    plat::office::ClearWorkbookModels();
  }
  void TearDown() override {
    // The workbooks this process saved in the private folder to be shown.
    const std::string prefix = "Excel-" + std::to_string(::getpid()) + "-";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(plat::PrivateTempFolder(), ec))
      if (e.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(e.path(), ec);
    GridPage::TearDown();
  }
  void Bound(std::u16string_view format) {
    MakeGrid();
    ASSERT_EQ(Put(u"Format", CComVariant(format)), S_OK);
    ASSERT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
  }
  const SheetModel& Sheet() {
    const auto books = plat::office::WorkbookModels();
    EXPECT_EQ(books.size(), 1u);
    return *books.back()->sheets[0];
  }
  // The last value sent to one cell, as the journal has it ("Range A4:A4", "Range.Value=x").
  std::u16string Value(uint32_t row, uint32_t col) {
    std::u16string name;
    EXPECT_TRUE(gridkit::CellName(static_cast<int>(row), static_cast<int>(col), &name));
    const std::u16string range = u"Range " + name + u":" + name;
    std::u16string current, out = u"<none>";
    for (const std::u16string& call : plat::office::AutomationJournal()) {
      if (call.rfind(u"Range ", 0) == 0) current = call;
      if (call.rfind(u"Range.Value=", 0) == 0 && current == range) out = call.substr(12);
    }
    return out;
  }
  std::u16string Format(uint32_t row, uint32_t col) {
    return Sheet().cells.at({row, col}).number_format;
  }
  // The last value of a property put on exactly this one cell.
  std::u16string Property(uint32_t row, uint32_t col, std::u16string_view name) {
    std::u16string out;
    for (const auto& p : Sheet().properties)
      if (p.range == SheetRange{row, col, row, col} && p.name == name) out = p.value;
    return out;
  }
  static bool Journaled(std::u16string_view prefix) {
    for (const std::u16string& call : plat::office::AutomationJournal())
      if (call.rfind(prefix, 0) == 0) return true;
    return false;
  }

  testkit::TempDir dir_;
  testkit::PromptCapture prompts_;
};

TEST_F(RunExcel, BandsTitlesRowsAndSummaryBelow) {
  Bound(
      u"<X>id=x title=Top<G>id=g title=Grp<C>id=ID title=Code</C><C>id=NAME title=Name</C></G>"
      u"</X><C>id=QTY title=Qty sum=@sum</C><C>id=AMT title=Amt align=center</C>");
  ds_->Table().SetString(1, 0, u"007", 0);
  Put(u"ViewSummary", CComVariant(1L));
  Call(u"RunExcel", {CComVariant(u"Sheet A")});
  EXPECT_TRUE(Journaled(u"Sheet.Name=Sheet A"));
  EXPECT_TRUE(Journaled(u"Visible=1"));
  EXPECT_FALSE(Journaled(u"Application.Quit"));
  // The application stays shown: the workbook is saved in the private folder to be opened.
  EXPECT_TRUE(
      Journaled(u"Sheet.SaveAs " + plat::utf8::ToUtf16(plat::PrivateTempFolder() + "/Excel-" +
                                                       std::to_string(::getpid()) + "-")));
  // Title band on row 0 over A:B, group band on row 1, the titles on row 2; Qty and Amt have
  // no band cell and span all three header rows.
  const std::vector<SheetRange> merges = Sheet().merges;
  for (const SheetRange& want : {SheetRange{0, 0, 0, 1}, SheetRange{1, 0, 1, 1},
                                 SheetRange{0, 2, 2, 2}, SheetRange{0, 3, 2, 3}})
    EXPECT_NE(std::find(merges.begin(), merges.end(), want), merges.end())
        << want.row1 << "," << want.col1 << ":" << want.row2 << "," << want.col2;
  EXPECT_EQ(Sheet().cells.at({0, 0}).value, u"Top");
  EXPECT_EQ(Sheet().cells.at({1, 0}).value, u"Grp");
  EXPECT_EQ(Value(2, 1), u"Name");
  EXPECT_EQ(Sheet().cells.at({0, 2}).value, u"Qty");
  // Rows from row 3: text cells with an apostrophe (RunExcelOption -1), numbers plain with
  // their number formats and alignment.
  EXPECT_EQ(Value(3, 0), u"'a");
  EXPECT_EQ(Value(4, 0), u"'007");
  EXPECT_EQ(Value(3, 2), u"1");
  EXPECT_EQ(Format(3, 2), u"#,##0");
  EXPECT_EQ(Value(3, 3), u"12.34");
  EXPECT_EQ(Format(3, 3), u"#,##0.00");
  EXPECT_EQ(Property(3, 2, u"HorizontalAlignment"), u"-4152");
  EXPECT_EQ(Property(3, 3, u"HorizontalAlignment"), u"-4108");
  EXPECT_EQ(Property(3, 0, u"HorizontalAlignment"), u"-4131");
  EXPECT_EQ(Property(3, 0, u"Borders.LineStyle"), u"1");
  // The summary row follows the last row; only QTY has a definition.
  EXPECT_EQ(Value(6, 2), u"6");
  EXPECT_EQ(Property(6, 2, u"HorizontalAlignment"), u"-4152");
  EXPECT_EQ(Value(6, 0), u"<none>");
  // Widths in digits of the grid font, rounded up.
  EXPECT_EQ(Sheet().column_widths.size(), 4u);
}

TEST_F(RunExcel, SummaryAboveWithoutOptionsAndSuppressedRepeats) {
  Bound(u"<C>id=FLAG title=F suppress=1</C><C>id=ID title=Code</C><C>id=QTY sum=@sum</C>");
  ds_->Table().SetString(1, 0, u"007", 0);
  Put(u"ViewSummary", CComVariant(2L));
  Put(u"RunExcelOption", CComVariant(0L));
  Call(u"RunExcelSheetEx", {CComVariant(u"S"), CComVariant(true), CComVariant(false)});
  // Header row 0, summary row 1, rows from 2; nothing pasted without the title option.
  EXPECT_TRUE(Sheet().pasted.empty());
  EXPECT_EQ(Value(1, 2), u"6");
  EXPECT_EQ(Value(2, 1), u"a");
  EXPECT_EQ(Value(3, 1), u"'007");  // a numeric-looking text keeps its zeros
  // FLAG is T, F, T: no repeat. Rows 0 and 2 repeat nothing either.
  EXPECT_EQ(Value(2, 0), u"T");
  EXPECT_EQ(Value(3, 0), u"F");
  ds_->Table().SetString(2, 4, u"F", 0);  // now rows 1 and 2 hold F
  plat::office::ClearWorkbookModels();
  plat::office::ClearAutomationJournal();
  Call(u"RunExcelSheetEx", {CComVariant(u"S"), CComVariant(true), CComVariant(false)});
  EXPECT_EQ(Value(4, 0), u"<none>");
  EXPECT_EQ(Property(4, 0, u"Borders.LineStyle"), u"1") << "a cell left out keeps its format";
  plat::office::ClearWorkbookModels();
  plat::office::ClearAutomationJournal();
  Call(u"RunExcelSheetEx", {CComVariant(u"S"), CComVariant(false), CComVariant(false)});
  EXPECT_EQ(Value(4, 0), u"F");
}

TEST_F(RunExcel, SaveExcelSavesOnlyToAFolderAndQuits) {
  Bound(u"<C>id=ID title=Code</C>");
  // A bare file name: written, never saved.
  Call(u"SaveExcel", {CComVariant(u"S"), CComVariant(false), CComVariant(false), CComVariant(false),
                      CComVariant(u"bare.xls")});
  EXPECT_TRUE(Journaled(u"Sheet.Name=S"));
  EXPECT_FALSE(Journaled(u"Sheet.SaveAs"));
  EXPECT_FALSE(Journaled(u"Visible"));
  // A path in a folder that does not exist yet: the folders are made and the sheet saved.
  plat::office::ClearAutomationJournal();
  const std::string path = dir_ / "new/deeper/book.xls";
  Call(u"SaveExcel", {CComVariant(u"S"), CComVariant(false), CComVariant(false), CComVariant(false),
                      CComVariant(plat::utf8::ToUtf16(path))});
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "new/deeper"));
  EXPECT_TRUE(Journaled(u"Sheet.SaveAs " + plat::utf8::ToUtf16(path)));
  EXPECT_TRUE(Journaled(u"Application.Quit"));
  // xlrd reads the title and the rows (the apostrophe keeps "a" text and is not part of it).
  const std::string dump =
      testkit::RunCommand("/usr/bin/python3 " + std::string(PLEXO_SOURCE_DIR) +
                          "/platform/office/tests/data/book_check.py xls '" + path + "' 2>&1");
  EXPECT_NE(dump.find("sheet 0 'S'\ncell 0 0 0 str 'Code'\ncell 0 1 0 str 'a'\n"
                      "cell 0 2 0 str 'b'\ncell 0 3 0 str 'c'\n"),
            std::string::npos)
      << dump;
  // A name of another kind goes through the save dialog; cancelling it writes nothing.
  plat::office::ClearAutomationJournal();
  std::vector<plat::FileDialogRequest> asked;
  plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest& r) {
    asked.push_back(r);
    return plat::FileDialogAnswer{};
  });
  Call(u"SaveExcel", {CComVariant(u"S"), CComVariant(false), CComVariant(false), CComVariant(false),
                      CComVariant(plat::utf8::ToUtf16(dir_ / "run.sh"))});
  plat::PromptService::SetFileAnswerer(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].first, u"Excel Files(*.xls)");
  EXPECT_TRUE(plat::office::AutomationJournal().empty());
  // Too long a sheet name: the length box, nothing written.
  testkit::PromptCapture boxes;
  Call(u"RunExcel", {CComVariant(std::u16string(32, u's'))});
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Records()[0].caption, u"SheetName SizeOver");
  EXPECT_TRUE(plat::office::AutomationJournal().empty());
}

}  // namespace
