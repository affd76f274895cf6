// Layout text preparation and list splitting.
#include "mgrid/layout/layout_text.h"

#include <gtest/gtest.h>

namespace mgrid_test {
namespace {

TEST(MGridLayoutText, PrepareXmlText) {
  struct Case {
    std::u16string_view in, out;
  };
  static const Case kCases[] = {
      {u"  <a>\n  <b x=\"1\"/>\r\n</a>  ", u"<a><b x=\"1\"/></a>"},
      {u"<a>\n</a>  tail", u"<a>\n</a>  tail"},  // text after the last ">": unchanged
      // The blank before a removed attribute stays.
      {u"<a x=\"1\" y=\"2\" x=\"3\"/>", u"<a  y=\"2\" x=\"3\"/>"},
      {u"<a x=\"1\" x=\"2\" x=\"3\"/>", u"<a   x=\"3\"/>"},
      // An apostrophe anywhere makes it the quote: the repeated attribute stays.
      {u"<a x=\"it's\" x=\"2\"/>", u"<a x=\"it's\" x=\"2\"/>"},
      {u"<a x='1' x='2'/>", u"<a  x='2'/>"},
      // Every "=" counts, one inside a value too: its word written later removes the first.
      {u"<a x=\"y x=1\" z=\"2\"/>", u"<a  z=\"2\"/>"},
      {u"<a x=\"y w=1\" z=\"2\" w=\"3\"/>", u"<a x=\"y w=1\" z=\"2\" w=\"3\"/>"},
      {u"<t>  a  b </t>", u"<t>  a  b </t>"},
      {u"<t><![CDATA[<x> & y]]></t>", u"<t><![CDATA[<x> & y]]></t>"},
      {u"<t><![CDATA[open", u"<t><![CDATA[open"},  // unclosed: unchanged
      {u"<a", u"<a"},
      {u"no tags", u""},
      {u"<a>text", u"<a>text"},  // text after the last ">" with no ">": unchanged
      // A tag of many attributes: the same rule.
      {u"<a a=\"1\" b=\"1\" c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"1\" i=\"1\" "
       u"j=\"1\" k=\"1\" l=\"1\" m=\"1\" n=\"1\" o=\"1\" p=\"1\" q=\"1\" b=\"2\"/>",
       u"<a a=\"1\"  c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"1\" i=\"1\" "
       u"j=\"1\" k=\"1\" l=\"1\" m=\"1\" n=\"1\" o=\"1\" p=\"1\" q=\"1\" b=\"2\"/>"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PrepareXmlText(c.in), c.out) << std::string(c.in.begin(), c.in.end());
  }
}

TEST(MGridLayoutText, DuplicateAttributeLoadsOnlyAfterPreparation) {
  std::u16string text = u"<r>\n  <c id=\"a\" id=\"b\"/>\n</r>";
  plat::xml::Document raw, prepared;
  EXPECT_FALSE(LoadXmlText(&raw, text));
  ASSERT_TRUE(LoadXmlText(&prepared, PrepareXmlText(text)));
  EXPECT_EQ(prepared.Root().FirstChild().Attribute(u"id"), u"b");
}

TEST(MGridLayoutText, SplitByDelimiter) {
  struct Case {
    std::u16string_view text, delimiter, trim;
    char16_t escape;
    std::vector<std::u16string> pieces;
  };
  const Case kCases[] = {
      {u"", u"::", u"", 0, {u""}},
      {u"a::", u"::", u"", 0, {u"a", u""}},
      {u"::a", u"::", u"", 0, {u"", u"a"}},
      {u"columninfo::AMT::<VIEW>::bgcolor",
       u"::",
       u"",
       0,
       {u"columninfo", u"AMT", u"<VIEW>", u"bgcolor"}},
      {u" a ,  b\t,\r\nc  ", u",", u" \t\r\n", 0, {u"a", u"b", u"c"}},
      {u"a\\,b,c", u",", u"", u'\\', {u"a,b", u"c"}},
      {u",a", u",", u"", u'\\', {u"", u"a"}},
      {u"a\\,", u",", u"", 0, {u"a\\", u""}},
  };
  for (const auto& c : kCases) {
    std::vector<std::u16string> list{u"stale"};
    EXPECT_EQ(SplitByDelimiter(&list, c.text, c.delimiter, c.trim, c.escape), c.pieces.size());
    EXPECT_EQ(list, c.pieces) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace
}  // namespace mgrid_test
