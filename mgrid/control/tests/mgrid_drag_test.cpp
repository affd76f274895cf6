// Drag and drop on a bound grid by synthetic mouse input: the drag-source tolerance around
// the current cell, OnDrag refusing, the own drag dropped inside and outside the grid (where
// another window's target takes GetText's text), a selected-rows and a block drag, text
// dropped from another application, the auto-scroll ladder of timer 1 on a manual clock,
// and the window's creation and selection-copy messages.
#include "common/drop_target.h"
#include "mgrid/control/tests/mgrid_fixture.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
#include "platform/sys/clock.h"
#include "platform/win/drag_drop.h"
#include "platform/win/input.h"

namespace mgridtest {
namespace {

constexpr char16_t kLayout[] =
    u"<COLUMNINFO>"
    u"<COLUMN id='code' refcolid='CODE'><HEADER left='0' top='0' right='100' bottom='20'/>"
    u"<VIEW left='0' top='0' right='100' bottom='20'/></COLUMN>"
    u"<COLUMN id='name' refcolid='NAME'><HEADER left='100' top='0' right='200' bottom='20'/>"
    u"<VIEW left='100' top='0' right='200' bottom='20'/></COLUMN>"
    u"<COLUMN id='qty' refcolid='QTY'><HEADER left='200' top='0' right='260' bottom='20'/>"
    u"<VIEW left='200' top='0' right='260' bottom='20'/></COLUMN></COLUMNINFO>";

// A target of another window that keeps the text dropped on it.
class TextTarget : public plat::ComObject<IDropTarget> {
 public:
  std::u16string text;
  int drops = 0;
  HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    ++drops;
    *effect = DROPEFFECT_COPY;
    return GetDroppedText(data, 1000, &text);
  }
};

class MGridDrag : public MGridPage {
 protected:
  void TearDown() override {
    plat::win::ResetInput();
    MGridPage::TearDown();
  }
  CLuMGridU* MakeDraggable(const char16_t* layout = kLayout) {
    CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", layout}, {u"DragDrop", u"1"}});
    return grid;
  }
  static POINT Screen(CLuMGridU* grid, POINT client) {
    ClientToScreen(grid->EngineWindow(), &client);
    return client;
  }
  static RECT Cell(CLuMGridU* grid, std::u16string_view colid, long row) {
    RECT r{};
    EXPECT_TRUE(grid->GetCellRect(*grid->FindColumn(colid), grid->Tree().FindByRow(row), &r));
    return r;
  }
  static POINT Middle(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  static void Click(CLuMGridU* grid, POINT p) {
    SendMessageW(grid->EngineWindow(), WM_LBUTTONDOWN, 0, MAKELPARAM(p.x, p.y));
    SendMessageW(grid->EngineWindow(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  }
  // A press at the client point, moves through the screen points, and the release at the
  // last of them, played through the window's queue (the drag loop takes what follows the
  // press).
  static void PressAndDrag(CLuMGridU* grid, POINT press, std::vector<POINT> screen_path) {
    plat::win::MouseDown(Screen(grid, press));
    for (POINT p : screen_path) plat::win::MouseMove(p);
    plat::win::MouseUp(screen_path.back());
    plat::win::PumpPending();
  }
  // The drop target's messages as the drag loop sends them.
  static DWORD SendDrag(CLuMGridU* grid, UINT message, POINT client) {
    const POINT s = Screen(grid, client);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    DropInfo info{nullptr, MK_LBUTTON, s.x, s.y, &effect};
    SendMessageW(grid->EngineWindow(), message, reinterpret_cast<WPARAM>(&info), 0);
    return effect;
  }
};

// 2 pixels right of the current cell's border is a drag source, 4 pixels is not; OnDrag
// refusing leaves the press a normal click; an accepted drag dropped on another cell fires
// OnDrop with that cell and the source cell's value.
TEST_F(MGridDrag, CellDragFromTheCurrentCellsBorder) {
  CLuMGridU* grid = MakeDraggable();
  EXPECT_TRUE(grid->HasDropTarget());
  EXPECT_EQ(grid->FindColumn(u"code")->header.rect.left, 16);  // the default indicator
  const RECT name2 = Cell(grid, u"name", 2);
  Click(grid, Middle(name2));
  ASSERT_EQ(grid->CurrentColumn(), grid->FindColumn(u"name"));
  const int y = Middle(name2).y;
  EXPECT_EQ(grid->HitDragSource(name2.right + 2, y, false), kDragCell);
  EXPECT_EQ(grid->HitDragSource(name2.right + 4, y, false), kDragNone);
  EXPECT_EQ(grid->HitDragSource(Middle(name2).x, y, false), kDragNone);  // inside: a click
  EXPECT_EQ(grid->HitDragSource(Middle(name2).x, name2.bottom + 3, false), kDragCell);

  // OnDrag refuses: the press on the border goes on as a click on the cell beside it.
  Sink().SetAnswer(MGEVENT_OnDrag, CComVariant(false));
  Sink().Clear();
  Click(grid, POINT{name2.right + 2, y});
  EXPECT_EQ(Count(Sink(), MGEVENT_OnDrag), 1u);
  EXPECT_EQ(Count(Sink(), MGEVENT_OnDrop), 0u);
  EXPECT_EQ(grid->CurrentColumn(), grid->FindColumn(u"qty"));
  EXPECT_EQ(grid->MouseState(), kMouseIdle);

  // Accepted: dragged from Name of row 2 to Qty of row 4.
  Sink().SetAnswer(MGEVENT_OnDrag, CComVariant(true));
  Click(grid, Middle(name2));
  Sink().Clear();
  const POINT target = Screen(grid, Middle(Cell(grid, u"qty", 4)));
  PressAndDrag(grid, POINT{name2.right - 1, y},
               {Screen(grid, POINT{name2.right - 1, y + 5}), target});
  const auto ids = Sink().ids();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), MGEVENT_OnDrag);
  ASSERT_EQ(Count(Sink(), MGEVENT_OnDrop), 1u);
  for (const auto& c : Sink().calls()) {
    if (c.id != MGEVENT_OnDrop) continue;
    EXPECT_EQ(Text(c.args[0]), u"qty");
    EXPECT_EQ(Long(c.args[1]), 4);
    EXPECT_EQ(Text(c.args[2]), u"Pear");  // the source cell's value; nothing is written
  }
  EXPECT_EQ(ids.back(), MGEVENT_OnLButtonDown);  // the press is reported after the drag
  EXPECT_EQ(ds_->value_puts, 0);
  EXPECT_EQ(grid->MouseState(), kMouseIdle);
  EXPECT_TRUE(grid->Drag().shots.empty());
}

// Dropped on another window: no OnDrop, and that window's target gets GetText's text.
TEST_F(MGridDrag, OwnDragDroppedOutsideFiresNothing) {
  CLuMGridU* grid = MakeDraggable();
  auto target = plat::MakeComObject<TextTarget>();
  ASSERT_EQ(RegisterDragDrop(parent_, target.get()), S_OK);
  const RECT code3 = Cell(grid, u"code", 3);
  Click(grid, Middle(code3));
  Sink().Clear();
  POINT outside{450, 350};  // the parent, beside the grid
  ClientToScreen(parent_, &outside);
  PressAndDrag(grid, POINT{code3.left + 1, Middle(code3).y},
               {Screen(grid, Middle(Cell(grid, u"name", 3))), outside});
  EXPECT_EQ(Count(Sink(), MGEVENT_OnDrag), 1u);
  EXPECT_EQ(Count(Sink(), MGEVENT_OnDrop), 0u);
  EXPECT_EQ(target->drops, 1);
  EXPECT_EQ(target->text, u"c");
  EXPECT_EQ(grid->MouseState(), kMouseIdle);
  RevokeDragDrop(parent_);
}

// Row mode: a press on a selected row's indicator drags the rows (empty column id, the first
// selected row); a block's border drags "BLOCK_SELECTED" with row -1.
TEST_F(MGridDrag, RowsAndBlockDrags) {
  CLuMGridU* grid = MakeDraggable();
  const RECT code2 = Cell(grid, u"code", 2);
  Click(grid, POINT{5, Middle(code2).y});  // the indicator: row mode
  ASSERT_FALSE(grid->CellMode());
  EXPECT_EQ(grid->HitDragSource(5, code2.top - 2, false), kDragRows);
  EXPECT_EQ(grid->HitDragSource(5, code2.bottom + 4, false), kDragNone);
  Sink().Clear();
  PressAndDrag(grid, POINT{5, Middle(code2).y}, {Screen(grid, Middle(Cell(grid, u"qty", 5)))});
  ASSERT_GE(Sink().calls().size(), 1u);
  EXPECT_EQ(Sink().calls()[0].id, MGEVENT_OnDrag);
  EXPECT_EQ(Text(Sink().calls()[0].args[0]), u"");
  EXPECT_EQ(Long(Sink().calls()[0].args[1]), 2);

  Put(grid, u"BlockSelect", CComVariant(u"code"), {CComVariant(u"left")});
  Put(grid, u"BlockSelect", CComVariant(u"name"), {CComVariant(u"right")});
  Put(grid, u"BlockSelect", CComVariant(LONG{3}), {CComVariant(u"top")});
  Put(grid, u"BlockSelect", CComVariant(LONG{4}), {CComVariant(u"bottom")});
  const RECT block = grid->GetBlockRect();
  EXPECT_EQ(block.left, Cell(grid, u"code", 3).left);
  EXPECT_EQ(block.right, Cell(grid, u"name", 3).right);
  EXPECT_EQ(block.top, Cell(grid, u"code", 3).top);
  EXPECT_EQ(block.bottom, Cell(grid, u"code", 4).bottom);
  EXPECT_EQ(grid->HitDragSource(block.right + 1, block.top + 5, false), kDragBlock);
  Sink().SetAnswer(MGEVENT_OnDrag, CComVariant(false));
  Sink().Clear();
  SendMessageW(grid->EngineWindow(), WM_LBUTTONDOWN, 0, MAKELPARAM(block.right + 1, block.top + 5));
  ASSERT_GE(Sink().calls().size(), 1u);
  EXPECT_EQ(Text(Sink().calls()[0].args[0]), u"BLOCK_SELECTED");
  EXPECT_EQ(Long(Sink().calls()[0].args[1]), -1);
}

// Text dragged in from another application fires OnDrop with the target cell and the text.
TEST_F(MGridDrag, ForeignTextDrop) {
  CLuMGridU* grid = MakeDraggable();
  // While text is dragged over a cell, a grey outline marks it as the target.
  const RECT cell = Cell(grid, u"name", 4);
  auto outlined = [&] {
    plat::gdi::Recording recording;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 400, 300);
    HGDIOBJ old = SelectObject(dc, bitmap);
    recording.Clear();
    grid->Paint(dc);
    const std::string top_edge =
        ", " + std::to_string(cell.right) + ", " + std::to_string(cell.top) + ")";
    bool found = false;
    for (const std::string& c : recording.Calls())
      found |= c.rfind("LineTo", 0) == 0 && c.find(top_edge) != std::string::npos;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return found;
  };
  EXPECT_FALSE(outlined());
  SendDrag(grid, kDragEnterMessage, Middle(cell));
  EXPECT_TRUE(outlined());
  SendMessageW(grid->EngineWindow(), kDragLeaveMessage, 0, 0);
  EXPECT_FALSE(outlined());
  Sink().Clear();
  const plat::win::DragResult r =
      plat::win::DragTextOnto(grid->EngineWindow(), Middle(Cell(grid, u"name", 4)), u"From far");
  EXPECT_EQ(r.result, DRAGDROP_S_DROP);
  ASSERT_EQ(Count(Sink(), MGEVENT_OnDrop), 1u);
  const auto& drop = Sink().calls().back();
  EXPECT_EQ(Text(drop.args[0]), u"name");
  EXPECT_EQ(Long(drop.args[1]), 4);
  EXPECT_EQ(Text(drop.args[2]), u"From far");
  EXPECT_EQ(grid->MouseState(), kMouseIdle);
  // Without DragDrop flag 1 the grid has no target: nothing is taken.
  CLuMGridU* plain = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kLayout}});
  EXPECT_FALSE(plain->HasDropTarget());
  Put(plain, u"DragDrop", CComVariant(LONG{1}));
  EXPECT_TRUE(plain->HasDropTarget());
}

// Held at the right edge, the grid scrolls one stop after 1010 ms, the next after 910 ms, and
// so on down to 10 ms, after which the stored period is 0 and the timer keeps its 10 ms.
TEST_F(MGridDrag, AutoScrollLadderOnTimer1) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(clock);
  std::u16string layout = u"<COLUMNINFO>";
  for (int i = 0; i < 20; ++i) {
    const std::u16string l = plat::utf8::ToUtf16(std::to_string(i * 100));
    const std::u16string r = plat::utf8::ToUtf16(std::to_string(i * 100 + 100));
    layout += u"<COLUMN id='c" + plat::utf8::ToUtf16(std::to_string(i)) +
              u"' refcolid='CODE'><HEADER left='" + l + u"' top='0' right='" + r +
              u"' bottom='20'/><VIEW left='" + l + u"' top='0' right='" + r +
              u"' bottom='20'/></COLUMN>";
  }
  layout += u"</COLUMNINFO>";
  CLuMGridU* grid = MakeDraggable(layout.c_str());
  RECT client{};
  GetClientRect(grid->EngineWindow(), &client);
  const POINT edge{client.right - 5, 50};
  SendDrag(grid, kDragEnterMessage, POINT{100, 50});
  ASSERT_EQ(grid->MouseState(), kMouseDragForeign);
  SendDrag(grid, kDragOverMessage, edge);
  EXPECT_EQ(grid->Drag().edge, 2);
  long stop = grid->HorizontalPosition();
  for (UINT period = 1010; period >= 10; period -= 100) {
    SCOPED_TRACE(period);
    clock.Advance(period - 1);
    plat::win::PumpPending();
    EXPECT_EQ(grid->HorizontalPosition(), stop);
    clock.Advance(1);
    plat::win::PumpPending();
    EXPECT_EQ(grid->HorizontalPosition(), ++stop);
    if (period == 10) break;
  }
  EXPECT_EQ(grid->Drag().period, 0u);
  clock.Advance(10);
  plat::win::PumpPending();
  EXPECT_EQ(grid->HorizontalPosition(), ++stop);
  // Leaving the band stops the timer and starts the ladder again.
  SendDrag(grid, kDragOverMessage, POINT{150, 50});
  EXPECT_EQ(grid->Drag().edge, 0);
  EXPECT_EQ(grid->Drag().period, kDragPeriodStart);
  clock.Advance(2000);
  plat::win::PumpPending();
  EXPECT_EQ(grid->HorizontalPosition(), stop);
  // Back at the edge, then away from the grid: the foreign drag scrolls no further.
  SendDrag(grid, kDragOverMessage, edge);
  SendMessageW(grid->EngineWindow(), kDragLeaveMessage, 0, 0);
  EXPECT_EQ(grid->MouseState(), kMouseIdle);
  clock.Advance(2000);
  plat::win::PumpPending();
  EXPECT_EQ(grid->HorizontalPosition(), stop);
}

// WM_USER+2 with wParam 1 copies the selection for the renderer; other values do nothing.
TEST_F(MGridDrag, SelectionCopyMessage) {
  CLuMGridU* grid = MakeDraggable();
  Click(grid, Middle(Cell(grid, u"qty", 3)));
  CMGridSelectionState state;
  SendMessageW(grid->EngineWindow(), WM_MGRID_GETSELECTION, 2, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(state.current_row, nullptr);
  SendMessageW(grid->EngineWindow(), WM_MGRID_GETSELECTION, kGetSelectionCopy,
               reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(state.cell_mode, 1);
  EXPECT_EQ(state.current_column_id, u"qty");
  EXPECT_EQ(state.current_row, grid->Tree().FindByRow(3));
  EXPECT_EQ(state.current_x, grid->FindColumn(u"qty")->view.rect.left);
}

// The window's border from the BackgroundInfo border style, made at window creation.
TEST_F(MGridDrag, WindowBorderStyles) {
  struct Case {
    const char16_t* style;  // nullptr: no BackgroundInfo
    bool border;
    LONG_PTR ex;
  };
  const Case cases[] = {{nullptr, false, WS_EX_CLIENTEDGE},
                        {u"none", false, 0},
                        {u"line", true, 0},
                        {u"sunken", false, WS_EX_CLIENTEDGE},
                        {u"raised", false, WS_EX_DLGMODALFRAME},
                        {u"frame", false, WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style ? plat::utf8::FromUtf16(c.style) : "default");
    std::vector<std::pair<std::u16string, std::u16string>> params = {{u"ColumnInfo", kLayout}};
    if (c.style)
      params.emplace_back(u"BackgroundInfo",
                          u"<BACKGROUND borderstyle='" + std::u16string(c.style) + u"'/>");
    CLuMGridU* grid = Make(params);
    HWND w = grid->EngineWindow();
    EXPECT_EQ((GetWindowLongPtrW(w, GWL_STYLE) & WS_BORDER) != 0, c.border);
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME), c.ex);
    grid->Close(OLECLOSE_NOSAVE);
  }
}

}  // namespace
}  // namespace mgridtest
