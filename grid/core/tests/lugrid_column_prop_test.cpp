// ColumnProp from script: targets (columns before header cells, the last of equal ids),
// values read back in the form they were written, the alias table, the decimals rules, the
// read-only count kept by "edit", and the refresh each write asks for under Redraw.
#include "grid/core/tests/grid_fixture.h"
#include "platform/gdi/surface.h"

namespace gridtest {
namespace {

class GridColumnProp : public GridPage {
 protected:
  void SetUp() override {
    GridPage::SetUp();
    MakeGrid();
    ASSERT_EQ(Put(u"Format", CComVariant(std::u16string(
                                 u"<X>id=TOP name=Top<G>id=GRP name=Group"
                                 u"<C>id=ID</C><C>id=QTY edit=numeric sum={sum(QTY)}</C></G>"
                                 u"<C>id=AMT dec=2</C></X><C>id=dup title=first</C>"
                                 u"<C>id=DUP title=second</C><C>id=GRP</C>"))),
              S_OK);
    ASSERT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
  }
  CComVariant Prop(const char16_t* colid, const char16_t* key) {
    return Get(u"ColumnProp", {CComVariant(colid), CComVariant(key)});
  }
  void SetProp(const char16_t* colid, const char16_t* key, const CComVariant& value) {
    const CComVariant id(colid), name(key), put(value);
    const VARIANT args[3] = {id, name, put};
    ASSERT_EQ(
        plat::DispatchCallByName(static_cast<IGridU*>(grid_.get()), u"ColumnProp",
                                 DISPATCH_PROPERTYPUT, std::span<const VARIANT>(args, 3), nullptr),
        S_OK);
  }
};

TEST_F(GridColumnProp, ValuesReadBackAsWritten) {
  struct Case {
    const char16_t* key;
    CComVariant written;
    CComVariant read;
  };
  const Case cases[] = {
      {u"bgcolor", CComVariant(u"$NAME"), CComVariant(u"$NAME")},
      {u"bkcolor", CComVariant(u"@warn"), CComVariant(u"@warn")},
      {u"backcolor", CComVariant(u"{QTY > 1}"), CComVariant(u"{QTY > 1}")},
      {u"color", CComVariant(u"$$"), CComVariant(LONG{-1})},
      {u"subcolor", CComVariant(u"#0000ff"), CComVariant(LONG{0xFF0000})},
      {u"listcount", CComVariant(LONG{0}), CComVariant(LONG{10})},
      {u"listcnt", CComVariant(LONG{31}), CComVariant(LONG{10})},
      {u"listcount", CComVariant(LONG{1}), CComVariant(LONG{1})},
      {u"listcount", CComVariant(LONG{30}), CComVariant(LONG{30})},
      {u"headalign", CComVariant(u"Right"), CComVariant(u"RIGHT")},
      {u"editstyle", CComVariant(u"popupfix"), CComVariant(u"POPUPFIX")},
      {u"editstyle", CComVariant(u"nothing"), CComVariant()},
      {u"fontstyle", CComVariant(u"boldunder"), CComVariant(u"UNDERBOLD")},
      {u"cursor", CComVariant(u"wait"), CComVariant(u"WAIT")},
      {u"cursor", CComVariant(u"pen"), CComVariant(u"ARROW")},
      {u"readonly", CComVariant(true), CComVariant(u"TRUE")},
      {u"scroll", CComVariant(u"both"), CComVariant(u"BOTH")},
      {u"wordwrap", CComVariant(u"wordex"), CComVariant(u"WORDEX")},
      {u"editlimit", CComVariant(u"10.2"), CComVariant(u"10.2")},
      {u"dragmode", CComVariant(LONG{1}), CComVariant(u"TRUE")},
      {u"sum", CComVariant(u"$QTY"), CComVariant(u"$QTY")},
      {u"sumtext", CComVariant(u""), CComVariant(u"")},
      {u"round", CComVariant(LONG{2}), CComVariant(LONG{2})},
      {u"dec", CComVariant(LONG{3}), CComVariant(LONG{3})},
      {u"decao", CComVariant(LONG{2}), CComVariant(LONG{2})},
      {u"width", CComVariant(LONG{77}), CComVariant(LONG{77})},
      {u"title", CComVariant(u"$NAME"), CComVariant(u"NAME")},
      {u"nosuchkey", CComVariant(u"x"), CComVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.key));
    SetProp(u"amt", c.key, c.written);
    EXPECT_TRUE(SameValue(Prop(u"AMT", c.key), c.read));
  }
  // A column that rounds reads no plain decimals.
  SetProp(u"AMT", u"round", CComVariant(LONG{1}));
  EXPECT_TRUE(SameValue(Prop(u"AMT", u"dec"), CComVariant(LONG{-1})));
  // The decimals are written also when the text equals the column's sum text.
  SetProp(u"AMT", u"sum", CComVariant(u"4"));
  SetProp(u"AMT", u"dec", CComVariant(u"4"));
  EXPECT_TRUE(SameValue(Prop(u"AMT", u"dec"), CComVariant(LONG{4})));
}

TEST_F(GridColumnProp, TargetsAndVisibility) {
  // A column wins over a header cell of the same id; of two columns the last one.
  EXPECT_TRUE(SameValue(Prop(u"grp", u"id"), CComVariant(u"GRP")));
  EXPECT_EQ(grid_->Columns().back().m_id, u"GRP");
  EXPECT_TRUE(SameValue(Prop(u"DUP", u"title"), CComVariant(u"second")));
  EXPECT_TRUE(SameValue(Prop(u"top", u"title"), CComVariant(u"Top")));
  EXPECT_TRUE(SameValue(Prop(u"nobody", u"id"), CComVariant()));
  SetProp(u"nobody", u"width", CComVariant(LONG{5}));
  for (const char16_t* hide : {u"FALSE", u"false", u"0"}) {
    SetProp(u"QTY", u"show", CComVariant(true));
    SetProp(u"QTY", u"show", CComVariant(hide));
    EXPECT_TRUE(SameValue(Prop(u"QTY", u"show"), CComVariant(u"FALSE")))
        << plat::utf8::FromUtf16(hide);
  }
  SetProp(u"QTY", u"show", CComVariant(u"yes"));
  EXPECT_TRUE(SameValue(Prop(u"QTY", u"show"), CComVariant(u"TRUE")));
  // A hidden title cell: its group cell reads hidden with it.
  SetProp(u"TOP", u"show", CComVariant(u"false"));
  grid_->GCells()[0].m_id = u"G1";
  EXPECT_TRUE(SameValue(Prop(u"G1", u"show"), CComVariant(u"FALSE")));
}

TEST_F(GridColumnProp, EditKeepsTheReadOnlyCount) {
  const int before = grid_->ReadOnlyColumnCount();
  SetProp(u"QTY", u"edit", CComVariant(u"none"));
  EXPECT_EQ(grid_->ReadOnlyColumnCount(), before + 1);
  EXPECT_TRUE(SameValue(Prop(u"QTY", u"edit"), CComVariant(u"NONE")));
  SetProp(u"QTY", u"edit", CComVariant(u"numeric"));
  EXPECT_EQ(grid_->ReadOnlyColumnCount(), before);
  SetProp(u"QTY", u"edit", CComVariant(u"{QTY > 1}"));
  EXPECT_TRUE(SameValue(Prop(u"QTY", u"edit"), CComVariant(u"{QTY > 1}")));
}

TEST_F(GridColumnProp, RefreshFollowsRedraw) {
  // The grid window draws on the recording backend: a write's repaint is read from the calls,
  // by a title of the header band and by a cell text of the first row.
  plat::gdi::Recording recording;
  OpenWindow();
  auto drew = [&](std::string_view text) {
    return recording.Text().find("\"" + std::string(text) + "\"") != std::string::npos;
  };
  // The same value in another letter case changes nothing and repaints nothing.
  recording.Clear();
  SetProp(u"ID", u"value", CComVariant(u"id"));
  EXPECT_TRUE(recording.Calls().empty());
  // A new value binds again, refreshes the layout and repaints the rows with the new value.
  SetProp(u"ID", u"value", CComVariant(u"NAME"));
  EXPECT_EQ(grid_->Columns()[0].m_valueIndex, kName);
  EXPECT_TRUE(drew("Kim"));

  Put(u"Redraw", CComVariant(false));
  recording.Clear();
  SetProp(u"ID", u"wordwrap", CComVariant(u"word"));
  EXPECT_TRUE(recording.Calls().empty());
  SetProp(u"ID", u"checkboxtext", CComVariant(u"Yes"));
  EXPECT_TRUE(drew("Top") && drew("Kim"));  // header and rows although Redraw is off
  EXPECT_TRUE(SameValue(Get(u"Redraw"), CComVariant(false)));
  Put(u"Redraw", CComVariant(true));
  recording.Clear();
  SetProp(u"ID", u"headalign", CComVariant(u"left"));
  EXPECT_TRUE(drew("Top"));  // the header alone
  EXPECT_FALSE(drew("Kim"));
  SetProp(u"ID", u"width", CComVariant(LONG{90}));
  EXPECT_TRUE(grid_->WidthSet());
}

}  // namespace
}  // namespace gridtest
