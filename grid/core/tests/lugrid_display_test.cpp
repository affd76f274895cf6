// The grid's display and behaviour properties: colour texts against the colours kept, the
// border sides, the flags with their put rules, the property-bag save list, Version and the
// DoMethod command words.
#include "grid/core/tests/grid_fixture.h"
#include "platform/com/property_bag.h"
#include "platform/sys/prompt.h"

namespace gridtest {
namespace {

class GridDisplay : public GridPage {};

TEST_F(GridDisplay, ColourTextsKeepTheirColourWhenNoColour) {
  CLuGridU* grid = MakeGrid();
  constexpr DISPID kIndicator = 320, kEmpty = 322;
  // Before any put the painter's fallback stands.
  EXPECT_EQ(grid->PropertyColor(kEmpty, 0x123456), 0x123456u);
  EXPECT_EQ(Put(u"EmptyAreaColor", CComVariant(u"#FF0000")), S_OK);
  EXPECT_EQ(grid->PropertyColor(kEmpty, 0), 0x0000FFu);
  // "" and a text that is no colour are kept as text; the colour stays red.
  for (const char16_t* text : {u"", u"nocolour", u"x#FF0000"}) {
    SCOPED_TRACE(plat::utf8::FromUtf16(text));
    EXPECT_EQ(Put(u"EmptyAreaColor", CComVariant(text)), S_OK);
    EXPECT_EQ(Text(Get(u"EmptyAreaColor")), text);
    EXPECT_EQ(grid->PropertyColor(kEmpty, 0), 0x0000FFu);
  }
  EXPECT_EQ(Put(u"IndicatorBkColor", CComVariant(u"blue")), S_OK);
  EXPECT_EQ(grid->PropertyColor(kIndicator, 0), 0xFF0000u);
  EXPECT_EQ(Text(Get(u"IndicatorBkColor")), u"blue");

  // EdgeLLineColor starts as "none"; a null text counts as "none".
  EXPECT_EQ(Text(Get(u"EdgeLLineColor")), u"none");
  EXPECT_EQ(Put(u"EdgeLLineColor", CComVariant(u"#00ff00")), S_OK);
  EXPECT_EQ(grid->PropertyColor(9, 0), 0x00FF00u);
  EXPECT_EQ(Put(u"EdgeLLineColor", CComVariant()), S_OK);
  EXPECT_EQ(Text(Get(u"EdgeLLineColor")), u"none");
}

TEST_F(GridDisplay, OutLineColorSidesAndOptions) {
  CLuGridU* grid = MakeGrid();
  EXPECT_EQ(Text(Get(u"OutLineColor", {CComVariant(u"left")})), u"#000000");
  struct Step {
    const char16_t* option;
    const char16_t* colour;
  };
  // "all" sets the four sides; a side name one; any other option nothing.
  for (const Step& s : {Step{u"ALL", u"red"}, Step{u"Bottom", u"#0000ff"}, Step{u"middle", u"lime"},
                        Step{u"top", u"no colour"}}) {
    CComBSTR option(s.option), colour(s.colour);
    EXPECT_EQ(grid->put_OutLineColor(option, colour), S_OK);
  }
  EXPECT_EQ(Text(Get(u"OutLineColor", {CComVariant(u"left")})), u"#ff0000");
  EXPECT_EQ(Text(Get(u"OutLineColor", {CComVariant(u"RIGHT")})), u"#ff0000");
  EXPECT_EQ(Text(Get(u"OutLineColor", {CComVariant(u"bottom")})), u"#0000ff");
  EXPECT_EQ(Text(Get(u"OutLineColor", {CComVariant(u"top")})), u"#ffffff");
  EXPECT_EQ(Text(Get(u"OutLineColor", {CComVariant(u"all")})), u"");
}

TEST_F(GridDisplay, FlagsReadBackByTheirPutRules) {
  MakeGrid();
  // ViewMultiSummary needs ViewSummary 1.
  for (LONG summary : {0, 2, 1}) {
    SCOPED_TRACE(summary);
    Put(u"ViewMultiSummary", CComVariant(false));
    Put(u"ViewSummary", CComVariant(summary));
    Put(u"ViewMultiSummary", CComVariant(true));
    EXPECT_EQ(Get(u"ViewMultiSummary").boolVal, summary == 1 ? VARIANT_TRUE : VARIANT_FALSE);
  }
  EXPECT_EQ(Get(u"FocusRect").boolVal, VARIANT_TRUE);
  Put(u"FocusRect", CComVariant(LONG{5}));
  EXPECT_EQ(Get(u"FocusRect").boolVal, VARIANT_TRUE);
  Put(u"FocusRect", CComVariant(false));
  EXPECT_EQ(Get(u"FocusRect").boolVal, VARIANT_FALSE);
  // UseNPKCrypt keeps the 16-bit value as given.
  Put(u"UseNPKCrypt", CComVariant(LONG{1}));
  EXPECT_EQ(Get(u"UseNPKCrypt").boolVal, 1);
  // Cargo: a null text stores the empty one.
  Put(u"Cargo", CComVariant(u"kept"));
  EXPECT_EQ(Text(Get(u"Cargo")), u"kept");
  Put(u"Cargo", CComVariant());
  EXPECT_EQ(Text(Get(u"Cargo")), u"");
}

TEST_F(GridDisplay, SaveWritesOnlyWhatDiffersFromConstruction) {
  CLuGridU* grid = MakeGrid();
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  IPersistPropertyBag* persist = static_cast<IPersistPropertyBag*>(grid);
  EXPECT_EQ(persist->Save(nullptr, TRUE, TRUE), E_POINTER);
  ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  EXPECT_TRUE(bag->items().empty());

  Put(u"IndWidth", CComVariant(LONG{16}));
  Put(u"RowHeight", CComVariant(LONG{24}));
  Put(u"Editable", CComVariant(true));
  Put(u"ViewHeader", CComVariant(false));
  Put(u"SortView", CComVariant(u"left"));
  Put(u"EmptyAreaColor", CComVariant(u"red"));  // not on the save list
  Put(u"ScrollMoveType", CComVariant(LONG{1}));
  Put(u"LineColor", CComVariant(u"Red"));
  ASSERT_EQ(persist->Save(bag.get(), FALSE, FALSE), S_OK);
  std::vector<std::u16string> names;
  for (const auto& item : bag->items()) names.push_back(item.first);
  const std::vector<std::u16string> want = {u"ViewHeader", u"Editable", u"LineColor",
                                            u"RowHeight",  u"SortView", u"ScrollMoveType"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(bag->Find(u"ViewHeader")->vt, VT_BOOL);
  EXPECT_EQ(bag->Find(u"RowHeight")->lVal, 24);
  EXPECT_EQ(plat::BstrView(bag->Find(u"LineColor")->bstrVal), u"Red");
}

TEST_F(GridDisplay, AFocusStateParamChangesNothing) {
  CLuGridU* grid = MakeGrid();
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  bag->Set(u"FocusState", CComVariant(LONG{1}));
  bag->Set(u"EmptyAreaColor", CComVariant(u"#FF0000"));
  ASSERT_EQ(static_cast<IPersistPropertyBag*>(grid)->Load(bag.get(), nullptr), S_OK);
  EXPECT_EQ(Get(u"FocusState").lVal, 0);
  EXPECT_EQ(grid->PropertyColor(322, 0), 0x0000FFu);
}

TEST_F(GridDisplay, VersionAndDoMethodWords) {
  CLuGridU* grid = MakeGrid();
  EXPECT_EQ(Text(Get(u"Version")), PLEXO_MODULE_VERSION);

  auto run = [&](const char16_t* word, const char16_t* params) {
    return Text(Call(u"DoMethod", {CComVariant(word), CComVariant(params)}));
  };
  EXPECT_EQ(run(u"getsearchrowcount", u""), u"0");
  grid->SetSearchRowCount(12);
  EXPECT_EQ(run(u"GetSearchRowCount", u""), u"12");
  // Flags: "true" in any case sets, anything else clears.
  EXPECT_EQ(run(u"showcolONEselect", u"TRUE"), u"");
  EXPECT_EQ(grid->ShowColOneSelect(), 1);
  run(u"ShowColOneSelect", u"1");
  EXPECT_EQ(grid->ShowColOneSelect(), 0);
  // The later words need their exact case.
  run(u"edit_limit_dec", u"true");
  EXPECT_EQ(grid->EditDecFromDisplay(), 0);
  run(u"EDIT_LIMIT_DEC", u"true");
  EXPECT_EQ(grid->EditDecFromDisplay(), 1);
  run(u"REJECT_HOMEKEY_ENDKEY", u"true");
  run(u"CELLMOVE_LEFTKEY_RIGHTKEY", u"True");
  run(u"GetClickGridArea", u"true");
  EXPECT_EQ(grid->RejectHomeEnd() + grid->CellMoveLeftRight() + grid->ClickGridArea(), 3);
  run(u"ExcelPassword", u"open");
  run(u"ExcelPassword2", u"write");
  EXPECT_EQ(grid->ExcelPassword(), u"open");
  EXPECT_EQ(grid->ExcelPassword2(), u"write");
  // DEBUG_PRINT shows its box only when spelt exactly.
  plat::PromptService::ClearRecords();
  run(u"debug_print", u"");
  EXPECT_TRUE(plat::PromptService::Records().empty());
  run(u"DEBUG_PRINT", u"");
  ASSERT_EQ(plat::PromptService::Records().size(), 1u);
  EXPECT_EQ(plat::PromptService::Records()[0].caption, u"DEBUG");
  plat::PromptService::ClearRecords();
  EXPECT_EQ(run(u"Unknown", u"x"), u"");
}

}  // namespace
}  // namespace gridtest
