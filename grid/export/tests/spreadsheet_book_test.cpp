// The spreadsheet book of GridToOffice: targets, sheet names, the style cache and its number
// formats (read back by openpyxl), title line styles, typed cells, saving and opening.
#include "grid/export/spreadsheet_book.h"

#include <gtest/gtest.h>

#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/office/excel_automation.h"
#include "platform/sys/process.h"
#include "platform/sys/temp.h"
#include "platform/text/code_page.h"
#include "testing/command.h"
#include "testing/prompt_capture.h"
#include "testing/temp_dir.h"

namespace gridexport {
namespace {

std::string Utf8(std::u16string_view s) { return plat::text::FromUtf16(s, CP_UTF8); }
std::u16string Wide(std::string_view s) { return plat::text::ToUtf16(s, CP_UTF8); }

const std::string kChecker =
    std::string(PLEXO_SOURCE_DIR) + "/platform/office/tests/data/book_check.py";

std::string Check(const char* kind, const std::u16string& path) {
  return testkit::RunCommand("/usr/bin/python3 " + kChecker + " " + kind + " '" + Utf8(path) +
                             "' 2>&1");
}

TEST(SpreadsheetBookTarget, EmptyAndBareNamesGoToThePrivateTempFolder) {
  const std::u16string temp = Wide(plat::PrivateTempFolder()) + u"/";
  struct Case {
    std::u16string_view path;
    int type;
    std::u16string expected;
  };
  const Case kCases[] = {
      {u"", kTargetXlsx, temp + u"Sheet1.xlsx"},
      {u"", kTargetOds, temp + u"Sheet1.ods"},
      {u"", kTargetNxl, temp + u"Sheet1.nxl"},
      {u"", kTargetCell, temp + u"Sheet1.cell"},
      {u"", kTargetXls, temp + u"Sheet1.xls"},
      {u"", 9, temp + u"Sheet1.xls"},
      {u"out.xls", kTargetXls, temp + u"out.xls"},
      {u"/tmp/a b.xlsx", kTargetXlsx, u"/tmp/a b.xlsx"},
      {u"c:\\w\\a.xls", kTargetXls, u"c:\\w\\a.xls"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.expected));
    CSpreadsheetBook book;
    book.SetTarget(c.path, c.type);
    EXPECT_EQ(book.FileName(), c.expected);
    EXPECT_EQ(book.TargetType(), c.type);
  }
  struct TypeCase {
    std::u16string_view path;
    int type;
  };
  constexpr TypeCase kTypes[] = {{u"a.XLSX", kTargetXlsx}, {u"a.csv", kTargetXls},
                                 {u"a.Ods", kTargetOds},   {u"a.nxl", kTargetNxl},
                                 {u"a.CELL", kTargetCell}, {u"", kTargetXls}};
  for (const TypeCase& c : kTypes) EXPECT_EQ(TargetTypeOfPath(c.path), c.type) << Utf8(c.path);
}

TEST(SpreadsheetBookSheets, ARefusedNameTakesTheFirstFreeSuffixUpTo255) {
  testkit::TempDir dir;
  CSpreadsheetBook book;
  book.SetTarget(Wide(dir / "s.xls"), kTargetXls);
  ASSERT_EQ(book.CreateBook(0, u"Data"), S_OK);
  for (int i = 1; i <= 255; ++i) ASSERT_EQ(book.AddSheet(u"Data"), S_OK) << i;
  EXPECT_EQ(book.book()->GetSheet(1)->Name(), u"Data - 1");
  EXPECT_EQ(book.book()->GetSheet(255)->Name(), u"Data - 255");
  EXPECT_EQ(book.AddSheet(u"Data"), E_FAIL) << "255 attempts, not 256";
  EXPECT_EQ(book.AddSheet(u"a*b"), E_FAIL);
  book.ReleaseBook();
}

// Every number format of the style record, read back by openpyxl.
TEST(SpreadsheetBookStyles, NumberFormatsReadBackInOpenpyxl) {
  testkit::TempDir dir;
  CSpreadsheetBook book;
  book.SetTarget(Wide(dir / "formats.xlsx"), kTargetXlsx);
  ASSERT_EQ(book.CreateBook(0, u"F"), S_OK);
  const char16_t kOther[] = u"other";
  struct Case {
    const char16_t* format;
    int variant, decimals, type;
    const char* expected;  // the format openpyxl reports; "" for General
  };
  const Case kCases[] = {
      {kNumberFormatGeneral, 0, 0, 0, ""},
      {kNumberFormatText, 0, 0, 0, "'@'"},
      {kNumberFormatNumber, 0, 0, 0, "'0'"},
      {kNumberFormatNumber, 1, 0, 0, "'#,##0'"},
      {kNumberFormatNumber, 0, 2, 0, "'0.00'"},
      {kNumberFormatNumber, 1, 3, 0, "'#,##0.000'"},
      {kNumberFormatCurrency, 0, 2, 0, "'#,##0'"},
      {kNumberFormatCurrency, 1, 0, 0, "'\"\\\\\"#,##0'"},
      {kNumberFormatCurrency, 2, 2, 0, "'\\\\$#,##0.00'"},
      {kNumberFormatCurrency, 3, 2, 0, "'\"US$\"#,##0.00'"},
      {kNumberFormatCurrency, 7, 1, 0, "'#,##0.0'"},
      {kNumberFormatPercent, 0, 0, 0, "'0%'"},
      {kNumberFormatPercent, 0, 1, 0, "'0.0%'"},
      {kNumberFormatDate, 1, 0, 0, "'yyyy-mm-dd'"},
      {kNumberFormatDate, 0, 0, 0, "'@'"},
      {kOther, 0, 0, 3, "'#,##0'"},
      {kOther, 0, 2, 5, "'#,##0.00'"},
      {kOther, 0, 0, 5, "'#,##0'"},
      {kOther, 0, 2, 2, ""},
  };
  std::string expected;
  uint32_t row = 0;
  for (const Case& c : kCases) {
    SheetCellStyle s;
    s.hAlign = 1;
    s.numberFormat = c.format;
    s.formatVariant = c.variant;
    s.decimals = c.decimals;
    s.columnType = c.type;
    ASSERT_EQ(book.SelectCellStyle(s), S_OK);
    ASSERT_EQ(book.WriteNumber(1.5, row, row, 0, false), S_OK);
    if (*c.expected) expected += "fmt 0 " + std::to_string(row) + " 0 " + c.expected + "\n";
    ++row;
  }
  ASSERT_EQ(book.SaveAndOpen(true, 0), S_OK);
  std::string fmts;
  const std::string dump = Check("xlsx", book.FileName());
  for (size_t at = 0; (at = dump.find("fmt ", at)) != std::string::npos;) {
    const size_t end = dump.find('\n', at);
    fmts += dump.substr(at, end - at + 1);
    at = end;
  }
  EXPECT_EQ(fmts, expected) << dump;
}

TEST(SpreadsheetBookStyles, CacheSharesEqualRecordsByValueAndGrowsPast2000) {
  testkit::TempDir dir;
  CSpreadsheetBook book;
  book.SetTarget(Wide(dir / "styles.xls"), kTargetXls);
  ASSERT_EQ(book.CreateBook(0, u"S"), S_OK);
  std::u16string face1 = u"Dotum", face2 = u"Dotum";  // two buffers, one text
  SheetCellStyle a;
  a.bold = 1;
  a.fontName = face1.c_str();
  SheetCellStyle b = a;
  b.fontName = face2.c_str();
  ASSERT_EQ(book.SelectCellStyle(a), S_OK);
  plat::office::Format* first = book.CurrentFormat();
  ASSERT_EQ(book.SelectCellStyle(b), S_OK);
  EXPECT_EQ(book.CurrentFormat(), first);
  EXPECT_EQ(book.StyleCount(), 1);
  ASSERT_EQ(book.SelectCellStyle(SheetCellStyle()), S_OK);
  EXPECT_EQ(book.CurrentFormat(), nullptr) << "the all-zero record takes the default format";

  for (uint32_t i = 0; i < 2001; ++i) {
    SheetCellStyle s;
    s.fontSize = 8 + int32_t(i % 20);
    s.backColor = i + 1;
    ASSERT_EQ(book.SelectCellStyle(s), S_OK);
    ASSERT_EQ(book.WriteCell(u"x", i, i, 0, VT_BSTR, false), S_OK);
  }
  EXPECT_EQ(book.StyleCount(), 2002);
  ASSERT_EQ(book.SaveAndOpen(true, 0), S_OK);
  const std::string out = testkit::RunCommand(
      "/usr/bin/python3 -c \"import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0);"
      " print(s.nrows, s.cell_value(2000,0))\" '" +
      Utf8(book.FileName()) + "'");
  EXPECT_EQ(out, "2001 x\n");
}

// Title line styles: names without case, unknown names still centre and wrap, "align" by its
// value; then typed cells: numbers read with "," left out, never from non-numeric text.
TEST(SpreadsheetBookCells, TitleStylesAndTypedCells) {
  testkit::TempDir dir;
  CSpreadsheetBook book;
  book.SetTarget(Wide(dir / "cells.xlsx"), kTargetXlsx);
  ASSERT_EQ(book.CreateBook(0, u"C"), S_OK);
  book.ApplyLineStyle(u"FONT-BOLD", u"");
  book.ApplyLineStyle(u"align", u"middle");
  book.ApplyLineStyle(u"font-size", u"14pt");
  book.ApplyLineStyle(u"bgcolor", u"#102030");
  ASSERT_EQ(book.WriteTitleLine(u"Title", 0, 1, 3, 33), S_OK);
  book.ApplyLineStyle(u"unknown", u"x");
  book.ApplyLineStyle(u"align", u"RIGHT");
  ASSERT_EQ(book.WriteTitleLine(u"Second", 2, 2, 3, 20), S_OK);
  struct Case {
    std::u16string_view text;
    int kind;
    const char* expected;
  };
  constexpr Case kCases[] = {
      {u"1,234", VT_I4, "num 1234.0"}, {u"1,234.5", VT_R8, "num 1234.5"},
      {u"-12.9", VT_I4, "num -12.0"},  {u"abc", VT_I4, "str 'abc'"},
      {u"12", VT_BSTR, "str '12'"},    {u"<i>x</i>", VT_BSTR, "str '<i>x</i>'"},
      {u"1e3", VT_R8, "num 1000.0"},
  };
  uint32_t row = 3;
  std::string expected;
  for (const Case& c : kCases) {
    ASSERT_EQ(book.WriteCell(c.text, row, row, 0, c.kind, false), S_OK);
    expected += "cell 0 " + std::to_string(row) + " 0 " + c.expected + "\n";
    ++row;
  }
  ASSERT_EQ(book.SaveAndOpen(true, 0), S_OK);
  const std::string dump = Check("xlsx", book.FileName());
  EXPECT_NE(dump.find("font 0 0 0 bold\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("merge 0 0 1 0 3\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("height 0 0 33\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find(expected), std::string::npos) << dump;
  const std::string align = testkit::RunCommand(
      "/usr/bin/python3 -c \"import openpyxl,sys; s=openpyxl.load_workbook(sys.argv[1]).active;"
      " a,b=s['A1'],s['A3']; print(a.alignment.horizontal, a.alignment.vertical, "
      "a.alignment.wrap_text,"
      " a.font.sz, a.fill.fgColor.rgb, b.alignment.horizontal, b.font.b)\" '" +
      Utf8(book.FileName()) + "'");
  EXPECT_EQ(align, "left center True 14.0 FF102030 right False\n");
}

// A dispatch double of the office suite: its service manager makes a desktop that records
// the URL it is asked to load.
std::vector<std::u16string> g_suite_calls;

class SuiteDesktop : public plat::ComObject<plat::DispatchImpl<SuiteDesktop>> {
 public:
  static std::span<const plat::DispMember<SuiteDesktop>> DispMembers() {
    static const plat::DispMember<SuiteDesktop> kMembers[] = {
        {u"loadComponentFromURL", 1, DISPATCH_METHOD,
         [](SuiteDesktop&, WORD, plat::DispArgs& args, VARIANT*) -> HRESULT {
           std::u16string url, frame;
           args.GetText(0, &url);
           args.GetText(1, &frame);
           const VARIANT* none = args.at(3);
           g_suite_calls.push_back(
               url + u" " + frame + u" " + std::u16string(args.count() == 4 ? u"4" : u"?") +
               (none && none->vt == (VT_ARRAY | VT_DISPATCH) ? u" array" : u""));
           return S_OK;
         }}};
    return kMembers;
  }
};

class SuiteManager : public plat::ComObject<plat::DispatchImpl<SuiteManager>> {
 public:
  static std::span<const plat::DispMember<SuiteManager>> DispMembers() {
    static const plat::DispMember<SuiteManager> kMembers[] = {
        {u"createInstance", 1, DISPATCH_METHOD,
         [](SuiteManager&, WORD, plat::DispArgs& args, VARIANT* result) -> HRESULT {
           std::u16string name;
           args.GetText(0, &name);
           g_suite_calls.push_back(u"createInstance " + name);
           auto desktop = plat::MakeComObject<SuiteDesktop>();
           result->vt = VT_DISPATCH;
           return desktop->QueryInterface(IID_IDispatch,
                                          reinterpret_cast<void**>(&result->pdispVal));
         }}};
    return kMembers;
  }
};

constexpr CLSID kSuiteClsid = {0x5A1B2C3D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(SpreadsheetBookOpen, OpenTypesTryTheirCandidatesInOrder) {
  testkit::TempDir dir;
  testkit::PromptCapture prompts;
  ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
  ASSERT_EQ(plat::RegisterComClassOf<SuiteManager>(kSuiteClsid, u"com.sun.star.ServiceManager", u"",
                                                   u"Office suite double"),
            S_OK);
  auto run = [&](const std::u16string& name, int openType) {
    CSpreadsheetBook book;
    book.SetTarget(Wide(dir / "") + name, TargetTypeOfPath(name));
    EXPECT_EQ(book.CreateBook(0, u"S"), S_OK);
    book.WriteCell(u"1", 0, 0, 0, VT_I4, false);
    EXPECT_EQ(book.SaveAndOpen(false, openType), S_OK);
    return book.FileName();
  };
  g_suite_calls.clear();
  plat::office::ClearAutomationJournal();
  // 5: the office suite first, with a file URL (blanks and other reserved characters encoded).
  const std::u16string suite_file = run(u"a b#%한.xlsx", 5);
  ASSERT_EQ(g_suite_calls.size(), 2u);
  EXPECT_EQ(g_suite_calls[0], u"createInstance com.sun.star.frame.Desktop");
  const std::string as_uri = testkit::RunCommand(
      "/usr/bin/python3 -c \"import pathlib,sys; print(pathlib.Path(sys.argv[1]).as_uri())\" '" +
      Utf8(suite_file) + "'");
  EXPECT_EQ(Utf8(g_suite_calls[1]) + "\n",
            Utf8(CSpreadsheetBook::FileUrl(suite_file)) + " _blank 4 array\n");
  EXPECT_EQ(Utf8(CSpreadsheetBook::FileUrl(suite_file)) + "\n", as_uri);
  EXPECT_TRUE(plat::office::AutomationJournal().empty());
  // 1: the spreadsheet application first: Workbooks.Open of the file, then Visible.
  const std::u16string excel_file = run(u"b.xls", 1);
  const auto journal = plat::office::AutomationJournal();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[0], u"Workbooks.Open " + excel_file);
  EXPECT_EQ(journal.back(), u"Visible=1");
  EXPECT_EQ(g_suite_calls.size(), 2u);
  // 0: the desktop's opener, for the workbook types only.
  const size_t opened = plat::DesktopOpenRecords().size();
  const std::u16string shell_file = run(u"c.ods", 0);
  ASSERT_EQ(plat::DesktopOpenRecords().size(), opened + 1);
  EXPECT_EQ(plat::DesktopOpenRecords().back(), Utf8(shell_file));
  EXPECT_TRUE(prompts.Records().empty());
  run(u"d.hta", 0);
  EXPECT_EQ(plat::DesktopOpenRecords().size(), opened + 1) << "a script-named type is not opened";
  ASSERT_EQ(prompts.Records().size(), 1u);
  EXPECT_EQ(prompts.Records()[0].caption, u"Office Error");

  // Nothing installed: "Office not Installed.".
  plat::office::UnregisterExcelAutomation();
  plat::UnregisterComClass(kSuiteClsid);
  run(u"e.xlsx", 3);
  ASSERT_EQ(prompts.Records().size(), 2u);
  EXPECT_EQ(prompts.Records()[1].text, u"Office not Installed.");
}

TEST(SpreadsheetBookSave, AFailedSaveShowsTheReasonAndKeepsTheOldFile) {
  testkit::TempDir dir;
  testkit::PromptCapture prompts;
  CSpreadsheetBook book;
  book.SetTarget(Wide(dir / "missing/x.xls"), kTargetXls);
  ASSERT_EQ(book.CreateBook(0, u"S"), S_OK);
  EXPECT_EQ(book.SaveAndOpen(false, 0), S_OK);
  ASSERT_EQ(prompts.Records().size(), 1u);
  EXPECT_EQ(prompts.Records()[0].caption, u"Office Error");
  EXPECT_FALSE(prompts.Records()[0].text.empty());
  EXPECT_FALSE(book.HasBook());
}

}  // namespace
}  // namespace gridexport
