// ExportDBF through the office stand-in: the table that python3-dbfread reads back, the
// refusals shown in boxes (a later application version, header groups, length checks), the
// replace question and the column map (every bound column goes out, shown or hidden; a
// column without a dataset column only when hidden).
#include "grid/export/dbf_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "grid/core/tests/grid_fixture.h"
#include "grid/export/grid_export.h"
#include "platform/office/excel_automation.h"
#include "platform/office/sheet_model.h"
#include "platform/sys/prompt.h"
#include "testing/prompt_capture.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using gridtest::CComVariant;

class DbfExport : public gridtest::GridPage {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
    plat::office::SetApplicationVersion(u"11.0");
  }
  void TearDown() override {
    plat::office::SetApplicationVersion({});
    GridPage::TearDown();
  }
  void Bound(std::u16string_view format) {
    MakeGrid();
    ASSERT_EQ(Put(u"Format", CComVariant(format)), S_OK);
    ASSERT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
  }
  void Export(const std::string& path, std::u16string_view type) {
    Call(u"ExportDBF",
         {CComVariant(plat::utf8::ToUtf16(path)), CComVariant(false), CComVariant(type)});
  }
  std::string Read(const std::string& path) {
    const testkit::Outcome o = testkit::RunProgram("/usr/bin/python3",
                                                   "-c 'import sys, dbfread\n"
                                                   "t = dbfread.DBF(sys.argv[1])\n"
                                                   "print([(f.name, f.type) for f in t.fields])\n"
                                                   "for r in t: print(list(r.values()))' '" +
                                                       path + "'",
                                                   dir_);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
  }

  testkit::PromptCapture prompts_;
  testkit::TempDir dir_;
};

TEST_F(DbfExport, RowsReadBackByDbfread) {
  // FLAG is hidden but bound: it keeps its field. The shown constant column K has no
  // dataset column and stays out.
  Bound(
      u"<C>id=ID title=CODE</C><C>id=QTY title=QTY</C><C>id=AMT title=AMT</C>"
      u"<C>id=FLAG title=FLAG show=false</C><C>id=K value='x' title=K</C>");
  ds_->Table().SetString(1, 0, u"007", 0);
  const std::string path = dir_ / "new/rows.dbf";
  Export(path, u"dbf3");
  EXPECT_EQ(prompts_.Count(), 0u);
  EXPECT_EQ(Read(path),
            "[('CODE', 'C'), ('QTY', 'N'), ('AMT', 'N'), ('FLAG', 'C')]\n"
            "['a', 1, 12.34, 'T']\n['007', 2, 3.0, 'F']\n['c', 3, 0.5, 'T']\n");
  // The replace question: Cancel keeps the file.
  const auto before = std::filesystem::last_write_time(path);
  prompts_.AnswerAlways(IDCANCEL);
  Export(path, u"DBF4");
  ASSERT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(prompts_.Records()[0].caption, u"Save As");
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

TEST_F(DbfExport, TheSaveDialogAppendsTheExtension) {
  Bound(u"<C>id=ID title=CODE</C>");
  std::vector<plat::FileDialogRequest> asked;
  plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest& r) {
    asked.push_back(r);
    return plat::FileDialogAnswer{true, {plat::utf8::ToUtf16(dir_ / "typed")}, 1};
  });
  Call(u"ExportDBF", {CComVariant(u"start.dbf"), CComVariant(true), CComVariant(u"DBF4")});
  plat::PromptService::SetFileAnswerer(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].first, u"DBF Files(*.dbf)");
  EXPECT_EQ(Read(dir_ / "typed.dbf"), "[('CODE', 'C')]\n['a']\n['b']\n['c']\n");
}

// Widths, borders, alignments and number formats reach the sheet; RunExcelOption 2 puts the
// title rows above the header, and ViewSummary 1 the summary row right below the data.
TEST_F(DbfExport, SheetFormattingAndTitleRows) {
  Bound(u"<C>id=ID title=CODE</C><C>id=QTY title=QTY sum=@sum</C><C>id=AMT title=AMT</C>");
  Put(u"ViewSummary", CComVariant(1L));
  Put(u"RunExcelOption", CComVariant(2L));
  for (const char16_t* title : {u"value:One;", u"value:Two;", u"value:Three;"})
    Call(u"SetExcelTitle", {CComVariant(1L), CComVariant(title)});
  plat::office::ClearWorkbookModels();
  Export(dir_ / "formatted.dbf", u"DBF3");
  const auto books = plat::office::WorkbookModels();
  ASSERT_EQ(books.size(), 1u);
  const plat::office::SheetModel& sheet = *books[0]->sheets[0];
  EXPECT_EQ(sheet.name, u"11");
  ASSERT_FALSE(sheet.pasted.empty());
  EXPECT_EQ(sheet.pasted[0].row, 0u);
  auto property = [&](uint32_t row, uint32_t col, std::u16string_view name) {
    std::u16string out;
    for (const auto& p : sheet.properties)
      if (p.range == plat::office::SheetRange{row, col, row, col} && p.name == name) out = p.value;
    return out;
  };
  EXPECT_EQ(sheet.cells.at({3, 0}).value, u"CODE");  // header on row 3
  EXPECT_EQ(property(3, 0, u"HorizontalAlignment"), u"-4108");
  EXPECT_EQ(property(3, 0, u"Borders.LineStyle"), u"1");
  EXPECT_EQ(sheet.cells.at({4, 1}).number_format, u"#,##0");  // data from row 4
  EXPECT_EQ(sheet.cells.at({4, 2}).number_format, u"#,##0.00");
  EXPECT_EQ(property(4, 1, u"HorizontalAlignment"), u"-4152");
  EXPECT_EQ(property(4, 0, u"HorizontalAlignment"), u"-4131");
  EXPECT_EQ(sheet.cells.at({7, 1}).value, u"6");  // the summary below the third row
  EXPECT_EQ(sheet.column_widths.size(), 3u);
}

TEST_F(DbfExport, Refusals) {
  struct Case {
    const char16_t* format;
    const char16_t* version;
    const char16_t* type;
    const char16_t* caption;
  };
  const Case kCases[] = {
      {u"<C>id=ID</C>", u"12.0", u"DBF3", u"DBF Error"},
      {u"<G>id=g title=G<C>id=ID</C></G>", u"11.0", u"DBF3", u"DBF Error"},
      {u"<C>id=ID</C>", u"11.0", u"DBF33", u"ExportDBF-DBFType SizeOver"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.format));
    testkit::PromptCapture boxes;
    plat::office::SetApplicationVersion(c.version);
    Bound(c.format);
    const std::string path = dir_ / "refused.dbf";
    Export(path, c.type);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].caption, c.caption);
    EXPECT_FALSE(std::filesystem::exists(path));
    grid_.Release();
  }
}

}  // namespace
