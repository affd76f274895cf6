// The tree's answers to the user, driven by synthetic mouse and keys: the click events and
// their order, one-click expansion and script's veto, right clicks and the context-menu key,
// the check boxes, and the MenuData popup with the command it returns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "listctl/tree/tree_control.h"
#include "listctl/tree/tree_menu.h"
#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "testing/loopback_server.h"
#include "testing/script_sink.h"

namespace {

// Synthetic input is posted: each helper lets the page thread take it.
void ClickAt(POINT at, plat::win::MouseButton button = plat::win::MouseButton::kLeft) {
  plat::win::Click(at, button);
  plat::win::PumpPending();
}
void DoubleClickAt(POINT at) {
  plat::win::Click(at);
  plat::win::MouseDoubleClick(at);
  plat::win::MouseUp(at);
  plat::win::PumpPending();
}
void PressKey(int vk) {
  plat::win::KeyPress(vk);
  plat::win::PumpPending();
}

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::win::MenuItemInfo;

// The window painted into a 32-bit bitmap `shift` pixels wider, drawn `shift` pixels to the
// right through the context's origin.
plat::gdi::Pixels PaintInto(HWND window, const RECT& client, int shift) {
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateBitmap(client.right + shift, client.bottom, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(memory, surface);
  if (shift != 0) SetViewportOrgEx(memory, shift, 0, nullptr);
  SendMessageW(window, WM_PAINT, reinterpret_cast<WPARAM>(memory), 0);
  SelectObject(memory, old);
  DeleteDC(memory);
  plat::gdi::Pixels pixels = plat::gdi::ReadPixels(surface);
  DeleteObject(surface);
  return pixels;
}

class TreeInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuTreeU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TreeInputParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"TreeInputParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    auto& ds = page_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    dataset_ = plat::MakeComObject<CLuDataSetU>();
    ds.SetObject(static_cast<IDataSetU*>(dataset_.get()));
    dataset_->SetClientSite(&ds.Site());
    auto& t = dataset_->Table();
    for (const char16_t* name : {u"NAME", u"KIND", u"LVL", u"BOX"})
      t.AddColumn(CComBSTR(name), CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
    for (const char16_t* line : {u"Alpha,1,0,T", u"Beta,0,1,F", u"Gamma,1,0,T"})
      t.AppendRow(line, CDataTable::kRowNormal, 0);
  }
  void TearDown() override {
    plat::win::SetMenuChooser(nullptr);
    plat::web::ClosePage(&page_);
    tree_.Release();
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }
  void Make(std::vector<std::pair<std::u16string, std::u16string>> more = {}) {
    auto& e = page_.AddElement(u"OBJECT", {{u"id", u"tree"}});
    tree_ = plat::MakeComObject<CLuTreeU>();
    e.SetObject(static_cast<ITreeU*>(tree_.get()));
    tree_->SetClientSite(&e.Site());
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__ITreeUEvents);
    CComPtr<IConnectionPoint> point;
    tree_->FindConnectionPoint(DIID__ITreeUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    std::vector<std::pair<std::u16string, std::u16string>> params = {{u"DataID", u"ds"},
                                                                     {u"TextColumn", u"NAME"},
                                                                     {u"TypeColumn", u"KIND"},
                                                                     {u"LevelColumn", u"LVL"}};
    params.insert(params.end(), more.begin(), more.end());
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    ASSERT_EQ(static_cast<IPersistPropertyBag*>(tree_.get())->Load(bag.get(), nullptr), S_OK);
    RECT r{0, 0, 200, 200};
    ASSERT_EQ(tree_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
    plat::win::PumpPending();
  }
  HWND Tree() { return tree_->TreeWindow(); }
  // A screen point in the tree's client area.
  POINT At(LONG x, LONG y) {
    POINT p{x, y};
    ClientToScreen(Tree(), &p);
    return p;
  }
  // The middle of a row's label, x pixels further right.
  POINT OnLabel(LONG row, LONG dx = 2) {
    RECT text;
    *reinterpret_cast<HTREEITEM*>(&text) = nullptr;
    EXPECT_TRUE(TreeView_GetItemRect(Tree(), tree_->ItemOfRow(row), &text, TRUE));
    return At(text.left + dx, (text.top + text.bottom) / 2);
  }
  std::vector<DISPID> Events() {
    std::vector<DISPID> out = sink_->ids();
    sink_->Clear();
    return out;
  }
  bool Expanded(LONG row) {
    return TreeView_GetItemState(Tree(), tree_->ItemOfRow(row), TVIS_EXPANDED) != 0;
  }

  plat::MessageLoop loop_;
  plat::web::Document page_;
  HWND parent_ = nullptr;
  CComPtr<CLuDataSetU> dataset_;
  CComPtr<CLuTreeU> tree_;
  CComPtr<testkit::RecordingScriptSink> sink_;
};

TEST_F(TreeInputTest, ClicksFireInOrderAndOneClickExpandsUnlessVetoed) {
  Make({{u"ExpandOneClick", u"1"}});
  sink_->Clear();
  ClickAt(OnLabel(1));
  EXPECT_EQ(Events(),
            (std::vector<DISPID>{DISPID_TREEEVT_OnSelChanged, DISPID_TREEEVT_OnClick,
                                 DISPID_TREEEVT_OnItemClick, DISPID_TREEEVT_OnExpanding}));
  EXPECT_TRUE(Expanded(1));
  // Script answers FALSE to OnExpanding: the node stays open.
  sink_->SetAnswer(DISPID_TREEEVT_OnExpanding, CComVariant(false));
  ClickAt(OnLabel(1));
  EXPECT_TRUE(Expanded(1));
  const auto& calls = sink_->calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[1].args.at(0).lVal, 1);  // OnItemClick with the row
  EXPECT_EQ(calls.back().id, DISPID_TREEEVT_OnExpanding);
  EXPECT_EQ(calls.back().args.at(0).lVal, 1);  // TVE_COLLAPSE
  EXPECT_EQ(calls.back().args.at(1).lVal, 1);  // under the mouse
  sink_->Clear();
  // Right of the text: the row is hit (OnClick) but no node's text (no OnItemClick).
  ClickAt(OnLabel(3, 120));
  EXPECT_EQ(Events(), (std::vector<DISPID>{DISPID_TREEEVT_OnClick}));
  DoubleClickAt(OnLabel(3));
  std::vector<DISPID> twice = Events();
  EXPECT_NE(std::find(twice.begin(), twice.end(), DISPID_TREEEVT_OnDblClick), twice.end());
}

TEST_F(TreeInputTest, RightClicksAndTheContextMenuKey) {
  Make();
  sink_->Clear();
  ClickAt(At(150, 180), plat::win::MouseButton::kRight);  // empty space
  EXPECT_TRUE(Events().empty());
  ClickAt(OnLabel(3), plat::win::MouseButton::kRight);
  const auto calls = sink_->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[calls.size() - 2].id, DISPID_TREEEVT_OnRClick);
  EXPECT_EQ(calls.back().id, DISPID_TREEEVT_OnContextMenu);
  EXPECT_EQ(calls.back().args.at(2).lVal, 3);
  sink_->Clear();
  SetFocus(Tree());
  PressKey(VK_APPS);
  ASSERT_FALSE(sink_->calls().empty());
  EXPECT_EQ(sink_->calls().back().id, DISPID_TREEEVT_OnContextMenu);
  EXPECT_EQ(sink_->calls().back().args.at(0).lVal, 0);
}

TEST_F(TreeInputTest, CheckBoxes) {
  Make({{u"EnableCheckBoxes", u"1"}, {u"EnableCheckBoxRef", u"BOX"}, {u"ExpandLevel", u"1"}});
  VARIANT_BOOL v = 0;
  // Row 2 is marked "F": unchecked and disabled.
  struct Step {
    const char* what;
    LONG row;
    int set;       // 1 SetCheckedBox TRUE, 2 FALSE, 3 SetEnable TRUE, 4 SetEnable FALSE, 0 none
    bool checked;  // GetCheckedBox afterwards
    bool enabled;  // GetEnableCheckBox afterwards
  };
  const Step kSteps[] = {
      {"fresh", 1, 0, false, true},           {"check", 1, 1, true, true},
      {"disable checked", 1, 4, true, false}, {"set ignored", 1, 2, true, false},
      {"enable", 1, 3, true, true},           {"enable checked again", 1, 3, false, true},
      {"ref F", 2, 0, false, false},          {"check disabled", 2, 1, false, false},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    if (s.set == 1 || s.set == 2) tree_->SetCheckedBox(s.row, s.set == 1 ? VARIANT_TRUE : 0);
    if (s.set == 3 || s.set == 4) tree_->SetEnableCheckBox(s.row, s.set == 3 ? VARIANT_TRUE : 0);
    tree_->GetCheckedBox(s.row, &v);
    EXPECT_EQ(v != 0, s.checked);
    v = 7;
    tree_->GetEnableCheckBox(s.row, &v);
    EXPECT_EQ(v != 0, s.enabled);
  }
  // A click on a disabled box tells script the unchanged state.
  RECT row2;
  TreeView_GetItemRect(Tree(), tree_->ItemOfRow(2), &row2, TRUE);
  sink_->Clear();
  ClickAt(At(row2.left - 16 - 3 - 8, (row2.top + row2.bottom) / 2));
  ASSERT_FALSE(sink_->calls().empty());
  const auto& box = sink_->calls().back();
  ASSERT_EQ(box.id, DISPID_TREEEVT_OnCheckBoxClick);
  EXPECT_EQ(box.args.at(0).boolVal, VARIANT_FALSE);
  EXPECT_EQ(box.args.at(1).lVal, 2);
  EXPECT_EQ(box.args.at(2).iVal, 1);
  // Space toggles the current row's box without an event.
  RECT row3;
  TreeView_GetItemRect(Tree(), tree_->ItemOfRow(3), &row3, TRUE);
  ClickAt(At(row3.left + 2, (row3.top + row3.bottom) / 2));
  sink_->Clear();
  PressKey(VK_SPACE);
  tree_->GetCheckedBox(3, &v);
  EXPECT_NE(v, 0);
  EXPECT_TRUE(sink_->calls().empty());
  // Off: GetCheckedBox answers FALSE whatever the states.
  tree_->put_EnableCheckBoxes(0);
  tree_->GetCheckedBox(3, &v);
  EXPECT_EQ(v, 0);
}

TEST_F(TreeInputTest, ToolTipsAndCursorsByNode) {
  dataset_->put_NameValue(1, CComBSTR(u"BOX"), CComVariant(u"WAIT"));
  dataset_->put_NameValue(3, CComBSTR(u"BOX"), CComVariant(u"pointer"));
  Make({{u"ItemToolTip", u"NAME"}, {u"ItemCursor", u"BOX"}});
  EXPECT_NE(GetWindowLongW(Tree(), GWL_STYLE) & TVS_INFOTIP, 0);
  EXPECT_EQ(plat::win::TreeView_GetInfoTip(Tree(), tree_->ItemOfRow(3)), u"Gamma");
  struct Case {
    LONG row;
    int cursor;
  };
  for (const Case& c : {Case{1, IDC_WAIT}, Case{3, IDC_HAND}}) {
    POINT at = OnLabel(c.row);
    SetCursorPos(at.x, at.y);
    SendMessageW(Tree(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Tree()), HTCLIENT);
    EXPECT_EQ(GetCursor(), MakeCursorHandle(c.cursor)) << c.row;
  }
}

// ---- MenuData ---------------------------------------------------------------------------------

std::vector<MenuItemInfo> Items(HMENU menu) { return plat::win::MenuItems(menu); }

TEST(TreeMenuTest, MenuDataTable) {
  struct Case {
    std::u16string_view data;
    std::vector<std::u16string> texts;  // top-level items ("-" a separator)
    std::vector<LONG> codes;
    std::vector<bool> grayed;
  };
  const Case kCases[] = {
      {u"A^1,B^1", {u"A", u"B"}, {0, 0}, {false, false}},
      {u"A^1^5^0,A^1^5^FALSE,A^1^5^no,A^1^5,A^1^5^f",
       {u"A", u"A", u"A", u"A", u"A"},
       {5, 5, 5, 5, 5},
       {true, true, false, false, true}},
      {u"spt^1,X^1^3", {u"-", u"X"}, {0, 3}, {false, false}},
      {u"X^2,Y^1", {u"X"}, {0}, {false}},
      {u"'a,b'^1^7", {u"a,b"}, {7}, {false}},
      {u"lonely,Z^1^-4", {u"Z"}, {-4}, {false}},
      {u"", {}, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.data.begin(), c.data.end()));
    size_t live = plat::win::LiveMenuCount();
    HMENU menu = BuildTreeMenu(ParseTreeMenuData(c.data));
    std::vector<MenuItemInfo> items = menu ? Items(menu) : std::vector<MenuItemInfo>{};
    ASSERT_EQ(items.size(), c.texts.size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (c.texts[i] == u"-") {
        EXPECT_NE(items[i].flags & MF_SEPARATOR, 0u);
        continue;
      }
      EXPECT_EQ(items[i].text, c.texts[i]);
      EXPECT_EQ(static_cast<LONG>(items[i].id), c.codes[i]);
      EXPECT_EQ((items[i].flags & MF_GRAYED) != 0, c.grayed[i]);
    }
    if (menu) DestroyMenu(menu);
    EXPECT_EQ(plat::win::LiveMenuCount(), live);
  }
}

TEST(TreeMenuTest, NestingOfTheExampleAndItsBound) {
  HMENU menu = BuildTreeMenu(
      ParseTreeMenuData(u"File^1,Open^2^101,Save^2^102^false,SPT^2,Close^2^103,Edit^1^200"));
  std::vector<MenuItemInfo> top = Items(menu);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].text, u"File");
  ASSERT_NE(top[0].submenu, nullptr);
  std::vector<MenuItemInfo> file = Items(top[0].submenu);
  ASSERT_EQ(file.size(), 4u);
  EXPECT_EQ(file[0].id, 101u);
  EXPECT_NE(file[1].flags & MF_GRAYED, 0u);
  EXPECT_NE(file[2].flags & MF_SEPARATOR, 0u);
  EXPECT_EQ(file[3].text, u"Close");
  EXPECT_EQ(top[1].id, 200u);
  DestroyMenu(menu);
  // Ever deeper levels stop nesting at the bound; the rest joins the deepest menu.
  std::u16string deep;
  for (int i = 0; i < 100; ++i) {
    std::string level = std::to_string(i);
    deep += u"L^" + std::u16string(level.begin(), level.end()) + u",";
  }
  size_t live = plat::win::LiveMenuCount();
  menu = BuildTreeMenu(ParseTreeMenuData(deep));
  int depth = 1;
  for (HMENU m = menu; (m = GetSubMenu(m, 0)) != nullptr;) ++depth;
  EXPECT_EQ(depth, kTreeMenuMaxDepth);
  DestroyMenu(menu);
  EXPECT_EQ(plat::win::LiveMenuCount(), live);
}

TEST_F(TreeInputTest, PopupReturnsItsCommand) {
  Make({{u"MenuData", u"Copy^1^7,Again^1^7,Menu^1,Sub^2^9,None^1"}});
  size_t live = plat::win::LiveMenuCount();
  UINT_PTR pick = 7;
  POINT where{};
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& request) {
    where = request.at;
    return pick;
  });
  sink_->Clear();
  tree_->TrackPopupMenu(10, 20);
  ASSERT_EQ(sink_->calls().size(), 1u);
  EXPECT_EQ(sink_->calls()[0].id, DISPID_TREEEVT_OnCommand);
  EXPECT_EQ(sink_->calls()[0].args.at(0).lVal, 7);
  EXPECT_EQ(plat::BstrView(sink_->calls()[0].args.at(1).bstrVal), u"Copy");  // the first
  EXPECT_EQ(where.x, At(10, 20).x);
  pick = 9;  // inside the submenu
  tree_->TrackPopupMenu(0, 0);
  EXPECT_EQ(plat::BstrView(sink_->calls().back().args.at(1).bstrVal), u"Sub");
  sink_->Clear();
  pick = 0;  // nothing chosen
  tree_->TrackPopupMenu(0, 0);
  EXPECT_TRUE(sink_->calls().empty());
  EXPECT_EQ(plat::win::LiveMenuCount(), live);
}

// ---- Per-node look ----------------------------------------------------------------------------

// The pixels of a paint of the tree into a memory context.
plat::gdi::Pixels PaintOf(HWND tree) {
  RECT client;
  GetClientRect(tree, &client);
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateBitmap(client.right, client.bottom, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(memory, surface);
  SendMessageW(tree, WM_PAINT, reinterpret_cast<WPARAM>(memory), 0);
  SelectObject(memory, old);
  DeleteDC(memory);
  plat::gdi::Pixels pixels = plat::gdi::ReadPixels(surface);
  DeleteObject(surface);
  return pixels;
}

// How many pixels of the rectangle have the colour (0xRRGGBB), each channel within the
// tolerance (text edges are smoothed).
int CountColour(const plat::gdi::Pixels& p, const RECT& r, uint32_t colour, int tolerance = 0) {
  auto near = [&](uint32_t a) {
    for (int shift : {0, 8, 16}) {
      int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) return false;
    }
    return true;
  };
  int n = 0;
  for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, p.height); ++y)
    for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, p.width); ++x)
      n += near(p.at(x, y));
  return n;
}

TEST_F(TreeInputTest, HoverAndSelectionColours) {
  // Row 2 is not enabled ("F" is no "0"; a second column makes it "0").
  dataset_->put_NameValue(2, CComBSTR(u"BOX"), CComVariant(u"0"));
  Make({{u"ItemForeColor", u"KIND"},
        {u"ItemEnable", u"BOX"},
        {u"ExpandLevel", u"1"},
        {u"SelectColorMode", u"-1"}});
  RECT text1, text2, text3;
  TreeView_GetItemRect(Tree(), tree_->ItemOfRow(1), &text1, TRUE);
  TreeView_GetItemRect(Tree(), tree_->ItemOfRow(2), &text2, TRUE);
  TreeView_GetItemRect(Tree(), tree_->ItemOfRow(3), &text3, TRUE);
  // The mouse over row 1: its text in the hover colour (COLORREF 0xFF0000, blue).
  SendMessageW(Tree(), WM_MOUSEMOVE, 0, PointToLParam(text1.left + 3, text1.top + 3));
  EXPECT_EQ(tree_->HoverItem(), tree_->ItemOfRow(1));
  plat::gdi::Pixels p = PaintOf(Tree());
  EXPECT_GT(CountColour(p, text1, 0x0000FF, 100), 5);
  EXPECT_GT(CountColour(p, text1, 0x0000FE), 3);  // its line
  // A node that is not enabled never takes the hover colours.
  SendMessageW(Tree(), WM_MOUSEMOVE, 0, PointToLParam(text2.left + 3, text2.top + 3));
  p = PaintOf(Tree());
  EXPECT_EQ(CountColour(p, text2, 0x0000FF, 100), 0);
  EXPECT_EQ(CountColour(p, text1, 0x0000FF, 100), 0);
  SendMessageW(Tree(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(tree_->HoverItem(), nullptr);
  // The selection of a focused tree: white on 0xC56A31; without the focus black on 0xD8E9EC.
  TreeView_SelectItem(Tree(), tree_->ItemOfRow(3));
  SetFocus(Tree());
  p = PaintOf(Tree());
  EXPECT_GT(CountColour(p, text3, 0x316AC5), 20);
  EXPECT_GT(CountColour(p, text3, 0xFFFFFF, 60), 5);
  SetFocus(parent_);
  p = PaintOf(Tree());
  EXPECT_GT(CountColour(p, text3, 0xECE9D8), 20);
  EXPECT_GT(CountColour(p, text3, 0x000000, 60), 5);
}

// ---- The background picture -------------------------------------------------------------------

// A 24-bit BMP of w x h pixels coloured by colour(x, y) (0xRRGGBB).
template <class Colour>
std::string Bmp(int w, int h, Colour colour) {
  const int stride = (w * 3 + 3) / 4 * 4;
  const uint32_t size = 54 + static_cast<uint32_t>(stride * h);
  std::string b;
  auto u16 = [&](uint32_t v) { b.push_back(char(v & 0xFF)), b.push_back(char(v >> 8 & 0xFF)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  b += "BM";
  u32(size), u32(0), u32(54);
  u32(40), u32(static_cast<uint32_t>(w)), u32(static_cast<uint32_t>(h)), u16(1), u16(24);
  u32(0), u32(static_cast<uint32_t>(stride * h)), u32(2835), u32(2835), u32(0), u32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = colour(x, y);
      b.push_back(char(c & 0xFF)), b.push_back(char(c >> 8 & 0xFF)), b.push_back(char(c >> 16));
    }
    b.append(static_cast<size_t>(stride - w * 3), '\0');
  }
  return b;
}

std::string Served(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(TreeInputTest, BackgroundIsTiledFromTheFirstRootAndReplacedWhole) {
  using namespace std::chrono_literals;
  testkit::LoopbackServer server;
  // 40 x 30 tiles: red in the top row of each tile, blue in its left column below, green in
  // the rest.
  server.AddReply(Served(Bmp(40, 30, [](int x, int y) {
    return y == 0 ? 0xFF0000u : x == 0 ? 0x0000FFu : 0x00FF00u;
  })));
  Make({{u"ExpandLevel", u"1"}});
  tree_->put_BackImage(CComBSTR(plat::utf8::ToUtf16(server.Url("/back.bmp"))));
  ASSERT_TRUE(loop_.PumpUntil([&] { return tree_->BackLoader() == nullptr; }, 60000ms));
  ASSERT_NE(tree_->BackBitmap(), nullptr);
  // Rows of 100 pixels, so that the tree scrolls.
  SendMessageW(Tree(), TVM_SETITEMHEIGHT, 100, 0);
  RECT client;
  GetClientRect(Tree(), &client);
  auto paint = [&] { return PaintInto(Tree(), client, 0); };
  plat::gdi::Pixels pixels = paint();
  const int x = client.right - 3;  // right of every text
  EXPECT_EQ(pixels.at(x, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(pixels.at(x, 1) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(pixels.at(x, 30) & 0xFFFFFF, 0xFF0000u);
  // Across, the tiles start at the left edge.
  const int tile_left = x / 40 * 40;
  EXPECT_EQ(pixels.at(tile_left, 1) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(pixels.at(tile_left - 1, 1) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(pixels.at(tile_left + 1, 1) & 0xFFFFFF, 0x00FF00u);
  SendMessageW(Tree(), WM_VSCROLL, SB_LINEDOWN, 0);
  pixels = paint();
  EXPECT_EQ(pixels.at(x, 20) & 0xFFFFFF, 0xFF0000u);  // the root's row starts at -100
  // A second picture while a first download still runs: only the second shows.
  testkit::LoopbackServer slow, fast;
  testkit::LoopbackServer::Reply late;
  late.pieces = {{Served(Bmp(4, 4, [](int, int) { return 0x0000FFu; })), 300ms}};
  slow.AddReply(std::move(late));
  fast.AddReply(Served(Bmp(4, 4, [](int, int) { return 0xFFFF00u; })));
  tree_->put_BackImage(CComBSTR(plat::utf8::ToUtf16(slow.Url("/a.bmp"))));
  tree_->put_BackImage(CComBSTR(plat::utf8::ToUtf16(fast.Url("/b.bmp"))));
  ASSERT_TRUE(loop_.PumpUntil([&] { return tree_->BackLoader() == nullptr; }, 60000ms));
  loop_.PumpUntil([&] { return slow.WaitForConnections(1, 0ms); }, 2000ms);
  loop_.PumpUntil([] { return false; }, 50ms);
  EXPECT_EQ(plat::gdi::ReadPixels(tree_->BackBitmap()).at(0, 0) & 0xFFFFFF, 0xFFFF00u);
  // An empty BackImage removes the background at once.
  tree_->put_BackImage(CComBSTR(u""));
  EXPECT_EQ(tree_->BackBitmap(), nullptr);
}

// On a page of its own colour the tree's background is that colour, and the picture shows
// wherever the tree left it: beside and between its rows too, not only right of them.
TEST_F(TreeInputTest, BackgroundPictureShowsOnAPageOfItsOwnColour) {
  using namespace std::chrono_literals;
  testkit::LoopbackServer server;
  server.AddReply(Served(Bmp(8, 8, [](int, int) { return 0x00FF00u; })));
  page_.SetBackColor(0xF4F4F4);
  Make({{u"ExpandLevel", u"1"}});
  tree_->put_BackImage(CComBSTR(plat::utf8::ToUtf16(server.Url("/back.bmp"))));
  ASSERT_TRUE(loop_.PumpUntil([&] { return tree_->BackLoader() == nullptr; }, 60000ms));
  RECT client;
  GetClientRect(Tree(), &client);
  const plat::gdi::Pixels pixels = PaintInto(Tree(), client, 0);
  RECT first;
  ASSERT_TRUE(TreeView_GetItemRect(Tree(), TreeView_GetRoot(Tree()), &first, TRUE));
  for (const POINT at : {POINT{1, 1}, POINT{first.right + 2, first.top + 1},
                         POINT{client.right - 3, client.bottom - 3}}) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    EXPECT_EQ(pixels.at(at.x, at.y) & 0xFFFFFF, 0x00FF00u);
  }
}

// Painted into a 32-bit context at its device origin the tree lays the tile right of its rows
// straight into the context; through a context whose origin is moved it paints off screen and
// copies. Both give the same picture, styled texts, selection and a scrolled tile included.
TEST_F(TreeInputTest, BackgroundPictureIsTheSameDrawnInPlaceOrOffScreen) {
  using namespace std::chrono_literals;
  testkit::LoopbackServer server;
  server.AddReply(Served(Bmp(40, 30, [](int x, int y) {
    return y == 0 ? 0xFF0000u : (x + y) % 7 == 0 ? 0xD0E0F0u : 0x20C040u + x * 3;
  })));
  Make({{u"ExpandLevel", u"1"}, {u"ItemForeColor", u"BOX"}});
  tree_->put_BackImage(CComBSTR(plat::utf8::ToUtf16(server.Url("/back.bmp"))));
  ASSERT_TRUE(loop_.PumpUntil([&] { return tree_->BackLoader() == nullptr; }, 60000ms));
  ASSERT_NE(tree_->BackBitmap(), nullptr);
  SendMessageW(Tree(), TVM_SETITEMHEIGHT, 80, 0);  // three rows that scroll
  TreeView_SelectItem(Tree(), tree_->ItemOfRow(2));
  RECT client;
  GetClientRect(Tree(), &client);
  auto paint = [&](int shift) { return PaintInto(Tree(), client, shift); };
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step);
    const plat::gdi::Pixels in_place = paint(0), copied = paint(1);
    int differing = 0;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x)
        differing += (in_place.at(x, y) & 0xFFFFFF) != (copied.at(x + 1, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    // The tile's top row at the first root's row top, 80 pixels up after the scroll.
    EXPECT_EQ(in_place.at(client.right - 2, step ? 10 : 0) & 0xFFFFFF, 0xFF0000u);
    SendMessageW(Tree(), WM_VSCROLL, SB_LINEDOWN, 0);
  }
}

}  // namespace
