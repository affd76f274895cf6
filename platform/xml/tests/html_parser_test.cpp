// The HTML parser: elements in document order with their attributes, parents and text, a
// page's own charset, and the bounds on what a page may make it hold.
#include "platform/xml/html_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::xml::HtmlElement;
using plat::xml::ParseHtml;

const HtmlElement* Find(const std::vector<HtmlElement>& all, std::u16string_view tag, int nth = 0) {
  for (const auto& e : all)
    if (e.tag == tag && nth-- == 0) return &e;
  return nullptr;
}

std::u16string Attr(const HtmlElement& e, std::u16string_view name) {
  for (const auto& [n, v] : e.attributes)
    if (n == name) return v;
  return u"<none>";
}

TEST(HtmlParserTest, ElementsAttributesParentsAndText) {
  const char page[] =
      "<HTML><head><META name=err_lang charset=949><title>T&amp;C</title></head>"
      "<body><OBJECT ID=\"ds\" classid=\"clsid:1\"><param name=\"DataID\" value='a&lt;b'>"
      "<PARAM NAME=x VALUE=\"\"></OBJECT>"
      "<p>one<input type=checkbox checked>two</p><textarea id=t>line\nnext</textarea>"
      "<select id=s><option value=1>A<option selected>B</select></body></HTML>";
  std::vector<HtmlElement> all;
  ASSERT_EQ(ParseHtml(page, "", &all), plat::xml::kHtmlParsed);
  std::vector<std::u16string> tags;
  for (const auto& e : all) tags.push_back(e.tag);
  const std::vector<std::u16string> kOrder = {u"HTML",     u"HEAD",   u"META",   u"TITLE", u"BODY",
                                              u"OBJECT",   u"PARAM",  u"PARAM",  u"P",     u"INPUT",
                                              u"TEXTAREA", u"SELECT", u"OPTION", u"OPTION"};
  EXPECT_EQ(tags, kOrder);
  EXPECT_EQ(Attr(*Find(all, u"META"), u"charset"), u"949");
  EXPECT_EQ(Find(all, u"TITLE")->text, u"T&C");
  const HtmlElement* object = Find(all, u"OBJECT");
  EXPECT_EQ(Attr(*object, u"id"), u"ds");  // attribute names in lower case
  const HtmlElement* param = Find(all, u"PARAM");
  EXPECT_EQ(&all[static_cast<size_t>(param->parent)], object);
  EXPECT_EQ(Attr(*param, u"value"), u"a<b");
  EXPECT_EQ(Attr(*Find(all, u"PARAM", 1), u"value"), u"");
  const HtmlElement* input = Find(all, u"INPUT");
  EXPECT_EQ(Attr(*input, u"checked"), u"checked");  // a bare attribute has its name as value
  EXPECT_EQ(Attr(*input, u"disabled"), u"<none>");
  EXPECT_EQ(Find(all, u"P")->text, u"onetwo");
  EXPECT_EQ(input->text_offset, 3u);  // the INPUT sits after "one"
  EXPECT_EQ(Find(all, u"TEXTAREA")->text, u"line\nnext");
  EXPECT_EQ(Find(all, u"OPTION", 1)->text, u"B");
  EXPECT_EQ(Find(all, u"OPTION", 1)->parent, Find(all, u"OPTION")->parent);
}

TEST(HtmlParserTest, CharsetFromTransportOrPage) {
  // U+AC00 is B0 A1 in EUC-KR and EA B0 80 in UTF-8.
  const std::string euc = "<html><body><p>\xB0\xA1</p></body></html>";
  std::vector<HtmlElement> all;
  ASSERT_EQ(ParseHtml(euc, "euc-kr", &all), plat::xml::kHtmlParsed);
  EXPECT_EQ(Find(all, u"P")->text, u"\uAC00");
  const std::string meta =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">"
      "</head><body><p>\xB0\xA1</p></body></html>";
  ASSERT_EQ(ParseHtml(meta, "", &all), plat::xml::kHtmlParsed);
  EXPECT_EQ(Find(all, u"P")->text, u"\uAC00");
  ASSERT_EQ(ParseHtml("<p>\xEA\xB0\x80</p>", "utf-8", &all), plat::xml::kHtmlParsed);
  EXPECT_EQ(Find(all, u"P")->text, u"\uAC00");
}

// A page named UTF-8 reads the same whether its bytes are read in place or decoded: a byte
// order mark goes, the transport's charset outranks a META element's, and bytes that are not
// UTF-8 are still read as the decoder reads them.
TEST(HtmlParserTest, Utf8PagesReadInPlaceOrDecoded) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;  // the P element's
  };
  const Case cases[] = {
      {"plain", "<p>\xEA\xB0\x80</p>", u"\uAC00"},
      {"byte order mark", "\xEF\xBB\xBF<p>\xEA\xB0\x80</p>", u"\uAC00"},
      {"META names another charset", "<meta charset=\"euc-kr\"><p>\xEA\xB0\x80</p>", u"\uAC00"},
      {"not UTF-8", "<p>\xB0\xA1</p>", u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* charset : {"utf-8", "UTF-8"}) {
      std::vector<HtmlElement> all;
      ASSERT_EQ(ParseHtml(c.bytes, charset, &all), plat::xml::kHtmlParsed);
      const HtmlElement* p = Find(all, u"P");
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->text, c.text);
    }
  }
  // Each ill-formed sequence alone, and after ASCII runs that end inside or at the edge of
  // an eight-byte word.
  const std::string ascii = "0123456789abcdefg";
  for (size_t lead : {0, 1, 7, 8, 9, 16}) {
    const std::string before = ascii.substr(0, lead);
    EXPECT_TRUE(plat::xml::IsWellFormedUtf8(before + "\xEA\xB0\x80" + ascii));
    for (std::string_view bad :
         {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xEA\xB0", "\x80"})
      EXPECT_FALSE(plat::xml::IsWellFormedUtf8(before + std::string(bad) + ascii)) << lead;
  }
}

TEST(HtmlParserTest, OutsideInputIsBounded) {
  std::vector<HtmlElement> all;
  EXPECT_EQ(ParseHtml("", "", &all), plat::xml::kHtmlParsed);
  EXPECT_TRUE(all.empty());
  // No entity of the page reaches outside: an external entity stays text.
  ASSERT_EQ(
      ParseHtml("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><p>&e;</p>", "", &all),
      plat::xml::kHtmlParsed);
  for (const auto& e : all) EXPECT_EQ(e.text.find(u"root:"), std::u16string::npos);
  // Deep nesting is walked without recursion; too many elements are cut at the bound.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  EXPECT_EQ(ParseHtml(deep, "", &all), plat::xml::kHtmlParsed);
  std::string many;
  for (size_t i = 0; i <= plat::xml::kHtmlMaxElements; ++i) many += "<b></b>";
  EXPECT_EQ(ParseHtml(many, "", &all), plat::xml::kHtmlTruncated);
  EXPECT_EQ(all.size(), plat::xml::kHtmlMaxElements);
  std::string huge(plat::xml::kHtmlMaxBytes + 1, ' ');
  EXPECT_EQ(ParseHtml(huge, "", &all), plat::xml::kHtmlTooLarge);
  EXPECT_TRUE(all.empty());
}

}  // namespace
