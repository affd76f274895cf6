// The form converter: what a document becomes through small tables made for each behaviour
// and through the built-in table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/xml/html_parser.h"
#include "runtime/convert/decode.h"
#include "runtime/convert/markup_scan.h"
#include "runtime/convert/tests/convert_fixture.h"
#include "runtime/convert/tests/nested_table.h"

namespace {

using convert_test::Conversion;
using convert_test::SmallTable;
using convert_test::Table;
using convert_test::Utf8;

constexpr char kXmlDecl[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

std::string Doc(const std::string& body, const std::string& root_attributes = {}) {
  return std::string(kXmlDecl) + "<plexo" + root_attributes + ">" + body + "</plexo>";
}

TEST(Converter, RootWithoutMappedChildrenWritesPrefixTextAndSuffixInOrder) {
  Table t(SmallTable("box = ( start = ( text = (\"<div>\") ), end = ( text = (\"</div>\") ) ),"));
  Conversion r;
  r.Convert(t.tree(), Doc("a<p class=\"x\">b<i>c</i></p>d"));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  EXPECT_EQ(r.Page(), "[P]a<p class=\"x\">b<i>c</i></p>d[S]");
  // Text and unmapped tags outside mapped elements leave at once, in the parser's pieces.
  EXPECT_GT(r.pieces.size(), 4u);
}

TEST(Converter, UnmappedElementInsideMappedOneKeepsItsPlaceAmongTextRuns) {
  Table t(SmallTable("box = ( start = ( text = (\"<div>\") ), end = ( text = (\"</div>\") ) ),"));
  Conversion r;
  r.Convert(t.tree(), Doc("<box>one<b q=\"a&quot;b\">two</b>three<box>in</box>four</box>"));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  // A quote inside a passed-through attribute value is escaped again.
  // Names are looked up under the open element, where "box" is not defined.
  EXPECT_EQ(r.Page(), "[P]<div>one<b q=\"a&quot;b\">two</b>three<box>in</box>four</div>[S]");
  // The top-level element is written as one piece when it closes.
  EXPECT_EQ(Utf8(r.pieces[1]), "<div>one<b q=\"a&quot;b\">two</b>three<box>in</box>four</div>");
}

TEST(Converter, ChunkSizeDoesNotChangeThePage) {
  Table t;
  const std::string doc =
      Doc("<model><ludataset id=\"ds1\" dataid=\"q.do\"/></model><components><label id=\"l\">"
          "x&lt;y</label></components>",
          " componentset=\"unicode\"");
  Conversion whole;
  whole.Convert(t.tree(), doc);
  ASSERT_EQ(whole.result, 0) << Utf8(whole.error);
  for (size_t chunk : {1u, 3u, 64u}) {
    Conversion parts;
    parts.Convert(t.tree(), doc, chunk);
    EXPECT_EQ(parts.page, whole.page) << "chunk " << chunk;
  }
}

TEST(Converter, SingleAutoQuoting) {
  struct Case {
    std::u16string_view value;
    std::u16string_view quoted;
  };
  const Case kCases[] = {
      {u"{a:'x'}", u"{a:'x'}"},            // a record with a single quote: bare
      {u" {a:'x'} ", u" {a:'x'} "},        // blanks do not count
      {u"{a}", u"'{a}'"},                  // no single quote
      {u"{a:\\'x\\'}", u"'{a:\\'x\\'}'"},  // only escaped quotes
      {u"", u"''"},                        // empty
      {u"plain", u"'plain'"},
      {u"{a:'x'", u"'{a:'x''"},  // not closed
      {u"\t{a:'x'}", u"\t{a:'x'}"},
      {u"\\{a:'x'}", u"'\\{a:'x'}'"},  // an escaped brace opens no record
      {u"x {a:'x'}", u"'x {a:'x'}'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.value));
    EXPECT_EQ(QuoteValue(c.value, kSingleAutoQuote, kSingleAutoQuote), c.quoted);
  }
  EXPECT_EQ(QuoteValue(u"", u'"', u'"'), u"\"\"");
  EXPECT_EQ(QuoteValue(u"v", 0, 0), u"v");
  EXPECT_EQ(QuoteValue(u"v", u'[', u']'), u"[v]");
}

TEST(Converter, PlacementAfterBeforeOptionalAndTarget) {
  Table t(SmallTable(
      "w = ( notext,"
      "  start = ( symvalue = double, space = \"#20\", text = (\"<w \", style = \"\", \">\") ),"
      "  desc = ( after = missing, text = (\"[after-missing]\") ),"
      "  desc = ( after = missing, optional, text = (\"[joins-missing]\") ),"
      "  desc = ( after = gone, optional, text = (\"[optional]\") ),"
      "  desc = ( after, text = (\"[after-all]\") ),"
      "  desc = ( before = kid, text = (\"[before-kid]\") ),"
      "  desc = ( after = kid, text = (\"[after-kid]\") ),"
      "  desc = ( target = ./!style, space = \";\", list = (color,), text = ($*name : $*value) ),"
      "  desc = ( target = ./!nothing, text = (\"[lost]\") ),"
      "  ^kid = ( start = ( text = (\"<k>\") ), end = ( text = (\"</k>\") ) ),"
      "  end = ( text = (\"</w>\") ),"
      "),"
      "last = ( islast, start = ( text = (\"<last>\") ) ),"));
  Conversion r;
  r.Convert(t.tree(), Doc("<last/><w color=\"red\" size=\"2\"><kid/></w>"));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  EXPECT_EQ(
      r.Page(),
      "[P]<w style=\"color:red;\" >[before-kid]<k></k>[after-kid][after-missing][joins-missing]"
      "[after-all]"
      "</w><last>[S]");
}

TEST(Converter, IslastTextComesBeforeTheSuffixInEmissionOrder) {
  Table t(
      SmallTable("a = ( islast, start = ( text = (\"<a>\") ) ),"
                 "b = ( start = ( text = (\"<b>\") ), ^c = ( islast, start = ( text = "
                 "(\"<c>\") ) ) ),"));
  Conversion r;
  r.Convert(t.tree(), Doc("<a/>x<b><c/></b>y<a/>"));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  EXPECT_EQ(r.Page(), "[P]x<b>y<a><c><a>[S]");
}

TEST(Converter, DescTypesArrayRepeatAndListFilter) {
  Table t(SmallTable(
      "e = ( notext,"
      "  desc = ( type = array, symvalue = single, space = \"#20\", invertlist, list = (skip,),"
      "           text = (\"<A>\", $*name = $*value, \"</A>\") ),"
      "  desc = ( type = repeat, symvalue = double, list = (p, q,),"
      "           text = (\"<param \", name = $*name, \" \", value = $*value, \">\") ),"
      "  desc = ( type = array, list = (absent,), text = (\"[never]\") ),"
      "  desc = ( text = ($p, \"=\", $missing, \"!\") ),"
      "),"));
  Conversion r;
  r.Convert(t.tree(), Doc("<e p=\"1\" skip=\"s\" q=\"2\"/>"));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  EXPECT_EQ(r.Page(),
            "[P]<A>p='1' q='2' </A><param name=\"p\" value=\"1\"><param name=\"q\" value=\"2\">"
            "1=![S]");
}

TEST(Converter, DecodeValuesNumbersTextsAndInlineErrors) {
  Table t(SmallTable(
      "d = ( notext, desc = ( text = ("
      "  \"@/Decode[$kind == 'a', 1, 'no']\", \"|\","
      "  \"@/Decode[$kind, 'b':$greeting, 'other']\", \"|\","
      "  \"@/Decode[$kind == \", \"|\", \"@/Decode[$v1, 'one':'from table', 'x']\" ) ) ),",
      "variable = ( v1 = one, greeting = table-greeting ),"));
  // The broken sentence writes the evaluator's message in place and the page goes on.
  CDecodeEvaluator evaluator;
  VARIANT ignored;
  VariantInit(&ignored);
  ASSERT_TRUE(FAILED(evaluator.Evaluate(u"Decode[$kind == ", nullptr, nullptr, &ignored)));
  const std::string message =
      Utf8(evaluator.Message().empty() ? u"Decode Error" : evaluator.Message());
  Conversion a;
  a.Convert(t.tree(), Doc("<d/>", " kind=\"a\" greeting=\"hi\""));
  ASSERT_EQ(a.result, 0) << Utf8(a.error);
  // Number results print with six decimals.
  EXPECT_EQ(a.Page(), "[P]1.000000|other|" + message + "|from table[S]");
  // Root attributes come before table variables; a variable missing from both is empty.
  Conversion b;
  b.Convert(t.tree(), Doc("<d/>", " kind=\"b\""));
  EXPECT_EQ(b.Page(), "[P]no|table-greeting|" + message + "|from table[S]");
}

TEST(Converter, IncludeScanner) {
  struct Case {
    std::u16string_view in;
    std::u16string_view out;
    std::u16string_view loaders;
  };
  const Case kCases[] = {
      {u"#include(\"lib.js\");\nx();", u"_include(\"lib.js\");\nx();",
       u"<script language=JScript src=\"lib.js\"></script>"},
      {u"#include \t( 'a.js');#include(\"b.js\");", u"_include \t( 'a.js');_include(\"b.js\");",
       u"<script language=JScript src=\"a.js\"></script>"
       u"<script language=JScript src=\"b.js\"></script>"},
      {u"s = \"#include('x.js');\"; // #include('y.js');\n/* #include('z.js'); */",
       u"s = \"#include('x.js');\"; // #include('y.js');\n/* #include('z.js'); */", u""},
      {u"s = 'it\\'s #include(\"q.js\");';", u"s = 'it\\'s #include(\"q.js\");';", u""},
      // The first incomplete one stops the scan; later complete ones stay as they are.
      {u"#include(\"a.js\")\n#include(\"b.js\");", u"#include(\"a.js\")\n#include(\"b.js\");", u""},
      {u"#include(\"a.js\");#include(b.js);#include(\"c.js\");",
       u"_include(\"a.js\");#include(b.js);#include(\"c.js\");",
       u"<script language=JScript src=\"a.js\"></script>"},
      // A double quote in the name cannot end the loader's attribute.
      {u"#include('a\"><b>.js');", u"_include('a\"><b>.js');",
       u"<script language=JScript src=\"a&quot;><b>.js\"></script>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.in));
    std::u16string loaders;
    EXPECT_EQ(ScanIncludes(c.in, &loaders), c.out);
    EXPECT_EQ(loaders, c.loaders);
  }
}

TEST(Converter, CharacterDataIsEscapedInHtmlTextButNotInScriptOrStyle) {
  Table t;
  struct Case {
    const char* where;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"text between elements", "x &lt;i&gt; &amp; y", "x &lt;i&gt; &amp; y"},
      {"long text", "abcdefgh&amp;ijklmnopqrstuvw&lt;xyz0123456789abcdef&gt;",
       "abcdefgh&amp;ijklmnopqrstuvw&lt;xyz0123456789abcdef&gt;"},
      {"label", "<components><label id=\"l\">A &amp; B &lt;b&gt;</label></components>",
       ">A &amp; B &lt;b&gt;</span>"},
      {"dataset data row",
       "<model><ludataset id=\"d\"><contents><data>1,&lt;b&gt;&amp;</data></contents>"
       "</ludataset></model>",
       "<data>1,&lt;b&gt;&amp;</data>"},
      {"unmapped element in a panel",
       "<components><panel id=\"p\"><b>a &lt; b</b></panel></components>", "<b>a &lt; b</b>"},
      {"script", "<script>if (a &lt; b &amp;&amp; c) f();</script>",
       ">if (a < b && c) f();</script>"},
      {"module script",
       "<module-scripts><module-script>x = a &lt; b;</module-script></module-scripts>",
       ">x = a < b;</script>"},
      {"event", "<events><event eventname=\"onclick\">if (a &gt; b) f();</event></events>",
       ">if (a > b) f();</script>"},
      {"style sheet", "<style>p &gt; b { color: red }</style>", ">p > b { color: red }</style>"},
      {"passed-through script in a panel",
       "<components><panel id=\"p\"><script>a &lt; b</script></panel></components>",
       "<script>a < b</script>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Conversion r;
    r.Convert(t.tree(), Doc(c.body));
    ASSERT_EQ(r.result, 0) << Utf8(r.error);
    EXPECT_NE(r.Page().find(c.expected), std::string::npos) << r.Page();
  }
}

// A start whose markup opens a script or style element keeps the text inside as it is,
// wherever the table's texts cut the tag names.
TEST(Converter, StartMarkupOpensRawTextAcrossItsPieces) {
  struct Case {
    const char* start;  // the start desc's text items
    bool raw;
  };
  const Case cases[] = {
      {"\"<script>\"", true},
      {"\"<scr\", \"ipt>\"", true},
      {"\"<\", \"/\", \"st\", \"yle\", \" \", \"<STYLE\", \">\"", true},
      {"\"<script\", \"s>\"", false},
      {"\"<script>\", \"</scrip\", \"t>\"", false},
      {"\"<style>x<\", \"/style>\"", false},
      {"\"<b>\", \"<\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Table t(SmallTable(std::string("code = ( start = ( text = (") + c.start + ") ) ),"));
    Conversion r;
    r.Convert(t.tree(), Doc("<code>a &lt; b</code>"));
    ASSERT_EQ(r.result, 0) << Utf8(r.error);
    EXPECT_NE(r.Page().find(c.raw ? "a < b" : "a &lt; b"), std::string::npos) << r.Page();
  }
}

TEST(Converter, PrefixedAttributeKeepsItsNamespaceName) {
  Table t(
      SmallTable("box = ( start = ( text = (\"<div \", $*name = $*value, \">\") ), "
                 "end = ( text = (\"</div>\") ) ),"));
  Conversion r;
  r.Convert(t.tree(), Doc("<f:x f:a=\"1\" b=\"2\"/><box f:c=\"3\"/>", " xmlns:f=\"urn:f\""));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  // The name is the namespace URI, a blank and the local name, passed through or mapped.
  EXPECT_NE(r.Page().find("<f:x urn:f a=\"1\" b=\"2\">"), std::string::npos) << r.Page();
  EXPECT_NE(r.Page().find("<div urn:f c=3>"), std::string::npos) << r.Page();
}

TEST(Converter, BuiltInTableDatasetTellingEntry) {
  Table t;
  Conversion r;
  r.Convert(t.tree(), Doc("<model><ludataset id=\"ds1\" dataid=\"q.do\"/></model>",
                          " componentset=\"unicode\""));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  EXPECT_NE(r.Page().find("<object classid=\"CLSID:AF989B7C-8AC3-40bc-B749-EB335BDFD190\" "
                          "id=\"ds1\" dataid=\"q.do\" ></object>"),
            std::string::npos)
      << r.Page();
}

TEST(Converter, BuiltInTableGridFormatParam) {
  Table t;
  Conversion r;
  r.Convert(t.tree(), Doc("<components><lugrid id=\"g1\"><format><column id=\"c1\" class=\"k\" "
                          "title=\"{a:'b'}\"/><column id=\"c2\" width=\"80\"/></format></lugrid>"
                          "</components>",
                          " componentset=\"unicode\""));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  EXPECT_NE(r.Page().find("<param name=\"Format\" value=\"<C>id='c1' title={a:'b'} </C>"
                          "<C>id='c2' width='80' </C>\">"),
            std::string::npos)
      << r.Page();
  EXPECT_NE(r.Page().find("classid=\"CLSID:71E7ACA0-EF63-4055-9894-229B056E9C31\""),
            std::string::npos);
}

// A double quote in a document value (from "&quot;") cannot end the attribute the value is
// written into: as a value between double quotes, and inside a value a start leaves open (the
// grid's Format, the binder's BindInfo, a local database's SQL text). The browser's parser
// reads each attribute back as the document gave it; "&" and "<" stay as they were.
TEST(Converter, DoubleQuoteInAValueStaysInsideItsAttribute) {
  Table t;
  struct Case {
    const char* where;
    std::string body;
    const char16_t* tag;    // the element read back
    const char16_t* key;    // found by this attribute ...
    const char16_t* keyed;  // ... having this value
    const char16_t* name;   // the attribute read back
    std::u16string value;
  };
  const Case kCases[] = {
      {"dataset OBJECT attribute",
       "<model><ludataset id=\"ds\" dataid=\"q.do?a=&quot;x&quot;&amp;b\"/></model>", u"OBJECT",
       u"id", u"ds", u"dataid", u"q.do?a=\"x\"&b"},
      {"property PARAM",
       "<model><ludataset id=\"ds\"><property sql=\"a &quot;&gt; b\"/></ludataset></model>",
       u"PARAM", u"name", u"sql", u"value", u"a \"> b"},
      {"grid attribute PARAM", "<components><lugrid id=\"g\" title=\"&quot;\"/></components>",
       u"PARAM", u"name", u"title", u"value", u"\""},
      {"Format of two columns",
       "<components><lugrid id=\"g\"><format><column id=\"c1\" title=\"Col &quot;0&quot;\"/>"
       "<column id=\"c2\" width=\"80\"/></format></lugrid></components>",
       u"PARAM", u"name", u"Format", u"value",
       u"<C>id='c1' title='Col \"0\"' </C><C>id='c2' width='80' </C>"},
      {"BindInfo of a binder written last",
       "<model><lubinder id=\"b\"><bindinfo><column col=\"a&quot;b\" ctrl=\"e\"/></bindinfo>"
       "</lubinder></model>",
       u"PARAM", u"name", u"BindInfo", u"value", u"<C>Col='a\"b' Ctrl='e' </C>"},
      {"SQL text with an unmapped element",
       "<model><lulocaldb id=\"l\"><sql id=\"q\">select \"a\" &lt; 2<b x=\"1\"/></sql>"
       "</lulocaldb></model>",
       u"PARAM", u"name", u"q", u"value", u"select \"a\" < 2<b x=\"1\"></b>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.where);
    for (size_t chunk : {0u, 7u}) {
      Conversion r;
      r.Convert(t.tree(), Doc(c.body, " componentset=\"unicode\""), chunk);
      ASSERT_EQ(r.result, 0) << Utf8(r.error);
      std::vector<plat::xml::HtmlElement> elements;
      ASSERT_EQ(plat::xml::ParseHtml(r.Page(), "utf-8", &elements), plat::xml::kHtmlParsed);
      const plat::xml::HtmlElement* found = nullptr;
      for (const auto& e : elements) {
        EXPECT_NE(e.tag, u"C") << r.Page();  // no column record became an element
        for (const auto& [name, value] : e.attributes) {
          if (e.tag == c.tag && name == c.key && value == c.keyed) found = &e;
        }
      }
      ASSERT_TRUE(found) << r.Page();
      std::u16string value;
      for (const auto& [name, v] : found->attributes) {
        if (name == c.name) value = v;
      }
      EXPECT_EQ(Utf8(value), Utf8(c.value)) << r.Page();
    }
  }
  EXPECT_EQ(QuoteValue(u"a\"b\"", u'"', u'"'), u"\"a&quot;b&quot;\"");
  EXPECT_EQ(QuoteValue(u"a\"b", u'\'', u'\''), u"'a\"b'");  // only double quotes are escaped
}

// Whether markup ends inside a double-quoted attribute value, however it is cut into pieces.
// The unit searches read several units at a time: they must agree with find and rfind (and the
// in-place quote escape and the length with their plain forms) wherever the units stand
// against those blocks.
TEST(Converter, UnitSearchesAgreeWithFindAndRfind) {
  std::vector<size_t> places;
  for (size_t size = 0; size <= 40; ++size) {
    for (size_t first = 0; first <= size; ++first) {
      for (size_t second : {first, first + 7, first + 8, first + 9, size}) {
        std::u16string text(size, u'x');
        if (first < size) text[first] = u'"';
        if (second < size) text[second] = u'"';
        const std::u16string_view view(text);
        SCOPED_TRACE(Utf8(text));
        EXPECT_EQ(FindLastUnit(view, u'"'), view.rfind(u'"'));
        for (size_t from = 0; from <= size + 1; ++from) {
          EXPECT_EQ(FindUnit(view, u'"', from), view.find(u'"', from)) << "from " << from;
          // The quote as each of the three units looked for.
          const size_t quote = view.find(u'"', from);
          EXPECT_EQ(FindAnyUnit(view, u'"', u'<', u'&', from), quote) << "from " << from;
          EXPECT_EQ(FindAnyUnit(view, u'<', u'"', u'&', from), quote) << "from " << from;
          EXPECT_EQ(FindAnyUnit(view, u'<', u'&', u'"', from), quote) << "from " << from;
          // Escaping in place writes what escaping into a second text writes.
          if (from > size) continue;
          std::u16string in_place = text;
          EscapeQuotesInPlace(in_place, from, places);
          std::u16string expected(view.substr(0, from));
          AppendQuoteEscaped(expected, view.substr(from));
          EXPECT_EQ(Utf8(in_place), Utf8(expected)) << "from " << from;
        }
        // The length read eight units at a time, from every start within the text.
        EXPECT_EQ(TextLength(text.c_str() + first), size - first);
      }
    }
  }
}

TEST(Converter, MarkupScanFindsAnOpenDoubleQuotedValue) {
  struct Case {
    const char16_t* markup;
    bool open;
  };
  constexpr Case kCases[] = {
      {u"<param name=\"Format\" value=\"", true},
      {u"<param name=\"Format\" value=\"x\">", false},
      {u"<a b = \"", true},
      {u"<a b='x\"", false},
      {u"<a b=x\"", false},  // a quote inside an unquoted value
      {u"<a b\"=\"", true},  // a quote inside a name belongs to it
      {u"<a b=\"x\"c=\"", true},
      {u"x=\"", false},  // text
      {u"a < b=\"", false},
      {u"<!-- <a b=\" -->", false},
      {u"<!-- <a b=\" -->x<a b=\"", true},
      {u"<!--><a b=\"", true},
      {u"<!---><a b=\"", true},
      {u"<!-- -- > <a b=\"", false},
      {u"<!DOCTYPE html><a b=\"", true},
      {u"<script>s = '<a b=\"';", false},
      {u"<SCRIPT>s</Script ><a b=\"", true},
      {u"<script>s</scripts><a b=\"", false},
      {u"<style/>x<a b=\"", false},
      {u"<scripts><a b=\"", true},
      {u"<textarea><a b=\"</textarea>", false},
      {u"</a b=\"", true},
      {u"<a/b=\"", true},
      {u"<C>title='Col \"0\"' ", false},
  };
  for (const Case& c : kCases) {
    const std::u16string_view markup(c.markup);
    SCOPED_TRACE(Utf8(markup));
    for (size_t cut = 0; cut <= markup.size(); ++cut) {
      CMarkupScan scan;
      scan.Feed(markup.substr(0, cut));
      scan.Feed(markup.substr(cut));
      EXPECT_EQ(scan.InDoubleQuotedValue(), c.open) << "cut at " << cut;
    }
  }
}

TEST(Converter, StyleSheetElementFeedsLaterElements) {
  Table t(SmallTable(
      "style = ( notext ),"
      "box = ( notext, start = ( symvalue = double, text = (\"<div \", $id = @/PLEXSTYLEDATA, "
      "\">\") ),"
      "  desc = ( type = style, symvalue = double, space = \"#20\", text = ($*name = $*value) ),"
      "  end = ( text = (\"</div>\") ) ),",
      "STYLE_ELEMENT = style, STYLE_ATTRNAME = class,"));
  Conversion r;
  r.Convert(t.tree(), Doc("<style>box { color: red; }</style><box id=\"b\"/><other id=\"o\"/>"));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  EXPECT_NE(r.Page().find("color"), std::string::npos) << r.Page();
  EXPECT_NE(r.Page().find("red"), std::string::npos) << r.Page();
}

TEST(Converter, ColumnsAlikeInARowEachGetTheStyleOfTheirOwnSelection) {
  // Columns in a row share their style data; a class or an id rule changes it for the column
  // it reaches and for no other, in either grid.
  Table t;
  Conversion r;
  r.Convert(t.tree(),
            Doc("<style>column { width: 80; } .k { color: red; } #c3 { dec: 2; }</style>"
                "<components><lugrid id=\"g1\"><format><column id=\"c1\"/><column id=\"c2\"/>"
                "<column id=\"c3\"/><column id=\"c4\" class=\"k\"/><column id=\"c5\"/>"
                "</format></lugrid><lugrid id=\"g2\"><format><column id=\"c3\"/><column id=\"c6\"/>"
                "</format></lugrid></components>",
                " componentset=\"unicode\""));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  const std::string page = r.Page();
  EXPECT_NE(page.find("value=\"<C>width='80' id='c1' </C><C>width='80' id='c2' </C>"
                      "<C>width='80' dec='2' id='c3' </C><C>width='80' color='red' id='c4' </C>"
                      "<C>width='80' id='c5' </C>\">"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("value=\"<C>width='80' dec='2' id='c3' </C><C>width='80' id='c6' </C>\">"),
            std::string::npos)
      << page;
}

int FailingDownloader(void*, const WCHAR*, CGrowBuffer*) { return -1; }

int MapDownloader(void* host, const WCHAR* url, CGrowBuffer* buffer) {
  auto* documents = static_cast<std::map<std::u16string, std::string>*>(host);
  auto it = documents->find(url);
  if (it == documents->end()) return -1;
  GrowBufferAppendBytes(buffer, it->second.data(), static_cast<int>(it->second.size()));
  return 1;
}

struct NestedConversion : Conversion {
  std::map<std::u16string, std::string> documents;
  static int Download(void* host, const WCHAR* url, CGrowBuffer* buffer) {
    auto* self = static_cast<NestedConversion*>(static_cast<Conversion*>(host));
    return MapDownloader(&self->documents, url, buffer);
  }
};

TEST(Converter, NestedDocumentLandsInsideItsElement) {
  Table t(kNestedTable);
  NestedConversion r;
  r.downloader = &NestedConversion::Download;
  r.documents[u"in.pxm"] = "<plexo><item>a</item><item>b</item></plexo>";
  r.Convert(t.tree(), Doc("<part src=\"in.pxm\"/>"));
  ASSERT_EQ(r.result, 0) << Utf8(r.error);
  EXPECT_EQ(r.Page(), "[P]<part xmlsrc=\"in.pxm\"><item>a</item><item>b</item></part>[S]");
}

TEST(Converter, NestedDocumentFailures) {
  Table t(kNestedTable);
  {
    // A nested document that is not well-formed stops the outer one with its text.
    NestedConversion r;
    r.downloader = &NestedConversion::Download;
    r.documents[u"bad.pxm"] = "<plexo><item>a</plexo>";
    r.Convert(t.tree(), Doc("<part src=\"bad.pxm\"/>after"));
    EXPECT_NE(r.result, 0);
    EXPECT_EQ(Utf8(r.error).rfind("Page : bad.pxm\r\n", 0), 0u) << Utf8(r.error);
    EXPECT_NE(Utf8(r.error).find("mismatched tag"), std::string::npos);
    EXPECT_EQ(r.Page().find("after"), std::string::npos);
  }
  {
    // A download that fails is skipped.
    Conversion r;
    r.downloader = &FailingDownloader;
    r.Convert(t.tree(), Doc("<part src=\"gone.pxm\"/>after"));
    ASSERT_EQ(r.result, 0) << Utf8(r.error);
    EXPECT_EQ(r.Page(), "[P]<part xmlsrc=\"gone.pxm\"></part>after[S]");
  }
  {
    // A document that includes itself ends with an error instead of recursing.
    NestedConversion r;
    r.downloader = &NestedConversion::Download;
    r.documents[u"self.pxm"] = "<plexo><part src=\"self.pxm\"/></plexo>";
    r.Convert(t.tree(), Doc("<part src=\"self.pxm\"/>"));
    EXPECT_NE(r.result, 0) << r.Page();
    EXPECT_NE(Utf8(r.error).find("Nested documents go too deep"), std::string::npos);
  }
  {
    // One document may name only so many nested documents; the next one ends the conversion.
    auto parts = [](int n) {
      std::string text;
      for (int i = 0; i < n; ++i) text += "<part src=\"leaf.pxm\"/>";
      return text;
    };
    NestedConversion ok;
    ok.downloader = &NestedConversion::Download;
    ok.documents[u"leaf.pxm"] = "<plexo><item>a</item></plexo>";
    ok.Convert(t.tree(), Doc(parts(kPlexoMaxNestedPerDocument)));
    EXPECT_EQ(ok.result, 0) << Utf8(ok.error);
    NestedConversion r;
    r.downloader = &NestedConversion::Download;
    r.documents[u"leaf.pxm"] = "<plexo><item>a</item></plexo>";
    r.Convert(t.tree(), Doc(parts(kPlexoMaxNestedPerDocument + 1)));
    EXPECT_NE(r.result, 0);
    EXPECT_NE(Utf8(r.error).find("Too many nested documents"), std::string::npos);
  }
}

TEST(Converter, MalformedAndHostileDocuments) {
  Table t(kNestedTable);
  {
    Conversion r;
    r.Convert(t.tree(), Doc("<item><b></item>"));
    EXPECT_EQ(r.result, kPlexoDocFailed);
    EXPECT_NE(Utf8(r.error).find("(line : 1, column : "), std::string::npos) << Utf8(r.error);
  }
  {
    // Mapped elements nested without end are refused before the frames grow unbounded.
    std::string body;
    for (int i = 0; i < 500; ++i) body += "<part>";
    for (int i = 0; i < 500; ++i) body += "</part>";
    Conversion r;
    r.Convert(t.tree(), Doc(body));
    EXPECT_NE(r.result, 0);
    EXPECT_NE(Utf8(r.error).find("nested too deeply"), std::string::npos) << Utf8(r.error);
  }
  {
    Conversion r;
    r.Convert(nullptr, Doc("<part/>"));
    EXPECT_EQ(r.result, kPlexoDocFailed);  // no table
  }
}

TEST(Converter, OverlapWrapsMarkedElementsWhenTheRootAsksForIt) {
  Table t(
      "define = ( PLEXO_PREFIX = \"[P]\", PLEXO_SUFFIX = \"[S]\", ZORF_LAP_PREFIX = \"<c>\", "
      "ZORF_LAP_SUFFIX = \"</c>\" ),"
      "description = ( o = ( arflap, start = ( text = (\"<o>\") ), end = ( text = (\"</o>\") ) ),"
      "  n = ( arflap, start = ( text = (\"<n>\") ) ) ),");
  Conversion on;
  on.Convert(t.tree(), Doc("<o/><n/>", " zorfsrc=\"z.vbs\""));
  ASSERT_EQ(on.result, 0) << Utf8(on.error);
  EXPECT_EQ(on.Page(), "[P]<script language=VBScript src=\"z.vbs\"></script><c><o></o></c><n>[S]");
  Conversion off;
  off.Convert(t.tree(), Doc("<o/>", " zorfsrc=\"\""));
  EXPECT_EQ(off.Page(), "[P]<o></o>[S]");
  // A double quote in the root's script name cannot end the loader's attribute.
  Conversion quoted;
  quoted.Convert(t.tree(), Doc("<o/>", " zorfsrc=\"z&quot;>x.vbs\""));
  EXPECT_EQ(quoted.Page(),
            "[P]<script language=VBScript src=\"z&quot;>x.vbs\"></script><c><o></o></c>[S]");
}

// A top-level element is written while it is open only where the table lets nothing later
// change what went out; either way the page is the one written when the element closes.
TEST(Converter, TopLevelElementsWrittenAsTheirChildrenCloseKeepThePage) {
  const std::string table = SmallTable(
      "root = ( arflap, start = ( symvalue = double, space = \"#20\", text = (\"<root \", style = "
      "\"\", \">\") ),"
      "  desc = ( before = kid, text = (\"[before-kid]\") ),"
      "  desc = ( after = kid, text = (\"[after-kid]\") ),"
      "  desc = ( after = missing, text = (\"[after-missing]\") ),"
      "  desc = ( after, text = (\"[after-all]\") ),"
      "  ^kid = ( start = ( symvalue = double, text = (\"<k \", style = \"\", \">\") ), end = ( "
      "text = (\"</k>\") ),"
      "    ^g = ( start = ( text = (\"<g>\") ), desc = ( target = ../!style, text = (\"up;\") ) ) "
      "),"
      "  ^last = ( islast, start = ( text = (\"<last>\") ) ),"
      "  ^named = ( start = ( symvalue = double, text = (\"<named \", id = $id, \">\") ) ),"
      "  ^reader = ( start = ( symvalue = double, text = (\"<reader \", v = \"@/named/!id\", "
      "\">\") ) ),"
      "  end = ( text = (\"</root>\") ) ),"
      "upper = ( start = ( symvalue = double, text = (\"<upper \", style = \"\", \">\") ),"
      "  end = ( text = (\"</upper>\") ),"
      "  ^kid = ( start = ( text = (\"<k>\") ), desc = ( target = ../!style, text = (\"s;\") ) ) ),"
      "deep = ( start = ( symvalue = double, text = (\"<deep \", style = \"\", \">\") ),"
      "  ^mid = ( ^leaf = ( desc = ( target = ../../!style, text = (\"d;\") ) ) ) ),"
      "abs = ( start = ( symvalue = double, text = (\"<abs \", style = \"\", \">\") ),"
      "  ^kid = ( desc = ( target = /!style, text = (\"a;\") ) ) ),"
      "link = ( start = ( symvalue = double, text = (\"<link \", style = \"\", \">\") ),"
      "  use = /description/upper/kid ),",
      "ZORF_LAP_PREFIX = \"<c>\", ZORF_LAP_SUFFIX = \"</c>\",");
  Table indexed(table);
  // The reference: the same table with no element marked as one to write while open.
  Table whole(table);
  const PlexMapPathNames* names = PlexMapPathNamesOf(*whole.tree());
  ASSERT_TRUE(names);
  const_cast<PlexMapPathNames*>(names)->sealed.clear();
  // Many children with "$" and a character outside the BMP, so that the page goes out in
  // several pieces while the root is open.
  std::string many;
  for (int i = 0; i < 3000; ++i) {
    many += "t$" + std::to_string(i) + "\xF0\x9F\x98\x80<kid><g/>${x}$</kid><last/>$";
  }
  struct Case {
    const char* name;
    std::string body;
    bool streamed;
  };
  const Case kCases[] = {
      {"children written as they close", "<root>" + many + "</root>", true},
      {"a child on a path holds the rest",
       "<root>" + many + "<named id=\"n1\"/>" + many + "<reader/></root>", true},
      {"a child writes into its parent", "<upper><kid/>x<kid/></upper>", false},
      {"a grandchild writes two levels up", "<deep><mid/><mid><leaf/></mid></deep>", false},
      {"a path from the top", "<abs><kid/><kid/></abs>", false},
      {"a linked child writes up", "<link><kid/><kid/></link>", false},
  };
  // The export mode writes ahead as the normal one does; the source-line map never does.
  struct ModeCase {
    int mode;
    bool writes_ahead;
  };
  constexpr ModeCase kModes[] = {
      {kPlexoModeNormal, true}, {kPlexoModeExport, true}, {kPlexoModeSourceMap, false}};
  for (const Case& c : kCases) {
    for (const ModeCase& m : kModes) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(m.mode));
      const std::string doc = Doc(c.body, " zorfsrc=\"z.vbs\"");
      Conversion reference;
      reference.mode = m.mode;
      reference.Convert(whole.tree(), doc);
      ASSERT_EQ(reference.result, 0) << Utf8(reference.error);
      Conversion r;
      r.mode = m.mode;
      r.Convert(indexed.tree(), doc, 1000);
      ASSERT_EQ(r.result, 0) << Utf8(r.error);
      EXPECT_TRUE(r.page == reference.page);
      EXPECT_EQ(r.pieces.size() > reference.pieces.size(), c.streamed && m.writes_ahead);
      for (size_t i = 0; i + 1 < r.pieces.size(); ++i) {
        const char16_t end = r.pieces[i].empty() ? 0 : r.pieces[i].back();
        EXPECT_NE(end, u'$');
        EXPECT_FALSE(end >= 0xD800 && end <= 0xDBFF);
      }
    }
  }
}

}  // namespace
