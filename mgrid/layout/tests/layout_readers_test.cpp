// The layout readers: ColumnInfo with its children and failures, the editor (CHILD) and
// combo item lists, IndicatorInfo, BackgroundInfo and MenuInfo; fixtures in tests/data.
#include "mgrid/layout/layout_readers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "mgrid/expr/tests/expr_test_util.h"
#include "mgrid/layout/keywords.h"
#include "mgrid/layout/tests/layout_test_host.h"

namespace mgrid_test {
namespace {

std::u16string Fixture(const char* name) {
  std::ifstream in(std::string(PLEXO_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return Wide(s.str());
}

const CMGridColumn& At(const CMGridColumnList& list, size_t i) {
  auto* n = list.GetHead();
  while (i-- > 0) n = n->next;
  return *n->value();
}

class MGridColumnInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Columns({u"NAME", u"AMT"});
    host.context.rows = {{plat::CComVariant(u"kim"), plat::CComVariant(-12.5)},
                         {plat::CComVariant(u"lee"), plat::CComVariant(1234.0)}};
  }
  int Read(std::u16string_view text) {
    columns.RemoveAll();
    return ParseColumnInfo(text, &columns, &tree, &host);
  }
  RecordingHost host;
  CMGridColumnList columns;
  CMGridRowTree tree;
};

TEST_F(MGridColumnInfo, FullLayout) {
  ASSERT_EQ(Read(Fixture("columninfo_full.xml")), 1);
  ASSERT_EQ(columns.GetCount(), 2u);
  EXPECT_TRUE(host.errors.empty());
  const CMGridColumn& name = At(columns, 0);
  EXPECT_EQ(name.id, u"NAME");
  EXPECT_EQ(name.GetRefColumnID(), u"NAME");
  EXPECT_EQ(name.index, 1);
  EXPECT_EQ(name.GetXlCellFormat(), u"text");
  EXPECT_TRUE(name.IsTreeColumn());
  const CMGridHeaderCell& h = name.header;
  EXPECT_EQ(h.rect.right, 100);
  EXPECT_EQ(h.GetBaseRight(), 100);
  EXPECT_EQ(h.GetHeight(), 20);
  EXPECT_EQ(h.fix, 1);
  EXPECT_EQ(h.GetText(), u"Name;(first)");
  EXPECT_EQ(h.GetStoredBgColor(), 0xC0C0C0u);
  EXPECT_EQ(h.GetStoredFontStyle(), 3);
  EXPECT_EQ(h.GetLogFont().lfHeight, -13);
  EXPECT_EQ(h.GetStoredFontName(), u"Dotum");
  EXPECT_EQ(h.GetAlign(), 17);
  EXPECT_EQ(h.cursor, 9);
  EXPECT_EQ(h.check, 1);
  const CMGridViewCell& v = name.view;
  EXPECT_EQ(v.GetAlign(), -1);  // "full"
  EXPECT_EQ(AlignToKeyword(v.GetAlign()), u"lefttop");
  EXPECT_EQ(v.sort, 0);  // "yes" is not "true"
  EXPECT_EQ(v.GetUseDateMask(), 1);
  EXPECT_EQ(v.GetDateMask(), u"YYYY-MM-DD");
  EXPECT_EQ(v.GetStoredDisplayFormat(), u"XXX-XXXX");
  host.context.row = 1;
  EXPECT_EQ(v.GetColor(), 0x0000FFu);  // '@' colour: red for a negative amount
  host.context.row = 2;
  EXPECT_EQ(v.GetColor(), 0u);
  EXPECT_EQ(name.summary.GetText(), u"Total");
  EXPECT_EQ(name.summary.GetBorderStyle(), 4);
  ASSERT_EQ(name.groups.GetCount(), 2u);
  EXPECT_EQ(name.groups.GetHead()->value()->level, 1);
  EXPECT_EQ(name.groups.GetHead()->value()->GetStoredText(), u"inherit");
  EXPECT_EQ(name.groups.GetTail()->value()->GetStoredText(), u"bind");
  ASSERT_EQ(name.suppress.GetCount(), 2u);
  EXPECT_EQ(name.suppress.GetTail()->value()->column_id, u"AMT");
  EXPECT_EQ(name.suppress.GetTail()->value()->column_index, -1);
  EXPECT_EQ(tree.type, 2);
  EXPECT_EQ(tree.expand, 0);
  EXPECT_EQ(tree.level_column, u"LVL");
  EXPECT_EQ(tree.hasline, 0);
  EXPECT_EQ(tree.indent_width, 5);  // 0 is not taken
  EXPECT_EQ(tree.thumb_size, 11);

  const CMGridColumn& amt = At(columns, 1);
  EXPECT_EQ(amt.GetRefColumnID(), u"AMT");  // referencecolumnid before refcolid
  EXPECT_FALSE(amt.IsVisible());
  EXPECT_EQ(amt.header.GetText(), u"Amount <won> & tax");
  EXPECT_EQ(amt.view.GetStoredText(), u"@STR(AMT, 8, 1)");
  EXPECT_FALSE(amt.view.IsStaticText());
  host.context.row = 1;
  EXPECT_EQ(amt.view.GetText(), u"   -12.5");
  EXPECT_EQ(amt.view.GetStoredDisplayFormat(), u"#,###.00");
  const CMGridEditInfo& e = amt.edit;
  EXPECT_EQ(e.type, 2);
  EXPECT_EQ(e.input_type, 9);
  EXPECT_EQ(e.limit_length, 12);
  EXPECT_EQ(e.select, 0);
  EXPECT_EQ(e.show_item_count, 8);
  ASSERT_EQ(e.combo_items.GetCount(), 2u);
  EXPECT_EQ(e.combo_items.GetHead()->value()->text, u"one");
  EXPECT_EQ(e.combo_items.GetTail()->value()->code, u"");

  // A new layout keeps the tree settings.
  ASSERT_EQ(Read(u"<L><COLUMN id=\"X\"/></L>"), 1);
  EXPECT_EQ(tree.type, 2);
  EXPECT_FALSE(At(columns, 0).IsTreeColumn());
}

TEST_F(MGridColumnInfo, BlanksAndRepeatedAttributes) {
  ASSERT_EQ(Read(Fixture("columninfo_blanks_and_duplicate.xml")), 1);
  ASSERT_EQ(columns.GetCount(), 1u);
  EXPECT_EQ(At(columns, 0).id, u"B");
  EXPECT_EQ(At(columns, 0).header.GetText(), u"second");
}

TEST_F(MGridColumnInfo, Failures) {
  struct Case {
    const char* text;
    int result;
    size_t columns;
  };
  const Case kCases[] = {
      {"<L/>", 1, 0},
      {"<L><X/></L>", 1, 0},
      {"not xml", 0, 0},
      {"<L><COLUMN/></L>", 0, 0},
      {"<L><COLUMN id='a'/><COLUMN/><COLUMN id='c'/></L>", 0, 1},
      {"<L><COLUMN id='a'><HEADER left='0' top='0' right='9'/></COLUMN></L>", 0, 0},
      {"<L><COLUMN id='a'><VIEW left='0' top='0' bottom='9'/></COLUMN></L>", 0, 0},
      {"<L><COLUMN id='a'><HEADER left='0' top='0' right='9' bottom='9' "
       "imagepath=''/></COLUMN></L>",
       0, 0},
      {"<L><COLUMN id='a'>text<HEADER left='0' top='0' right='9' bottom='9'/></COLUMN></L>", 0, 0},
      {"<L><COLUMN id='a'><?pi x?></COLUMN></L>", 0, 0},
      {"<L><COLUMN id='a'><COLUMN id='b'/></COLUMN></L>", 1, 2},  // nested: each a column
      {"<COLUMN id='root'/>", 1, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(Wide(c.text)), c.result);
    EXPECT_EQ(columns.GetCount(), c.columns);
  }
  // A comment inside HEADER is skipped; directly in COLUMN it fails, after the first column.
  EXPECT_EQ(Read(Fixture("columninfo_comment_in_column.xml")), 0);
  EXPECT_EQ(columns.GetCount(), 1u);
}

// Columns at any depth, nested in each other or in other elements, are read in document
// order, each with its own cells.
TEST_F(MGridColumnInfo, ColumnsAtAnyDepthInDocumentOrder) {
  const auto h = [](const char* id, const char* text) {
    return std::string("<COLUMN id='") + id + "'><HEADER left='0' top='0' right='9' bottom='9' text='" +
           text + "'/>";
  };
  struct Case {
    std::string text;
    int result;
    const char* read;  // id=header text of each column read
  };
  const Case kCases[] = {
      {"<L>" + h("a", "1") + h("b", "2") + h("c", "3") + "</COLUMN></COLUMN>" + h("d", "4") +
           "</COLUMN></COLUMN>" + h("e", "5") + "</COLUMN></L>",
       1, "a=1 b=2 c=3 d=4 e=5 "},
      {"<L><G>" + h("a", "1") + "</COLUMN><G>" + h("b", "2") + "</COLUMN></G></G>" + h("c", "3") +
           "</COLUMN></L>",
       1, "a=1 b=2 c=3 "},
      {h("r", "0") + h("s", "1") + "</COLUMN>" + h("t", "2") + "</COLUMN></COLUMN>", 1,
       "r=0 s=1 t=2 "},
      {"<L>" + h("a", "1") + h("b", "2") + "</COLUMN></COLUMN><COLUMN/>" + h("c", "3") +
           "</COLUMN></L>",
       0, "a=1 b=2 "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(Wide(c.text.c_str())), c.result);
    std::string read;
    for (auto* n = columns.GetHead(); n; n = n->next) {
      const CMGridColumn& col = *n->value();
      read += Narrow(col.id) + "=" + Narrow(col.header.GetStoredText()) + " ";
    }
    EXPECT_EQ(read, c.read);
  }
}

TEST_F(MGridColumnInfo, ExpressionRules) {
  const char* text =
      "<L><COLUMN id='a'>"
      "<HEADER left='0' top='0' right='9' bottom='9' text='@NAME + 1' color='@qq(1)' "
      "cursor='bogus' fontsize='12345678901234567890' leftmargin='7'/>"
      "<VIEW left='0' top='0' right='9' bottom='9' color='@\"red\"' text='@(' />"
      "<GROUP text='@NAME'/>"
      "</COLUMN><COLUMN id='b'>"
      "<VIEW left='0' top='0' right='9' bottom='9' color='@\"red\"'><TEXT>plain</TEXT></VIEW>"
      "<HEADER left='0' top='0' right='9' bottom='9' text='attr'><TEXT>child</TEXT></HEADER>"
      "<HEADER left='1' top='0' right='9' bottom='9' imagepath='pic.png' imagetype='stretch'/>"
      "</COLUMN></L>";
  ASSERT_EQ(Read(Wide(text)), 1);
  // Two '@' values do not compile: each reported, reading goes on.
  EXPECT_EQ(host.errors, (std::vector<long>{kErrorExpression, kErrorExpression}));
  const CMGridColumn& a = At(columns, 0);
  host.context.row = 2;
  EXPECT_EQ(a.header.GetText(), u"lee1");
  EXPECT_EQ(a.header.cursor, 0);               // an unknown cursor stores 0
  EXPECT_EQ(a.header.GetStoredFontSize(), 0);  // over 19 characters: unchanged
  EXPECT_EQ(a.header.GetMargin(0), 7);
  EXPECT_EQ(a.header.GetColor(), 0u);  // the failed '@' colour left the field
  EXPECT_EQ(a.view.GetStoredText(), u"@(");
  EXPECT_EQ(a.view.GetExprFlags(), 1);  // colour bound, text not
  EXPECT_EQ(a.groups.GetHead()->value()->GetText(), u"lee");
  const CMGridColumn& b = At(columns, 1);
  // A literal TEXT after an '@' colour: the cell shows the text in its stored colour.
  EXPECT_TRUE(b.view.IsStaticText());
  EXPECT_EQ(b.view.GetColor(), b.view.GetStoredColor());
  EXPECT_EQ(b.header.GetText(), u"child");  // the second HEADER changed the same cell...
  EXPECT_EQ(b.header.rect.left, 1);
  EXPECT_EQ(b.header.GetDrawType(), 10);
  EXPECT_EQ(host.downloads, std::vector<std::u16string>{u"pic.png"});
}

TEST_F(MGridColumnInfo, EditorLayout) {
  const char* text =
      "<L><COLUMN id='a'>"
      "<CHILD type='check' checktext='NONE' radiotext='r' subtype='popupfix' ime='english' "
      "decimal='2' lookupdataid='ds' lookupcode='C' lookuptext='T' editable='@NAME = \"kim\"' "
      "min='0' max='50' align='bottom' bgcolor='blue' color='#ffff00' text='@AMT'/>"
      "<CHILD type='edit' align='center' inputtype='x'/>"
      "</COLUMN></L>";
  ASSERT_EQ(Read(Wide(text)), 1);
  const CMGridEditInfo& e = At(columns, 0).edit;
  EXPECT_EQ(e.type, 1);
  EXPECT_NE(e.checked_picture, nullptr);  // kept from the check type
  EXPECT_EQ(e.checked_picture, host.GetPicture(kPictureChecked));
  EXPECT_EQ(e.GetCheckText(), u"");
  EXPECT_EQ(e.GetRadioText(), u"r");
  EXPECT_EQ(e.subtype, 2);
  EXPECT_FALSE(e.IsInCellEdit());
  EXPECT_EQ(e.ime, 2);
  EXPECT_EQ(e.decimal, 2);
  EXPECT_EQ(e.lookup_data_id, u"ds");
  EXPECT_EQ(e.GetLookupDataSet(), nullptr);
  EXPECT_EQ(e.min, 0);
  EXPECT_EQ(e.max, 50);
  EXPECT_EQ(e.bar_side, 32);  // "center" left it
  EXPECT_EQ(e.bar_color, 0xFF0000u);
  EXPECT_EQ(e.bar_text_color, 0x00FFFFu);
  EXPECT_EQ(e.input_type, 0);
  // "text" was read after "editable": slot 7 holds the AMT expression.
  EXPECT_EQ(e.GetStoredText(), u"@AMT");
  host.context.row = 1;
  EXPECT_TRUE(e.IsEditable());
}

TEST(MGridComboItemList, ReadsUnprepared) {
  CMGridList<CMGridComboItem> items;
  items.AddTail({u"kept", u"0"});
  EXPECT_EQ(ParseComboItemList(u"<list><COMBOITEM code='1' text='a'/><X/>"
                               u"<!-- c --><COMBOITEM code='2'/></list>",
                               &items),
            1);
  ASSERT_EQ(items.GetCount(), 3u);
  EXPECT_EQ(items.GetTail()->value()->code, u"2");
  EXPECT_EQ(ParseComboItemList(u"<list><COMBOITEM code='1' code='2'/></list>", &items), 0);
  EXPECT_EQ(ParseComboItemList(u"<list/>", &items), 1);
}

TEST(MGridIndicatorInfo, ReadsIntoTheRecord) {
  RecordingHost host;
  CMGridIndicator ind;
  EXPECT_EQ(ind.width, -100);
  EXPECT_EQ(ParseIndicatorInfo(u"<I nothing='1'/>", &ind, &host), 1);
  EXPECT_EQ(ind.width, -100);
  EXPECT_EQ(ParseIndicatorInfo(u" <I width='20' indexnumber='true' align='righttop' "
                               u"fontstyle='bold' bgcolor='white' borderstyle='none'/>",
                               &ind, &host),
            1);
  EXPECT_EQ(ind.width, 20);
  EXPECT_EQ(ind.index_number, 1);
  EXPECT_EQ(ind.GetAlign(), 12);
  EXPECT_EQ(ind.GetBorderStyle(), 0);
  EXPECT_EQ(ParseIndicatorInfo(u"<I width='30' align='sideways'/>", &ind, &host), 1);
  EXPECT_EQ(ind.width, 30);
  EXPECT_EQ(ind.GetAlign(), 12);           // unknown: nothing stored
  EXPECT_EQ(ind.GetStoredFontStyle(), 1);  // kept from the earlier text
  EXPECT_EQ(ParseIndicatorInfo(u"<I", &ind, &host), 0);
}

TEST(MGridBackgroundInfo, ReadsIntoTheRecord) {
  RecordingHost host;
  CMGridBackground bg;
  EXPECT_EQ(bg.GetAlphaRate(), 20);
  EXPECT_EQ(ParseBackgroundInfo(u"<B alphablendrate='50' alpharate='10' trans='true' "
                                u"transcolor='#00ff00' borderstyle='frame' align='full' "
                                u"backimage='true' imagepath='back.png'/>",
                                &bg, &host),
            1);
  EXPECT_EQ(bg.GetAlphaRate(), 50);
  EXPECT_EQ(bg.transparent, 1);
  EXPECT_EQ(bg.GetTransparentColor(), 0x00FF00u);
  EXPECT_EQ(bg.GetAlign(), -1);
  EXPECT_TRUE(bg.HasBackImage());
  EXPECT_EQ(host.borders, std::vector<int>{4});
  // An unknown border keyword still re-applies the border; a failed download clears the picture.
  host.download_fails = true;
  EXPECT_EQ(ParseBackgroundInfo(u"<B borderstyle='wavy' imagepath='gone.png'/>", &bg, &host), 1);
  EXPECT_EQ(host.borders, (std::vector<int>{4, -1}));
  EXPECT_FALSE(bg.HasBackImage());
}

TEST(MGridMenuInfo, ItemsSeparatorsAndFailures) {
  CMGridMenuList items;
  ASSERT_EQ(ParseMenuInfo(Fixture("menuinfo_nested.xml"), &items), 1);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, u"Open");
  EXPECT_EQ(items[0].code, 1);
  ASSERT_EQ(items[0].GetSubItemCount(), 3u);
  EXPECT_EQ(items[0].sub_items[0].state, 0);
  EXPECT_TRUE(items[0].sub_items[1].IsSeparator());
  EXPECT_EQ(items[0].sub_items[2].state, 1);  // "no" is not "false"
  EXPECT_TRUE(items[1].IsSeparator());
  items.clear();
  EXPECT_EQ(ParseMenuInfo(u"<M><I text='a' code='1'/><!-- c --><I text='b' code='2'/></M>", &items),
            0);
  EXPECT_EQ(items.size(), 1u);
  items.clear();
  EXPECT_EQ(ParseMenuInfo(u"<M><I text='a'/></M>", &items), 0);
  EXPECT_EQ(ParseMenuInfo(u"<M><I text='a' code='1' code='2'/></M>", &items), 0);
  // Nesting is capped.
  std::u16string deep = u"<M>";
  for (int i = 0; i < kMaxMenuDepth + 1; ++i) deep += u"<I text='x' code='1'>";
  for (int i = 0; i < kMaxMenuDepth + 1; ++i) deep += u"</I>";
  deep += u"</M>";
  items.clear();
  EXPECT_EQ(ParseMenuInfo(deep, &items), 0);
}

}  // namespace
}  // namespace mgrid_test
