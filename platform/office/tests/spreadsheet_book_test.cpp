// The book interface's three writers, each file read back by a reader this project did not
// write (xlrd, openpyxl, odfpy through book_check.py) and, for .xls and .xlsx, by the
// project's own workbook reader.
#include "platform/office/spreadsheet_book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "platform/office/compound_doc.h"
#include "platform/office/compound_doc_writer.h"
#include "platform/office/xls_book.h"
#include "testing/command.h"
#include "testing/temp_dir.h"

namespace plat::office {
namespace {

const std::string kChecker = std::string(PLEXO_TEST_DATA) + "/book_check.py";

std::string Check(const char* kind, const std::string& path) {
  return testkit::RunCommand("/usr/bin/python3 " + kChecker + " " + kind + " '" + path + "' 2>&1");
}

// The dumps of several workbooks from one run of the checker.
std::vector<std::string> CheckAll(const std::vector<std::pair<std::string, std::string>>& books) {
  std::string args;
  for (const auto& [kind, path] : books) args += " " + kind + " '" + path + "'";
  const std::string all = testkit::RunCommand("/usr/bin/python3 " + kChecker + args + " 2>&1");
  std::vector<std::string> out;
  std::istringstream in(all);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) {
      out.emplace_back();
    } else if (!out.empty()) {
      out.back() += line + "\n";
    }
  }
  out.resize(books.size());
  return out;
}

// Only the lines of the dump that begin with one of the given words.
std::string Lines(const std::string& dump, std::initializer_list<std::string> words) {
  std::istringstream in(dump);
  std::string line, out;
  while (std::getline(in, line)) {
    for (const auto& w : words) {
      if (line.rfind(w + " ", 0) == 0) {
        out += line + "\n";
        break;
      }
    }
  }
  return out;
}

struct Kind {
  BookType type;
  const char* name;
};
constexpr Kind kKinds[] = {
    {BookType::kXls, "xls"}, {BookType::kXlsx, "xlsx"}, {BookType::kOds, "ods"}};

// A book as an export writes one: a merged title, a header, typed rows with formats, a
// vertical merge, widths and a second sheet.
void WriteSample(Book& book) {
  Sheet* sheet = book.AddSheet(u"Orders");
  ASSERT_NE(sheet, nullptr);
  Font* bold = book.AddFont();
  bold->SetBold(true);
  bold->SetSize(14);
  bold->SetColor(Book::ColorPack(0x12, 0x34, 0x56));
  Format* title = book.AddFormat();
  title->SetFont(bold);
  title->SetAlignH(ALIGNH_CENTER);
  title->SetFillPattern(FILLPATTERN_SOLID);
  title->SetPatternForegroundColor(Book::ColorPack(0xFF, 0xEE, 0xDD));
  Format* money = book.AddFormat();
  money->SetNumFormat(book.AddCustomNumFormat(u"\"US$\"#,##0.00"));
  money->SetBorder(BORDERSTYLE_THIN);
  Format* grouped = book.AddFormat();
  grouped->SetNumFormat(NUMFORMAT_NUMBER_SEP);
  Format* percent = book.AddFormat();
  percent->SetNumFormat(book.AddCustomNumFormat(u"0.0%"));
  Format* date = book.AddFormat();
  date->SetNumFormat(book.AddCustomNumFormat(u"yyyy-mm-dd"));
  Font* italic = book.AddFont();
  italic->SetItalic(true);
  Format* slanted = book.AddFormat();
  slanted->SetFont(italic);

  EXPECT_TRUE(sheet->WriteStr(0, 0, u"Orders of the week", title));
  EXPECT_TRUE(sheet->SetMerge(0, 0, 0, 3));
  // Text written into covered cells does not show: they go out blank.
  EXPECT_TRUE(sheet->WriteStr(0, 2, u"covered", title));
  EXPECT_TRUE(sheet->SetRow(0, 30));
  const char16_t* heads[] = {u"Customer", u"Amount", u"Count", u"Share"};
  for (uint32_t c = 0; c < 4; ++c) {
    EXPECT_TRUE(sheet->WriteStr(1, c, heads[c]));
    EXPECT_TRUE(sheet->SetCol(c, c, 12 + c));
  }
  EXPECT_TRUE(sheet->WriteStr(2, 0, u"가나다 & <co>", slanted));
  EXPECT_TRUE(sheet->SetMerge(2, 3, 0, 0));
  EXPECT_TRUE(sheet->WriteNum(2, 1, 1234.5, money));
  EXPECT_TRUE(sheet->WriteNum(2, 2, 70000, grouped));
  EXPECT_TRUE(sheet->WriteNum(2, 3, 0.125, percent));
  EXPECT_TRUE(sheet->WriteNum(3, 0, 99));
  EXPECT_TRUE(sheet->WriteNum(3, 1, -0.5, money));
  EXPECT_TRUE(sheet->WriteStr(3, 3, u"line one\nline two \U0001F600"));
  EXPECT_TRUE(sheet->WriteNum(4, 1, 45000, date));

  Sheet* more = book.AddSheet(u"Orders - 1");
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->WriteNum(0, 0, 7));
}

constexpr char kSampleCells[] =
    "sheet 0 'Orders'\n"
    "cell 0 0 0 str 'Orders of the week'\n"
    "cell 0 1 0 str 'Customer'\n"
    "cell 0 1 1 str 'Amount'\n"
    "cell 0 1 2 str 'Count'\n"
    "cell 0 1 3 str 'Share'\n"
    "cell 0 2 0 str '가나다 & <co>'\n"
    "cell 0 2 1 num 1234.5\n"
    "cell 0 2 2 num 70000.0\n"
    "cell 0 2 3 num 0.125\n"
    "cell 0 3 1 num -0.5\n"
    "cell 0 3 3 str 'line one\\nline two 😀'\n"
    "cell 0 4 1 num 45000.0\n"
    "merge 0 0 0 0 3\n"
    "merge 0 2 3 0 0\n"
    "sheet 1 'Orders - 1'\n"
    "cell 1 0 0 num 7.0\n";

constexpr char kSampleFormats[] =
    "font 0 2 0 italic\n"
    "fmt 0 2 1 '\"US$\"#,##0.00'\n"
    "fmt 0 2 2 '#,##0'\n"
    "fmt 0 2 3 '0.0%'\n"
    "fmt 0 3 1 '\"US$\"#,##0.00'\n"
    "fmt 0 4 1 'yyyy-mm-dd'\n";

TEST(SpreadsheetBook, EachKindReadsBackInAnOutsideReader) {
  testkit::TempDir dir;
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    auto book = Book::Create(k.type);
    WriteSample(*book);
    const std::string path = dir / (std::string("sample.") + k.name);
    ASSERT_TRUE(book->Save(path)) << book->ErrorMessage();
    const std::string dump = Check(k.name, path);
    EXPECT_EQ(Lines(dump, {"sheet", "cell", "merge"}), kSampleCells) << dump;
    if (k.type != BookType::kOds) {
      EXPECT_EQ(Lines(dump, {"fmt", "font"}), std::string("font 0 0 0 bold\n") + kSampleFormats);
      EXPECT_EQ(Lines(dump, {"height"}), "height 0 0 30\n");
      // The widths asked for (xlsx keeps them with the font's padding, as the library writes).
      const std::string widths = Lines(dump, {"width"});
      EXPECT_NE(widths.find(k.type == BookType::kXls ? "width 0 0 12.0\n" : "width 0 0 12.7\n"),
                std::string::npos)
          << widths;
    }
  }
}

TEST(SpreadsheetBook, OwnReaderReadsXlsAndXlsx) {
  testkit::TempDir dir;
  for (const Kind& k : {kKinds[0], kKinds[1]}) {
    SCOPED_TRACE(k.name);
    auto book = Book::Create(k.type);
    WriteSample(*book);
    const std::string path = dir / (std::string("own.") + k.name);
    ASSERT_TRUE(book->Save(path));
    CXlsBook read;
    ASSERT_TRUE(read.Load(path.c_str()));
    ASSERT_EQ(read.GetSheetCount(), 2);
    CXlsSheet* s = read.GetSheet(0);
    EXPECT_EQ(s->Find(2, 1)->GetDouble(), 1234.5);
    EXPECT_EQ(std::u16string(s->Find(2, 0)->GetWString()), u"가나다 & <co>");
    EXPECT_EQ(s->Find(4, 1)->GetDouble(), 45000);
  }
}

// Sheet sizes: .xls stops at 65536 x 256; .xlsx takes row 70000 as row 70000 (no 16-bit wrap);
// rows go out in order, so a write above the current row is refused.
TEST(SpreadsheetBook, BoundsAndRowOrder) {
  testkit::TempDir dir;
  struct Case {
    BookType type;
    uint32_t row, column;
    bool ok;
  };
  constexpr Case kCases[] = {
      {BookType::kXls, 65535, 255, true},    {BookType::kXls, 65536, 0, false},
      {BookType::kXls, 0, 256, false},       {BookType::kXlsx, 1048575, 16383, true},
      {BookType::kXlsx, 1048576, 0, false},  {BookType::kXlsx, 0, 16384, false},
      {BookType::kOds, 1048575, 1023, true}, {BookType::kOds, 0, 1024, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.row << " " << c.column);
    auto book = Book::Create(c.type);
    Sheet* s = book->AddSheet(u"S");
    EXPECT_EQ(s->WriteNum(c.row, c.column, 1), c.ok);
  }

  auto book = Book::Create(BookType::kXlsx);
  Sheet* s = book->AddSheet(u"Tall");
  EXPECT_TRUE(s->WriteNum(0, 0, 1));
  EXPECT_TRUE(s->WriteNum(69999, 0, 70000));
  EXPECT_FALSE(s->WriteNum(5, 0, 5)) << "a row above the current one";
  const std::string path = dir / "tall.xlsx";
  ASSERT_TRUE(book->Save(path));
  EXPECT_EQ(Lines(Check("xlsx", path), {"cell"}),
            "cell 0 0 0 num 1.0\ncell 0 69999 0 num 70000.0\n");
}

TEST(SpreadsheetBook, SheetNamesTheFormatsRefuse) {
  auto book = Book::Create(BookType::kXls);
  ASSERT_NE(book->AddSheet(u"Sheet1"), nullptr);
  const std::u16string_view kRefused[] = {u"",
                                          u"sheet1",
                                          u"SHEET1",
                                          u"a[b",
                                          u"a]b",
                                          u"a:b",
                                          u"a*b",
                                          u"a?b",
                                          u"a/b",
                                          u"a\\b",
                                          u"'quoted",
                                          u"quoted'",
                                          u"0123456789012345678901234567890x"};
  for (auto name : kRefused) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_EQ(book->AddSheet(name), nullptr);
    EXPECT_FALSE(book->ErrorMessage().empty());
  }
  EXPECT_NE(book->AddSheet(u"0123456789012345678901234567890"), nullptr) << "31 characters";
  EXPECT_NE(book->AddSheet(u"Sheet1 - 1"), nullptr);
}

// The shared string table passes one record: strings continue in CONTINUE records, wide ones
// too, and a string longer than a record splits across several.
TEST(SpreadsheetBook, XlsStringTableAcrossContinueRecords) {
  testkit::TempDir dir;
  auto book = Book::Create(BookType::kXls);
  Sheet* s = book->AddSheet(u"Strings");
  std::u16string expected;
  for (uint32_t r = 0; r < 1500; ++r) {
    std::u16string text = u"row " + std::u16string(r % 7 + 1, u'x') + (r % 3 ? u"" : u"한");
    for (char c : std::to_string(r)) text.push_back(c);
    ASSERT_TRUE(s->WriteStr(r, 0, text));
  }
  ASSERT_TRUE(s->WriteStr(1500, 0, std::u16string(20000, u'가')));
  ASSERT_TRUE(s->WriteStr(1501, 0, std::u16string(40000, u'z'))) << "cut at 32767";
  const std::string path = dir / "strings.xls";
  ASSERT_TRUE(book->Save(path));
  const std::string out = testkit::RunCommand(
      "/usr/bin/python3 -c \"import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0);"
      " print(s.nrows, s.cell_value(0,0), s.cell_value(999,0), len(s.cell_value(1500,0)),"
      " s.cell_value(1500,0)==chr(0xAC00)*20000, len(s.cell_value(1501,0)))\" '" +
      path + "'");
  EXPECT_EQ(out, "1502 row x한0 row xxxxxx한999 20000 True 32767\n");
}

TEST(SpreadsheetBook, FailedSaveKeepsTheOldFile) {
  testkit::TempDir dir;
  const std::string path = dir / "kept.xls";
  {
    auto book = Book::Create(BookType::kXls);
    book->AddSheet(u"Old")->WriteStr(0, 0, u"old");
    ASSERT_TRUE(book->Save(path));
  }
  const std::string before = testkit::ReadFile(path);
  auto empty = Book::Create(BookType::kXls);  // no sheet: nothing to write
  EXPECT_FALSE(empty->Save(path));
  EXPECT_FALSE(empty->ErrorMessage().empty());
  EXPECT_EQ(testkit::ReadFile(path), before);
  auto book = Book::Create(BookType::kOds);
  book->AddSheet(u"S");
  EXPECT_FALSE(book->Save(dir / "missing/x.ods"));
  EXPECT_FALSE(book->ErrorMessage().empty());
}

}  // namespace
}  // namespace plat::office

namespace plat::office {
namespace {

// Appending: the old sheets keep their cells, merges and formats (the outside reader's dump of
// them is unchanged), the new sheet follows with its own formats and strings. For each kind,
// once over a workbook an outside writer made (xlwt, openpyxl: merges, styles and their own
// string tables) and once over one of ours. An .xlsx keeps every other part byte for byte.
TEST(SpreadsheetBookAppend, KeepsTheOldSheetsAndGainsOne) {
  testkit::TempDir dir;
  struct Case {
    BookType type;
    const char* kind;
    const char* outside;  // the outside writer's script
  };
  const Case kCases[] = {
      {BookType::kXls, "xls",
       "import xlwt,sys; b=xlwt.Workbook(); s=b.add_sheet('Old');"
       " s.write_merge(0,1,0,2,'merged title', xlwt.easyxf('font: bold on; pattern: pattern solid, "
       "fore_colour red'));"
       " [s.write(r,c,'t%d' % (r*3+c) if c else r*1.25) for r in range(2,30) for c in range(3)];"
       " t=b.add_sheet('Two'); t.write(0,0,'second'); b.save(sys.argv[1])"},
      {BookType::kXlsx, "xlsx",
       "import openpyxl,sys; from openpyxl.styles import Font; b=openpyxl.Workbook(); s=b.active; "
       "s.title='Old';"
       " s['A1']='merged title'; s['A1'].font=Font(bold=True); s.merge_cells('A1:C2');"
       " [s.cell(row=r+1,column=c+1,value=('t%d' % (r*3+c)) if c else r*1.25) for r in range(2,30) "
       "for c in range(3)];"
       " s['B3'].number_format='0.00%'; t=b.create_sheet('Two'); t['A1']='second'; "
       "b.save(sys.argv[1])"},
  };
  std::vector<std::pair<std::string, std::string>> books;
  std::string scripts;
  for (const Case& k : kCases) {
    const std::string outside = dir / (std::string("outside.") + k.kind);
    testkit::RunCommand(std::string("/usr/bin/python3 -c \"") + k.outside + "\" '" + outside + "'");
    const std::string ours = dir / (std::string("ours.") + k.kind);
    auto book = Book::Create(k.type);
    WriteSample(*book);
    ASSERT_TRUE(book->Save(ours));
    books.emplace_back(k.kind, outside);
    books.emplace_back(k.kind, ours);
  }
  const std::vector<std::string> before = CheckAll(books);
  for (size_t i = 0; i < books.size(); ++i) {
    const std::string& path = books[i].second;
    SCOPED_TRACE(path);
    ASSERT_NE(before[i].find("sheet 1"), std::string::npos) << before[i];
    const BookType type = books[i].first == "xls" ? BookType::kXls : BookType::kXlsx;
    if (type == BookType::kXlsx) std::filesystem::copy_file(path, path + ".old");
    auto book = Book::Create(type);
    ASSERT_TRUE(book->Load(path)) << book->ErrorMessage();
    EXPECT_EQ(book->AddSheet(i % 2 == 0 ? u"two" : u"ORDERS"), nullptr)
        << "a name the file has, in any case";
    Sheet* added = book->AddSheet(u"Added");
    ASSERT_NE(added, nullptr);
    Font* italic = book->AddFont();
    italic->SetItalic(true);
    Format* f = book->AddFormat();
    f->SetFont(italic);
    f->SetNumFormat(book->AddCustomNumFormat(u"0.000"));
    EXPECT_TRUE(added->WriteStr(0, 0, u"new 한 text", f));
    EXPECT_TRUE(added->SetMerge(0, 0, 0, 1));
    EXPECT_TRUE(added->WriteNum(1, 0, 2.5, f));
    EXPECT_TRUE(added->WriteStr(2, 0, u"t7"));  // a text the old table has
    ASSERT_TRUE(book->Save(path)) << book->ErrorMessage();
    CXlsBook own;
    ASSERT_TRUE(own.Load(path.c_str()));
    EXPECT_EQ(own.GetSheetCount(), 3);
  }
  const std::vector<std::string> after = CheckAll(books);
  for (size_t i = 0; i < books.size(); ++i) {
    SCOPED_TRACE(books[i].second);
    EXPECT_EQ(after[i].substr(0, before[i].size()), before[i]) << after[i];
    EXPECT_EQ(after[i].substr(std::min(before[i].size(), after[i].size())),
              "sheet 2 'Added'\n"
              "cell 2 0 0 str 'new 한 text'\n"
              "fmt 2 0 0 '0.000'\n"
              "font 2 0 0 italic\n"
              "cell 2 1 0 num 2.5\n"
              "fmt 2 1 0 '0.000'\n"
              "font 2 1 0 italic\n"
              "cell 2 2 0 str 't7'\n"
              "merge 2 0 0 0 1\n");
  }
  // Every part of an .xlsx but the four that list the parts is the old one, byte for byte.
  const std::string same = testkit::RunCommand(
      "/usr/bin/python3 -c \"import zipfile,sys\n"
      "changed=['[Content_Types].xml','xl/workbook.xml','xl/_rels/workbook.xml.rels','xl/"
      "styles.xml']\n"
      "for p in sys.argv[1:]:\n"
      "  a=zipfile.ZipFile(p+'.old'); b=zipfile.ZipFile(p)\n"
      "  print(all(a.read(n)==b.read(n) for n in a.namelist() if n not in changed), "
      "len(b.namelist())-len(a.namelist()))\""
      " '" +
      books[2].second + "' '" + books[3].second + "'");
  EXPECT_EQ(same, "True 1\nTrue 1\n");
}

// A workbook whose sheets end with a chart substream, or with a BOF whose record runs past
// the stream, is refused: the project's reader stops at a chart and starts a sheet at such a
// BOF, so a sheet added there would not be read back as the last (the save succeeded and the
// reader found one sheet fewer than it should).
TEST(SpreadsheetBookAppend, AChartSubstreamOrACutBofIsRefused) {
  testkit::TempDir dir;
  const std::string plain = dir / "plain.xls";
  {
    auto book = Book::Create(BookType::kXls);
    book->AddSheet(u"Old")->WriteNum(0, 0, 1);
    ASSERT_TRUE(book->Save(plain));
  }
  CCompoundDoc doc;
  ASSERT_TRUE(doc.Open(plain.c_str(), CSectorFile::kModeRead));
  std::vector<uint8_t> stream;
  ASSERT_EQ(doc.ReadStream("Workbook", stream), CCompoundDoc::kOk);
  // The chart goes right after the last substream, before the stream's padding.
  size_t end = 0;
  while (end + 4 <= stream.size() && (stream[end] | stream[end + 1] | stream[end + 2] |
                                      stream[end + 3]) != 0)
    end += 4 + (stream[end + 2] | stream[end + 3] << 8);
  ASSERT_LE(end, stream.size());
  auto plain_book = Book::Create(BookType::kXls);
  EXPECT_TRUE(plain_book->Load(plain)) << plain_book->ErrorMessage();
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;
    int reader_sheets;
  };
  const Case kCases[] = {
      {"chart", {0x09, 0x08, 16, 0, 0, 6, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0,
                 0, 0},
       1},
      {"cut BOF", {0x09, 0x08, 0, 0x10, 0, 6, 0x10, 0}, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> changed = stream;
    changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(end), c.tail.begin(),
                   c.tail.end());
    const std::string path = dir / (std::string(c.name) + ".xls");
    std::string bytes;
    ASSERT_EQ(CCompoundDocWriter::Write({{u"Workbook", {changed}}},
                                        [&](std::span<const uint8_t> b) {
                                          bytes.append(b.begin(), b.end());
                                          return true;
                                        }),
              CCompoundDocWriter::kOk);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    CXlsBook read;
    ASSERT_TRUE(read.Load(path.c_str()));
    ASSERT_EQ(read.GetSheetCount(), c.reader_sheets);
    auto book = Book::Create(BookType::kXls);
    EXPECT_FALSE(book->Load(path));
    EXPECT_FALSE(book->ErrorMessage().empty());
  }
}

// An .xlsx whose workbook part the reader finds under another name: stored with other
// capitals (names are found without regard to case), or named by the package's relationships
// in place of the usual one. The added sheet is listed in the part the reader takes; before,
// the save succeeded with the old parts still in force and the sheet was lost.
TEST(SpreadsheetBookAppend, AddsToTheWorkbookPartTheReaderTakes) {
  testkit::TempDir dir;
  const std::string ours = dir / "ours.xlsx";
  {
    auto book = Book::Create(BookType::kXlsx);
    WriteSample(*book);
    ASSERT_TRUE(book->Save(ours));
  }
  // Rewrites the package: renamed parts, and texts replaced in every XML part.
  const auto rewrite = [&](const std::string& out, const std::string& renames,
                           const std::string& replaces) {
    testkit::RunCommand(
        "/usr/bin/python3 -c \"import zipfile,sys\n"
        "ren=dict(" + renames + "); rep=[" + replaces + "]\n"
        "a=zipfile.ZipFile(sys.argv[1]); b=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
        "for n in a.namelist():\n"
        "  d=a.read(n)\n"
        "  for x,y in rep: d=d.replace(x.encode(),y.encode())\n"
        "  b.writestr(ren.get(n,n),d)\n"
        "b.close()\" '" + ours + "' '" + out + "'");
  };
  const std::string cased = dir / "cased.xlsx", moved = dir / "moved.xlsx";
  rewrite(cased, "[('xl/workbook.xml','xl/Workbook.XML')]", "");
  rewrite(moved,
          "[('xl/workbook.xml','xl/book.xml'),('xl/_rels/workbook.xml.rels','xl/_rels/"
          "book.xml.rels')]",
          "('xl/workbook.xml','xl/book.xml')");
  for (const std::string& path : {cased, moved}) {
    SCOPED_TRACE(path);
    CXlsBook before;
    ASSERT_TRUE(before.Load(path.c_str()));
    auto book = Book::Create(BookType::kXlsx);
    ASSERT_TRUE(book->Load(path)) << book->ErrorMessage();
    book->AddSheet(u"Added")->WriteStr(0, 0, u"new");
    ASSERT_TRUE(book->Save(path)) << book->ErrorMessage();
    CXlsBook after;
    ASSERT_TRUE(after.Load(path.c_str()));
    EXPECT_EQ(after.GetSheetCount(), before.GetSheetCount() + 1);
  }
  // An outside reader finds the moved workbook through the relationships too.
  EXPECT_EQ(testkit::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys\n"
                                "b=openpyxl.load_workbook(sys.argv[1]); print(b.sheetnames[-1], "
                                "b['Added']['A1'].value)\" '" +
                                moved + "'"),
            "Added new\n");
}

TEST(SpreadsheetBookAppend, AnUnreadableWorkbookIsRefusedAndKept) {
  testkit::TempDir dir;
  struct Case {
    BookType type;
    const char* name;
  };
  const Case kCases[] = {
      {BookType::kXls, "bad.xls"}, {BookType::kXlsx, "bad.xlsx"}, {BookType::kOds, "ok.ods"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    if (c.type != BookType::kOds) {
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fputs("not a workbook at all", f);
      std::fclose(f);
    } else {
      auto book = Book::Create(c.type);
      book->AddSheet(u"S")->WriteNum(0, 0, 1);
      ASSERT_TRUE(book->Save(path));
    }
    const std::string before = testkit::ReadFile(path);
    auto book = Book::Create(c.type);
    EXPECT_FALSE(book->Load(path));
    EXPECT_FALSE(book->ErrorMessage().empty());
    EXPECT_EQ(testkit::ReadFile(path), before);
  }
}

}  // namespace
}  // namespace plat::office
