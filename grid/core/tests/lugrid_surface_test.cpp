// The grid's script surface: the member table against the interface's published list, the
// persisted map, defaults and put rules read back through IDispatch, a page's PARAMs, and
// SetColumn with the events it fires.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "grid/core/tests/grid_fixture.h"
#include "platform/com/property_bag.h"
#include "testing/temp_dir.h"

namespace gridtest {
namespace {

struct Listed {
  std::string name, kind;
  DISPID dispid;
};

std::vector<Listed> ReadMemberList() {
  std::ifstream in(std::string(PLEXO_TEST_DATA) + "/igridu_members.txt");
  std::vector<Listed> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Listed l;
    std::string dispid;
    std::getline(fields, l.name, '\t');
    std::getline(fields, l.kind, '\t');
    std::getline(fields, dispid, '\t');
    l.dispid = std::stoi(dispid);
    out.push_back(l);
  }
  return out;
}

TEST(GridMemberTable, MatchesTheInterfaceListInOrder) {
  const auto table = CLuGridU::DispMembers();
  const std::vector<Listed> listed = ReadMemberList();
  ASSERT_EQ(listed.size(), 171u);
  ASSERT_EQ(table.size(), listed.size());
  std::map<WORD, int> kinds;
  std::set<DISPID> ids;
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(listed[i].name);
    EXPECT_EQ(plat::utf8::FromUtf16(table[i].name), listed[i].name);
    EXPECT_EQ(table[i].dispid, listed[i].dispid);
    const WORD want = listed[i].kind == "get, put" ? plat::disp::kProp
                      : listed[i].kind == "get"    ? plat::disp::kGet
                                                   : plat::disp::kMethod;
    EXPECT_EQ(table[i].kinds, want);
    ++kinds[table[i].kinds];
    EXPECT_TRUE(ids.insert(table[i].dispid).second) << "dispid used twice";
  }
  EXPECT_EQ(kinds[plat::disp::kProp], 117);
  EXPECT_EQ(kinds[plat::disp::kGet], 7);
  EXPECT_EQ(kinds[plat::disp::kMethod], 47);
  // Operations: a get and a put per property, one per read-only property and method.
  EXPECT_EQ(2 * 117 + 7 + 47, 288);
  EXPECT_EQ(table[0].dispid, -504);
  EXPECT_EQ(table[1].dispid, -514);
}

TEST(GridMemberTable, PersistedMapNamesMembersInLoadOrder) {
  auto grid = plat::MakeComObject<CLuGridU>();
  const auto map = grid->PropertyMap();
  ASSERT_EQ(map.size(), 2u + 106u);
  EXPECT_EQ(std::u16string_view(map[0].name), u"_cx");
  EXPECT_EQ(std::u16string_view(map[1].name), u"_cy");
  std::set<std::u16string_view> seen;
  int format_at = -1, data_id_at = -1;
  for (size_t i = 2; i < map.size(); ++i) {
    std::u16string_view name(map[i].name);
    EXPECT_TRUE(seen.insert(name).second);
    bool found = false;
    for (const auto& m : CLuGridU::DispMembers()) {
      if (m.name == name) {
        found = true;
        EXPECT_EQ(m.dispid, map[i].dispid) << plat::utf8::FromUtf16(name);
        EXPECT_NE(m.kinds & DISPATCH_PROPERTYPUT, 0);
      }
    }
    EXPECT_TRUE(found) << plat::utf8::FromUtf16(name);
    if (name == u"Format") format_at = static_cast<int>(i);
    if (name == u"DataID") data_id_at = static_cast<int>(i);
  }
  EXPECT_EQ(std::u16string_view(map[2].name), u"ScrollMoveType");
  EXPECT_EQ(std::u16string_view(map.back().name), u"GridToExcelExtProp");
  EXPECT_LT(format_at, data_id_at);
}

using GridSurface = GridPage;

TEST_F(GridSurface, ANewGridReadsItsDefaults) {
  MakeGrid();
  struct Case {
    std::u16string_view name;
    CComVariant value;
  };
  const Case cases[] = {
      {u"BorderStyle", CComVariant(LONG{2})},
      {u"RowHeight", CComVariant(LONG{20})},
      {u"IndWidth", CComVariant(LONG{16})},
      {u"TitleHeight", CComVariant(LONG{20})},
      {u"SummaryHeight", CComVariant(LONG{-1})},
      {u"Language", CComVariant(LONG{-1})},
      {u"EdgeLLineColor", CComVariant(u"none")},
      {u"DecimalSeparator", CComVariant(u".")},
      {u"ThousandSeparator", CComVariant(u",")},
      {u"TabToss", CComVariant(LONG{1})},
      {u"ViewCRLF", CComVariant(LONG{1})},
      {u"Redraw", CComVariant(true)},
      {u"ViewHeader", CComVariant(true)},
      {u"ViewUnbind", CComVariant(true)},
      {u"Enable", CComVariant(true)},
      {u"OpenSaveAsDlg", CComVariant(true)},
      {u"FocusRect", CComVariant(true)},
      {u"HeadLeftTopLine", CComVariant(true)},
      {u"RunExcelOption", CComVariant(LONG{-1})},
      {u"FixLineMode", CComVariant(LONG{1})},
      {u"MouseWheelCountAtScroll", CComVariant(LONG{-1})},
      {u"ExcelToPrintLandScape", CComVariant(LONG{-1})},
      {u"ErrorCode", CComVariant(LONG{0})},
      {u"ErrorMsg", CComVariant(u"")},
      {u"Editable", CComVariant(false)},
      {u"ColIDAdjustMode", CComVariant(false)},
      {u"CountColumn", CComVariant(LONG{0})},
      {u"FocusState", CComVariant(LONG{0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.name));
    CComVariant got = Get(c.name);
    EXPECT_EQ(got.vt, c.value.vt);
    EXPECT_TRUE(SameValue(got, c.value));
  }
}

TEST_F(GridSurface, PutsKeepTheirValueRules) {
  MakeGrid();
  struct Case {
    std::u16string_view put;
    LONG value;
    std::u16string_view read;
    LONG expected;
  };
  const Case cases[] = {
      {u"RowHeight", 0, u"RowHeight", -1},  // no height
      {u"RowHeight", -5, u"RowHeight", 1},  // no height below one pixel
      {u"RowHeight", -1, u"RowHeight", -1},
      {u"RowHeight", 25, u"RowHeight", 25},
      {u"RowHeight", 25, u"TitleHeight", 25},    // a title height of 0 follows the rows
      {u"TitleHeight", -1, u"TitleHeight", -1},  // no title row
      {u"TitleHeight", -2, u"TitleHeight", 25},
      {u"TitleHeight", 30, u"TitleHeight", 30},
      {u"IndWidth", -5, u"IndWidth", 0},
      {u"IndWidth", 12, u"IndWidth", 12},
      {u"ColIDAdjustMode", 1, u"ColIDAdjustMode", 0},  // only VARIANT_TRUE sets it
      {u"ColIDAdjustMode", -1, u"ColIDAdjustMode", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.put) + "=" + std::to_string(c.value));
    ASSERT_EQ(Put(c.put, CComVariant(c.value)), S_OK);
    CComVariant got = Get(c.read);
    ASSERT_EQ(ChangeVariantType(&got, VT_I4), S_OK);
    EXPECT_EQ(got.lVal, c.expected);
  }
  // Colour texts keep the text; a text equal but for letter case changes nothing.
  EXPECT_EQ(Put(u"LineColor", CComVariant(u"Red")), S_OK);
  EXPECT_EQ(Put(u"LineColor", CComVariant(u"RED")), S_OK);
  EXPECT_EQ(Text(Get(u"LineColor")), u"Red");
  // FontName: 32 characters are taken, 33 refused (the property keeps its value).
  const std::u16string name32(32, u'f');
  EXPECT_EQ(Put(u"FontName", CComVariant(name32)), S_OK);
  EXPECT_EQ(Put(u"FontName", CComVariant(name32 + u"g")), S_OK);
  EXPECT_EQ(Text(Get(u"FontName")), name32);
}

// A property the grid keeps as a value (a stored one, a layout one) takes no index: a get or a
// put with one fails and the value stays.
TEST_F(GridSurface, KeptPropertiesRefuseAnIndex) {
  CLuGridU* grid = MakeGrid();
  auto* target = static_cast<IGridU*>(grid);
  for (std::u16string_view name : {u"DragDropEnable", u"XTitleHeight"}) {
    SCOPED_TRACE(plat::utf8::FromUtf16(name));
    ASSERT_EQ(Put(name, CComVariant(LONG{3})), S_OK);
    CComVariant got;
    EXPECT_EQ(
        plat::DispatchCallByName(target, name, DISPATCH_PROPERTYGET, {CComVariant(LONG{1})}, &got),
        DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(plat::DispatchCallByName(target, name, DISPATCH_PROPERTYPUT,
                                       {CComVariant(LONG{1}), CComVariant(LONG{9})}, nullptr),
              DISP_E_BADPARAMCOUNT);
    got = Get(name);
    ASSERT_EQ(ChangeVariantType(&got, VT_I4), S_OK);
    EXPECT_EQ(got.lVal, 3);
  }
}

TEST_F(GridSurface, APageLoadsEveryParamAndBindsAfterTheFormat) {
  CLuGridU* grid = MakeGrid();
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  // Every persisted name, each given as the page's text.
  for (const auto& p : grid->PropertyMap()) {
    if (p.dispid == 0) continue;
    bag->Set(p.name, CComVariant(p.vt == VT_BSTR ? u"x" : u"1"));
  }
  const std::u16string format =
      u"<C>id=ID</C><C>id=NAME title=Name</C><C>id=AMT dec=2</C><C>id=GONE</C>";
  bag->Set(u"Format", CComVariant(format));
  bag->Set(u"DataID", CComVariant(u"ds"));
  bag->Set(u"RowHeight", CComVariant(u"0"));
  ASSERT_EQ(static_cast<IPersistPropertyBag*>(grid)->Load(bag.get(), nullptr), S_OK);
  EXPECT_EQ(grid->DataSet(), static_cast<IDataSetU*>(ds_.get()));
  // The Format was applied before DataID bound its columns.
  ASSERT_EQ(grid->Columns().size(), 4u);
  EXPECT_EQ(grid->Columns()[0].m_valueIndex, kId);
  EXPECT_EQ(grid->Columns()[1].m_valueIndex, kName);
  EXPECT_EQ(grid->Columns()[2].m_valueIndex, kAmt);
  EXPECT_EQ(grid->Columns()[2].m_dataType, CDataTable::kTypeDecimal);
  EXPECT_EQ(grid->Columns()[2].m_dataDecimals, 2);
  EXPECT_EQ(grid->Columns()[1].m_dataDecimals, 0);
  EXPECT_EQ(grid->Columns()[3].m_valueIndex, -1);  // a column the dataset lacks
  EXPECT_EQ(grid->Columns()[3].m_dataType, 1);
  EXPECT_EQ(Text(Get(u"Format")), format);
  EXPECT_EQ(Get(u"RowHeight").lVal, -1);
  // The same id in another letter case does not bind again.
  grid->Columns()[0].m_valueIndex = 99;
  EXPECT_EQ(Put(u"DataID", CComVariant(u"DS")), S_OK);
  EXPECT_EQ(grid->Columns()[0].m_valueIndex, 99);
  EXPECT_EQ(Text(Get(u"DataID")), u"ds");
}

// A Format that the page holds as it came is shared with the page, and reads back the same; a
// source holding another text is not taken; a Format put later lets go of the page's.
TEST_F(GridSurface, AFormatThePageHoldsIsSharedUntilPutAgain) {
  const std::u16string format = u"<C>id=ID</C><C>id=NAME title=\"\uD488\uBAA9\"</C>";
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same);
    CLuGridU* grid = MakeGrid();
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    auto block = std::make_shared<const std::string>(
        same ? "<C>id=ID</C><C>id=NAME title=\"\xED\x92\x88\xEB\xAA\xA9\"</C>" : "<C>id=ID</C>");
    bag->Set(u"Format", CComVariant(format));
    bag->SetSource(u"Format", {block, *block});
    ASSERT_EQ(static_cast<IPersistPropertyBag*>(grid)->Load(bag.get(), nullptr), S_OK);
    bag.Release();
    EXPECT_EQ(block.use_count(), same ? 2 : 1);
    EXPECT_EQ(Text(Get(u"Format")), format);
    ASSERT_EQ(grid->Columns().size(), 2u);
    EXPECT_EQ(Put(u"Format", CComVariant(u"<C>id=AMT</C>")), S_OK);
    EXPECT_EQ(block.use_count(), 1);
    EXPECT_EQ(Text(Get(u"Format")), u"<C>id=AMT</C>");
  }
}

// The Format reads back exactly as it was put, whatever its characters: Korean titles, a
// character beyond the BMP, lone surrogates, none at all.
TEST_F(GridSurface, FormatReadsBackAsPut) {
  MakeGrid();
  const std::u16string formats[] = {
      u"<C>id=NAME title='\uD488\uBAA9 \"A\"'</C>",
      u"<C>id=A title=\U0001F600</C>",
      std::u16string(u"<C>id=A title=") + char16_t(0xD800) + u"x</C>",
      std::u16string(u"<C>id=A title=x") + char16_t(0xDC00) + u"</C>",
      u"",
  };
  for (const std::u16string& format : formats) {
    SCOPED_TRACE(plat::utf8::FromUtf16(format));
    ASSERT_EQ(Put(u"Format", CComVariant(std::u16string_view(format))), S_OK);
    EXPECT_EQ(Text(Get(u"Format")), format);
  }
}

// A plain grid, as a page makes it, runs its export members itself: a summary is counted
// and a text file written, with nothing set up beforehand.
TEST_F(GridSurface, ExportMembersAreTheGridsOwn) {
  MakeGrid();
  ASSERT_EQ(Put(u"Format", CComVariant(u"<C>id=NAME</C><C>id=AMT dec=2 sum=@sum</C>")), S_OK);
  ASSERT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
  ASSERT_EQ(Put(u"OpenSaveAsDlg", CComVariant(false)), S_OK);
  EXPECT_EQ(Text(Get(u"SummaryString", {CComVariant(u"AMT"), CComVariant(1L)})), u"15.84");
  testkit::TempDir dir;
  const std::string path = dir / "rows.txt";
  Call(u"ExportFile2",
       {CComVariant(plat::utf8::ToUtf16(path)), CComVariant(u","), CComVariant(LONG{0x100})});
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Park"), std::string::npos) << text.str();
  EXPECT_EQ(Get(u"ErrorCode").lVal, 0);
}

TEST_F(GridSurface, SetColumnMovesOnlyWhenAllowedAndReportsTheColumn) {
  CLuGridU* grid = MakeGrid();
  grid->Columns() = {Col(u"ID"), Col(u"NAME"), Col(u"QTY"), Col(u"HIDDEN")};
  grid->Columns()[3].m_visible = 0;
  ASSERT_EQ(Put(u"DataID", CComVariant(u"ds")), S_OK);
  ASSERT_EQ(Put(u"Editable", CComVariant(true)), S_OK);
  ds_->put_RowPosition(1);
  EXPECT_EQ(grid->CurrentRow(), 0);

  // An unknown or hidden id repaints the current row and leaves the column.
  for (const char16_t* id : {u"NOPE", u"hidden"}) {
    script_->Clear();
    Call(u"SetColumn", {CComVariant(id)});
    EXPECT_EQ(grid->CurrentColumn(), 0);
    EXPECT_TRUE(script_->calls().empty());
  }

  // The page refuses: CanColumnPosChange carries the row and the column being left.
  script_->SetAnswer(GRIDEVENT_CanColumnPosChange, CComVariant(false));
  Call(u"SetColumn", {CComVariant(u"name")});
  EXPECT_EQ(grid->CurrentColumn(), 0);
  ASSERT_EQ(script_->calls().size(), 1u);
  EXPECT_EQ(script_->calls()[0].id, GRIDEVENT_CanColumnPosChange);
  EXPECT_EQ(script_->calls()[0].args[0].lVal, 1);
  EXPECT_EQ(Text(script_->calls()[0].args[1]), u"ID");

  // No answer allows the move; OnColumnPosChanged names the column left...
  script_->SetAnswer(GRIDEVENT_CanColumnPosChange, CComVariant());
  script_->Clear();
  Call(u"SetColumn", {CComVariant(u"name")});
  EXPECT_EQ(grid->CurrentColumn(), 1);
  EXPECT_EQ(Text(Call(u"GetColumn", {})), u"NAME");
  ASSERT_EQ(script_->ids(),
            (std::vector<DISPID>{GRIDEVENT_CanColumnPosChange, GRIDEVENT_OnColumnPosChanged}));
  EXPECT_EQ(Text(script_->calls()[1].args[1]), u"ID");

  // ...or, with ColIDAdjustMode, the column reached.
  Put(u"ColIDAdjustMode", CComVariant(true));
  script_->Clear();
  Call(u"SetColumn", {CComVariant(u"QTY")});
  EXPECT_EQ(Text(script_->calls().back().args[1]), u"QTY");
}

TEST_F(GridSurface, ColumnIdsByIndexAndByName) {
  CLuGridU* grid = MakeGrid();
  grid->Columns() = {Col(u"Alpha"), Col(u"beta")};
  grid->Columns()[0].m_title = u"First";
  EXPECT_EQ(Get(u"CountColumn").lVal, 2);
  EXPECT_EQ(Text(Call(u"GetColumnID", {CComVariant(LONG{1})})), u"beta");
  EXPECT_EQ(Text(Call(u"GetColumnID", {CComVariant(LONG{-1})})), u"");
  EXPECT_EQ(Text(Call(u"GetColumnID", {CComVariant(LONG{2})})), u"");
  // GetColumnIndex compares exactly; GetHdrDispName folds A to Z.
  EXPECT_EQ(Call(u"GetColumnIndex", {CComVariant(u"beta")}).lVal, 1);
  EXPECT_EQ(Call(u"GetColumnIndex", {CComVariant(u"BETA")}).lVal, -1);
  EXPECT_EQ(Text(Call(u"GetHdrDispName", {CComVariant(LONG{-3}), CComVariant(u"ALPHA")})),
            u"First");
  // No column of that id: nothing is written (script gets a null text).
  CComVariant none = Call(u"GetHdrDispName", {CComVariant(LONG{-3}), CComVariant(u"gamma")});
  EXPECT_EQ(none.vt, VT_BSTR);
  EXPECT_EQ(none.bstrVal, nullptr);
  // A G-level text of a column under no G cell is empty.
  EXPECT_EQ(Text(Call(u"GetHdrDispName", {CComVariant(LONG{-4}), CComVariant(u"alpha")})), u"");
}

TEST_F(GridSurface, SuppressedColumnsMergeIntoARange) {
  CLuGridU* grid = MakeGrid();
  const int levels[] = {1, 1, 2, 2, 0, 2};
  for (int level : levels) {
    grid->Columns().push_back(Col(u"C"));
    grid->Columns().back().MutableRare().m_suppress = level;
  }
  struct Case {
    int col, first, last;
  };
  const Case cases[] = {
      {0, 0, 1},             // nothing on the left of the first column
      {2, 0, 3},             // left over every suppressed column, right over the same level
      {3, 0, 3}, {4, 0, 4},  // leftwards only the neighbours' levels count, rightwards equal ones
      {5, 5, 5},             // a level-0 neighbour on the left stops the range
  };
  for (const Case& c : cases) {
    int first = c.col, last = c.col;
    grid->GetColumnGroupRange(c.col, &first, &last);
    EXPECT_EQ(first, c.first) << c.col;
    EXPECT_EQ(last, c.last) << c.col;
  }
}

TEST_F(GridSurface, MoveTargetsInsideAGroupCell) {
  CLuGridU* grid = MakeGrid();
  grid->Columns() = {Col(u"A"), Col(u"B"), Col(u"C"), Col(u"D"), Col(u"E")};
  for (auto& c : grid->Columns()) c.m_gCell = 0;
  grid->Columns()[3].m_visible = 0;  // a hidden column is offered nowhere
  CGridHeaderCell g;
  g.m_firstCol = 0;
  g.m_lastCol = 4;
  g.m_text = u"Group";
  grid->GCells() = {g};
  EXPECT_EQ(grid->BuildMoveTargetList(1, 1), 0);
  EXPECT_EQ(grid->MoveTargets(), (std::vector<std::u16string>{u"0,c:A", u"2,c:C", u"4,c:E"}));
  // With HeadMoveMode 1 the place right after the moved column is left out.
  Put(u"HeadMoveMode", CComVariant(LONG{1}));
  grid->BuildMoveTargetList(1, 1);
  EXPECT_EQ(grid->MoveTargets(), (std::vector<std::u16string>{u"0,c:A", u"4,c:E"}));
  EXPECT_EQ(grid->MoveTargetEntry(0, 2), u"0,g:Group");
  EXPECT_EQ(grid->MoveTargetEntry(0, 7), u"");
  grid->Columns().clear();
  EXPECT_EQ(grid->BuildMoveTargetList(1, 0), 1);
}

}  // namespace
}  // namespace gridtest
