// Editing on a bound grid driven by keys and characters: the edit filter (typed and pasted),
// the editor opened by typing and written back only when changed, the OnExit mode × answer
// table, check and radio toggles, the popupfix cell, the drop-down list, the cell moves
// with their events and veto, the keyboard filter (Tab walk, Ctrl+V) and the keyboard
// protection driver.
#include <dlfcn.h>

#include <filesystem>

#include "mgrid/control/tests/mgrid_fixture.h"
#include "platform/sys/settings.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/system_metrics.h"
#include "testing/temp_dir.h"

namespace mgridtest {
namespace {

// Code and name on the first line, quantity below; each with an editor.
std::u16string EditLayout(std::u16string_view code_child, std::u16string_view name_child = u"",
                          std::u16string_view qty_child = u"<CHILD type='edit'/>") {
  return u"<COLUMNINFO>"
         u"<COLUMN id='code' refcolid='CODE'>" +
         std::u16string(code_child) +
         u"<HEADER left='0' top='0' right='60' bottom='20' text='Code'/>"
         u"<VIEW left='0' top='0' right='60' bottom='20'/></COLUMN>"
         u"<COLUMN id='name' refcolid='NAME'>" +
         std::u16string(name_child) +
         u"<HEADER left='60' top='0' right='200' bottom='20' text='Name'/>"
         u"<VIEW left='60' top='0' right='200' bottom='20'/></COLUMN>"
         u"<COLUMN id='qty' refcolid='QTY'>" +
         std::u16string(qty_child) +
         u"<HEADER left='0' top='20' right='200' bottom='40' text='Qty'/>"
         u"<VIEW left='0' top='20' right='200' bottom='40'/></COLUMN>"
         u"</COLUMNINFO>";
}

class MGridEdit : public MGridPage {
 protected:
  void TearDown() override {
    plat::win::ResetInput();
    MGridPage::TearDown();
  }
  CLuMGridU* Grid(std::u16string layout) {
    CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", layout}});
    return grid;
  }
  void At(CLuMGridU* grid, std::u16string_view colid, long row) {
    // The dataset's row moves the grid's; the column follows by script.
    ds_->put_RowPosition(static_cast<LONG>(row));
    Put(grid, u"ColumnPosition", CComVariant(colid));
    ASSERT_EQ(Text(Get(grid, u"ColumnPosition")), colid);
    ASSERT_EQ(Long(Get(grid, u"RowPosition")), row);
  }
  static HWND W(CLuMGridU* grid) { return grid->EngineWindow(); }
  static void Key(HWND hwnd, WPARAM vk) { SendMessageW(hwnd, WM_KEYDOWN, vk, 0); }
  // Characters go to the window with the focus, as typing would.
  static void Type(std::u16string_view text) {
    for (char16_t c : text) SendMessageW(GetFocus(), WM_CHAR, c, 0);
  }
  std::u16string Cell(long row, long col) {
    CComBSTR text;
    ds_->get_ColumnString(row, col, &text.m_str);
    return text ? std::u16string(text.view()) : u"";
  }
  void SetCell(long row, long col, const CComVariant& v) { ds_->put_ColumnValue(row, col, v); }
  std::vector<DISPID> Ids() { return sinks_.back()->ids(); }
};

TEST(MGridEditFilter, TypedAndPastedTextPassOneFilter) {
  const MGridEditFilter dec2{kInputNumeric, 10, 2};
  const MGridEditFilter limit5{kInputNumeric, 5, 2};
  const MGridEditFilter text3{0, 3, -1};
  const MGridEditFilter whole{kInputNumeric, 5, -1};
  const struct {
    const MGridEditFilter* filter;
    std::u16string_view text;
    size_t start, end;
    char16_t c;
    bool taken;
  } cases[] = {
      {&dec2, u"1.23", 4, 4, u'4', false},  // a third fraction digit
      {&dec2, u"1.2", 3, 3, u'3', true},
      {&dec2, u"-", 1, 1, u'.', false},    // "-." refused
      {&dec2, u"12", 2, 2, u'-', false},   // a minus after a digit
      {&dec2, u"12", 0, 0, u'-', true},    // at the very start
      {&dec2, u"", 0, 0, u'.', false},     // a leading point
      {&dec2, u"1.2", 3, 3, u'.', false},  // a second point
      {&dec2, u"12", 2, 2, u'a', false},
      {&limit5, u"1234.", 5, 5, u'5', true},  // the point is not counted
      {&limit5, u"12345", 5, 5, u'6', false},
      {&limit5, u"12345", 0, 5, u'6', true},  // the selection goes
      {&text3, u"abc", 3, 3, u'd', false},
      {&text3, u"abc", 3, 3, 8, true},  // Backspace always
      {&whole, u"12", 2, 2, u'.', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text) + " + " + static_cast<char>(c.c));
    EXPECT_EQ(MGridEditTakes(*c.filter, c.text, c.start, c.end, c.c), c.taken);
  }
  // A paste takes what typing would take, character by character.
  size_t caret = 0;
  EXPECT_EQ(MGridEditPaste(dec2, u"", 0, 0, u"12a3.4567\r\n", &caret), u"123.45");
  EXPECT_EQ(caret, 6u);
  EXPECT_EQ(MGridEditPaste(text3, u"xy", 1, 1, u"PASTE", &caret), u"xPy");
}

TEST_F(MGridEdit, TypingOpensTheEditorAndOnlyAChangedTextIsWritten) {
  CLuMGridU* grid = Grid(EditLayout(u"<CHILD type='edit' limitlength='3'/>",
                                    u"<CHILD type='edit' inputtype='upper'/>"));
  At(grid, u"name", 2);
  sinks_.back()->Clear();
  SetFocus(W(grid));
  Type(u"k");
  ASSERT_TRUE(grid->EditShown());
  EXPECT_EQ(GetFocus(), grid->Edit().Window());
  EXPECT_EQ(grid->Edit().GetText(), u"K");  // selected on opening, replaced by the letter
  Type(u"iwi");
  Key(grid->Edit().Window(), VK_RETURN);
  EXPECT_FALSE(grid->EditShown());
  EXPECT_EQ(Cell(2, 2), u"KIWI");
  EXPECT_EQ(GetFocus(), W(grid));
  const auto ids = Ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), MGEVENT_OnEnter), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), MGEVENT_OnChar), 4);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), MGEVENT_OnExit), 1);

  // A visit of a cell longer than the limit cuts nothing and writes nothing.
  At(grid, u"code", 1);
  SetCell(1, 1, CComVariant(u"apple"));
  ds_->value_puts = 0;
  Key(W(grid), VK_RETURN);
  ASSERT_TRUE(grid->EditShown());
  EXPECT_EQ(grid->Edit().GetText(), u"apple");
  Key(grid->Edit().Window(), VK_RETURN);
  EXPECT_FALSE(grid->EditShown());
  EXPECT_EQ(Cell(1, 1), u"apple");
  EXPECT_EQ(ds_->value_puts, 0);

  // A read-only cell takes no typing.
  Put(grid, u"ColumnInfo", CComVariant(EditLayout(u"<CHILD type='edit' editable='false'/>")));
  At(grid, u"code", 1);
  SetFocus(W(grid));
  Type(u"z");
  EXPECT_FALSE(grid->EditShown());
}

TEST_F(MGridEdit, PastedTextPassesTheNumericFilter) {
  CLuMGridU* grid = Grid(EditLayout(u""));
  At(grid, u"qty", 1);
  Key(W(grid), VK_RETURN);
  ASSERT_TRUE(grid->EditShown());
  ASSERT_TRUE(plat::win::SetClipboardText(u"4x2.5-1"));
  SendMessageW(grid->Edit().Window(), WM_PASTE, 0, 0);
  // An INT column's edit has no decimals: nothing is taken after the point, as in typing.
  EXPECT_EQ(grid->Edit().GetText(), u"42.");
  Key(grid->Edit().Window(), VK_RETURN);
  EXPECT_EQ(Cell(1, 3), u"42");
}

TEST_F(MGridEdit, OnExitAnswersByMode) {
  CLuMGridU* grid = Grid(EditLayout(u"", u"<CHILD type='edit'/>"));
  const struct {
    int mode;
    long answer;
    bool open, written;
  } cases[] = {
      {1, 1, true, false},  {1, 3, false, false}, {1, 0, false, true},  {2, 1, false, false},
      {2, 3, false, false}, {2, 0, false, true},  {3, 1, true, false},  {3, 3, false, false},
      {3, 0, false, false}, {4, 1, true, false},  {4, 3, false, false}, {4, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " answer " + std::to_string(c.answer));
    SetCell(2, 2, CComVariant(u"Pear"));
    At(grid, u"name", 2);
    SetFocus(W(grid));
    Key(W(grid), VK_RETURN);
    ASSERT_TRUE(grid->EditShown());
    Type(u"X");
    sinks_.back()->SetAnswer(MGEVENT_OnExit, CComVariant(static_cast<LONG>(c.answer)));
    HWND edit = grid->Edit().Window();
    switch (c.mode) {
      case 1:
        Key(edit, VK_DOWN);
        break;
      case 2:
        SetFocus(parent_);
        break;
      case 3:
        Key(edit, VK_ESCAPE);
        break;
      case 4:
        Key(edit, VK_RETURN);
        break;
    }
    EXPECT_EQ(grid->EditShown(), c.open);
    EXPECT_EQ(Cell(2, 2), c.written ? u"X" : u"Pear");
    // A kept editor still sits on its cell.
    if (c.open) {
      EXPECT_EQ(Long(Get(grid, u"RowPosition")), 2);
    }
    sinks_.back()->SetAnswer(MGEVENT_OnExit, CComVariant(LONG{3}));
    if (grid->EditShown()) Key(grid->Edit().Window(), VK_ESCAPE);
    ASSERT_FALSE(grid->EditShown());
  }
}

TEST_F(MGridEdit, CheckTogglesFlipWhatIsDrawnAndRadioWritesOnlyWhatChanges) {
  CLuMGridU* grid = Grid(EditLayout(u"<CHILD type='check'/>", u"", u"<CHILD type='radio'/>"));
  // Mouse (a press on the box) and keyboard (Space) flip the same way.
  const struct {
    CComVariant value;
    std::u16string after;
  } cases[] = {
      {CComVariant(u"Y"), u"F"}, {CComVariant(u""), u"F"},  {CComVariant(u"F"), u"T"},
      {CComVariant(u"0"), u"T"}, {CComVariant(u"f"), u"T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.after));
    SetCell(1, 1, c.value);
    At(grid, u"code", 1);
    Key(W(grid), VK_SPACE);
    EXPECT_EQ(Cell(1, 1), c.after);
    SetCell(1, 1, c.value);
    // The box by the cell's align: from left + 3, centred, or ending at right - 3.
    const CMGridColumn* code = grid->FindColumn(u"code");
    RECT cell;
    ASSERT_TRUE(grid->GetCellRect(*code, grid->Tree().FindByRow(1), &cell));
    const int align = code->view.GetAlign();
    const int x = (align & 4)   ? cell.right - 10
                  : (align & 2) ? (cell.left + cell.right) / 2
                                : cell.left + 10;
    const int y = (cell.top + cell.bottom) / 2;
    SendMessageW(W(grid), WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
    SendMessageW(W(grid), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(Cell(1, 1), c.after);
  }
  // Radio: only the row that was on goes off, then the chosen row on; one redraw.
  for (LONG r = 1; r <= 5; ++r) SetCell(r, 3, CComVariant(LONG{r == 2 ? 1 : 0}));
  At(grid, u"qty", 4);
  ds_->value_puts = 0;
  Key(W(grid), VK_RETURN);
  std::vector<std::u16string> values;
  for (LONG r = 1; r <= 5; ++r) values.push_back(Cell(r, 3));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"0", u"0", u"0", u"1", u"0"}));
  EXPECT_EQ(ds_->value_puts, 2);
  // A radio already on does not change.
  ds_->value_puts = 0;
  Key(W(grid), VK_RETURN);
  EXPECT_EQ(ds_->value_puts, 0);
}

TEST_F(MGridEdit, PopupCellsAndTheDropDownList) {
  CLuMGridU* grid =
      Grid(EditLayout(u"<CHILD type='edit' subtype='popupfix'/>",
                      u"<CHILD type='combo'><COMBOITEM code='a' text='Alpha'/>"
                      u"<COMBOITEM code='Pear2' text='Second'/></CHILD>",
                      u"<CHILD type='lookup' lookupdataid='nope' lookupcode='C' lookuptext='N'/>"));
  At(grid, u"code", 1);
  sinks_.back()->Clear();
  Key(W(grid), VK_RETURN);
  EXPECT_FALSE(grid->EditShown());
  ASSERT_GE(sinks_.back()->calls().size(), 1u);
  EXPECT_EQ(sinks_.back()->calls().front().id, MGEVENT_OnPopup);
  EXPECT_EQ(Long(sinks_.back()->calls().front().args[2]), 0);
  // The combo list shows the items, chosen by Enter in the list.
  At(grid, u"name", 1);
  Key(W(grid), VK_RETURN);
  HWND list = grid->List().Window();
  ASSERT_EQ(GetFocus(), list);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  Key(list, VK_RETURN);
  EXPECT_EQ(Cell(1, 2), u"Pear2");
  EXPECT_EQ(GetFocus(), W(grid));
  // A lookup without its dataset stays closed.
  At(grid, u"qty", 1);
  EXPECT_EQ(grid->OpenDropDown(), 0);
  // Near the screen's bottom the list opens above its cell.
  const int screen = GetSystemMetrics(SM_CYSCREEN);
  grid->List().Place(10, screen - 20, 100, 3, 20);
  RECT r;
  GetWindowRect(list, &r);
  EXPECT_LT(r.bottom, screen - 20);
}

TEST_F(MGridEdit, MovesAcrossSublinesAndRecordsWithTheirEvents) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  At(grid, u"code", 1);
  auto where = [&] {
    return std::make_pair(Text(Get(grid, u"ColumnPosition")), Long(Get(grid, u"RowPosition")));
  };
  using P = std::pair<std::u16string, long>;
  Key(W(grid), VK_RIGHT);
  EXPECT_EQ(where(), (P{u"name", 1}));
  Key(W(grid), VK_RIGHT);  // wraps to the next sub-line
  EXPECT_EQ(where(), (P{u"qty", 1}));
  Key(W(grid), VK_RIGHT);  // then to the next record
  EXPECT_EQ(where(), (P{u"code", 2}));
  // Down keeps the current x: from name, down to qty, and up again to name.
  Key(W(grid), VK_RIGHT);
  Key(W(grid), VK_DOWN);
  EXPECT_EQ(where(), (P{u"qty", 2}));
  Key(W(grid), VK_UP);
  EXPECT_EQ(where(), (P{u"name", 2}));
  // A veto leaves the cell, the row marks and the dataset's row.
  sinks_.back()->SetAnswer(MGEVENT_OnSelChange, CComVariant(false));
  ds_->marks.clear();
  Key(W(grid), VK_DOWN);
  Key(W(grid), VK_DOWN);
  EXPECT_EQ(where(), (P{u"name", 2}));
  EXPECT_TRUE(ds_->marks.empty());
  LONG position = 0;
  ds_->get_RowPosition(&position);
  EXPECT_EQ(position, 2);
  sinks_.back()->SetAnswer(MGEVENT_OnSelChange, CComVariant(true));
  // At the edges: OnFirstUp and OnLastDown; the last cell's Right does nothing at all.
  At(grid, u"code", 1);
  sinks_.back()->Clear();
  Key(W(grid), VK_UP);
  EXPECT_EQ(Count(*sinks_.back(), MGEVENT_OnFirstUp), 1u);
  At(grid, u"qty", 5);
  sinks_.back()->Clear();
  Key(W(grid), VK_DOWN);
  EXPECT_EQ(Count(*sinks_.back(), MGEVENT_OnLastDown), 1u);
  sinks_.back()->Clear();
  Key(W(grid), VK_RIGHT);
  EXPECT_EQ(Count(*sinks_.back(), MGEVENT_OnSelChange), 0u);
  EXPECT_EQ(where(), (P{u"qty", 5}));
  // Ctrl+Home: the first cell of the first row.
  plat::win::SetKeyDown(VK_CONTROL, true);
  Key(W(grid), VK_HOME);
  plat::win::SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(where(), (P{u"code", 1}));

  // Row mode: three selected rows with none below the first: Down collapses to it.
  Put(grid, u"ColumnPosition", CComVariant(u""));
  CMGridRowTree& t = grid->Tree();
  grid->SelectedRows() = {t.FindByRow(5), t.FindByRow(3), t.FindByRow(4)};
  sinks_.back()->Clear();
  Key(W(grid), VK_DOWN);
  ASSERT_FALSE(sinks_.back()->calls().empty());
  EXPECT_EQ(sinks_.back()->calls().front().id, MGEVENT_OnSelChange);
  EXPECT_EQ(Text(sinks_.back()->calls().front().args[0]), u"");
  EXPECT_EQ(Long(sinks_.back()->calls().front().args[1]), 5);
  EXPECT_EQ(Text(Get(grid, u"SelectedRows")), u"5");
}

TEST_F(MGridEdit, TheKeyboardFilterWalksByTabAndAnswersCtrlV) {
  CLuMGridU* grid = Grid(EditLayout(u"<CHILD type='edit'/>", u"", u"<CHILD type='edit'/>"));
  At(grid, u"code", 1);
  MSG msg{W(grid), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_EQ(grid->FilterKey(&msg), kKeyNotTaken);
  EXPECT_EQ(msg.wParam, kMGridHandledTab);                // nothing else reacts to it
  EXPECT_EQ(Text(Get(grid, u"ColumnPosition")), u"qty");  // name has no editor
  At(grid, u"qty", 5);
  sinks_.back()->Clear();
  msg.wParam = VK_TAB;
  EXPECT_EQ(grid->FilterKey(&msg), kKeyNotTaken);
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_TAB));  // the browser moves the focus
  ASSERT_EQ(sinks_.back()->calls().size(), 1u);
  EXPECT_EQ(sinks_.back()->calls()[0].id, MGEVENT_OnKeyDown);
  EXPECT_EQ(Long(sinks_.back()->calls()[0].args[0]), 255);
  // Shift+Tab walks back.
  plat::win::SetKeyDown(VK_SHIFT, true);
  msg.wParam = VK_TAB;
  grid->FilterKey(&msg);
  plat::win::SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(Text(Get(grid, u"ColumnPosition")), u"code");
  EXPECT_EQ(Long(Get(grid, u"RowPosition")), 5);
  // Ctrl+V without an open edit: OnPaste, consumed; arrows are delivered.
  sinks_.back()->Clear();
  plat::win::SetKeyDown(VK_CONTROL, true);
  msg.wParam = 'V';
  EXPECT_EQ(grid->FilterKey(&msg), kKeyConsumed);
  plat::win::SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(sinks_.back()->ids(), (std::vector<DISPID>{MGEVENT_OnPaste}));
  msg.wParam = VK_LEFT;
  EXPECT_EQ(grid->FilterKey(&msg), kKeyDelivered);
  // An empty dataset leaves every key to the browser.
  ds_->DeleteRow(0);
  EXPECT_EQ(grid->FilterKey(&msg), kKeyNotTaken);
}

TEST_F(MGridEdit, KeyboardProtectionWithoutItsDriverDisablesTheGrid) {
  plat::settings::ScopedSetting folder("npkcrypt_dir", "/nonexistent/npkcrypt");
  CLuMGridU* grid =
      Make({{u"DataID", u"ds"}, {u"UseNPKCrypt", u"-1"}, {u"ColumnInfo", EditLayout(u"")}});
  EXPECT_FALSE(IsWindowEnabled(W(grid)));
  EXPECT_EQ(Long(Get(grid, u"Enable")), 0);
  EXPECT_EQ(Count(*sinks_.back(), MGEVENT_OnError), 1u);
  EXPECT_FALSE(grid->KeyProtectionOpen());
}

#ifdef NPK_DOUBLE
TEST_F(MGridEdit, KeyboardProtectionRegistersTheEditWithTheDriver) {
  namespace fs = std::filesystem;
  testkit::TempDir dir;
  const fs::path folder(dir.path());
  fs::copy_file(NPK_DOUBLE, folder / "libnpkcrypt.so.2010.10.6.1");
  fs::create_symlink("libnpkcrypt.so.2010.10.6.1", folder / "libnpkcrypt.so");
  plat::settings::ScopedSetting setting("npkcrypt_dir", folder.string());
  void* library = dlopen((folder / "libnpkcrypt.so").c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr);
  reinterpret_cast<void (*)(int)>(dlsym(library, "NPKDouble_Reset"))(7);
  CLuMGridU* grid =
      Make({{u"DataID", u"ds"}, {u"UseNPKCrypt", u"-1"}, {u"ColumnInfo", EditLayout(u"")}});
  EXPECT_TRUE(IsWindowEnabled(W(grid)));
  EXPECT_TRUE(grid->KeyProtectionOpen());
  std::string log = reinterpret_cast<const char* (*)()>(dlsym(library, "NPKDouble_Log"))();
  const std::string edit = std::to_string(reinterpret_cast<unsigned long>(grid->Edit().Window()));
  EXPECT_NE(log.find("RegCryptMsg(7," + edit + ",2118);"), std::string::npos) << log;
  grids_.clear();
  plat::web::ClosePage(&page_);  // the editors go, the driver closes
  dlclose(library);
}
#endif

}  // namespace
}  // namespace mgridtest
