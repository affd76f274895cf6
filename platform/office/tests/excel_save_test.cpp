// The direct workbook: Excel-HTML documents pasted onto sheets, values and styles put by
// call, and the workbook saved through the book writers, read back by readers this project
// did not write (openpyxl for .xlsx, xlrd for .xls, through book_check.py).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/office/excel_automation.h"
#include "platform/office/sheet_model.h"
#include "platform/sys/utf8.h"
#include "support/large_buffer.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComPtr;
using plat::CComVariant;
using plat::office::CellKind;
using plat::office::SheetModel;

const std::string kChecker = std::string(PLEXO_TEST_DATA) + "/book_check.py";

// Calls a member by name with its arguments in natural order.
HRESULT Call(IDispatch* object, std::u16string_view name, WORD kind, VARIANT* result,
             std::vector<CComVariant> args = {}) {
  DISPID id;
  HRESULT hr = plat::GetDispId(object, name, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr,
                    static_cast<UINT>(reversed.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
  return object->Invoke(id, IID_NULL, 0, kind, &params, result, nullptr, nullptr);
}

IDispatch* Object(const CComVariant& v) { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }

std::u16string Wide(const std::string& s) { return plat::utf8::ToUtf16(s); }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a pasted sheet holds, one cell a line: "row,col kind 'text' fmt", then merges.
std::string Dump(const SheetModel& sheet) {
  std::string out;
  for (const auto& [at, cell] : sheet.cells) {
    out += std::to_string(at.first) + "," + std::to_string(at.second) + " ";
    out += cell.kind == CellKind::kText ? "T" : cell.kind == CellKind::kNumber ? "N" : "E";
    out += " '" + plat::utf8::FromUtf16(cell.value) + "'";
    if (!cell.number_format.empty()) out += " " + plat::utf8::FromUtf16(cell.number_format);
    out += "\n";
  }
  for (const auto& m : sheet.merges) {
    out += "merge " + std::to_string(m.row1) + "," + std::to_string(m.col1) + ":" +
           std::to_string(m.row2) + "," + std::to_string(m.col2) + "\n";
  }
  return out;
}

TEST(ExcelPaste, DocumentsLaidOutAsTheApplicationDoes) {
  struct Case {
    const char* what;
    uint32_t row, col;
    const char16_t* html;
    const char* want;
  };
  const Case kCases[] = {
      {"a BR starts the next sheet row and pushes the rows below", 0, 0,
       u"<TABLE><TR><TD>a<br>b</TD><TD>x</TD></TR><TR><TD>n</TD></TR></TABLE>",
       "0,0 E 'a'\n0,1 E 'x'\n1,0 E 'b'\n2,0 E 'n'\n"},
      {"the br rule keeps the lines in the cell", 0, 0,
       u"<STYLE><!-- br{mso-data-placement:same-cell;} --></STYLE>"
       u"<TABLE><TR><TD>a<BR>b</TD></TR></TABLE>",
       "0,0 E 'a\nb'\n"},
      {"a rowspan keeps its column busy; empty rows count", 2, 1,
       u"<TABLE><TR><TD rowspan=2>A</TD><TD colspan=2>B</TD></TR><TR><TD>C</TD></TR>"
       u"<TR></TR><TR><TD>D</TD></TR></TABLE>",
       "2,1 E 'A'\n2,2 E 'B'\n3,2 E 'C'\n5,1 E 'D'\nmerge 2,1:3,1\nmerge 2,2:2,3\n"},
      {"blanks fold, spaceruns and nbsp stay, entities are read", 0, 0,
       u"<TABLE><TR><TD>\n  a \n b&nbsp;&nbsp;c<span style='mso-spacerun:yes'>  </span>d "
       u"&lt;e&amp;</TD></TR></TABLE>",
       "0,0 E 'a b  c  d <e&'\n"},
      {"class rules give number formats, with CSS escapes read", 0, 0,
       u"<STYLE>.5{mso-number-format:\"\\0022US$\\0022#,##0\";} td.t{mso-number-format:'@';}"
       u" .g{mso-number-format:general;}</STYLE>"
       u"<TABLE><TR><TD class=5>1,250</TD><TD class=\"x t\">007</TD><TD class=g>1</TD>"
       u"<TD style=\"mso-number-format:'\\#\\,\\#\\#0\\.00';\">2</TD></TR></TABLE>",
       "0,0 E '1,250' \"US$\"#,##0\n0,1 T '007' @\n0,2 E '1'\n0,3 E '2' #,##0.00\n"},
      {"the older dialect's formats are taken as they stand", 0, 0,
       u"<TABLE><TR><TD style=\"vnd.ms-excel.numberformat:@\">00012</TD>"
       u"<TD style=\"vnd.ms-excel.numberformat:#,##0.00\">2</TD>"
       u"<TD style=\"vnd.ms-excel.numberformat:&quot;US$&quot;#,##0\">3</TD>"
       u"<TD style=\"vnd.ms-excel.numberformat:\\#,##0\">4</TD>"
       u"<TD style=\"vnd.ms-excel.numberformat:General\">5</TD></TR></TABLE>",
       "0,0 T '00012' @\n0,1 E '2' #,##0.00\n0,2 E '3' \"US$\"#,##0\n0,3 E '4' \\#,##0\n"
       "0,4 E '5'\n"},
      {"cells past the sheet's last column and row are dropped", 1048575, 16382,
       u"<TABLE><TR><TD>a</TD><TD colspan=9>b</TD><TD>c</TD></TR><TR><TD>d</TD></TR></TABLE>",
       "1048575,16382 E 'a'\n1048575,16383 E 'b'\n"},
      {"no table: nothing is pasted", 0, 0, u"<HTML>doc</HTML>", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SheetModel sheet;
    std::string error;
    ASSERT_TRUE(plat::office::PasteExcelHtml(sheet, c.row, c.col, c.html, &error)) << error;
    EXPECT_EQ(Dump(sheet), c.want);
  }
  // Styles: the td rule, then the class, the attributes, the cell's style, the font inside.
  SheetModel sheet;
  std::string error;
  ASSERT_TRUE(plat::office::PasteExcelHtml(
      sheet, 0, 0,
      u"<STYLE>td{font-family:Gulim;color:red} .h{background:#dce6f0;border:1.0pt solid "
      u"#808080;text-align:left}</STYLE><TABLE><TR><TD class=h align=right valign=middle "
      u"style=\"font-size:12px\"><FONT face=\"Tahoma, sans\" style=\"font-weight:bold\"><I>x</I>"
      u"</FONT></TD><TD bgcolor=ffffff><FONT color=#00f size=5><U>y</U></FONT></TD></TR></TABLE>",
      &error));
  const auto& x = sheet.styles[sheet.cells.at({0, 0}).style];
  EXPECT_EQ(x.font_name, u"Tahoma");
  EXPECT_EQ(x.font_size, 9);
  EXPECT_TRUE(x.bold && x.italic && !x.underline);
  EXPECT_EQ(x.font_color, 0xFF0000u);
  EXPECT_EQ(x.fill_color, 0xDCE6F0u);
  EXPECT_EQ(x.border, 2);
  EXPECT_EQ(x.border_color, 0x808080u);
  EXPECT_EQ(x.align_h, 3);
  EXPECT_EQ(x.align_v, 1);
  const auto& y = sheet.styles[sheet.cells.at({0, 1}).style];
  EXPECT_EQ(y.font_name, u"Gulim");
  EXPECT_EQ(y.font_size, 18);
  EXPECT_TRUE(y.underline && !y.bold);
  EXPECT_EQ(y.font_color, 0x0000FFu);
  EXPECT_EQ(y.fill_color, 0xFFFFFFu);
  EXPECT_EQ(y.border, 0);
}

// The lean reader takes the documents as the grids write them (grid rows, the multi-row grid's
// records, titles and headers, and the plain forms around them) and puts on the sheet what the
// HTML parser's reading puts there, styles included; anything else it leaves to the parser.
TEST(ExcelPaste, LeanReaderReadsAsTheParserDoes) {
  auto dump = [](const SheetModel& sheet) {
    std::string out = Dump(sheet);
    for (const auto& [at, cell] : sheet.cells) out += " " + std::to_string(cell.style);
    return out;
  };
  auto both = [&](const std::string& name, const std::u16string& html) {
    SCOPED_TRACE(name);
    SheetModel lean, parsed;
    plat::office::CellStyle bold;  // a sheet that has styles already
    bold.bold = true;
    lean.StyleOf(bold);
    parsed.StyleOf(bold);
    std::string error;
    ASSERT_TRUE(plat::office::PasteExcelHtmlLean(lean, 4, 2, html));
    ASSERT_TRUE(plat::office::PasteExcelHtmlParsed(parsed, 4, 2, html, &error)) << error;
    EXPECT_FALSE(lean.cells.empty());
    EXPECT_EQ(dump(lean), dump(parsed));
    EXPECT_TRUE(lean.styles == parsed.styles);
  };
  for (const char* name : {"paste_grid_rows.html", "paste_mgrid_records.html",
                           "paste_title_header.html", "paste_plain_forms.html"}) {
    both(name, Wide(Slurp(std::string(PLEXO_TEST_DATA) + "/" + name)));
  }
  // The lean reader reads a cell tag's text once: the same FONT text inside cells of other
  // looks, and a tag whose quoted value holds a ">", still read as the parser reads them.
  both("repeated tags",
       u"<HTML><HEAD><STYLE>.a{color:red} .b{font-weight:bold}</STYLE></HEAD><BODY><TABLE>"
       u"<TR><TD class=a><FONT face=\"x\" style=\"font-size:9pt;\">1</FONT></TD>"
       u"<TD class=b><FONT face=\"x\" style=\"font-size:9pt;\">2</FONT></TD></TR>"
       u"<TR><TD class=b title=\"a>b\">3</TD><TD class=b title=\"a>b\">4</TD>"
       u"<TD class=a title=\"a>b\"><FONT face=\"x\" style=\"font-size:9pt;\">5</FONT></TD></TR>"
       u"</TABLE></BODY></HTML>");
  struct Left {
    const char* what;
    const char16_t* html;
  };
  const Left kLeft[] = {
      {"no root element", u"<TABLE><TR><TD>a</TD></TR></TABLE>"},
      {"text outside the cells",
       u"<HTML>doc<BODY><TABLE><TR><TD>a</TD></TR></TABLE></BODY></HTML>"},
      {"a comment", u"<HTML><BODY><TABLE><TR><TD>a<!-- x --></TD></TR></TABLE></BODY></HTML>"},
      {"an element it does not know",
       u"<HTML><BODY><TABLE><TR><TD><P>a</TD></TR></TABLE></BODY></HTML>"},
      {"an end tag the parser would look for",
       u"<HTML><BODY><TABLE><TR><TD><B>a</TD></TR></TABLE></BODY></HTML>"},
      {"a table in a cell",
       u"<HTML><BODY><TABLE><TR><TD><TABLE></TABLE></TD></TR></TABLE></BODY></HTML>"},
      {"an entity it does not read",
       u"<HTML><BODY><TABLE><TR><TD>&copy;</TD></TR></TABLE></BODY></HTML>"},
      {"a lone ampersand", u"<HTML><BODY><TABLE><TR><TD>a & b</TD></TR></TABLE></BODY></HTML>"},
      {"a carriage return", u"<HTML><BODY><TABLE><TR><TD>a\r\nb</TD></TR></TABLE></BODY></HTML>"},
      {"an attribute without value",
       u"<HTML><BODY><TABLE><TR><TD nowrap>a</TD></TR></TABLE></BODY></HTML>"},
      {"a style after the table",
       u"<HTML><BODY><TABLE></TABLE><STYLE>td{color:red}</STYLE></BODY></HTML>"},
      {"an unclosed document", u"<HTML><BODY><TABLE><TR><TD>a</TD></TR></TABLE>"},
      {"a self-closing tag", u"<HTML><BODY><TABLE><TR><TD>a<BR/>b</TD></TR></TABLE></BODY></HTML>"},
  };
  for (const Left& c : kLeft) {
    SCOPED_TRACE(c.what);
    SheetModel lean, sheet;
    EXPECT_FALSE(plat::office::PasteExcelHtmlLean(lean, 0, 0, c.html));
    EXPECT_TRUE(lean.cells.empty());
    std::string error;
    EXPECT_TRUE(plat::office::PasteExcelHtml(sheet, 0, 0, c.html, &error)) << error;
  }
}

// The memory of a sheet's cells gives large chunks and small ones aligned as the pool asks,
// mapped or (when the kernel maps nothing) from the heap, and takes them back.
TEST(ExcelPaste, CellMemoryAlignedWhetherMappedOrNot) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    support::SetLargeMappingsFailForTesting(fail);
    plat::office::SheetCellMemory memory;
    std::pmr::memory_resource& blocks = memory;
    for (size_t bytes : {size_t(4096), size_t(3) << 20}) {
      void* data = blocks.allocate(bytes, 128);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 128, 0u);
      std::memset(data, 1, bytes);
      blocks.deallocate(data, bytes, 128);
    }
    SheetModel sheet;  // and a sheet's cells come from its own memory
    sheet.cells[{7, 3}].value = u"x";
    EXPECT_EQ(sheet.cells.at({7, 3}).value, u"x");
  }
  support::SetLargeMappingsFailForTesting(false);
}

// The application with a new workbook, its first sheet named and the document pasted at B2,
// values, formats, a width and a height put by call.
struct Built {
  CComPtr<IDispatch> app;
  CComVariant book, sheet;
};

void Build(Built& b) {
  ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
  ASSERT_EQ(plat::CreateInstanceByProgID(u"Excel.Application", IID_IDispatch,
                                         reinterpret_cast<void**>(&b.app.p)),
            S_OK);
  CComVariant books;
  ASSERT_EQ(Call(b.app, u"Workbooks", DISPATCH_PROPERTYGET, &books), S_OK);
  ASSERT_EQ(Call(Object(books), u"Add", DISPATCH_METHOD, &b.book, {CComVariant(-4167L)}), S_OK);
  ASSERT_EQ(Call(Object(b.book), u"Worksheets", DISPATCH_PROPERTYGET, &b.sheet, {CComVariant(1L)}),
            S_OK);
  ASSERT_EQ(Call(Object(b.sheet), u"Name", DISPATCH_PROPERTYPUT, nullptr, {CComVariant(u"Goods")}),
            S_OK);
  auto range = [&](const char16_t* at) {
    CComVariant r;
    EXPECT_EQ(Call(Object(b.sheet), u"Range", DISPATCH_PROPERTYGET, &r, {CComVariant(at)}), S_OK);
    return r;
  };
  plat::office::PlaceForPaste(
      u"<HTML><HEAD><STYLE>.7{mso-number-format:\"\\#\\,\\#\\#0\";} .8{mso-number-format:\"@\";}"
      u"</STYLE></HEAD><BODY><TABLE border=0>"
      u"<TR><TD colspan=3 align=center style=\"font-size:16pt;font-weight:bold\">Monthly"
      u"<span style='mso-spacerun:yes'>&nbsp</span>report</TD></TR>"
      u"<TR><TD rowspan=2 bgcolor=#dce6f0 style=\"border:.5pt solid #000000;\">Code</TD>"
      u"<TD colspan=2>Item</TD></TR>"
      u"<TR><TD class=8>0012</TD><TD class=7>1,234</TD></TR>"
      u"<TR><TD><FONT face=tahoma><B>A1</B></FONT></TD><TD>-2.5</TD>"
      u"<TD>Line<br style='mso-data-placement:same-cell'>two</TD></TR>"
      u"</TABLE></BODY></HTML>");
  CComVariant b2 = range(u"B2");
  ASSERT_EQ(Call(Object(b.sheet), u"Paste", DISPATCH_METHOD, nullptr, {b2}), S_OK);
  CComVariant f2 = range(u"F2"), f3 = range(u"F3"), b1 = range(u"B1"), a3 = range(u"A3");
  ASSERT_EQ(Call(Object(f2), u"Value", DISPATCH_PROPERTYPUT, nullptr, {CComVariant(3.5)}), S_OK);
  ASSERT_EQ(Call(Object(f2), u"NumberFormat", DISPATCH_PROPERTYPUT, nullptr, {CComVariant(u"0.00")}),
            S_OK);
  ASSERT_EQ(Call(Object(f3), u"Value", DISPATCH_PROPERTYPUT, nullptr, {CComVariant(u"'007")}), S_OK);
  CComVariant font;
  ASSERT_EQ(Call(Object(f3), u"Font", DISPATCH_PROPERTYGET, &font), S_OK);
  ASSERT_EQ(Call(Object(font), u"Italic", DISPATCH_PROPERTYPUT, nullptr, {CComVariant(1L)}), S_OK);
  ASSERT_EQ(Call(Object(b1), u"ColumnWidth", DISPATCH_PROPERTYPUT, nullptr, {CComVariant(12L)}),
            S_OK);
  ASSERT_EQ(Call(Object(a3), u"RowHeight", DISPATCH_PROPERTYPUT, nullptr, {CComVariant(30L)}), S_OK);
}

TEST(ExcelSave, PastedWorkbookReadBackByOtherReaders) {
  testkit::TempDir dir;
  Built b;
  ASSERT_NO_FATAL_FAILURE(Build(b));
  const std::string xlsx = dir / "goods.xlsx", xls = dir / "goods.xls", other = dir / "goods.dat";
  // The extension decides the writer; the 97-2003 format number decides it whatever the name.
  ASSERT_EQ(Call(Object(b.sheet), u"SaveAs", DISPATCH_METHOD, nullptr, {CComVariant(Wide(xlsx))}),
            S_OK);
  ASSERT_EQ(Call(Object(b.book), u"SaveAs", DISPATCH_METHOD, nullptr,
                 {CComVariant(Wide(other)), CComVariant(56L)}),
            S_OK);
  std::filesystem::rename(other, xls);
  const char* const kWant =
      "sheet 0 'Goods'\n"
      "cell 0 1 1 str 'Monthly report'\n"
      "font 0 1 1 bold\n"
      "cell 0 1 5 num 3.5\n"
      "fmt 0 1 5 '0.00'\n"
      "cell 0 2 1 str 'Code'\n"
      "cell 0 2 2 str 'Item'\n"
      "cell 0 2 5 str '007'\n"
      "font 0 2 5 italic\n"
      "cell 0 3 2 str '0012'\n"
      "fmt 0 3 2 '@'\n"
      "cell 0 3 3 num 1234.0\n"
      "fmt 0 3 3 '#,##0'\n"
      "cell 0 4 1 str 'A1'\n"
      "font 0 4 1 bold\n"
      "cell 0 4 2 num -2.5\n"
      "cell 0 4 3 str 'Line\\ntwo'\n"
      "merge 0 1 1 1 3\n"
      "merge 0 2 2 2 3\n"
      "merge 0 2 3 1 1\n";
  for (const auto& [kind, path] : {std::pair{"xlsx", xlsx}, std::pair{"xls", xls}}) {
    SCOPED_TRACE(kind);
    const testkit::Outcome o =
        testkit::RunProgram("/usr/bin/python3", kChecker + " " + kind + " '" + path + "'", dir);
    ASSERT_EQ(o.status, 0) << o.err;
    // Widths and heights come last; the cells and merges first.
    const size_t geometry = o.out.find("width ");
    ASSERT_NE(geometry, std::string::npos) << o.out;
    // The readers list merges in orders of their own.
    auto sorted_lines = [](std::string text) {
      std::vector<std::string> lines;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      std::sort(lines.begin(), lines.end());
      return lines;
    };
    EXPECT_EQ(sorted_lines(o.out.substr(0, geometry)), sorted_lines(kWant));
    EXPECT_NE(o.out.find("width 0 1 12"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("height 0 2 30\n"), std::string::npos) << o.out;
  }
  // The fill and the border of the pasted header cell.
  const testkit::Outcome look = testkit::RunProgram(
      "/usr/bin/python3",
      "-c 'import sys, openpyxl, xlrd\n"
      "c = openpyxl.load_workbook(sys.argv[1]).active[\"B3\"]\n"
      "print(c.fill.fgColor.rgb[-6:], c.border.left.style, c.border.bottom.style)\n"
      "b = xlrd.open_workbook(sys.argv[2], formatting_info=True)\n"
      "xf = b.xf_list[b.sheet_by_index(0).cell_xf_index(2, 1)]\n"
      "print(b.colour_map[xf.background.pattern_colour_index], xf.border.left_line_style)' '" +
          xlsx + "' '" + xls + "'",
      dir);
  EXPECT_EQ(look.out, "DCE6F0 thin thin\n(220, 230, 240) 1\n") << look.err;
}

TEST(ExcelSave, FailuresLeaveTheOldFileAndSaySo) {
  testkit::TempDir dir;
  Built b;
  ASSERT_NO_FATAL_FAILURE(Build(b));
  const std::string target = dir / "kept.xlsx";
  std::ofstream(target) << "old bytes";
  struct Case {
    const char* what;
    std::vector<CComVariant> args;
  };
  const Case kCases[] = {
      {"a password the writers cannot apply", {CComVariant(Wide(target)), CComVariant(),
                                               CComVariant(u"secret")}},
      {"a write password", {CComVariant(Wide(target)), CComVariant(), CComVariant(),
                            CComVariant(u"secret")}},
      {"a file format not written here (CSV)", {CComVariant(Wide(target)), CComVariant(6L)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<CComVariant> args = c.args;
    // Missing arguments as the late-bound clients pass them.
    for (auto& a : args) {
      if (a.vt == VT_EMPTY) {
        a.vt = VT_ERROR;
        a.scode = DISP_E_PARAMNOTFOUND;
      }
    }
    EXPECT_EQ(Call(Object(b.book), u"SaveAs", DISPATCH_METHOD, nullptr, args), DISP_E_EXCEPTION);
    EXPECT_EQ(Slurp(target), "old bytes");
  }
  // Another program holds the file (its lock): the save fails and the file stays.
  {
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Call(Object(b.book), u"SaveAs", DISPATCH_METHOD, nullptr, {CComVariant(Wide(target))}),
              DISP_E_EXCEPTION);
    ::close(fd);
    EXPECT_EQ(Slurp(target), "old bytes");
  }
  // A new workbook has no file to Save to; once saved, Save writes there again.
  EXPECT_EQ(Call(Object(b.book), u"Save", DISPATCH_METHOD, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(Call(Object(b.book), u"SaveAs", DISPATCH_METHOD, nullptr, {CComVariant(Wide(target))}),
            S_OK);
  std::filesystem::remove(target);
  EXPECT_EQ(Call(Object(b.book), u"Save", DISPATCH_METHOD, nullptr), S_OK);
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(ExcelSave, KindByFormatExtensionAndVersion) {
  using plat::office::SaveKind;
  struct Case {
    int format;
    const char16_t* path;
    double version;
    bool ok;
    SaveKind kind;
  };
  const Case kCases[] = {
      {0, u"/d/a.xls", 12, true, SaveKind::kXls},    {0, u"/d/a.XLSX", 8, true, SaveKind::kXlsx},
      {0, u"/d/a.ods", 12, true, SaveKind::kOds},    {0, u"/d.x/a", 12, true, SaveKind::kXlsx},
      {0, u"/d/a.txt", 8, true, SaveKind::kXls},     {0, u"/d/a.txt", 11, true, SaveKind::kXls},
      {56, u"/d/a.xlsx", 12, true, SaveKind::kXls},  {-4143, u"/d/a", 12, true, SaveKind::kXls},
      {51, u"/d/a.xls", 12, true, SaveKind::kXlsx},  {60, u"/d/a", 12, true, SaveKind::kOds},
      {6, u"/d/a.csv", 12, false, SaveKind::kXls},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.path) + " " + std::to_string(c.format));
    SaveKind kind = SaveKind::kXls;
    EXPECT_EQ(plat::office::SaveKindFor(c.format, c.path, c.version, &kind), c.ok);
    if (c.ok) {
      EXPECT_EQ(kind, c.kind);
    }
  }
}

TEST(ExcelSave, AnOpenedWorkbookKeepsItsSheetsAndGainsOne) {
  testkit::TempDir dir;
  const std::string path = dir / "book.xls";
  std::filesystem::copy_file(std::string(PLEXO_SOURCE_DIR) + "/platform/office/tests/data/book_import.xls",
                             path);
  ASSERT_EQ(plat::office::RegisterExcelAutomation(), S_OK);
  CComPtr<IDispatch> app;
  ASSERT_EQ(plat::CreateInstanceByProgID(u"Excel.Application", IID_IDispatch,
                                         reinterpret_cast<void**>(&app.p)),
            S_OK);
  CComVariant books, book, sheets, sheet, range;
  ASSERT_EQ(Call(app, u"Workbooks", DISPATCH_PROPERTYGET, &books), S_OK);
  ASSERT_EQ(Call(Object(books), u"Open", DISPATCH_METHOD, &book, {CComVariant(Wide(path))}), S_OK);
  ASSERT_EQ(Call(app, u"Worksheets", DISPATCH_PROPERTYGET, &sheets), S_OK);
  ASSERT_EQ(Call(Object(sheets), u"Add", DISPATCH_METHOD, &sheet), S_OK);
  ASSERT_EQ(Call(Object(sheet), u"Name", DISPATCH_PROPERTYPUT, nullptr, {CComVariant(u"Added")}),
            S_OK);
  ASSERT_EQ(Call(Object(sheet), u"Range", DISPATCH_PROPERTYGET, &range, {CComVariant(u"A1")}), S_OK);
  ASSERT_EQ(Call(Object(range), u"Value", DISPATCH_PROPERTYPUT, nullptr, {CComVariant(u"new")}),
            S_OK);
  ASSERT_EQ(Call(Object(book), u"Save", DISPATCH_METHOD, nullptr), S_OK);
  const testkit::Outcome o = testkit::RunProgram(
      "/usr/bin/python3",
      "-c 'import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1])\n"
      "print(b.sheet_names()[-1], b.sheet_by_index(b.nsheets - 1).cell_value(0, 0), b.nsheets)' '" +
          path + "'",
      dir);
  EXPECT_EQ(o.out.substr(0, 10), "Added new ") << o.err;
  EXPECT_GE(o.out.size(), 11u);
}

}  // namespace
