// The binder page's BindInfo table and the image set page's DataID builder, as texts.
#include <gtest/gtest.h>

#include "datactl/proppage/bind_info_text.h"
#include "datactl/proppage/data_id_text.h"

namespace {

TEST(BindInfoText, RowsAreWrittenAsThePageWritesThem) {
  BindRow one;
  one.Col = u"NAME";
  one.Ctrl = u"txtName";
  one.Param = u"value";
  one.Disable = u"disabled";
  EXPECT_EQ(BuildBindInfoText({one}), u"<C>Col=NAME Ctrl=txtName Param=value Disable=disabled</C>");
  BindRow two;
  two.Col = u"QTY";
  two.Ctrl = u"q";
  two.Param = u"value";
  two.Enable = u"enable";
  two.read_only = true;
  EXPECT_EQ(BuildBindInfoText({one, two}),
            u"<C>Col=NAME Ctrl=txtName Param=value Disable=disabled</C>\r\n"
            u"<C>Col=QTY Ctrl=q Param=value Enable=enable ReadOnly</C>");
  EXPECT_EQ(BuildBindInfoText({}), u"");
}

TEST(BindInfoText, ReadingKeepsWhatThePageCannotWriteTheSame) {
  struct Case {
    std::u16string_view text;
    size_t rows;
    size_t verbatim_row;  // index of a row kept as written, or rows when none
    std::u16string_view col0;
  };
  const Case kCases[] = {
      // Canonical records read as rows and are written back byte for byte.
      {u"<C>Col=NAME Ctrl=txtName Param=value Disable=disabled</C>\r\n<C>Col=Q Ctrl=q Param=value "
       u"ReadOnly</C>",
       2, 2, u"NAME"},
      // "ReadOnly" counts only as a word of its own: a control named ReadOnlyBox stays.
      {u"<C>Col=A Ctrl=ReadOnlyBox Param=value</C>", 1, 1, u"A"},
      // A synonym keyword the page does not know: kept as written, shown as the control reads it.
      {u"<C>Col=A obj=x val=value</C>", 1, 0, u"A"},
      // Unequal counts of opening and closing tags: the whole text stays.
      {u"<C>Col=A Ctrl=a Param=value</C><C>Col=B", 1, 0, u"A"},
      // Records of another tag between records stay where they are.
      {u"<C>Col=A Ctrl=a Param=value</C>\r\n<S>Col=B Ctrl=b Param=innerText</S>\r\n<C>Col=C Ctrl=c "
       u"Param=value</C>",
       3, 1, u"A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    std::vector<BindRow> rows = ParseBindInfoText(c.text);
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows[0].Col, c.col0);
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(!rows[i].verbatim.empty(), i == c.verbatim_row);
    EXPECT_EQ(BuildBindInfoText(rows), c.text);
  }
  std::vector<BindRow> rows = ParseBindInfoText(u"<C>Col=Q Ctrl=q Param=value ReadOnly</C>");
  EXPECT_TRUE(rows[0].read_only);
  EXPECT_EQ(rows[0].Param, u"value");
  EXPECT_TRUE(ParseBindInfoText(u"  \r\n").empty());
}

TEST(DataIdText, SplitAndRebuild) {
  DataIdParts parts;
  ASSERT_TRUE(
      SplitImageSetDataID(u"http://host:8080/app/agent?quarn_dataid=SVC01&a=1&b=two", &parts));
  EXPECT_EQ(parts.server, u"http://host:8080");
  EXPECT_EQ(parts.agent, u"app/agent");
  EXPECT_EQ(parts.parameter, u"quarn_dataid");
  EXPECT_EQ(parts.service_id, u"SVC01");
  ASSERT_EQ(parts.variables.size(), 2u);
  EXPECT_EQ(parts.variables[1].second, u"two");
  EXPECT_EQ(BuildImageSetDataID(parts), u"http://host:8080/app/agent?quarn_dataid=SVC01&a=1&b=two");

  // A cleared service id leaves the DataID as it is; all base parts empty gives the pairs.
  DataIdParts partial = parts;
  partial.service_id.clear();
  EXPECT_FALSE(BuildImageSetDataID(partial).has_value());
  DataIdParts bare;
  bare.parameter = u"quarn_dataid4";
  bare.variables = {{u"a", u"1"}, {u"b", u""}, {u"c", u"3"}};
  EXPECT_EQ(BuildImageSetDataID(bare), u"&a=1");  // an empty value ends the pairs

  // Without a marker, or with a piece of two "=", the split fails.
  DataIdParts failed;
  EXPECT_FALSE(SplitImageSetDataID(u"http://h/a?x=1", &failed));
  EXPECT_FALSE(SplitImageSetDataID(u"http://h/a?QUARN_DATAID4=s&a=1=2", &failed));
  EXPECT_EQ(failed.service_id, u"s");  // what was read before stays

  // The first marker counts, also when a later value holds the other form.
  DataIdParts first;
  ASSERT_TRUE(SplitImageSetDataID(u"http://h/a?quarn_dataid=S&v=x?quarn_dataid4y", &first));
  EXPECT_EQ(first.service_id, u"S");
  EXPECT_EQ(BuildImageSetDataID(first), u"http://h/a?quarn_dataid=S&v=x?quarn_dataid4y");

  // Values holding "&", "=" and "%" survive the trip; a "%" of another code stays as it is.
  DataIdParts tricky = parts;
  tricky.variables = {{u"q", u"a&b=c"}, {u"p", u"50%"}, {u"r", u"x%26y"}, {u"s", u"a%20b"}};
  std::u16string text = *BuildImageSetDataID(tricky);
  EXPECT_EQ(text,
            u"http://host:8080/app/agent?quarn_dataid=SVC01&q=a%26b%3Dc&p=50%&r=x%2526y&s=a%20b");
  DataIdParts back;
  ASSERT_TRUE(SplitImageSetDataID(text, &back));
  EXPECT_EQ(back.variables, tricky.variables);
  EXPECT_EQ(*BuildImageSetDataID(back), text);
}

}  // namespace
