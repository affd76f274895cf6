// ExportFile, ExportFileEx, ExportFile2 and SummaryString on a grid bound to a dataset
// control: the files' bytes per mode, read back with Python's csv module and iconv, the
// header bands and summary line, the byte-order mark, the save dialog and replace prompt,
// and the failures that leave the old file as it was.
#include "grid/export/text_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "grid/core/tests/grid_fixture.h"
#include "grid/export/grid_export.h"
#include "platform/sys/prompt.h"
#include "platform/text/code_page.h"
#include "platform/win/common_dialogs.h"
#include "testing/prompt_capture.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TextExport : public gridtest::GridPage {
 protected:
  void SetUp() override {
    GridPage::SetUp();
  }
  void TearDown() override {
    plat::PromptService::SetFileAnswerer(nullptr);
    GridPage::TearDown();
  }
  void Bound(std::u16string_view format) {
    MakeGrid();
    ASSERT_EQ(Put(u"Format", CComVariant(format)), S_OK);
    ASSERT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
    ASSERT_EQ(Put(u"OpenSaveAsDlg", CComVariant(false)), S_OK);
  }
  std::string Path(const char* name) { return dir_ / name; }
  void ExportEx(const std::string& path, long type, bool append = false) {
    Call(u"ExportFileEx", {CComVariant(plat::utf8::ToUtf16(path)), CComVariant(false),
                           CComVariant(type), CComVariant(append)});
  }
  void Export2(const std::string& path, std::u16string_view delimiter, long flags) {
    Call(u"ExportFile2",
         {CComVariant(plat::utf8::ToUtf16(path)), CComVariant(delimiter), CComVariant(flags)});
  }
  int Fired(DISPID id) const {
    int n = 0;
    for (DISPID d : script_->ids()) n += d == id;
    return n;
  }
  std::string Python(const std::string& code) {
    const testkit::Outcome o = testkit::RunProgram("cd '" + dir_.path() + "' && /usr/bin/python3",
                                                   "-c '" + code + "'", dir_);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
  }

  testkit::PromptCapture prompts_;
  testkit::TempDir dir_;
};

constexpr char16_t kFourColumns[] =
    u"<C>id=ID title=Code</C><C>id=NAME title=Name</C><C>id=QTY title=Qty</C>"
    u"<C>id=AMT title=Amount</C>";

TEST_F(TextExport, EveryModeWritesItsBytes) {
  Bound(kFourColumns);
  ds_->Table().SetString(0, 1, u"x\"y\\z", 0);
  struct Case {
    const char* name;
    std::u16string_view delimiter;
    long flags;
    const char* bytes;
  };
  const Case kCases[] = {
      {"comma.csv", u",", 0,
       "\"Code\",\"Name\",\"Qty\",\"Amount\"\r\n\"a\",\"x\\\"y\\\\z\",1,12.34\r\n"
       "\"b\",\"Lee\",2,3\r\n\"c\",\"Park\",3,0.5\r\n"},
      {"tab.txt", u"\t", 0,
       "Code\tName\tQty\tAmount\r\na\tx\"y\\z\t1\t12.34\r\nb\tLee\t2\t3\r\nc\tPark\t3\t0.5\r\n"},
      {"fixed.txt", u"", 0x40 | 0x8,
       "a         x\"y\\z               1         12.34       \r\n"
       "b         Lee                 2         3           \r\n"
       "c         Park                3         0.5         \r\n"},
      {"csv.csv", u",", 0x4,
       "Code,Name,Qty,Amount\r\na,x\\\"y\\\\z,1,12.34\r\nb,Lee,2,3\r\nc,Park,3,0.5\r\n"},
      {"custom.txt", u"||", 0x8, "a||x\"y\\z||1||12.34\r\nb||Lee||2||3\r\nc||Park||3||0.5\r\n"},
      {"tab-csv.txt", u"\t", 0x4 | 0x8 | 0x20,
       "a\tx\"y\\z\t1\t12.34\r\nb\tLee\t2\t3\r\nc\tPark\t3\t0.5\r\n"},
      {"unquoted.csv", u",", 0x8 | 0x20, "a,x\"y\\z,1,12.34\r\nb,Lee,2,3\r\nc,Park,3,0.5\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Export2(Path(c.name), c.delimiter, c.flags);
    EXPECT_EQ(ReadFile(Path(c.name)), c.bytes);
  }
  // ExportFileEx's file types give the same files as their delimiters.
  ExportEx(Path("ex0.csv"), 0);
  ExportEx(Path("ex3.csv"), 3);
  EXPECT_EQ(ReadFile(Path("ex0.csv")), ReadFile(Path("comma.csv")));
  EXPECT_EQ(ReadFile(Path("ex3.csv")), ReadFile(Path("csv.csv")));
  EXPECT_EQ(Fired(GRIDEVENT_OnExportFileSuccess), 9);
  // Python's csv module reads modes 0 and 3 back with the backslash as escape.
  const char* kReader =
      "import csv\nfor n in (\"comma.csv\", \"csv.csv\"):\n"
      "  print(list(csv.reader(open(n, newline=\"\"), escapechar=\"\\\\\", doublequote=False)))";
  // (Python shows the cell x"y\z as 'x"y\\z'.)
  const std::string rows =
      "[['Code', 'Name', 'Qty', 'Amount'], ['a', 'x\"y\\\\z', '1', '12.34'], "
      "['b', 'Lee', '2', '3'], ['c', 'Park', '3', '0.5']]\n";
  const std::string want = rows + rows;
  EXPECT_EQ(Python(kReader), want);
}

TEST_F(TextExport, HeaderBandsSummaryAndSeparators) {
  Bound(
      u"<X>id=x title=Top<G>id=g title=Grp<C>id=ID title=Code</C><C>id=NAME title=Name</C>"
      u"<C>id=FLAG title=F</C></G></X><G>id=g2 title=Two<C>id=QTY title=Qty sum=@sum</C>"
      u"<C>id=AMT title=Amount sum=@sum</C></G><C>id=NAME title=N2 sum=@sum</C>");
  Put(u"ViewSummary", CComVariant(2L));
  Export2(Path("bands.csv"), u",", 0);
  EXPECT_EQ(ReadFile(Path("bands.csv")),
            "\"Top\",*,*,,*,\r\n"
            "\"Grp\",*,*,\"Two\",*,\r\n"
            "\"Code\",\"Name\",\"F\",\"Qty\",\"Amount\",\"N2\"\r\n"
            "\"\",\"\",\"\",6,15.84,\"\"\r\n"
            "\"a\",\"Kim\",\"T\",1,12.34,\"Kim\"\r\n"
            "\"b\",\"Lee\",\"F\",2,3,\"Lee\"\r\n"
            "\"c\",\"Park\",\"T\",3,0.5,\"Park\"\r\n");
  // With 0x10 spanned cells are empty; ViewSummary 1 puts the sums last; a comma as
  // decimal separator quotes decimal values in modes 0 and 3 only.
  Put(u"ViewSummary", CComVariant(1L));
  Put(u"DecimalSeparator", CComVariant(u","));
  Put(u"ThousandSeparator", CComVariant(u"."));
  Export2(Path("empty.txt"), u"\t", 0x10);
  EXPECT_EQ(ReadFile(Path("empty.txt")),
            "Top\t\t\t\t\t\r\nGrp\t\t\tTwo\t\t\r\nCode\tName\tF\tQty\tAmount\tN2\r\n"
            "a\tKim\tT\t1\t12,34\tKim\r\nb\tLee\tF\t2\t3\tLee\r\nc\tPark\tT\t3\t0,5\tPark\r\n"
            "\t\t\t6\t15.84\t\r\n");
  Export2(Path("sep.csv"), u",", 0x4 | 0x8);
  EXPECT_EQ(ReadFile(Path("sep.csv")),
            "a,Kim,T,1,\"12,34\",Kim\r\nb,Lee,F,2,\"3\",Lee\r\nc,Park,T,3,\"0,5\",Park\r\n"
            ",,,6,15.84,\r\n");
}

TEST_F(TextExport, CodePagesAndByteOrderMark) {
  Bound(u"<C>id=ID title=코드</C><C>id=NAME title=이름</C>");
  ds_->Table().SetString(1, 1, u"이\"순", 0);
  // The code-page writer with 949 whatever the page's code page, as iconv reads it.
  grid_->SetCodePageForExport(1200);
  Export2(Path("949.csv"), u",", 0x80);
  EXPECT_EQ(grid_->CodePage(), 1200u);
  const testkit::Outcome o =
      testkit::RunProgram("iconv", "-f CP949 -t UTF-8 '" + Path("949.csv") + "'", dir_);
  EXPECT_EQ(o.out,
            "\"코드\",\"이름\"\r\n\"a\",\"Kim\"\r\n\"b\",\"이\\\"순\"\r\n\"c\",\"Park\"\r\n");
  ds_->Table().SetString(1, 1, u"Lee", 0);
  // The UTF-16 writer: one byte-order mark, also after an append.
  ExportEx(Path("wide.txt"), 1);
  ExportEx(Path("wide.txt"), 1, true);
  const std::string wide = ReadFile(Path("wide.txt"));
  ASSERT_GE(wide.size(), 2u);
  EXPECT_EQ(wide.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Python("import sys\nd = open(\"wide.txt\", \"rb\").read()\n"
                   "sys.stdout.write(repr(d.decode(\"utf-16\")))"),
            "'코드\\t이름\\r\\na\\tKim\\r\\nb\\tLee\\r\\nc\\tPark\\r\\n"
            "코드\\t이름\\r\\na\\tKim\\r\\nb\\tLee\\r\\nc\\tPark\\r\\n'");
}

TEST_F(TextExport, DialogsPromptsAndFailures) {
  Bound(kFourColumns);
  const std::string path = Path("old.csv");
  std::ofstream(path) << "old";
  // The replace prompt: Cancel leaves the old file as it was; OK replaces it.
  prompts_.AnswerAlways(IDCANCEL);
  ExportEx(path, 0);
  ASSERT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(prompts_.Records()[0].caption, u"Save As");
  EXPECT_EQ(prompts_.Records()[0].text,
            plat::utf8::ToUtf16(path) + u" already exists.   \nDo you want to replace it?");
  EXPECT_EQ(ReadFile(path), "old");
  prompts_.AnswerAlways(IDOK);
  ExportEx(path, 0);
  EXPECT_EQ(ReadFile(path).substr(0, 6), "\"Code\"");

  // The Save As dialog: its filter and extension by mode; bit 0x100 skips it once.
  Put(u"OpenSaveAsDlg", CComVariant(true));
  std::vector<plat::FileDialogRequest> asked;
  plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest& r) {
    asked.push_back(r);
    return plat::FileDialogAnswer{true, {plat::utf8::ToUtf16(Path("chosen.txt"))}, 1};
  });
  ExportEx(Path("proposed.txt"), 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].initial_file, plat::utf8::ToUtf16(Path("proposed.txt")));
  EXPECT_EQ(asked[0].default_extension, u"txt");
  ASSERT_EQ(asked[0].filters.size(), 2u);
  EXPECT_EQ(asked[0].filters[0].first, u"Tab Delimeter Text File(*.txt)");
  EXPECT_EQ(asked[0].flags, DWORD{OFN_HIDEREADONLY | OFN_CREATEPROMPT | OFN_OVERWRITEPROMPT});
  EXPECT_TRUE(std::filesystem::exists(Path("chosen.txt")));
  EXPECT_FALSE(std::filesystem::exists(Path("proposed.txt")));
  Export2(Path("direct.txt"), u"\t", 0x100);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(Path("direct.txt")));
  EXPECT_TRUE(Get(u"OpenSaveAsDlg").boolVal);
  // The dialogs by type: 3 as 0, 4 with one filter, 5 shows nothing.
  std::u16string name = u"a";
  EXPECT_TRUE(gridexport::ShowTextSaveDialog(&name, 3, true));
  EXPECT_EQ(asked.back().default_extension, u"csv");
  EXPECT_EQ(asked.back().flags, DWORD{OFN_HIDEREADONLY | OFN_CREATEPROMPT});
  std::string narrow = "b";
  EXPECT_TRUE(gridexport::ShowTextSaveDialogA(&narrow, 4, false));
  EXPECT_EQ(asked.back().filters.size(), 1u);
  EXPECT_EQ(narrow, Path("chosen.txt"));
  const size_t shown = asked.size();
  EXPECT_FALSE(gridexport::ShowTextSaveDialog(&name, 5, false));
  EXPECT_EQ(asked.size(), shown);
  // A cancelled dialog writes nothing.
  plat::PromptService::SetFileAnswerer(nullptr);
  ExportEx(Path("cancelled.csv"), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("cancelled.csv")));
  EXPECT_EQ(Get(u"ErrorCode").lVal, 0);

  // A file that cannot be made: ErrorCode and OnError, no event of success.
  Put(u"OpenSaveAsDlg", CComVariant(false));
  const int before = Fired(GRIDEVENT_OnExportFileSuccess);
  ExportEx(path + "/below.csv", 0);
  EXPECT_EQ(Get(u"ErrorCode").lVal, GRIDERR_EXPORT_FILE);
  EXPECT_EQ(Fired(GRIDEVENT_OnError), 1);
  EXPECT_EQ(Fired(GRIDEVENT_OnExportFileSuccess), before);
}

TEST_F(TextExport, AFifoIsWrittenInPlaceAlsoWhenAppending) {
  Bound(u"<C>id=ID title=Code</C>");
  const std::string fifo = Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = ReadFile(fifo); });
  Export2(fifo, u",", 0x2 | 0x8);
  reader.join();
  EXPECT_EQ(read, "\"a\"\r\n\"b\"\r\n\"c\"\r\n");
}

TEST_F(TextExport, DatesAndPasswords) {
  // A date column of eight digits goes out through the year/month/day mask.
  CComBSTR id(u"DAY");
  ds_->Table().AddColumn(id, CDataTable::kTypeDate, CDataTable::kKindNormal, 8, 0);
  ds_->Table().SetString(0, 5, u"20240131", 0);
  // A password column goes out as stars, as it shows.
  Bound(u"<C>id=DAY title=Day</C><C>id=NAME title=Name password=true</C>");
  Export2(Path("day.csv"), u",", 0x8);
  EXPECT_EQ(ReadFile(Path("day.csv")).substr(0, 20), "\"2024/01/31\",\"***\"\r\n");
}

// Numbers go out as the grid turns a value into text (integers in decimal, doubles as the
// variant conversion's 15 significant digits), whatever their size and decimals.
TEST_F(TextExport, NumbersAsTheGridWritesThem) {
  const double kAmounts[] = {0.1,   -0.01,     0.0001, 0.00001, 1.0 / 3,  0.1 + 0.2, 123.4567,
                             -2.5,  1e14 + 0.5, 999999999999999.0,       1e15,      1e20,
                             -0.0,  12.345678, 4503599627370497.0,      -1e-300,   1234567.5,
                             0.05,  -0.0005,   10,     100.25,  -1234.5,  99999999999.9999,
                             1e11,  -1e11 - 1, 123456789.0001,          0.00005,   7e10 + 0.0625};
  const LONG kQuantities[] = {0, -1, 2147483647, -2147483647 - 1};
  auto& t = ds_->Table();
  const int first = t.CountRow();
  for (size_t i = 0; i < std::size(kAmounts); ++i) {
    t.AppendRow(u"x,n,0,0,T", CDataTable::kRowNormal, 0);
    const CComVariant amount(kAmounts[i]), quantity(kQuantities[i % std::size(kQuantities)]);
    t.SetValue(first + static_cast<int>(i), gridtest::kAmt - 1, &amount, 0);
    t.SetValue(first + static_cast<int>(i), gridtest::kQty - 1, &quantity, 0);
  }
  Bound(u"<C>id=AMT title=Amount</C><C>id=QTY title=Qty</C>");
  Export2(Path("numbers.txt"), u"\t", 0x8);
  std::string want;
  for (int row = 0; row < t.CountRow(); ++row) {
    CComVariant amount, quantity;
    t.GetValue(row, gridtest::kAmt - 1, &amount);
    t.GetValue(row, gridtest::kQty - 1, &quantity);
    want += plat::utf8::FromUtf16(plat::NumberToText(amount.dblVal)) + "\t" +
            std::to_string(quantity.lVal) + "\r\n";
  }
  EXPECT_EQ(ReadFile(Path("numbers.txt")), want);
}

// Texts of every length up to the column's size, ASCII or with a character beyond it at the
// start, the middle or the end, written in a code page that extends ASCII: iconv reads each
// back as it was.
TEST_F(TextExport, TextsOfEveryLengthInACodePage) {
  const std::u16string letters = u"abcdefghijklmnopqrst";
  std::vector<std::u16string> names;
  for (size_t length = 0; length <= letters.size(); ++length) {
    names.push_back(letters.substr(0, length));
    if (length == 0) continue;
    for (size_t at : {size_t{0}, length / 2, length - 1}) {
      std::u16string name = letters.substr(0, length);
      name[at] = u'\uAC00';
      names.push_back(name);
    }
  }
  auto& t = ds_->Table();
  t.ClearRows();
  for (const std::u16string& name : names)
    t.AppendRow((u"x," + name + u",1,1,T").c_str(), CDataTable::kRowNormal, 0);
  Bound(u"<C>id=NAME title=Name</C><C>id=QTY title=Qty</C>");
  Export2(Path("names.txt"), u"\t", 0x80 | 0x8);
  std::string want;
  for (const std::u16string& name : names) want += plat::utf8::FromUtf16(name) + "\t1\r\n";
  const testkit::Outcome o =
      testkit::RunProgram("iconv", "-f CP949 -t UTF-8 '" + Path("names.txt") + "'", dir_);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, want);
}

// A random text cell: empty, ASCII with the characters the modes treat apart (quotes,
// backslashes, commas, tabs, blanks), or with Hangul among them; 0 to 130 characters, so that
// cells end at every place around the writer's sixteen-character steps.
std::u16string RandomCell(std::mt19937& random) {
  static constexpr char16_t kAscii[] = u"abcXYZ019 ,\t\"\\;'-_.~";
  static constexpr char16_t kHangul[] = u"\uAC00\uB098\uD7A3\uC774";
  const unsigned kind = random() % 10;
  if (kind == 0) return {};
  std::u16string text(random() % 131, u' ');
  for (char16_t& ch : text) ch = kAscii[random() % (std::size(kAscii) - 1)];
  if (kind <= 2 && !text.empty()) text[random() % text.size()] = kHangul[random() % 4];
  return text;
}

// A whole file's text in the writer's encoding, converted in one piece: UTF-16LE after its
// byte-order mark, or code page 949.
std::string PlainBytes(std::u16string_view text, bool wide) {
  if (!wide) return plat::text::FromUtf16(text, 949);
  std::string out = "\xFF\xFE";
  for (char16_t ch : text) {
    out += static_cast<char>(ch & 0xFF);
    out += static_cast<char>(ch >> 8);
  }
  return out;
}

// Large exports through every mode against the file's text built plainly and converted in one
// piece: the block the lines are written into grows many times, and a cell may be half
// written when it grows. Python's csv module reads the quoted file back.
TEST_F(TextExport, LargeExportsEqualThePlainWriter) {
  auto& t = ds_->Table();
  for (const char16_t* name : {u"TEXT", u"MORE"}) {
    CComBSTR id(name);
    t.AddColumn(id, CDataTable::kTypeString, CDataTable::kKindNormal, 1000, 0);
  }
  t.ClearRows();
  std::mt19937 random(20261218);
  constexpr int kRows = 1500;  // about 200 KB a file: the block grows a dozen times
  for (int row = 0; row < kRows; ++row) {
    t.AppendRow(u"", CDataTable::kRowNormal, 0);
    const CComVariant quantity(static_cast<LONG>(random() % 2000000000) - 1000000000);
    t.SetValue(row, gridtest::kQty - 1, &quantity, 0);
    t.SetString(row, 5, RandomCell(random).c_str(), 0);
    t.SetString(row, 6, RandomCell(random).c_str(), 0);
  }
  Bound(u"<C>id=TEXT</C><C>id=QTY</C><C>id=MORE</C>");
  std::vector<std::array<std::u16string, 3>> cells;
  for (int row = 0; row < kRows; ++row) {
    std::array<std::u16string, 3> line;
    for (int i = 0; i < 3; ++i) {
      CComVariant v;
      t.GetValue(row, i == 1 ? gridtest::kQty - 1 : i == 0 ? 5 : 6, &v);
      line[i] = i == 1 ? plat::utf8::ToUtf16(std::to_string(v.lVal)) : gridtest::Text(v);
    }
    cells.push_back(std::move(line));
  }
  auto escaped = [](std::u16string_view text) {
    std::u16string out;
    for (char16_t ch : text) {
      if (ch == u'"' || ch == u'\\') out += u'\\';
      out += ch;
    }
    return out;
  };
  struct Case {
    const char* name;
    std::u16string_view delimiter;
    long flags;
    bool quoted, escaped, wide;
  };
  const Case kCases[] = {
      {"tab.txt", u"\t", 0x8 | 0x80, false, false, false},
      {"comma.csv", u",", 0x8 | 0x80, true, true, false},
      {"csv.csv", u",", 0x4 | 0x8 | 0x80, false, true, false},
      {"unquoted.csv", u",", 0x8 | 0x20 | 0x80, false, false, false},
      {"wide.txt", u"\t", 0x8, false, false, true},
  };
  grid_->SetCodePageForExport(1200);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::u16string text;
    for (const auto& line : cells) {
      for (int i = 0; i < 3; ++i) {
        if (i != 1 && c.quoted) text += u'"';
        text += i != 1 && c.escaped ? escaped(line[i]) : line[i];
        if (i != 1 && c.quoted) text += u'"';
        text += i == 2 ? std::u16string_view(u"\r\n") : c.delimiter;
      }
    }
    const std::string want = PlainBytes(text, c.wide);
    Export2(Path(c.name), c.delimiter, c.flags);
    const std::string got = ReadFile(Path(c.name));
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "first difference at byte "
                             << std::mismatch(got.begin(), got.end(), want.begin()).first -
                                    got.begin();
  }
  std::string rows;
  for (const auto& line : cells)
    rows += plat::utf8::FromUtf16(line[0] + u"\x1f" + line[1] + u"\x1f" + line[2]) + "\n";
  EXPECT_TRUE(Python("import csv, sys\n"
                     "for r in csv.reader(open(\"comma.csv\", encoding=\"cp949\", newline=\"\"),"
                     " escapechar=\"\\\\\", doublequote=False):\n"
                     "  sys.stdout.buffer.write((\"\\x1f\".join(r) + \"\\n\").encode())") == rows);
}

TEST_F(TextExport, SummaryString) {
  ds_->Table().AppendRow(u"d,Choi,4,1234551.66,T", CDataTable::kRowNormal, 0);
  Bound(
      u"<C>id=NAME sum=@sum</C><C>id=AMT dec=2 sum=@sum</C><C>id=QTY sum=@cnt</C>"
      u"<C>id=ID sum=Total</C><C>id=FLAG</C>");
  EXPECT_EQ(gridtest::Text(Get(u"SummaryString", {CComVariant(u"AMT"), CComVariant(0L)})),
            u"1,234,567.50");
  EXPECT_EQ(gridtest::Text(Get(u"SummaryString", {CComVariant(u"AMT"), CComVariant(1L)})),
            u"1234567.50");
  EXPECT_EQ(gridtest::Text(Get(u"SummaryString", {CComVariant(u"NAME"), CComVariant(0L)})), u"");
  EXPECT_EQ(gridtest::Text(Get(u"SummaryString", {CComVariant(u"QTY"), CComVariant(0L)})), u"4");
  EXPECT_EQ(gridtest::Text(Get(u"SummaryString", {CComVariant(u"ID"), CComVariant(0L)})), u"Total");
  EXPECT_EQ(Get(u"SummaryString", {CComVariant(u"FLAG"), CComVariant(0L)}).vt, VT_EMPTY);
  EXPECT_EQ(Get(u"SummaryString", {CComVariant(u"NONE"), CComVariant(0L)}).vt, VT_EMPTY);
}

}  // namespace
