// Dataset XML: column definitions and row lines read from documents (with a style sheet
// first), the errors, the fetch bounds, and the document a table is written as, read back by
// xmllint and Python's lxml.
#include "dataset/io/dataset_xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "testing/temp_dir.h"

using plat::CComBSTR;

namespace {

std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

const CXmlTextRules kUnicode{65001, true};

CXmlImportResult Read(const std::string& xml, const std::string* xsl = nullptr,
                      CXmlTextRules rules = kUnicode) {
  return ReadDatasetXml(xml, u"mem.xml", xsl, u"mem.xsl", rules);
}

std::string Doc(const std::string& columns, const std::string& rows) {
  return "<?xml version=\"1.0\"?><Dataset><Columns>" + columns + "</Columns><Rows>" + rows +
         "</Rows></Dataset>";
}

TEST(DatasetXml, ColumnAttributes) {
  struct Case {
    std::string column;
    std::string id;
    int32_t type, kind, size, decimals;
  };
  const Case cases[] = {
      {"<Column Name=\"A\" Type=\"BIGINT\"/>", "A", 9, 0, 20, 0},
      {"<Column Name=\"A\" Type=\"money\"/>", "A", 1, 0, 255, 0},
      {"<Column Name=\"A\" Type=\"url\"/>", "A", 5, 0, 2047, 0},
      {"<Column Name=\"A\" Type=\"Date\" Size=\"\"/>", "A", 4, 0, 8, 0},
      {"<Column Name=\"A\" Type=\"dec\" Size=\"12abc\" Decimal=\"2\"/>", "A", 3, 0, 12, 2},
      {"<Column Name=\"A\" Type=\"int\" Size=\"abc\" Decimal=\"2\"/>", "A", 2, 0, 0, 0},
      {"<Column Type=\"char\"/>", "Column", 8, 0, 255, 0},
      {"<Column Name=\"A\" Property=\"2\"/>", "A", 1, 0, 255, 0},
      {"<Column Name=\"A\" Property=\"keyvalue\"/>", "A", 1, 2, 255, 0},
      {"<Column Name=\"A\" Property=\"const\"/>", "A", 1, 2, 255, 0},
      {"<Column Name=\"A\" Property=\"sequence\"/>", "A", 1, 3, 255, 0},
      {"<Column Name=\"A\" Property=\"notnull\"/>", "A", 1, 4, 255, 0},
      {"<Column Name=\"A\" Property=\"ref\"/>", "A", 1, 5, 255, 0},
      {"<Column Name=\"A\" Property=\"NotNull\"/>", "A", 1, 0, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    CXmlImportResult r = Read(Doc(c.column + "<column Name=\"skipped\"/>", ""));
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.columns.size(), 1u);
    EXPECT_EQ(Narrow(r.columns[0].id), c.id);
    EXPECT_EQ(r.columns[0].type, c.type);
    EXPECT_EQ(r.columns[0].kind, c.kind);
    EXPECT_EQ(r.columns[0].size, c.size);
    EXPECT_EQ(r.columns[0].decimals, c.decimals);
  }
}

TEST(DatasetXml, RowLines) {
  const std::string columns =
      "<Column Name=\"S\" Type=\"string\" Size=\"6\"/><Column Name=\"N\" Type=\"int\"/>"
      "<Column Name=\"D\" Type=\"dec\" Decimal=\"1\"/>";
  struct Case {
    std::string rows;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {"<Row><Data>a\"b\\c</Data><Data>1</Data><Data>2.5</Data></Row>", {u"\"a\\\"b\\\\c\",1,2.5"}},
      // numbers go in unquoted, so a ',' in them splits the value
      {"<Row><Data>x</Data><Data>1,234</Data><Data>2</Data></Row>", {u"\"x\",1,234,2"}},
      // pretty-printed: one value per Data, a trailing ',' for the white space after the last
      {"<Row>\n  <Data>x</Data>\n  <Data>1</Data>\n  <Other>9</Other>\n</Row>", {u"\"x\",1,"}},
      // cut to the size in characters; an empty row gives no line; other elements are skipped
      {"<Row><Data>abcdefgh</Data></Row><Row></Row><Item><Data>q</Data></Item>", {u"\"abcdef\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    CXmlImportResult r = Read(Doc(columns, c.rows));
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.lines, c.lines);
  }
}

TEST(DatasetXml, ByteSizeCutKeepsCharactersWhole) {
  // Three Hangul syllables are six bytes in code page 949: a size of 5 keeps two of them.
  const std::string xml = Doc("<Column Name=\"S\" Size=\"5\"/>",
                              "<Row><Data>\xED\x95\x9C\xEA\xB8\x80\xEC\x9E\x90</Data></Row>");
  CXmlImportResult r = Read(xml, nullptr, CXmlTextRules{949, false});
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], u"\"\uD55C\uAE00\"");
  r = Read(xml, nullptr, CXmlTextRules{949, false});
  r = Read(Doc("<Column Name=\"S\" Size=\"2\"/>",
               "<Row><Data>\xED\x95\x9C\xEA\xB8\x80\xEC\x9E\x90</Data></Row>"));
  EXPECT_EQ(r.lines[0], u"\"\uD55C\uAE00\"");  // characters on a Unicode page
}

TEST(DatasetXml, Errors) {
  CXmlImportResult r = Read("<Dataset><Columns></Dataset>");
  EXPECT_EQ(r.error, kErrXmlLoad);
  EXPECT_EQ(Narrow(r.detail).rfind("XML Error Code : 0x", 0), 0u);
  EXPECT_NE(Narrow(r.detail).find(" \nURL : mem.xml \nLine : 1 \nLinePosition : "),
            std::string::npos);
  EXPECT_NE(Narrow(r.detail).find("\nSrcText:<Dataset><Columns></Dataset>"), std::string::npos);
  r = Read("<Dataset><Rows/></Dataset>");
  EXPECT_EQ(r.error, kErrXmlNoColumns);
  EXPECT_EQ(r.detail, u"<Columns>");
  // Columns without Rows: columns and no lines.
  r = Read("<Dataset><Columns><Column Name=\"A\"/></Columns></Dataset>");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.columns.size(), 1u);
  EXPECT_TRUE(r.lines.empty());
}

TEST(DatasetXml, StyleSheetFirst) {
  const std::string xsl =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><Dataset><Columns><Column Name=\"N\"/></Columns><Rows>"
      "<xsl:for-each select=\"items/i\"><Row><Data><xsl:value-of select=\"@n\"/></Data></Row>"
      "</xsl:for-each></Rows></Dataset></xsl:template></xsl:stylesheet>";
  CXmlImportResult r = Read("<items><i n=\"x\"/><i n=\"y\"/></items>", &xsl);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.lines, (std::vector<std::u16string>{u"\"x\"", u"\"y\""}));
  const std::string broken = "<xsl:stylesheet";
  EXPECT_EQ(Read("<items/>", &broken).error, kErrXmlStyleSheet);
  const std::string text_output =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:output method=\"text\"/><xsl:template match=\"/\">not xml</xsl:template>"
      "</xsl:stylesheet>";
  EXPECT_EQ(Read("<items/>", &text_output).error, kErrXmlTransformed);
}

TEST(DatasetXml, FetchBounds) {
  testkit::TempDir dir;
  std::ofstream(dir / "a.xml") << "<a>0123456789</a>";
  std::string bytes;
  plat::xml::ParseError error;
  EXPECT_TRUE(FetchXmlSource(plat::utf8::ToUtf16(dir / "a.xml"), 17, &bytes, &error));
  EXPECT_EQ(bytes, "<a>0123456789</a>");
  EXPECT_TRUE(FetchXmlSource(plat::utf8::ToUtf16("file://" + (dir / "a.xml")), 17, &bytes, &error));
  EXPECT_FALSE(FetchXmlSource(plat::utf8::ToUtf16(dir / "a.xml"), 16, &bytes, &error));
  EXPECT_EQ(Narrow(error.reason), "The document is too large.");
  EXPECT_FALSE(FetchXmlSource(plat::utf8::ToUtf16(dir / "none.xml"), 100, &bytes, &error));
  EXPECT_EQ(static_cast<unsigned long>(error.code), 0x800C0005ul);
  {
    plat::settings::ScopedSetting limit("xml_import_max_bytes", "1000");
    EXPECT_EQ(XmlImportMaxBytes(), 1000u);
  }
  EXPECT_EQ(XmlImportMaxBytes(), kDefaultXmlImportMaxBytes);
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST(DatasetXml, WrittenDocumentReadByOtherReaders) {
  CDataTable t;
  t.AddColumn(CComBSTR(u"ID"), CDataTable::kTypeString, CDataTable::kKindKeyValue, 10, 0);
  t.AddColumn(CComBSTR(u"AMT"), CDataTable::kTypeDecimal, 0, 12, 2);
  t.AddColumn(CComBSTR(u"N"), CDataTable::kTypeBigInt, 0, 20, 0);
  t.AddConstColumn(CComBSTR(u"K"), u"k<&>");
  const char16_t* cells[2][3] = {{u"a\"<b>", u"1.5", u"12345678901234"}, {u"\uD55C", u"", u"0"}};
  for (auto& row : cells) {
    const int at = t.AppendRow(nullptr, 0, 0);
    for (int c = 0; c < 3; ++c) t.SetString(at, c, row[c], 0);
  }
  std::string out;
  ASSERT_TRUE(WriteDatasetXml(t, "utf-8", &out));
  EXPECT_EQ(out.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Dataset><Columns>"
                      "<Column Name=\"ID\" Type=\"string\" Size=\"10\" Property=\"2\"/>"
                      "<Column Name=\"AMT\" Type=\"dec\" Size=\"12\" Decimal=\"2\"/>",
                      0),
            0u);
  EXPECT_FALSE(WriteDatasetXml(t, "no-such-encoding", &out));
  ASSERT_TRUE(WriteDatasetXml(t, "euc-kr", &out));
  testkit::TempDir dir;
  const std::string path = dir / "out.xml";
  std::ofstream(path, std::ios::binary) << out;
  EXPECT_EQ(Shell("xmllint --noout '" + path + "'"), 0);
  const std::string script = dir / "read.py";
  std::ofstream(script) << "import sys\nfrom lxml import etree\n"
                           "d = etree.parse(sys.argv[1]).getroot()\n"
                           "cols = [(c.get('Name'), c.get('Type'), c.get('Property')) "
                           "for c in d.find('Columns')]\n"
                           "assert cols == [('ID','string','2'),('AMT','dec',None),"
                           "('N','bigint',None),('K','string','1')], cols\n"
                           "rows = [[x.text or '' for x in r] for r in d.find('Rows')]\n"
                           "assert rows == [['a\"<b>','1.5','12345678901234','k<&>'],"
                           "['\\ud55c','0','0','k<&>']], rows\n"
                           "assert d.getroottree().docinfo.encoding.lower() == 'euc-kr'\n";
  EXPECT_EQ(Shell("/usr/bin/python3 '" + script + "' '" + path + "'"), 0);
}

}  // namespace

namespace {

TEST(DatasetXml, ImportLinesFillTheColumns) {
  CDataTable t;
  EXPECT_EQ(AppendTextRow(t, u"a", 1, 0), -1);  // no columns, no row
  t.AddColumn(CComBSTR(u"S"), CDataTable::kTypeString, 0, 20, 0);
  t.AddConstColumn(CComBSTR(u"K"), u"k");
  t.AddColumn(CComBSTR(u"N"), CDataTable::kTypeInt, 0, 10, 0);
  t.AddColumn(CComBSTR(u"T"), CDataTable::kTypeString, 0, 20, 0);
  struct Case {
    std::u16string_view line;
    std::string s, n, t;
  };
  const Case cases[] = {
      {u"\"a\\\"b\\\\c\",1,'x,y'", "a\"b\\c", "1", "x,y"},
      {u"a\\b,2", "ab", "2", ""},
      {u"\"x\",1,234,2", "x", "1", "234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    const int row = AppendTextRow(t, c.line, CDataTable::kRowInserted, 0);
    ASSERT_GE(row, 0);
    EXPECT_EQ(t.RowStatus(row), CDataTable::kRowInserted);
    CComBSTR s, n, u;
    t.GetString(row, 0, &s);
    t.GetString(row, 2, &n);
    t.GetString(row, 3, &u);
    EXPECT_EQ(Narrow(s.view()), c.s);
    EXPECT_EQ(Narrow(n.view()), c.n);
    EXPECT_EQ(Narrow(u.view()), c.t);
  }
}

}  // namespace
