// The grid's script surface: its member table against the published dispatch ids, the
// defaults and coercions, the bag's load order, the layout texts and their errors, the
// column queries, GetText, BlockSelect, the export lines, Version, and the window.
#include <map>

#include "mgrid/control/tests/mgrid_fixture.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/ole_font.h"

namespace mgridtest {
namespace {

using MGridSurface = MGridPage;

TEST_F(MGridSurface, TheMemberTableCarriesThePublishedDispatchIds) {
  const std::map<std::u16string, DISPID> published = {
      {u"DataID", 1},
      {u"Draw", 2},
      {u"ColumnInfo", 3},
      {u"IndicatorInfo", 4},
      {u"BackgroundInfo", 5},
      {u"ViewSummary", 6},
      {u"SelectedColor", 7},
      {u"SelectedColorRate", 8},
      {u"ExtProp", 9},
      {u"IME", 11},
      {u"ImageDataID", 12},
      {u"MenuInfo", 13},
      {u"LayoutInfo", 14},
      {u"Version", 15},
      {u"Enable", 16},
      {u"GetText", 17},
      {u"Focus", 18},
      {u"TrackPopupMenu", 19},
      {u"GetEditText", 20},
      {u"RowPosition", 21},
      {u"ColumnPosition", 22},
      {u"Temp", 23},
      {u"ActivateEdit", 24},
      {u"FitArrange", 25},
      {u"Expand", 26},
      {u"ExpandAll", 27},
      {u"Collapse", 28},
      {u"CollapseAll", 29},
      {u"Insert", 30},
      {u"Delete", 31},
      {u"Sort", 32},
      {u"Move", 33},
      {u"DragDrop", 34},
      {u"GetRefColumnID", 35},
      {u"Resize", 36},
      {u"ExportTitle", 0x25},
      {u"GridToExcel", 0x26},
      {u"ExportFooter", 0x27},
      {u"GridToHtml", 0x28},
      {u"GetColumnID", 41},
      {u"CountColumn", 42},
      {u"BlockSelect", 43},
      {u"SelectedRows", 44},
      {u"FixVScroll", 45},
      {u"FixHScroll", 46},
      {u"FocusRect", 47},
      {u"UpdateImageSet", 48},
      {u"ViewHeader", 49},
      {u"GetGTESaveFileName", 0x32},
      {u"EnableDblClkAtNotEditable", 51},
      {u"UseNPKCrypt", 52},
      {u"SetScrolling", 53},
      {u"GetColumnID2", 54},
  };
  std::map<std::u16string, DISPID> table;
  for (const auto& m : CLuMGridU::DispMembers()) table[std::u16string(m.name)] = m.dispid;
  for (const auto& [name, id] : published) {
    SCOPED_TRACE(plat::utf8::FromUtf16(name));
    ASSERT_TRUE(table.count(name));
    EXPECT_EQ(table[name], id);
  }
  EXPECT_EQ(table.size(), published.size() + 1);  // and Do
  // Created by its ProgID, it answers its interface; the class is the mapping table's.
  CComPtr<IMGridU> made;
  ASSERT_EQ(plat::CreateInstanceByProgID(u"LuMGridU.MGridU.1", plat::iid_of<IMGridU>(),
                                         reinterpret_cast<void**>(&made)),
            S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"LuMGridU.MGridU", &clsid), S_OK);
  EXPECT_EQ(plat::GuidToText(clsid), u"{B1405FE9-DEF8-4679-A3BC-C05F1330CDDD}");
  DWORD status = 0;
  plat::ComQuery<IOleObject>(made.get())->GetMiscStatus(DVASPECT_CONTENT, &status);
  EXPECT_EQ(status, 131473u);
}

TEST_F(MGridSurface, DefaultsAndCoercions) {
  CLuMGridU* grid = Make({}, false);
  struct Case {
    const char16_t* name;
    long value;
  };
  const Case defaults[] = {
      {u"Draw", 1},        {u"Enable", 1},     {u"Sort", 1},
      {u"FocusRect", 1},   {u"ViewHeader", 1}, {u"SelectedColorRate", 20},
      {u"ViewSummary", 0}, {u"IME", 0},        {u"DragDrop", 0},
      {u"FixVScroll", 0},  {u"FixHScroll", 0}, {u"EnableDblClkAtNotEditable", 0},
      {u"UseNPKCrypt", 0}, {u"Resize", 1},     {u"RowPosition", -1},
  };
  for (const Case& c : defaults) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.name));
    CComVariant v = Get(grid, c.name);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(Long(v), c.value);
  }
  EXPECT_EQ(Text(Get(grid, u"SelectedColor")), u"#0000ff");

  struct Put_ {
    const char16_t* name;
    CComVariant value;
    long after;
  };
  const Put_ puts[] = {
      {u"FixVScroll", CComVariant(LONG{1}), 0},
      {u"FixVScroll", CComVariant(LONG{-1}), 1},
      {u"FixHScroll", CComVariant(true), 1},
      {u"FixHScroll", CComVariant(LONG{2}), 0},
      {u"ViewSummary", CComVariant(LONG{3}), 0},
      {u"ViewSummary", CComVariant(LONG{2}), 2},
      {u"ViewSummary", CComVariant(LONG{-1}), 2},
      {u"SelectedColorRate", CComVariant(LONG{101}), 20},
      {u"SelectedColorRate", CComVariant(LONG{0}), 0},
      {u"Enable", CComVariant(true), 1},
      {u"Enable", CComVariant(LONG{5}), 1},  // the same truth value changes nothing
      {u"Enable", CComVariant(false), 0},
  };
  for (const Put_& p : puts) {
    SCOPED_TRACE(plat::utf8::FromUtf16(p.name));
    EXPECT_EQ(Put(grid, p.name, p.value), S_OK);
    EXPECT_EQ(Long(Get(grid, p.name)), p.after);
  }
  Put(grid, u"SelectedColor", CComVariant(u"red"));
  EXPECT_EQ(Text(Get(grid, u"SelectedColor")), u"#ff0000");
  Put(grid, u"Temp", CComVariant(u"kept"));
  EXPECT_EQ(Text(Get(grid, u"Temp")), u"kept");
  // ExtProp and Do take any names and change nothing.
  EXPECT_EQ(Put(grid, u"ExtProp", CComVariant(u"x"), {CComVariant(u"Anything")}), S_OK);
  EXPECT_EQ(Get(grid, u"ExtProp", {CComVariant(u"Anything")}).vt, VT_EMPTY);
  EXPECT_EQ(Call(grid, u"Do", {CComVariant(u"Name"), CComVariant(LONG{3})}), S_OK);
  // Version: four numbers, commas, no blanks.
  const std::u16string version = Text(Get(grid, u"Version"));
  size_t commas = 0;
  for (char16_t c : version) {
    EXPECT_TRUE((c >= u'0' && c <= u'9') || c == u',');
    commas += c == u',';
  }
  EXPECT_EQ(commas, 3u);
}

TEST_F(MGridSurface, TheBagBindsDataIDBeforeTheLayoutReadsItsColumns) {
  // ColumnInfo first in the page, DataID second: the map's order still binds first, so
  // "@QTY * 2" names a known column and compiles.
  CLuMGridU* grid = Make({{u"ColumnInfo", kTwoLineLayout}, {u"DataID", u"ds"}}, false);
  EXPECT_EQ(grid->DataSet(), static_cast<IDataSetU*>(ds_.get()));
  EXPECT_EQ(Count(Sink(), MGEVENT_OnError), 0u);
  EXPECT_EQ(Long(Get(grid, u"CountColumn", {CComVariant(LONG{1})})), 3);
  EXPECT_EQ(Text(Get(grid, u"GetText",
                     {CComVariant(u"qty"), CComVariant(LONG{2}), CComVariant(LONG{3})})),
            u"24");
  // Activation applies the layout again over the dataset's rows.
  RECT r{0, 0, 400, 300};
  ASSERT_EQ(grid->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
  EXPECT_EQ(grid->RecordHeight(), 40);
  EXPECT_EQ(grid->Tree().GetNodeCount(), 5u);
  EXPECT_FALSE(grid->ScreenRows().empty());
  EXPECT_EQ(grid->IndicatorWidth(), 16);  // window creation gives the default indicator
  // A sub-total row's cells are hit as area 4; the summary and header rows as their own.
  ds_->levels = {0, 1};
  EXPECT_EQ(grid->HitTest(30, 45).area, kHitCell);
  EXPECT_EQ(grid->HitTest(30, 85).area, kHitSubtotal);
  EXPECT_EQ(grid->HitTest(30, 85).row, 2);
  EXPECT_EQ(grid->HitTest(30, 85).column->id, u"code");
  EXPECT_EQ(grid->ColumnAt(0)->header.rect.left, 16);
  // The window is the grid's own class.
  WCHAR name[32] = {};
  GetClassNameW(grid->EngineWindow(), name, 32);
  EXPECT_EQ(std::u16string(name), u"MGridU");
}

TEST_F(MGridSurface, LayoutTextsCompareExactlyAndReportTheirErrors) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kWideLayout}});
  ASSERT_EQ(Text(Get(grid, u"GetText",
                     {CComVariant(u"name"), CComVariant(LONG{1}), CComVariant(LONG{2})})),
            u"Name");
  // A change of letter case alone is applied.
  std::u16string upper(kWideLayout);
  upper.replace(upper.find(u"text='Name'"), 11, u"text='NAME'");
  EXPECT_TRUE(AppliesLayout(grid, [&] { Put(grid, u"ColumnInfo", CComVariant(upper)); }));
  EXPECT_EQ(Text(Get(grid, u"GetText",
                     {CComVariant(u"name"), CComVariant(LONG{1}), CComVariant(LONG{2})})),
            u"NAME");
  // The same text again changes nothing.
  EXPECT_FALSE(AppliesLayout(grid, [&] { Put(grid, u"ColumnInfo", CComVariant(upper)); }));

  struct Case {
    const char16_t* property;
    const char16_t* text;
    long code;
  };
  const Case errors[] = {
      {u"ColumnInfo", u"<COLUMNINFO><COLUMN/></COLUMNINFO>", 0},
      {u"BackgroundInfo", u"<BACKGROUND", 1},
      {u"IndicatorInfo", u"not xml", 2},
      {u"MenuInfo", u"<MENU><ITEM/></MENU>", 3},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.property));
    Sink().Clear();
    Put(grid, c.property, CComVariant(c.text));
    ASSERT_EQ(Count(Sink(), MGEVENT_OnError), 1u);
    const auto& call = Sink().calls().back();
    EXPECT_EQ(Long(call.args[0]), c.code);
    EXPECT_EQ(Text(call.args[1]), MGridErrorText(c.code));
    EXPECT_EQ(Text(Get(grid, c.property)), c.text);  // the property keeps the new text
  }
  EXPECT_EQ(MGridErrorText(0), u"Parsing Error, ColumnInfo");
  EXPECT_EQ(MGridErrorText(14), u"NPK_ERROR=Drivers can not run.");
}

TEST_F(MGridSurface, IndicatorInfoMovesTheColumnsByTheChangeOfWidth) {
  CLuMGridU* grid = Make({{u"ColumnInfo", kTwoLineLayout}}, false);
  ASSERT_EQ(grid->ColumnAt(0)->header.rect.left, 0);
  // No indicator before and none in the text: nothing moves.
  Put(grid, u"IndicatorInfo", CComVariant(u"<INDICATOR bgcolor='red'/>"));
  EXPECT_EQ(grid->ColumnAt(0)->header.rect.left, 0);
  Put(grid, u"IndicatorInfo", CComVariant(u"<INDICATOR width='20'/>"));
  EXPECT_EQ(grid->ColumnAt(0)->header.rect.left, 20);
  Put(grid, u"IndicatorInfo", CComVariant(u"<INDICATOR width='12'/>"));
  EXPECT_EQ(grid->ColumnAt(0)->header.rect.left, 12);
}

TEST_F(MGridSurface, ColumnQueriesAndGetText) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  EXPECT_EQ(Text(Get(grid, u"GetColumnID2", {CComVariant(LONG{1})})), u"code");
  EXPECT_EQ(Get(grid, u"GetColumnID2", {CComVariant(LONG{0})}).vt, VT_EMPTY);
  EXPECT_EQ(Get(grid, u"GetColumnID2", {CComVariant(LONG{4})}).vt, VT_EMPTY);
  EXPECT_EQ(Text(Get(grid, u"GetColumnID", {CComVariant(LONG{1})})), u"name");
  EXPECT_EQ(Get(grid, u"GetColumnID", {CComVariant(LONG{7})}).vt, VT_EMPTY);
  EXPECT_EQ(Text(Get(grid, u"GetRefColumnID", {CComVariant(u"qty")})), u"QTY");
  EXPECT_EQ(Get(grid, u"GetRefColumnID", {CComVariant(u"QTY")}).vt, VT_EMPTY);  // exact ids
  EXPECT_EQ(Long(Get(grid, u"CountColumn", {CComVariant(LONG{3})})), 2);
  EXPECT_EQ(Long(Get(grid, u"CountColumn", {CComVariant(LONG{9})})), 0);

  auto text = [&](const char16_t* col, long row, long type) {
    return Get(grid, u"GetText",
               {CComVariant(col), CComVariant(LONG(row)), CComVariant(LONG(type))});
  };
  EXPECT_EQ(Text(text(u"code", 2, 3)), u"b");
  EXPECT_EQ(Text(text(u"qty", 4, 3)), u"40");
  EXPECT_EQ(Text(text(u"name", 1, 5)), u"43");  // GFSUM(QTY)
  EXPECT_EQ(Text(text(u"qty", 1, 2)), u"Qty");
  EXPECT_EQ(text(u"nope", 1, 3).vt, VT_EMPTY);
  EXPECT_EQ(text(u"code", 1, 7).vt, VT_EMPTY);
  // The expression row the renderer set is put back.
  SendMessageW(grid->EngineWindow(), WM_MGRID_SETEXPRROW, 3, 0);
  text(u"qty", 5, 3);
  EXPECT_EQ(grid->ExpressionRow(), 3);
  // The text as shown: formatted by the view cell's display format.
  Put(grid, u"ColumnInfo",
      CComVariant(
          u"<L><COLUMN id='q' refcolid='QTY'><VIEW left='0' top='0' right='9' "
          u"bottom='9' displayformat='0##'/></COLUMN><COLUMN id='n' refcolid='NAME'>"
          u"<VIEW left='0' top='0' right='9' bottom='9' displayformat='XX-X'/></COLUMN></L>"));
  EXPECT_EQ(Text(text(u"n", 2, 3)), u"Pe-a");
  EXPECT_EQ(Text(text(u"q", 2, 3)), u"");  // a leading "0" writes nothing
}

TEST_F(MGridSurface, BlockSelectTakesColumnsAndRowsByItsRules) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  auto block = [&](const char16_t* sub) { return Get(grid, u"BlockSelect", {CComVariant(sub)}); };
  EXPECT_EQ(Long(block(u"top")), -1);
  EXPECT_EQ(Put(grid, u"BlockSelect", CComVariant(true), {CComVariant(u"top")}), S_OK);
  EXPECT_EQ(grid->Block().anchor_row, 0);  // VT_BOOL is no row
  Put(grid, u"BlockSelect", CComVariant(u"3"), {CComVariant(u"TOP")});
  EXPECT_EQ(grid->Block().anchor_row, 3);
  EXPECT_FALSE(grid->Block().active);  // no column yet
  Put(grid, u"BlockSelect", CComVariant(u"name"), {CComVariant(u"left")});
  EXPECT_TRUE(grid->Block().active);
  Put(grid, u"BlockSelect", CComVariant(LONG{2}), {CComVariant(u"bottom")});  // above: ignored
  Put(grid, u"BlockSelect", CComVariant(4.7), {CComVariant(u"bottom")});
  Put(grid, u"BlockSelect", CComVariant(LONG{9}), {CComVariant(u"bottom")});  // beyond CountRow
  Put(grid, u"BlockSelect", CComVariant(u"code"), {CComVariant(u"left")});
  Put(grid, u"BlockSelect", CComVariant(u"nope"), {CComVariant(u"right")});
  EXPECT_EQ(Long(block(u"top")), 3);
  EXPECT_EQ(Long(block(u"Bottom")), 4);
  EXPECT_EQ(Text(block(u"left")), u"code");
  EXPECT_EQ(Text(block(u"right")), u"name");
  EXPECT_EQ(Long(block(u"middle")), -1);
  Put(grid, u"BlockSelect", CComVariant(LONG{0}), {CComVariant(u"init")});
  EXPECT_EQ(Long(block(u"top")), -1);
  // DragDrop without flag 2 cancels a block.
  Put(grid, u"BlockSelect", CComVariant(LONG{1}), {CComVariant(u"top")});
  Put(grid, u"BlockSelect", CComVariant(u"code"), {CComVariant(u"left")});
  ASSERT_TRUE(grid->Block().active);
  Put(grid, u"DragDrop", CComVariant(LONG{1}));
  EXPECT_FALSE(grid->Block().active);
}

TEST_F(MGridSurface, ExportLinesAndPathsAreKept) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  Call(grid, u"ExportTitle", {CComVariant(LONG{1}), CComVariant(u"one")});
  Call(grid, u"ExportTitle", {CComVariant(LONG{1}), CComVariant(u"two")});
  Call(grid, u"ExportFooter", {CComVariant(LONG{1}), CComVariant(u"end")});
  Call(grid, u"ExportTitle", {CComVariant(LONG{5}), CComVariant(u"ignored")});
  EXPECT_EQ(grid->TitleLines().size(), 2u);
  Call(grid, u"ExportTitle", {CComVariant(LONG{0}), CComVariant(u"")});
  EXPECT_TRUE(grid->TitleLines().empty());
  EXPECT_EQ(grid->FooterLines().size(), 1u);
  Call(grid, u"GridToHtml", {CComVariant(u"/tmp/x.html"), CComVariant(LONG{1})});
  EXPECT_EQ(Text(Get(grid, u"GetGTESaveFileName")), u"/tmp/x.html");
  // The row methods check their arguments first.
  auto rows = [&] {
    LONG n = 0;
    ds_->get_CountRow(&n);
    return n;
  };
  Call(grid, u"Delete", {CComVariant(LONG{5})});
  Call(grid, u"Delete", {CComVariant(LONG{6})});  // beyond the dataset's rows
  EXPECT_EQ(rows(), 4);
  Call(grid, u"Insert", {CComVariant(LONG{-1}), CComVariant(LONG{2}), CComVariant(u"")});
  Call(grid, u"Insert", {CComVariant(LONG{-1}), CComVariant(LONG{0}), CComVariant(u"")});
  Call(grid, u"Move", {CComVariant(LONG{1}), CComVariant(LONG{2}), CComVariant(LONG{0})});
  EXPECT_EQ(rows(), 5);
  EXPECT_EQ(grid->Tree().GetNodeCount(), 5u);
}

}  // namespace
}  // namespace mgridtest

namespace mgridtest {
namespace {

TEST_F(MGridSurface, TheAmbientFontFillsTheCellsThatGiveNone) {
  CLuMGridU* grid = Make({}, false);
  plat::web::ClientSite* site = grid->EngineSite();
  ASSERT_TRUE(site);
  plat::CComPtr<IFont> font = plat::gdi::CreateFontObject(u"Gulim", 11);
  font->put_Weight(700);
  font->put_Underline(TRUE);
  site->SetAmbientProperty(DISPID_AMBIENT_FONT, CComVariant(static_cast<IUnknown*>(font.get())));
  Put(grid, u"ColumnInfo",
      CComVariant(u"<COLUMNINFO><COLUMN id='a'>"
                  u"<HEADER left='0' top='0' right='50' bottom='20' fontname='Dotum'/>"
                  u"<VIEW left='0' top='0' right='50' bottom='20' fontstyle='italic'/>"
                  u"</COLUMN></COLUMNINFO>"));
  grid->ApplyLayout();
  const CMGridColumn* a = grid->ColumnAt(0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->header.GetStoredFontName(), u"Dotum");
  EXPECT_EQ(a->header.GetStoredFontSize(), 11);
  EXPECT_EQ(a->header.GetStoredFontStyle(), 1 | 4);
  EXPECT_EQ(a->view.GetStoredFontName(), u"Gulim");
  EXPECT_EQ(a->view.GetStoredFontStyle(), 2);  // its own style stays
  EXPECT_EQ(grid->FontFace(), u"Gulim");
  // Under a Unicode code page the face is not taken from the container.
  auto other = plat::MakeComObject<CLuMGridU>();
  site->SetAmbientCodePage(65001);
  other->SetClientSite(site);
  other->put_ColumnInfo(CComBSTR(u"<COLUMNINFO><COLUMN id='b'/></COLUMNINFO>"));
  other->ApplyLayout();
  EXPECT_EQ(other->FontFace(), u"tahoma");
  EXPECT_EQ(other->FontSize(), 11);
  other->Close(OLECLOSE_NOSAVE);
}

}  // namespace
}  // namespace mgridtest

namespace mgridtest {
namespace {

TEST_F(MGridSurface, AGridReleasedWithItsWindowOpenGoesCleanly) {
  auto grid = plat::MakeComObject<CLuMGridU>();
  grid->put_ColumnInfo(CComBSTR(kTwoLineLayout));
  RECT r{0, 0, 200, 100};
  ASSERT_EQ(grid->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
  HWND window = grid->EngineWindow();
  ASSERT_TRUE(IsWindow(window));
  grid.Release();
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace mgridtest
