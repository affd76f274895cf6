// The data table's text forms: header lines, change text and its order, attachments of URL
// cells, the way back from a line to its row, and the export of a row range.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "dataset/table/code_page_text.h"
#include "dataset/table/data_table.h"
#include "dataset/table/tests/table_fixture.h"
#include "platform/com/bstr.h"
#include "platform/text/code_page.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComBSTR;
using tabletest::Add;
using tabletest::AddConst;

std::string Narrow(std::u16string_view s) { return tabletest::Utf8(s); }

std::string Wide(CDataTable& t, int (CDataTable::*write)(BSTR*)) {
  CComBSTR out;
  (t.*write)(&out);
  return Narrow(out.view());
}

std::string Changes(CDataTable& t, int use_update, int* lines = nullptr) {
  CComBSTR out;
  int n = t.WriteChangeText(&out, use_update);
  if (lines) *lines = n;
  return Narrow(out.view());
}

struct Block : CTextBlockA {
  ~Block() { CoTaskMemFree(data); }
  std::string bytes() const { return data ? std::string(data, used) : std::string(); }
};

TEST(DataTableText, NarrowTextWidenedPerCodePage) {
  // ASCII stands for itself in the ANSI and UTF-8 pages; in UTF-7 a '+' opens a run.
  struct Case {
    UINT code_page;
    const char* text;
    int max_units;
    std::u16string_view wide;
  };
  const Case kCases[] = {
      {949, "Seoul, 2024", 64, u"Seoul, 2024"},
      {949, "\xC7\xD1 a", 64, u"\uD55C a"},
      {932, "a\\b~", 64, u"a\\b~"},
      {1252, "x\x80", 64, u"x\u20AC"},
      {CP_UTF8, "caf\xC3\xA9", 64, u"caf\u00E9"},
      {CP_UTF7, "1 +AGE-", 64, u"1 a"},
      {CP_ACP, "plain", 3, u"pla"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cptext::ToWide(c.code_page, c.text, c.max_units), c.wide);
  }
}

TEST(DataTableText, HeaderLines) {
  CDataTable t;
  EXPECT_EQ(Wide(t, &CDataTable::WriteChangeHeader), "RowStatus:STRING:NORMALTYPE:NORMALKEY\r\n");
  Add(t, u"id", CDataTable::kTypeString, CDataTable::kKindKeyValue, 10);
  Add(t, u"amt", CDataTable::kTypeDecimal, 0, 10, 2);
  EXPECT_EQ(Wide(t, &CDataTable::WriteChangeHeader),
            "id:STRING:KEYVALUETYPE:NORMALKEY,amt:DECIMAL:NORMALTYPE:NORMALKEY\r\n");
  EXPECT_EQ(Wide(t, &CDataTable::WriteDataHeader),
            "id:STRING(10):KEYVALUETYPE:NORMALKEY,amt:DECIMAL(10.2):NORMALTYPE:NORMALKEY\r\n");

  CDataTable u;
  Add(u, u"ref", CDataTable::kTypeString, CDataTable::kKindReference, 5);
  Add(u, u"doc", CDataTable::kTypeUrl, CDataTable::kKindNotNull);
  Add(u, u"c", CDataTable::kTypeChar, CDataTable::kKindSequence, 4);
  AddConst(u, u"k", u"v");
  Add(u, u"n", CDataTable::kTypeInt, 0, 9);
  Add(u, u"b", CDataTable::kTypeBigInt);
  Add(u, u"dt", CDataTable::kTypeDate);
  CComBSTR out;
  EXPECT_EQ(u.WriteChangeHeader(&out), 6);
  EXPECT_EQ(Narrow(out.view()),
            "RowStatus:STRING:NORMALTYPE:NORMALKEY,doc:URL:NORMALTYPE:NORMALKEY,"
            "c:STRING:KEYVALUETYPE:SEQUENCE,k:STRING:KEYVALUETYPE:CONSTANTKEY,"
            "n:INT:NORMALTYPE:NORMALKEY,b:BIGINT:NORMALTYPE:NORMALKEY,"
            "dt:DATE:NORMALTYPE:NORMALKEY\r\n");
  EXPECT_EQ(Wide(u, &CDataTable::WriteDataHeader),
            "RowStatus:STRING:NORMALTYPE:NORMALKEY,doc:URL:NORMALTYPE:NORMALKEY,"
            "c:STRING(4):KEYVALUETYPE:SEQUENCE,k:STRING(1):KEYVALUETYPE:CONSTANTKEY,"
            "n:INT(9):NORMALTYPE:NORMALKEY,b:BIGINT(20):NORMALTYPE:NORMALKEY,"
            "dt:DATE(8):NORMALTYPE:NORMALKEY\r\n");
  Block block;
  EXPECT_EQ(u.WriteChangeHeaderA(949, &block), 6);
  EXPECT_EQ(block.capacity, 8192);
  EXPECT_EQ(block.bytes(),
            ",doc:BLOB:NORMALTYPE:NORMALKEY,c:STRING:KEYVALUETYPE:SEQUENCE,"
            "k:STRING:KEYVALUETYPE:CONSTANTKEY,n:INT:NORMALTYPE:NORMALKEY,"
            "b:BIGINT:NORMALTYPE:NORMALKEY,dt:DATE:NORMALTYPE:NORMALKEY\r\n");
  EXPECT_EQ(block.data[block.used], '\0');

  CDataTable k;
  Add(k, u"\uac00\uac00", CDataTable::kTypeInt);
  EXPECT_EQ(k.WriteChangeHeaderA(949, &block), 1);
  EXPECT_EQ(block.bytes(), "\xb0\xa1\xb0\xa1:INT:NORMALTYPE:NORMALKEY\r\n");
}

// Four loaded rows, then: row 0 edited and filtered out, row 1 edited, row 2 deleted out
// of sight, row 3 deleted in place, one row inserted.
void MakeChanges(CDataTable& t) {
  Add(t, u"n", CDataTable::kTypeInt);
  Add(t, u"s", CDataTable::kTypeString, 0, 10);
  Add(t, u"d", CDataTable::kTypeDate);
  Add(t, u"r", CDataTable::kTypeString, CDataTable::kKindReference, 10);
  AddConst(t, u"k", u"K");
  t.AppendRow(u"1,a,20240101,x", 0, 0);
  t.AppendRow(u"2,b,20240102,x", 0, 0);
  t.AppendRow(u"3,c,,x", 0, 0);
  t.AppendRow(u"4,,20240104,x", 0, 0);
  t.SetString(3, 1, u"p\"q\\z", 0);
  ASSERT_EQ(t.SetString(0, 0, u"10", 1), 1);
  ASSERT_EQ(t.FilterOutRow(0), 0);
  ASSERT_EQ(t.SetString(0, 1, u"B", 1), 1);
  ASSERT_EQ(t.DeleteRow(1, 1), 1);
  ASSERT_EQ(t.DeleteRow(1, 0), 1);
  ASSERT_EQ(t.AppendRow(u"5,e,,x", CDataTable::kRowInserted, 0), 2);
}

TEST(DataTableText, ChangeTextOrder) {
  CDataTable t;
  MakeChanges(t);
  int lines = 0;
  EXPECT_EQ(Changes(t, 0, &lines),
            "D,3,\"c\",,\"K\"\r\n"
            "D,4,\"p\\\"q\\\\z\",20240104,\"K\"\r\n"
            "D,2,\"b\",20240102,\"K\"\r\n"
            "D,1,\"a\",20240101,\"K\"\r\n"
            "I,2,\"B\",20240102,\"K\"\r\n"
            "I,10,\"a\",20240101,\"K\"\r\n"
            "I,5,\"e\",,\"K\"\r\n");
  EXPECT_EQ(lines, 7);
  EXPECT_EQ(Changes(t, 1, &lines),
            "D,3,\"c\",,\"K\"\r\n"
            "D,4,\"p\\\"q\\\\z\",20240104,\"K\"\r\n"
            "U,2,\"B\",20240102,\"K\"\r\n"
            "U,10,\"a\",20240101,\"K\"\r\n"
            "I,5,\"e\",,\"K\"\r\n");
  EXPECT_EQ(lines, 5);

  // The lines are appended to what the text already holds.
  CComBSTR text(u"head\r\n");
  EXPECT_EQ(t.WriteAllRowsText(&text.m_str), 3);
  EXPECT_EQ(Narrow(text.view()),
            "head\r\n"
            "I,2,\"B\",20240102,\"K\"\r\n"
            "I,5,\"e\",,\"K\"\r\n"
            "I,10,\"a\",20240101,\"K\"\r\n");

  // Lines back to rows: the shadow record gives 0, filtered rows the complement.
  struct Case {
    int line, use_update, row;
  };
  constexpr Case kCases[] = {{1, 0, 0},  {2, 0, 2}, {3, 0, 1}, {4, 0, -1}, {5, 0, 1},
                             {6, 0, -1}, {7, 0, 3}, {8, 0, 0}, {0, 0, 0},  {3, 1, 1},
                             {4, 1, -1}, {5, 1, 3}, {6, 1, 0}};
  for (const Case& c : kCases) {
    EXPECT_EQ(t.ErrorRow(c.line, c.use_update), c.row) << c.line << " " << c.use_update;
  }
}

TEST(DataTableText, ErrorRowOfAnInsertedFilteredRow) {
  CDataTable t;
  Add(t, u"n", CDataTable::kTypeInt);
  for (int status : {0, 0, 0, 1}) t.AppendRow(u"1", status, 0);
  for (int i = 0; i < 4; ++i) t.FilterOutRow(0);
  EXPECT_EQ(t.ErrorRow(1, 0), -4);
}

TEST(DataTableText, DatesThatWouldBreakTheLineAreQuoted) {
  CDataTable t;
  Add(t, u"d", CDataTable::kTypeDate);
  t.AppendRow(nullptr, CDataTable::kRowInserted, 0);
  t.SetString(0, 0, u"1,2\r\nD", 1);
  EXPECT_EQ(Changes(t, 0), "I,\"1,2\r\nD\"\r\n");
}

TEST(DataTableText, NarrowChangeTextBytes) {
  CDataTable t;
  Add(t, u"s", CDataTable::kTypeString, 0, 6143);
  Add(t, u"d", CDataTable::kTypeDecimal, 0, 12, 6);
  AddConst(t, u"k", u"\uac00");
  t.AppendRow(nullptr, CDataTable::kRowInserted, 0);
  t.SetString(0, 0, u"\uac00\"\ub098", 1);
  t.SetString(0, 1, u"0.000015", 1);
  Block block;
  EXPECT_EQ(t.WriteChangeTextA(u"ds", nullptr, 949, &block, 0), 1);
  EXPECT_EQ(block.bytes(), "I,\"\xb0\xa1\\\"\xb3\xaa\",0.000015,\"\xb0\xa1\"\r\n");
  Block utf8;
  EXPECT_EQ(t.WriteChangeTextA(u"ds", nullptr, 65001, &utf8, 0), 1);
  EXPECT_EQ(utf8.bytes(), "I,\"\xea\xb0\x80\\\"\xeb\x82\x98\",0.000015,\"\xea\xb0\x80\"\r\n");

  // A long value is sent whole, closing quote included.
  std::u16string long_text(6000, u'\uac00');
  t.SetString(0, 0, long_text.c_str(), 1);
  Block big;
  EXPECT_EQ(t.WriteChangeTextA(u"ds", nullptr, 65001, &big, 0), 1);
  EXPECT_EQ(big.used, 3 + 18000 + 1 + 9 + 6 + 2);
  EXPECT_EQ(big.bytes().substr(18003, 11), "\",0.000015,");
}

// Runs python3 with a script on a file and returns what it prints; skips without python3.
std::string RunPython(const std::string& script, const std::string& file) {
  std::string command = "python3 -c '" + script + "' '" + file + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

TEST(DataTableText, ChangeTextReadsAsCsv) {
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  CDataTable t;
  MakeChanges(t);
  testkit::TempDir dir;
  const std::string file = dir / "changes.txt";
  {
    std::ofstream out(file, std::ios::binary);
    out << Wide(t, &CDataTable::WriteChangeHeader) << Changes(t, 0);
  }
  const std::string script =
      "import csv, json, sys\n"
      "with open(sys.argv[1], newline=\"\") as f:\n"
      "    rows = list(csv.reader(f, quotechar=\"\\\"\", escapechar=\"\\\\\", doublequote=False))\n"
      "print(json.dumps(rows))\n";
  EXPECT_EQ(RunPython(script, file),
            "[[\"n:INT:NORMALTYPE:NORMALKEY\", \"s:STRING:NORMALTYPE:NORMALKEY\", "
            "\"d:DATE:NORMALTYPE:NORMALKEY\", \"k:STRING:KEYVALUETYPE:CONSTANTKEY\"], "
            "[\"D\", \"3\", \"c\", \"\", \"K\"], "
            "[\"D\", \"4\", \"p\\\"q\\\\z\", \"20240104\", \"K\"], "
            "[\"D\", \"2\", \"b\", \"20240102\", \"K\"], "
            "[\"D\", \"1\", \"a\", \"20240101\", \"K\"], "
            "[\"I\", \"2\", \"B\", \"20240102\", \"K\"], "
            "[\"I\", \"10\", \"a\", \"20240101\", \"K\"], "
            "[\"I\", \"5\", \"e\", \"\", \"K\"]]\n");
}

TEST(DataTableText, ExportData) {
  CDataTable t;
  Add(t, u"n", CDataTable::kTypeInt);
  AddConst(t, u"k", u"K");
  Add(t, u"r", CDataTable::kTypeString, CDataTable::kKindReference, 10);
  Add(t, u"s", CDataTable::kTypeString, 0, 10);
  Add(t, u"u", CDataTable::kTypeUrl);
  for (const char16_t* line : {u"1,r,a,u", u"2,r,b,", u"3,r,c,", u"4,r,d,", u"5,r,e,"}) {
    t.AppendRow(line, 0, 0);
  }
  t.DeleteRow(4, 0);  // written whatever its status
  CComBSTR out(u"old");
  EXPECT_EQ(t.ExportData(2, 10, 0, &out), 4);
  EXPECT_EQ(Narrow(out.view()), "2,\"b\",\"\"\r\n3,\"c\",\"\"\r\n4,\"d\",\"\"\r\n5,\"e\",\"\"\r\n");
  EXPECT_EQ(t.ExportData(1, 1, 1, &out), 1);
  EXPECT_EQ(Narrow(out.view()), "1,\"K\",\"a\",\"u\"\r\n");
  EXPECT_EQ(t.ExportData(6, 3, 1, &out), 0);
  EXPECT_EQ(Narrow(out.view()), "");
}

class FakePage : public IPageControlSource {
 public:
  int ReadControlBuffer(std::u16string_view id, std::vector<BYTE>* content) override {
    asked.emplace_back(id);
    auto it = controls.find(std::u16string(id));
    if (it == controls.end()) return kNotFound;
    content->assign(it->second.second.begin(), it->second.second.end());
    return it->second.first;
  }
  std::map<std::u16string, std::pair<int, std::string>> controls;
  std::vector<std::u16string> asked;
};

class ShareWriteOwner : public IDataTableOwner {
 public:
  bool FileUploadShareWrite() const override { return true; }
};

std::u16string Path16(const std::string& path) { return std::u16string(path.begin(), path.end()); }

class Attachments : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir / "photo.jpeg", std::ios::binary) << "JP\xff"
                                                           "EG";
    std::ofstream(dir / "noext", std::ios::binary) << "abc";
    std::ofstream(dir / "empty.txt", std::ios::binary);
    std::ofstream(dir / "a.longextension", std::ios::binary) << "z";
    Add(t, u"id", CDataTable::kTypeString, 0, 10);
    Add(t, u"f", CDataTable::kTypeUrl);
  }

  // The narrow change text of one inserted row whose URL cell holds `cell`.
  int Write(const std::u16string& cell, Block* block) {
    t.ClearRows();
    t.AppendRow(nullptr, CDataTable::kRowInserted, 0);
    t.SetString(0, 0, u"r1", 1);
    t.SetString(0, 1, cell.c_str(), 1);
    return t.WriteChangeTextA(u"DS1", &page, 65001, block, 0);
  }

  testkit::TempDir dir;
  CDataTable t;
  FakePage page;
};

TEST_F(Attachments, FieldsOfUrlCells) {
  page.controls[u"rtfctl"] = {IPageControlSource::kRead, "{\\rtf1}"};
  struct Case {
    std::u16string cell;
    std::string field;
  };
  const Case kCases[] = {
      {Path16(dir / "photo.jpeg"),
       "\xff"
       "jpeg\xff"
       "5\xff"
       "JP\xff"
       "EG\xff"},
      {Path16(dir / "noext"),
       "\xff"
       "NULL\xff"
       "3\xff"
       "abc\xff"},
      {Path16(dir / "a.longextension"),
       "\xff"
       "longexte\xff"
       "1\xff"
       "z\xff"},
      {Path16(dir / "empty.txt"),
       "\xff"
       "NULL\xff"
       "0\xff\xff"},
      {u"",
       "\xff"
       "NULL\xff"
       "0\xff\xff"},
      {u"rtfctl",
       "\xff"
       "RTF\xff"
       "7\xff{\\rtf1}\xff"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.cell));
    Block block;
    EXPECT_EQ(Write(c.cell, &block), 1);
    EXPECT_EQ(block.bytes(), "I,\"r1\"," + c.field + "\r\n");
  }
  // A path written with "\" reads the same file.
  std::u16string backslashed = Path16(dir / "noext");
  for (char16_t& ch : backslashed) {
    if (ch == u'/') ch = u'\\';
  }
  Block block;
  EXPECT_EQ(Write(backslashed, &block), 1);
  EXPECT_EQ(block.bytes(),
            "I,\"r1\",\xff"
            "NULL\xff"
            "3\xff"
            "abc\xff\r\n");
}

TEST_F(Attachments, FailuresEndTheTextAndFreeTheBlock) {
  page.controls[u"broken"] = {IPageControlSource::kFailed, ""};
  page.controls[u"hungry"] = {IPageControlSource::kOutOfMemory, ""};
  page.controls[u"ds1"] = {IPageControlSource::kRead, "self"};
  struct Case {
    std::u16string cell;
    int result;
  };
  const Case kCases[] = {
      {Path16(dir / "missing.txt"), CDataTable::kTextAttachFailed},
      {Path16(dir.path()), CDataTable::kTextAttachFailed},  // a directory
      {u"/dev/null", CDataTable::kTextAttachFailed},        // a device
      {u"broken", CDataTable::kTextAttachFailed},
      {u"hungry", CDataTable::kTextOutOfMemory},
      {u"nosuchcontrol", CDataTable::kTextAttachFailed},  // no control: a missing file
      {u"ds1", CDataTable::kTextAttachFailed},            // the dataset itself: read as a file name
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.cell));
    Block block;
    block.data = static_cast<char*>(CoTaskMemAlloc(16));
    block.capacity = 16;
    EXPECT_EQ(Write(c.cell, &block), c.result);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.used, 0);
    EXPECT_EQ(block.capacity, 0);
  }
  for (const std::u16string& id : page.asked) EXPECT_NE(id, u"ds1");
}

TEST_F(Attachments, UpdatedUrlGoesAsDeleteAndInsert) {
  t.AppendRow(u"r2,old.txt", 0, 0);
  t.AppendRow(u"r3,same.txt", 0, 0);
  t.SetString(0, 1, Path16(dir / "noext").c_str(), 1);
  t.SetString(1, 0, u"r4", 1);
  const std::string path = dir / "noext";
  for (int use_update : {0, 1}) {
    SCOPED_TRACE(use_update);
    EXPECT_EQ(Changes(t, use_update),
              "D,\"r2\",\"old.txt\"\r\n"
              "U,\"r4\",\"same.txt\"\r\n"
              "I,\"r2\",\"" +
                  path + "\"\r\n");
    Block block;
    EXPECT_EQ(t.WriteChangeTextA(u"ds1", nullptr, 949, &block, use_update), 3);
    EXPECT_EQ(block.bytes(),
              "D,\"r2\",\r\nU,\"r4\",\r\nI,\"r2\",\xff"
              "NULL\xff"
              "3\xff"
              "abc\xff\r\n");
  }
  Block all;
  EXPECT_EQ(t.WriteAllRowsTextA(u"ds1", nullptr, 949, &all), -1);  // old.txt / same.txt missing
  EXPECT_EQ(all.data, nullptr);
}

TEST_F(Attachments, LockedFileIsNotReadUnlessShared) {
  const std::string path = dir / "photo.jpeg";
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(flock(fileno(f), LOCK_EX), 0);
  Block block;
  EXPECT_EQ(Write(Path16(path), &block), CDataTable::kTextAttachFailed);
  ShareWriteOwner owner;
  CDataTable shared(&owner);
  Add(shared, u"f", CDataTable::kTypeUrl);
  shared.AppendRow(nullptr, CDataTable::kRowInserted, 0);
  shared.SetString(0, 0, Path16(path).c_str(), 1);
  EXPECT_EQ(shared.WriteChangeTextA(u"x", nullptr, 65001, &block, 0), 1);
  std::fclose(f);
}

}  // namespace
