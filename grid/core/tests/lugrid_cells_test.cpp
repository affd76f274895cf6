// The grid's cell services: colour sources (with the page's OnUserColor answer), display
// texts of list columns, the separators and their neutral use by VirtualString and
// VirtualString2, suppression parsing and comparison, and the expression mask of a cell
// evaluated for the cell's own row.
#include <gtest/gtest.h>

#include "grid/core/tests/grid_fixture.h"
#include "platform/gdi/objects.h"

namespace {

using gridtest::CComBSTR;
using gridtest::CComVariant;

class GridCells : public gridtest::GridPage {
 protected:
  CLuGridU* Bound(std::u16string_view format) {
    CLuGridU* grid = MakeGrid();
    EXPECT_EQ(Put(u"Format", CComVariant(format)), S_OK);
    EXPECT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
    return grid;
  }
  std::u16string Text(const CComVariant& v) {
    return v.vt == VT_BSTR && v.bstrVal ? std::u16string(plat::BstrView(v.bstrVal)) : u"<null>";
  }
};

// Sources 0 to 4 of text colours: fixed, negative red, dataset column, the page's answer,
// an expression; -1 and unset fall back to the default.
TEST_F(GridCells, ColourSources) {
  CLuGridU* grid = Bound(u"<C>id=NAME color=#00ff00</C><C>id=QTY color=$$</C>"
                         u"<C>id=AMT color=@amt</C><C>id=FLAG color={\"#0000ff\"}</C>");
  script_->SetAnswer(GRIDEVENT_OnUserColor, CComVariant(u"#ff0000"));
  const COLORREF text_default = GetSysColor(COLOR_WINDOWTEXT);
  struct Case {
    int col;
    CComVariant value;
    COLORREF text;
  };
  const Case cases[] = {
      {0, CComVariant(u"Kim"), RGB(0, 255, 0)},
      {1, CComVariant(LONG{-3}), RGB(255, 0, 0)},
      {1, CComVariant(LONG{0}), text_default},
      {1, CComVariant(u"-x"), RGB(255, 0, 0)},
      {2, CComVariant(1.0), RGB(255, 0, 0)},  // the page's answer
      {3, CComVariant(u"T"), RGB(0, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    COLORREF back = 0, text = 0;
    grid->GetCellBackColor(0, 0, c.col, c.value, &back, &text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(back, GetSysColor(COLOR_WINDOW));
  }
  // The page's OnUserColor heard the 1-based row and the name.
  bool asked = false;
  for (const auto& call : script_->calls()) {
    if (call.id == GRIDEVENT_OnUserColor) asked = call.args[0].lVal == 1;
  }
  EXPECT_TRUE(asked);
  // A default colour replaces the system colour, and reads back as #rrggbb.
  Put(u"DefaultColor", CComVariant(u"#123456"));  // Property missing: nothing changes
  CComVariant name(u"BgColor"), value(u"#123456");
  VARIANT args[] = {name, value};
  plat::DispatchCallByName(static_cast<IGridU*>(grid_.get()), u"DefaultColor",
                           DISPATCH_PROPERTYPUT, std::span<const VARIANT>(args, 2), nullptr);
  EXPECT_EQ(Text(Get(u"DefaultColor", {CComVariant(u"bgcolor")})), u"#123456");
  EXPECT_EQ(Text(Get(u"DefaultColor", {CComVariant(u"TextColor")})), u"#000000");
  EXPECT_EQ(Text(Get(u"DefaultColor", {CComVariant(u"other")})), u"");
}

// List columns translate codes; lookups without a dataset and other styles do not.
TEST_F(GridCells, ListDisplayText) {
  CLuGridU* grid = Bound(u"<C>id=ID editstyle=combo data='a:Apple,b:Banana,:Nothing'</C>"
                         u"<C>id=NAME</C>");
  std::u16string out;
  EXPECT_EQ(grid->GetCellDisplayText(CComVariant(u"b"), 0, 0, true, 0, &out), 0);
  EXPECT_EQ(out, u"Banana");
  EXPECT_EQ(grid->GetCellDisplayText(CComVariant(u"z"), 0, 0, true, 0, &out), 1);
  EXPECT_EQ(grid->GetCellDisplayText(CComVariant(u""), 0, 0, true, 0, &out), 1);
  EXPECT_EQ(grid->GetCellDisplayText(CComVariant(u"a"), 0, 0, false, 0, &out), 0);
  EXPECT_EQ(out, u"");
  EXPECT_EQ(grid->GetCellDisplayText(CComVariant(u"a"), 0, 1, true, 0, &out), 1);
}

// Numbers with swapped separators on screen, neutral for script; null for a row below 1 or
// an unknown column; nOption 1 drops the grouping.
TEST_F(GridCells, SeparatorsAndVirtualStrings) {
  CLuGridU* grid = Bound(u"<C>id=ID</C><C>id=AMT dec=1</C><C>id=CALC value={AMT*1000}</C>");
  Put(u"DecimalSeparator", CComVariant(u","));
  Put(u"ThousandSeparator", CComVariant(u"."));
  EXPECT_EQ(grid->FormatCellValue(CComVariant(1234.5), 1, false, 0), u"1.234,5");
  EXPECT_EQ(Text(Get(u"VirtualString2", {CComVariant(LONG{1}), CComVariant(u"amt"),
                                         CComVariant(LONG{0})})),
            u"12.3");
  ds_->Table().AppendRow(u"d,Choi,4,1234.5,F", CDataTable::kRowNormal, 0);
  EXPECT_EQ(Text(Get(u"VirtualString2", {CComVariant(LONG{4}), CComVariant(u"AMT"),
                                         CComVariant(LONG{0})})),
            u"1,234.5");
  EXPECT_EQ(Text(Get(u"VirtualString2", {CComVariant(LONG{4}), CComVariant(u"AMT"),
                                         CComVariant(LONG{1})})),
            u"1234.5");
  EXPECT_EQ(Text(Get(u"VirtualString", {CComVariant(LONG{1}), CComVariant(u"CALC")})),
            u"12,340");
  EXPECT_EQ(Text(Get(u"VirtualString", {CComVariant(LONG{0}), CComVariant(u"AMT")})),
            u"<null>");
  EXPECT_EQ(Text(Get(u"VirtualString", {CComVariant(LONG{1}), CComVariant(u"nope")})),
            u"<null>");
  // The separators are back after the calls; an empty text changes nothing.
  EXPECT_EQ(Text(Get(u"DecimalSeparator")), u",");
  Put(u"DecimalSeparator", CComVariant(u""));
  EXPECT_EQ(Text(Get(u"DecimalSeparator")), u"");
  EXPECT_EQ(grid->FormatCellValue(CComVariant(1234.5), 1, false, 0), u"1.234.5");
}

TEST_F(GridCells, SuppressLinesAndComparison) {
  const auto lines = ParseSuppressLines(u"1,2,red;0,1,blue;2,9,#00ff00;5,1");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].group, 1);
  EXPECT_EQ(lines[0].thickness, 2);
  EXPECT_EQ(lines[0].colour, RGB(255, 0, 0));
  EXPECT_EQ(lines[1].group, 2);
  EXPECT_EQ(lines[1].thickness, 1);
  EXPECT_EQ(lines[1].colour, RGB(0, 255, 0));
  EXPECT_TRUE(ParseSuppressLines(u"1,2").empty());

  CLuGridU* grid = Bound(u"<C>id=ID</C>");
  struct Case {
    CComVariant a, b;
    COLORREF back2;
    bool types, values;
  };
  const Case cases[] = {
      {CComVariant(u"x"), CComVariant(u"x"), 0, false, false},
      {CComVariant(u""), CComVariant(u""), 0, false, true},  // empty never equals
      {CComVariant(u"x"), CComVariant(u"X"), 0, false, true},
      {CComVariant(LONG{1}), CComVariant(1.0), 0, true, false},
      {CComVariant(2.5), CComVariant(2.5), 1, false, true},  // colours differ
  };
  for (const Case& c : cases) {
    CComVariant a(c.a), b(c.b);
    bool types = false, values = false;
    grid->CellValuesEqual(0, c.back2, 0, 0, &a, &b, &types, &values);
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(values, c.values);
  }
  Put(u"SuppressOption", CComVariant(LONG{1}));  // colours ignored
  CComVariant a(2.5), b(2.5);
  bool types = false, values = false;
  grid->CellValuesEqual(0, 1, 0, 0, &a, &b, &types, &values);
  EXPECT_FALSE(values);
  EXPECT_EQ(Get(u"SuppressOption").lVal, 1);
}

// A mask from an expression is taken for the cell's own row.
TEST_F(GridCells, ExpressionMaskOfTheOwnRow) {
  CLuGridU* grid = Bound(u"<C>id=NAME mask={decode(ID,'a','X-XX','XX-X')}</C>");
  EXPECT_EQ(grid->FormatCellValue(CComVariant(u"Kim"), 0, false, 0), u"K-im");
  EXPECT_EQ(grid->FormatCellValue(CComVariant(u"Lee"), 0, false, 1), u"Le-e");
}

}  // namespace
