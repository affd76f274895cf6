// The platform's XML document: parse and walk, parse errors, the refusal of every outside
// resource (DTD, outside entities, style sheet includes and document()), transformation and
// serialisation in an encoding.
#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

using plat::xml::Document;
using plat::xml::Node;
using plat::xml::ParseError;

namespace {

std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Attribute names compare whole and exactly, ASCII or not; a default a DTD declares is not
// an attribute of the element.
TEST(XmlDocument, AttributeNames) {
  Document doc;
  ParseError error;
  ASSERT_TRUE(doc.Parse("<?xml version=\"1.0\"?>\n"
                        "<!DOCTYPE e [<!ATTLIST e d CDATA \"dflt\">]>\n"
                        "<e a=\"1\" abc=\"3\" ab=\"2\" \xC3\xA9t\xC3\xA9=\"4\" x\xC3\xA9=\"5\"/>",
                        u"mem.xml", &error));
  const Node e = doc.Root();
  const struct {
    std::u16string_view name;
    bool present;
    std::u16string_view value;
  } kCases[] = {
      {u"a", true, u"1"},          {u"ab", true, u"2"},      {u"abc", true, u"3"},
      {u"abcd", false, u""},       {u"A", false, u""},       {u"", false, u""},
      {u"\u00E9t\u00E9", true, u"4"}, {u"x\u00E9", true, u"5"}, {u"x", false, u""},
      {u"\u00E9", false, u""},     {u"d", false, u""},
  };
  for (const auto& c : kCases) {
    bool present = !c.present;
    EXPECT_EQ(e.Attribute(c.name, &present), c.value) << Narrow(c.name);
    EXPECT_EQ(present, c.present) << Narrow(c.name);
  }
  bool present = true;
  EXPECT_EQ(e.Attribute(std::u16string_view(u"a\0b", 3), &present), u"");
  EXPECT_FALSE(present);
}

TEST(XmlDocument, ParseAndWalk) {
  Document doc;
  ParseError error;
  ASSERT_TRUE(
      doc.Parse("<?xml version=\"1.0\"?>\n<a x=\"1\"><b>t<![CDATA[<c>]]>&amp;u</b> <c/></a>",
                u"mem.xml", &error));
  Node a = doc.Root();
  EXPECT_EQ(Narrow(a.Name()), "a");
  bool present = false;
  EXPECT_EQ(Narrow(a.Attribute(u"x", &present)), "1");
  EXPECT_TRUE(present);
  a.Attribute(u"X", &present);
  EXPECT_FALSE(present);  // names compare exactly
  Node b = a.FirstChild();
  EXPECT_EQ(Narrow(b.Text()), "t<c>&u");
  Node space = b.NextSibling();
  EXPECT_FALSE(space.IsElement());  // white space is kept
  EXPECT_EQ(Narrow(space.NextSibling().Name()), "c");
  EXPECT_EQ(Narrow(doc.FindElement(u"c").Name()), "c");
  EXPECT_FALSE(doc.FindElement(u"C"));
}

// A removed node leaves its siblings linked and the rest of the document whole; the root, an
// empty handle and a node of another document are not removed.
TEST(XmlDocument, RemoveTakesOutOneSubtree) {
  Document doc, other;
  ASSERT_TRUE(doc.ParseText(u"<r><a xml:id=\"i1\"><b>1</b></a><c>2</c><d id=\"3\"/></r>",
                            u"mem.xml", nullptr));
  ASSERT_TRUE(other.ParseText(u"<o><p/></o>", u"mem.xml", nullptr));
  const auto names = [](const Node& parent) {
    std::string out;
    for (Node n = parent.FirstChild(); n; n = n.NextSibling()) out += Narrow(n.Name()) + ";";
    return out;
  };
  doc.Remove(doc.FindElement(u"c"));  // between two siblings
  EXPECT_EQ(names(doc.Root()), "a;d;");
  doc.Remove(doc.FindElement(u"a"));  // the first child, with an ID and a subtree
  EXPECT_EQ(names(doc.Root()), "d;");
  EXPECT_FALSE(doc.FindElement(u"b"));
  doc.Remove(doc.Root());
  doc.Remove(Node());
  doc.Remove(other.Root().FirstChild());
  EXPECT_EQ(names(doc.Root()), "d;");
  EXPECT_EQ(names(other.Root()), "p;");
  std::string text;
  ASSERT_TRUE(doc.Serialize("UTF-8", &text));
  EXPECT_NE(text.find("<r><d id=\"3\"/></r>"), std::string::npos) << text;
  doc.Remove(doc.FindElement(u"d"));  // the last child
  EXPECT_FALSE(doc.Root().FirstChild());
}

// A document parsed for reading only reads as the same document parsed for any use: texts and
// attribute values of every length around what a node holds inside, with references and
// CDATA; removing parts of it frees them.
TEST(XmlDocument, ReadOnlyDocumentReadsTheSame) {
  std::u16string text = u"<r>";
  for (int n = 0; n <= 20; ++n) {
    const std::u16string v(n, u'a' + n % 26);
    text += u"<e v='" + v + u"' w='" + v + u"&amp;" + v + u"' x='&#x41;" + v + u"'>" + v +
            u"<i/>" + v + u"&lt;<![CDATA[" + v + u"]]></e>";
  }
  text += u"<e v='\u00e9t\u00e9'>\u00e9t\u00e9 </e></r>";
  const auto dump = [](const Node& root) {
    std::u16string out;
    for (Node e = root.FirstChild(); e; e = e.NextSibling()) {
      for (const char16_t* name : {u"v", u"w", u"x"}) {
        bool present = false;
        out += e.Attribute(name, &present) + (present ? u"|" : u"-|");
      }
      out += e.Text() + u"|" + e.TextContent() + u"\n";
    }
    return out;
  };
  Document any, read_only;
  ASSERT_TRUE(any.ParseText(text, u"mem.xml", nullptr));
  ASSERT_TRUE(read_only.ParseText(text, u"mem.xml", nullptr, Document::Use::kReadOnly));
  EXPECT_EQ(dump(read_only.Root()), dump(any.Root()));
  EXPECT_NE(dump(any.Root()).find(u"eeee|eeee&eeee|Aeeee|"), std::u16string::npos);
  std::string a, b;
  ASSERT_TRUE(any.Serialize("UTF-8", &a));
  ASSERT_TRUE(read_only.Serialize("UTF-8", &b));
  EXPECT_EQ(a, b);
  while (Node e = read_only.Root().FirstChild()) read_only.Remove(e);
  EXPECT_EQ(dump(read_only.Root()), u"");
  EXPECT_FALSE(read_only.ParseText(u"<a><b></a>", u"mem.xml", nullptr, Document::Use::kReadOnly));
}

TEST(XmlDocument, PrefixedNamesAndTextBelowElements) {
  Document doc;
  // Decoded text: the declaration's encoding is not applied again.
  ASSERT_TRUE(doc.ParseText(
      u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
      u"<rdf:RDF xmlns:rdf=\"urn:r\" xmlns:dc=\"urn:d\"><item><dc:date>\u00e9t\u00e9</dc:date>"
      u"<Title>a<b>b</b><![CDATA[c]]></Title><x:RDF xmlns:x=\"urn:r\"/></item></rdf:RDF>",
      u"mem.xml", nullptr));
  EXPECT_EQ(Narrow(doc.Root().Name()), "rdf:RDF");
  EXPECT_TRUE(doc.Root().HasName(u"RDF:rdf", true));
  EXPECT_FALSE(doc.Root().HasName(u"RDF:rdf"));
  EXPECT_TRUE(doc.FindPrefixedElement(u"rdf:RDF"));
  EXPECT_TRUE(doc.FindPrefixedElement(u"x:RDF"));  // the prefix as written, not the namespace
  EXPECT_FALSE(doc.FindPrefixedElement(u"RDF"));
  EXPECT_FALSE(doc.FindPrefixedElement(u"date"));
  EXPECT_EQ(doc.FindPrefixedElement(u"dc:date").Text(), u"\u00e9t\u00e9");
  const Node title = doc.FindPrefixedElement(u"Title");
  EXPECT_EQ(Narrow(title.Text()), "ac");          // its own text children only
  EXPECT_EQ(Narrow(title.TextContent()), "abc");  // and the text below its elements
  std::vector<std::string> names;
  doc.FindPrefixedElement(u"item").ForEachChildElement(
      [&](const Node& n) { names.push_back(Narrow(n.Name())); });
  EXPECT_EQ(names, (std::vector<std::string>{"dc:date", "Title", "x:RDF"}));
  EXPECT_FALSE(doc.ParseText(u"<a><b></a>", u"mem.xml", nullptr));
}

TEST(XmlDocument, ParseErrorTellsWhereAndWhy) {
  Document doc;
  ParseError error;
  EXPECT_FALSE(doc.Parse("<a>\n  <b></a>\n", u"file:///x.xml", &error));
  EXPECT_TRUE(doc.Empty());
  EXPECT_NE(error.code, 0);
  EXPECT_EQ(Narrow(error.url), "file:///x.xml");
  EXPECT_EQ(error.line, 2);
  EXPECT_GT(error.line_position, 0);
  EXPECT_FALSE(error.reason.empty());
  EXPECT_EQ(Narrow(error.source_text), "  <b></a>");
  EXPECT_FALSE(doc.Parse("", u"empty", &error));
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(doc.Parse("<a/>", u"c", &error, &cancel));
  EXPECT_EQ(error.code, plat::xml::kErrorCancelled);
}

TEST(XmlDocument, OutsideResourcesAreNeverRead) {
  testkit::TempDir dir;
  WriteFile(dir / "secret.txt", "SECRET");
  WriteFile(dir / "ent.dtd", "<!ENTITY e SYSTEM \"secret.txt\">");
  const std::string secret = dir / "secret.txt";
  const std::string cases[] = {
      // an outside entity
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret + "\">]><a>x&e;</a>",
      // an outside DTD that declares it
      "<!DOCTYPE a SYSTEM \"file://" + (dir / "ent.dtd") + "\"><a>x&e;</a>",
      // a parameter entity pulling the file into the internal subset
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><a>x</a>",
      // a network entity
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"http://127.0.0.1:9/x\">]><a>x&e;</a>",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Document doc;
    ParseError error;
    if (doc.Parse(text, u"t.xml", &error)) {
      EXPECT_EQ(Narrow(doc.Root().Text()), "x");
    }
    std::string out;
    if (!doc.Empty() && doc.Serialize("utf-8", &out)) {
      EXPECT_EQ(out.find("SECRET"), std::string::npos);
    }
  }
  // Entities of the internal subset are not expanded either: a nested expansion costs nothing.
  std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><a>x&l9;</a>";
  Document doc;
  ParseError error;
  if (doc.Parse(laughs, u"l.xml", &error)) {
    EXPECT_EQ(Narrow(doc.Root().Text()), "x");
  }
}

TEST(XmlDocument, TransformAndStyleSheetAccess) {
  testkit::TempDir dir;
  WriteFile(dir / "other.xml", "<o>SECRET</o>");
  WriteFile(dir / "inc.xsl",
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:template match=\"/\">SECRET</xsl:template></xsl:stylesheet>");
  Document data;
  ParseError error;
  ASSERT_TRUE(data.Parse("<r><v>1</v><v>2</v></r>", u"d.xml", &error));
  auto sheet = [](const std::string& body) {
    return "<xsl:stylesheet version=\"1.0\" "
           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" +
           body + "</xsl:stylesheet>";
  };
  Document style;
  ASSERT_TRUE(style.Parse(sheet("<xsl:template match=\"/\"><s><xsl:for-each select=\"r/v\">"
                                "<w><xsl:value-of select=\".\"/></w></xsl:for-each></s>"
                                "</xsl:template>"),
                          u"s.xsl", &error));
  std::string out;
  ASSERT_TRUE(data.Transform(style, &out, &error));
  EXPECT_NE(out.find("<s><w>1</w><w>2</w></s>"), std::string::npos);

  const std::string refused[] = {
      sheet("<xsl:template match=\"/\"><xsl:copy-of select=\"document('file://" +
            (dir / "other.xml") + "')\"/></xsl:template>"),
      sheet("<xsl:include href=\"file://" + (dir / "inc.xsl") + "\"/>"),
      sheet("<xsl:import href=\"file://" + (dir / "inc.xsl") + "\"/>"),
      sheet("<xsl:import href=\"" + (dir / "inc.xsl") + "\"/>"),
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    Document s;
    ASSERT_TRUE(s.Parse(text, u"s.xsl", &error));
    std::string result;
    if (data.Transform(s, &result, &error)) {
      EXPECT_EQ(result.find("SECRET"), std::string::npos);
    }
  }
  Document not_a_sheet;
  ASSERT_TRUE(not_a_sheet.Parse("<x/>", u"x.xsl", &error));
  EXPECT_FALSE(data.Transform(not_a_sheet, &out, &error));
}

TEST(XmlDocument, BuildAndSerialize) {
  Document doc;
  Node root = doc.CreateRoot(u"Dataset");
  Node c = root.AppendElement(u"Column");
  c.SetAttribute(u"Name", u"\uD55C\"<");
  c.AppendText(u"a&b");
  std::string out;
  ASSERT_TRUE(doc.Serialize("utf-8", &out));
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Dataset><Column "
            "Name=\"\xED\x95\x9C&quot;&lt;\">a&amp;b</Column></Dataset>\n");
  ASSERT_TRUE(doc.Serialize("euc-kr", &out));
  EXPECT_NE(out.find("encoding=\"euc-kr\""), std::string::npos);
  EXPECT_NE(out.find("\xC7\xD1"), std::string::npos);
  EXPECT_FALSE(doc.Serialize("no-such-encoding", &out));
  Document back;
  ParseError error;
  ASSERT_TRUE(back.Parse(out, u"back.xml", &error));
  EXPECT_EQ(back.Root().FirstChild().Attribute(u"Name"), u"\uD55C\"<");
}

}  // namespace
