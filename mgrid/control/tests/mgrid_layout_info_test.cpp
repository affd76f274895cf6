// LayoutInfo on a bound grid: the item paths (info type in any case, section names exact, an
// unknown column, TREE read only on the tree column), value kinds refused without a change,
// "view" written back into ColumnInfo while other column changes last until the layout is
// applied again, the editor record's limits, and the indicator width moving the columns.
#include "mgrid/control/tests/mgrid_fixture.h"

namespace mgridtest {
namespace {

constexpr char16_t kLayout[] =
    u"<COLUMNINFO><COLUMN id='code' refcolid='CODE'><TREE type='0' indentwidth='7'/>"
    u"<HEADER left='0' top='0' right='100' bottom='20' text='Code'/>"
    u"<VIEW left='0' top='0' right='100' bottom='20'/>"
    u"<CHILD type='combo'><COMBOITEM code='a' text='A'/></CHILD></COLUMN>"
    u"<COLUMN id='name' refcolid='NAME'><HEADER left='100' top='0' right='200' bottom='20' "
    u"text='Name'/><VIEW left='100' top='0' right='200' bottom='20'/></COLUMN></COLUMNINFO>";

class MGridLayoutInfo : public MGridPage {
 protected:
  CComVariant Read(CLuMGridU* grid, std::u16string_view type, std::u16string_view item) {
    return Get(grid, u"LayoutInfo", {CComVariant(type), CComVariant(item)});
  }
  void Write(CLuMGridU* grid, std::u16string_view type, std::u16string_view item,
             const CComVariant& value) {
    EXPECT_EQ(Put(grid, u"LayoutInfo", value, {CComVariant(type), CComVariant(item)}), S_OK);
  }
};

TEST_F(MGridLayoutInfo, PathsAndValueKinds) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kLayout}});
  const struct {
    std::u16string_view type, item;
    VARTYPE vt;
    std::u16string_view text;
  } reads[] = {
      {u"ColumnInfo", u"code::<HEADER>::text", VT_BSTR, u"Code"},
      {u"COLUMNINFO", u"code::refcolid", VT_BSTR, u"CODE"},
      {u"columninfo", u"code::<header>::text", VT_EMPTY, u""},  // sections are exact
      {u"columninfo", u"nope::<HEADER>::text", VT_EMPTY, u""},
      {u"columninfo", u"code::<CHILD>::type", VT_BSTR, u"combo"},
      {u"columninfo", u"code::<TREE>::indentwidth", VT_I4, u""},
      {u"columninfo", u"name::<TREE>::indentwidth", VT_EMPTY, u""},  // not the tree column
      {u"rowinfo", u"code::refcolid", VT_EMPTY, u""},
      {u"indicatorinfo", u"align", VT_BSTR, u""},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(plat::utf8::FromUtf16(r.item));
    const CComVariant v = Read(grid, r.type, r.item);
    EXPECT_EQ(v.vt, r.vt);
    if (r.vt == VT_BSTR && !r.text.empty()) {
      EXPECT_EQ(Text(v), r.text);
    }
  }
  EXPECT_EQ(Long(Read(grid, u"columninfo", u"code::<TREE>::indentwidth")), 7);
  // Writing TREE settings needs no tree column.
  Write(grid, u"columninfo", u"name::<TREE>::thumbsize", CComVariant(LONG{11}));
  EXPECT_EQ(grid->Tree().thumb_size, 11);
  // Refused values change nothing.
  const struct {
    std::u16string_view item;
    CComVariant value;
  } refused[] = {
      {u"code::<CHILD>::limitlength", CComVariant(LONG{0})},
      {u"code::<HEADER>::leftmargin", CComVariant(LONG{-1})},
      {u"code::<HEADER>::align", CComVariant(u"sideways")},
      {u"code::<HEADER>::fix", CComVariant(u"true")},  // only a number or a truth value
      {u"code::<CHILD>::comboitemlist", CComVariant(u"<COMBOITEM code='b'")},
      {u"nope::<HEADER>::text", CComVariant(u"x")},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(plat::utf8::FromUtf16(r.item));
    Write(grid, u"columninfo", r.item, r.value);
  }
  const CMGridColumn* code = grid->FindColumn(u"code");
  EXPECT_EQ(code->edit.limit_length, -1);
  EXPECT_EQ(code->header.GetMargin(0) >= 0, true);
  EXPECT_EQ(code->edit.combo_items.GetCount(), 1u);
  EXPECT_EQ(code->header.fix, 0);
  // Taken: decimal 0, a face name cut to 31 characters, a numeric "ime" stored as given.
  Write(grid, u"columninfo", u"code::<CHILD>::decimal", CComVariant(u"0"));
  EXPECT_EQ(code->edit.decimal, 0);
  Write(grid, u"columninfo", u"code::<VIEW>::fontname", CComVariant(std::u16string(40, u'f')));
  EXPECT_EQ(code->view.GetStoredFontName().size(), 31u);
  Write(grid, u"columninfo", u"code::<CHILD>::ime", CComVariant(LONG{7}));
  EXPECT_EQ(code->edit.ime, 7);
  Write(grid, u"columninfo", u"code::<CHILD>::comboitemlist",
        CComVariant(u"<LIST><COMBOITEM code='x' text='X'/><COMBOITEM code='y' text='Y'/></LIST>"));
  EXPECT_EQ(code->edit.combo_items.GetCount(), 2u);
  EXPECT_EQ(Text(Read(grid, u"columninfo", u"code::<CHILD>::comboitemlist")),
            u"<LIST><COMBOITEM code='x' text='X'/><COMBOITEM code='y' text='Y'/></LIST>");
}

TEST_F(MGridLayoutInfo, ViewSurvivesTheNextLayoutWhileOtherChangesRevert) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kLayout}});
  Write(grid, u"columninfo", u"name::view", CComVariant(u"false"));  // a text is refused
  EXPECT_TRUE(grid->FindColumn(u"name")->IsVisible());
  Write(grid, u"columninfo", u"name::view", CComVariant(false));
  Write(grid, u"columninfo", u"code::<HEADER>::bgcolor", CComVariant(u"#FF0000"));
  EXPECT_FALSE(grid->FindColumn(u"name")->IsVisible());
  EXPECT_EQ(grid->FindColumn(u"code")->header.GetBgColor(), 0x0000FFu);
  EXPECT_NE(Text(Get(grid, u"ColumnInfo")).find(u"view=\"false\""), std::u16string::npos);
  grid->ApplyLayout();
  EXPECT_FALSE(grid->FindColumn(u"name")->IsVisible());
  EXPECT_NE(grid->FindColumn(u"code")->header.GetBgColor(), 0x0000FFu);
  Write(grid, u"columninfo", u"name::view", CComVariant(LONG{1}));
  grid->ApplyLayout();
  EXPECT_TRUE(grid->FindColumn(u"name")->IsVisible());
}

TEST_F(MGridLayoutInfo, IndicatorWidthMovesTheColumns) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"},
                          {u"IndicatorInfo", u"<INDICATOR width='0'/>"},
                          {u"ColumnInfo", kLayout}});
  const int left = grid->FindColumn(u"code")->header.rect.left;
  Write(grid, u"indicatorinfo", u"width", CComVariant(LONG{20}));
  EXPECT_EQ(grid->Indicator().width, 20);
  EXPECT_EQ(grid->FindColumn(u"code")->header.rect.left, left + 20);
  EXPECT_EQ(Long(Read(grid, u"IndicatorInfo", u"width")), 20);
  Write(grid, u"indicatorinfo", u"width", CComVariant(LONG{-3}));
  EXPECT_EQ(grid->Indicator().width, 20);
}

}  // namespace
}  // namespace mgridtest
