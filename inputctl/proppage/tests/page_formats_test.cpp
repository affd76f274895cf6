// The tab and radio pages' Format writers against the controls' own readers.
#include "inputctl/proppage/page_formats.h"

#include <gtest/gtest.h>

#include "common/tag_markup.h"

namespace {

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(TabFormatWriter, WritesAndReadsBack) {
  struct Case {
    std::u16string_view div_id, title, written;
  };
  const Case kCases[] = {
      {u"d1", u"Orders", u"<T>divid=d1 title=Orders</T>"},
      {u"", u"Orders", u"<T>title=Orders</T>"},
      {u"d1", u"", u"<T>divid=d1 </T>"},
      {u"", u"", u"<T></T>"},
      // A value the reader would cut is quoted; quotes and backslashes inside are escaped.
      {u"d1", u"My Orders", u"<T>divid=d1 title=\"My Orders\"</T>"},
      {u"a=b", u"x/y", u"<T>divid=\"a=b\" title=\"x/y\"</T>"},
      {u"d", u"say \"hi\" \\o/", u"<T>divid=d title=\"say \\\"hi\\\" \\\\o/\"</T>"},
      {u"{d}", u"it's", u"<T>divid=\"{d}\" title=\"it's\"</T>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.written));
    const TabInfo tab{std::u16string(c.div_id), std::u16string(c.title), {}};
    const std::u16string format = BuildTabFormat(std::span(&tab, 1));
    EXPECT_EQ(format, c.written);
    std::vector<TabInfo> read = ParseTabFormat(format);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].m_strDivID, c.div_id);
    EXPECT_EQ(read[0].m_strTitle, c.title);
  }
  EXPECT_EQ(BuildTabFormat({}), u"");
  // A value past the reader's word limit is quoted, so it is read whole.
  const TabInfo long_tab{u"", std::u16string(kMaxMarkupWord + 5, u'x'), {}};
  const std::vector<TabInfo> read = ParseTabFormat(BuildTabFormat(std::span(&long_tab, 1)));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].m_strTitle.size(), static_cast<size_t>(kMaxMarkupWord + 5));
}

TEST(RadioFormatWriter, KeepsCodesFlagsAndTexts) {
  const std::vector<CRadioItem> items = {
      {u"Apple", u"A", false},         {u"Banana", u"B", true}, {u"Cherry, ripe", u"C", false},
      {u"x^y \"q\" 'z'", u"D", false}, {u"", u"7", false},      {u"", u"8", true}};
  const std::u16string format = BuildRadioFormat(items);
  EXPECT_EQ(format.substr(0, 30), u"A^Apple,B^Banana^disabled,\"C^C");
  const std::vector<CRadioItem> read = ParseRadioFormat(format);
  ASSERT_EQ(read.size(), items.size()) << Narrow(format);
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].code, items[i].code);
    EXPECT_EQ(read[i].text, items[i].text);
    EXPECT_EQ(read[i].disabled, items[i].disabled);
  }
  // Plain items are written as before.
  const std::vector<CRadioItem> plain = {{u"One", u"1", false}, {u"Two", u"2", false}};
  EXPECT_EQ(BuildRadioFormat(plain), u"1^One,2^Two");
  // The reader's escape character cannot be carried.
  const std::vector<CRadioItem> cr = {{u"a\rb", u"1", false}};
  EXPECT_EQ(ParseRadioFormat(BuildRadioFormat(cr))[0].text, u"ab");

  struct Case {
    std::vector<std::u16string> codes;
    std::u16string_view next;
  };
  const Case kCases[] = {{{}, u"1"},
                         {{u"A", u"B"}, u"1"},
                         {{u"1", u"5", u"x"}, u"6"},
                         {{u"3", u"12"}, u"13"},
                         {{u"9999999999"}, u"1"}};
  for (const Case& c : kCases) {
    std::vector<CRadioItem> list;
    for (const auto& code : c.codes) list.push_back({u"t", code, false});
    EXPECT_EQ(NextRadioCode(list), c.next);
  }
}

}  // namespace
