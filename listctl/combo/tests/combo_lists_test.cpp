// The combo's drop-down lists as a user meets them: synthetic mouse input and keys through
// the page's key path open, pick, cancel and search with the events in their order; the
// size and place of an open list; the keystroke filter; focus and the input method; text
// dropped on the field; the members Text, ShowList, ShowSearchCol and GetItemCount; and the
// drawing of rows, header and face on the recording backend.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "listctl/combo/combo_control.h"
#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/gdi/surface.h"
#include "platform/web/html_page.h"
#include "platform/web/page_pump.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/drag_drop.h"
#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/key_text.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "testing/key_pump.h"
#include "testing/script_sink.h"

namespace {

using plat::CComPtr;
using plat::CComVariant;
using Params = std::vector<std::pair<std::u16string, std::u16string>>;

// North, South, East by NAME, searched by NAME, in an editable multi-column combo.
const Params kCities = {{u"ComboStyle", u"2"},
                        {u"CBDataColumns", u"CODE,NAME"},
                        {u"ListExprFormat", u"CODE^0^40,NAME^0^100"},
                        {u"CBData", u"01^North,02^South,03^East,04^Southwest"},
                        {u"SearchColumn", u"NAME"},
                        {u"BindColumn", u"CODE"}};

std::string EventName(const testkit::RecordingScriptSink::Call& call) {
  static const char* const kNames[] = {"",           "Error",        "CloseUp",       "DropDown",
                                       "KeyDown",    "KillFocus",    "SelChange",     "EditUpdate",
                                       "KeyUp",      "SetFocus",     "SearchSuccess", "SearchFail",
                                       "SelChange2", "DataDropAfter"};
  std::string name = call.id > 0 && call.id < 14 ? kNames[call.id] : "?";
  if (!call.args.empty()) {
    CComVariant text;
    VariantChangeType(&text, &call.args[0], 0, VT_BSTR);
    std::u16string_view v = plat::BstrView(text.bstrVal);
    name += "(" + std::string(v.begin(), v.end()) + ")";
  }
  return name;
}

class ComboListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuComboU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ComboListsParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"ComboListsParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400,
                              300, nullptr, nullptr, nullptr, nullptr);
    plat::win::ResetInput();
  }
  void TearDown() override {
    plat::web::ClosePage(&page_);
    combo_.Release();
    DestroyWindow(parent_);
    plat::win::PumpPending();
    plat::win::ResetInput();
    // The floating lists go with the control.
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
  }

  // The combo "cbo" with the PARAMs, in place at (0, 0) of the parent, 200 x 22.
  CLuComboU* Make(const Params& params) {
    plat::web::Element& e = page_.AddElement(u"OBJECT", {{u"id", u"cbo"}});
    combo_ = plat::MakeComObject<CLuComboU>();
    e.SetObject(static_cast<IComboU*>(combo_.get()));
    combo_->SetClientSite(&e.Site());
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IComboUEvents);
    CComPtr<IConnectionPoint> point;
    combo_->FindConnectionPoint(DIID__IComboUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(combo_.get())->Load(bag.get(), nullptr), S_OK);
    RECT r{0, 0, 200, 22};
    EXPECT_EQ(combo_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
    plat::win::PumpPending();
    sink_->Clear();
    return combo_.get();
  }

  // What the page script heard since the last call.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const auto& call : sink_->calls()) out.push_back(EventName(call));
    sink_->Clear();
    return out;
  }
  IOleInPlaceActiveObject* Top() { return static_cast<IOleInPlaceActiveObject*>(combo_.get()); }
  void Focus() {
    combo_->Focus();
    plat::win::PumpPending();
    sink_->Clear();
  }
  // Keys as a person types them (key down, character, key up), through the page's key path.
  void Type(std::u16string_view keys) {
    std::vector<plat::win::TypedKey> typed;
    plat::win::KeyTextError error;
    ASSERT_TRUE(plat::win::ParseKeyText(keys, &typed, &error)) << error.text;
    plat::win::QueueTypedKeys(typed);
    plat::web::PumpPageMessages(Top());
  }
  void Press(std::initializer_list<int> keys) { testkit::PressKeys(Top(), keys); }
  LONG Index() {
    LONG index = 0;
    combo_->get_Index(&index);
    return index;
  }
  std::u16string TextOf() {
    BSTR text = nullptr;
    combo_->get_Text(&text);
    std::u16string out(plat::BstrView(text));
    SysFreeString(text);
    return out;
  }
  // A screen point of the main list's entry.
  POINT Entry(HWND list, int entry) {
    RECT r;
    GetWindowRect(list, &r);
    return POINT{r.left + 10, r.top + 1 + entry * static_cast<int>(combo_->ItemHeight()) + 3};
  }
  POINT FieldPoint() {
    RECT r;
    GetWindowRect(combo_->FieldWindow(), &r);
    return POINT{r.right - 5, r.top + 5};
  }
  void Click(POINT p) {
    plat::win::Click(p);
    plat::win::PumpPending();
  }

  plat::web::Document page_;
  HWND parent_ = nullptr;
  CComPtr<CLuComboU> combo_;
  CComPtr<testkit::RecordingScriptSink> sink_;
};

// ---- Size and place -------------------------------------------------------------------------

TEST(ComboListMeasureTest, HeightAndScrollBarAllowanceFollowListCount) {
  struct Case {
    LONG list_count, count;
    bool search;
    LONG width, height;
  };
  // Item height 20, list height 400 (19 rows shown at most: 20 * 19 + 2 = 382), widths 150/200.
  const Case kCases[] = {
      {-1, 3, false, 200, 62},   {-1, 0, false, 200, 382}, {-1, 19, false, 200, 382},
      {-1, 25, false, 218, 382}, {5, 20, false, 218, 102}, {5, 3, false, 200, 62},
      {5, 5, false, 200, 102},   {0, 18, false, 200, 362}, {-1, 0, true, 200, 382},
      {3, 2, true, 200, 42},     {3, 7, true, 218, 62},    {-1, 30, true, 218, 382},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.list_count) + " " + std::to_string(c.count) +
                 (c.search ? " search" : ""));
    ComboListMetrics m;
    m.item_height = 20;
    m.list_height = 400;
    m.list_width = 150;
    m.control_width = 200;
    m.list_count = c.list_count;
    m.count = c.count;
    m.search = c.search;
    SIZE size = MeasureComboList(m);
    EXPECT_EQ(size.cx, c.width);
    EXPECT_EQ(size.cy, c.height);
  }
  ComboListMetrics zero;  // no item height yet: no division by zero
  zero.count = 3;
  EXPECT_GT(MeasureComboList(zero).cy, 0);
}

TEST(ComboListMeasureTest, BelowOrAboveTheFieldWithTheHeaderRow) {
  const RECT field{100, 500, 300, 522};
  // Below the field.
  ComboListPlace p = PlaceComboList(field, SIZE{200, 102}, 0, 1080, 1920);
  EXPECT_FALSE(p.above);
  EXPECT_EQ(p.list.top, 522);
  EXPECT_EQ(p.list.left, 100);
  // Near the desktop's bottom: above the field.
  p = PlaceComboList(RECT{100, 1000, 300, 1022}, SIZE{200, 102}, 0, 1080, 1920);
  EXPECT_TRUE(p.above);
  EXPECT_EQ(p.list.bottom, 1000);
  // A header of 30: the list half + 1 lower, the header at the field's bottom, one row of 15.
  p = PlaceComboList(field, SIZE{200, 102}, 30, 1080, 1920);
  EXPECT_EQ(p.list.top, 522 + 16);
  EXPECT_EQ(p.header.top, 522);
  EXPECT_EQ(p.header.bottom - p.header.top, 15 + 2);
  // HeaderHeight 800 counts as 500; the list is pulled back onto the virtual screen.
  p = PlaceComboList(RECT{1800, 100, 2000, 122}, SIZE{200, 102}, 800, 1080, 1920);
  EXPECT_EQ(p.list.top, 122 + 251);
  EXPECT_EQ(p.list.right, 1920);
  // Above the field with a header: the header goes above the list.
  p = PlaceComboList(RECT{100, 1000, 300, 1022}, SIZE{200, 102}, 30, 1080, 1920);
  EXPECT_EQ(p.list.top, 1000 - 102);
  EXPECT_EQ(p.header.top, 1000 - 15 - 102);
}

TEST(ComboThemeTest, WithoutTheVisualStyleLibraryTheReplacementsAnswer) {
  UxThemeLibrary::Unload();
  EXPECT_FALSE(UxThemeLibrary::Attempted());
  EXPECT_FALSE(UxThemeLibrary::IsAppThemed());  // loads once, and fails
  EXPECT_TRUE(UxThemeLibrary::Attempted());
  EXPECT_FALSE(UxThemeLibrary::Load());  // no second attempt
  EXPECT_EQ(UxThemeLibrary::OpenThemeData(nullptr, u"COMBOBOX"), nullptr);
  EXPECT_EQ(UxThemeLibrary::CloseThemeData(nullptr), E_FAIL);
  EXPECT_EQ(UxThemeLibrary::DrawThemeBackground(nullptr, nullptr, 0, 1, nullptr, nullptr), E_FAIL);
  CThemeHandle handle;
  handle.Open(nullptr, u"COMBOBOX");
  EXPECT_EQ(handle.Handle(), nullptr);
  EXPECT_FALSE(IsWindowsXP());
  UxThemeLibrary::Unload();  // forgets the attempt
  EXPECT_FALSE(UxThemeLibrary::Attempted());
}

TEST_F(ComboListsTest, OpenListIsTopLevelAndMeasuredFromListCount) {
  Params params = kCities;
  params.push_back({u"ListCount", u"2"});
  Make(params);
  ASSERT_EQ(combo_->ShowList(), S_OK);
  HWND list = combo_->MainList();
  EXPECT_EQ(plat::win::ClassNameOf(list), u"ComboLBox");
  EXPECT_EQ(GetParent(list), nullptr);  // floats above the page
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(GetWindowLongW(list, GWL_EXSTYLE) & WS_EX_TOPMOST, static_cast<LONG>(WS_EX_TOPMOST));
  RECT r, field;
  GetWindowRect(list, &r);
  GetWindowRect(combo_->FieldWindow(), &field);
  EXPECT_EQ(r.top, field.bottom);
  EXPECT_EQ(r.left, field.left);
  EXPECT_EQ(r.bottom - r.top, 2 * combo_->ItemHeight() + 2);
  EXPECT_EQ(r.right - r.left, 200 + 18);  // four items, two rows: a scroll bar
  EXPECT_EQ(GetCapture(), list);
  EXPECT_EQ(Events(), std::vector<std::string>{"DropDown"});
  // Near the desktop's bottom the list opens above the field.
  Click(POINT{700, 700});
  plat::win::ScopedSystemMetric low_desktop(SM_CYSCREEN, 150);
  combo_->ShowList();
  GetWindowRect(list, &r);
  EXPECT_EQ(r.bottom, field.top);
  // An open list is measured and placed again when its items are rebuilt.
  combo_->put_ListCount(-1);
  combo_->put_CBData(plat::CComBSTR(u"01^North"));
  combo_->ResetData();
  GetWindowRect(list, &r);
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(r.bottom - r.top, combo_->ItemHeight() + 2);
  EXPECT_EQ(r.top, field.bottom);  // short enough now to open below
}

// ---- Mouse -----------------------------------------------------------------------------------

TEST_F(ComboListsTest, ClickOpensHoverHighlightsOutsideClickRestores) {
  Params params = kCities;
  params.push_back({u"Index", u"0"});
  Make(params);
  Click(FieldPoint());
  HWND list = combo_->MainList();
  ASSERT_TRUE(IsWindowVisible(list)) << ::testing::PrintToString(Events());
  EXPECT_EQ(GetCapture(), list);
  EXPECT_EQ(Events(), std::vector<std::string>{"DropDown"});
  // Hovering highlights without committing.
  plat::win::MouseMove(Entry(list, 2));
  plat::win::PumpPending();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(combo_->StoredIndex(), 0);
  EXPECT_TRUE(Events().empty());
  // A click outside brings the saved entry back and closes.
  Click(POINT{700, 700});
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(Events(), std::vector<std::string>{"CloseUp"});
}

TEST_F(ComboListsTest, ClickOnAnEntryPicksIt) {
  Make(kCities);
  Click(FieldPoint());
  Events();
  Click(Entry(combo_->MainList(), 1));
  EXPECT_FALSE(IsWindowVisible(combo_->MainList()));
  EXPECT_EQ(Index(), 1);
  EXPECT_EQ(plat::win::WindowText(combo_->EditWindow()), u"South");
  // A pick commits first (no OnSelChange2 for it), then the close-up sees the change.
  EXPECT_EQ(Events(), (std::vector<std::string>{"SelChange", "SelChange2", "CloseUp"}));
  BSTR value = nullptr;
  combo_->get_BindColVal(&value);
  EXPECT_EQ(plat::BstrView(value), u"02");
  SysFreeString(value);
}

TEST_F(ComboListsTest, ScrollBarPressScrollsAndKeepsTheListOpen) {
  Params params = kCities;
  params.push_back({u"ListCount", u"2"});
  Make(params);
  combo_->ShowList();
  HWND list = combo_->MainList();
  RECT r;
  GetWindowRect(list, &r);
  Click(POINT{r.right - 3, r.bottom - 4});  // the scroll bar's lower arrow
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(GetCapture(), list);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
}

// ---- Keys ------------------------------------------------------------------------------------

TEST_F(ComboListsTest, EnterCommitsTheHighlightedEntryEscapeRestores) {
  Params params = kCities;
  params.push_back({u"Index", u"0"});
  Make(params);
  Focus();
  combo_->ShowList();
  HWND list = combo_->MainList();
  plat::win::MouseMove(Entry(list, 2));
  plat::win::PumpPending();
  Events();
  Press({VK_RETURN});
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(Index(), 2);
  EXPECT_EQ(combo_->StoredIndex(), 2);
  EXPECT_EQ(Events(), (std::vector<std::string>{"SelChange2", "CloseUp", "SelChange", "KeyDown(13)",
                                                "KeyUp(13)"}));
  // Escape: the saved entry comes back and is committed again (no change, no event).
  combo_->ShowList();
  plat::win::MouseMove(Entry(list, 3));
  plat::win::PumpPending();
  Events();
  Press({VK_ESCAPE});
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(Index(), 2);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Events(), (std::vector<std::string>{"CloseUp", "KeyDown(27)", "KeyUp(27)"}));
}

TEST_F(ComboListsTest, ArrowsInAClosedListStyleCommitAtOnce) {
  Params params = kCities;
  params[0].second = u"3";
  Make(params);
  Focus();
  Press({VK_DOWN});
  EXPECT_EQ(Index(), 0);
  EXPECT_FALSE(IsWindowVisible(combo_->MainList()));
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"SelChange", "SelChange2", "KeyDown(40)", "KeyUp(40)"}));
  Press({VK_END});
  EXPECT_EQ(Index(), 3);
  EXPECT_EQ(TextOf(), u"Southwest");
}

TEST_F(ComboListsTest, DownInAnEditableFieldOpensTheList) {
  Make(kCities);
  Focus();
  Press({VK_DOWN});
  EXPECT_TRUE(IsWindowVisible(combo_->MainList()));
  EXPECT_EQ(Index(), 0);
  // The move inside the open list commits without OnSelChange2.
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"DropDown", "SelChange", "KeyDown(40)", "KeyUp(40)"}));
  // Losing the focus closes the list.
  SetFocus(parent_);
  plat::win::PumpPending();
  EXPECT_FALSE(IsWindowVisible(combo_->MainList()));
  EXPECT_EQ(Events(), (std::vector<std::string>{"SelChange2", "CloseUp", "KillFocus"}));
}

// ---- Search ----------------------------------------------------------------------------------

TEST_F(ComboListsTest, TypedTextIsSearchedOnEnter) {
  Make(kCities);
  Focus();
  Type(u"No");
  EXPECT_EQ(Index(), -1);
  Events();
  Press({VK_RETURN});
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(plat::win::WindowText(combo_->EditWindow()), u"North");
  EXPECT_EQ(Events(), (std::vector<std::string>{"SelChange", "SelChange2", "SearchSuccess(1)",
                                                "KeyDown(13)", "KeyUp(13)"}));

  // Two matches open the search list with them.
  SendMessageW(combo_->EditWindow(), EM_SETSEL, 0, -1);
  Type(u"so");
  Events();
  Press({VK_RETURN});
  HWND search = combo_->SearchList();
  ASSERT_TRUE(IsWindowVisible(search));
  EXPECT_FALSE(IsWindowVisible(combo_->MainList()));
  EXPECT_EQ(combo_->Matches(), (std::vector<LONG>{1, 3}));
  EXPECT_EQ(SendMessageW(search, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(GetCapture(), search);
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"SearchSuccess(2)", "DropDown", "KeyDown(13)", "KeyUp(13)"}));
  LONG count = 0;
  combo_->GetItemCount(2, &count);
  EXPECT_EQ(count, 4);  // the main list exists
  // Down and Enter in the search list pick its second entry: display position 3.
  Press({VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_FALSE(IsWindowVisible(search));
  EXPECT_EQ(Index(), 3);
  EXPECT_EQ(plat::win::WindowText(combo_->EditWindow()), u"Southwest");

  // No match with nothing selected fails.
  SendMessageW(combo_->EditWindow(), EM_SETSEL, 0, -1);
  Type(u"x");
  Events();
  Press({VK_RETURN});
  EXPECT_EQ(Events(), (std::vector<std::string>{"SearchFail", "KeyDown(13)", "KeyUp(13)"}));
}

// A chosen item shows in the focused field as a choice does in any combo box: its whole text
// selected, the caret after it, whether a typed search found it, the search list or the main
// list gave it. The field's picture has the text on the highlight, and no caret bar in it.
TEST_F(ComboListsTest, AChoiceShowsSelectedInTheField) {
  struct Case {
    const char* how;
    std::vector<std::u16string_view> keys;  // typed in turn into the focused field
    std::u16string_view text;
  };
  const Case kCases[] = {
      {"a typed search with one match", {u"No{ENTER}"}, u"North"},
      {"the search list", {u"so{ENTER}", u"{DOWN}{DOWN}{ENTER}"}, u"Southwest"},
      {"the main list", {u"{DOWN}{DOWN}{DOWN}{ENTER}"}, u"East"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.how);
    Make(kCities);
    Focus();
    for (std::u16string_view keys : c.keys) Type(keys);
    plat::win::PumpPending();
    HWND edit = combo_->EditWindow();
    ASSERT_EQ(plat::win::WindowText(edit), c.text);
    EXPECT_EQ(GetFocus(), edit);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, c.text.size());
    plat::win::PaintWindowTree(edit);
    HDC dc = plat::win::WindowSurface(edit)->CreateDC();
    RECT client;
    GetClientRect(edit, &client);
    // The text in the highlight's colours; the only dark ink is the caret's bar after it.
    int highlight = 0;
    LONG highlight_right = 0, dark_left = client.right;
    for (LONG y = 0; y < client.bottom; ++y) {
      for (LONG x = 0; x < client.right; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        if (c == GetSysColor(COLOR_HIGHLIGHT)) {
          ++highlight;
          highlight_right = std::max(highlight_right, x + 1);
        }
        if (GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80)
          dark_left = std::min(dark_left, x);
      }
    }
    EXPECT_GT(highlight, 30);
    EXPECT_GE(dark_left, highlight_right - 1);
    ReleaseDC(nullptr, dc);
    plat::web::ClosePage(&page_);
    combo_.Release();
    plat::win::PumpPending();
  }
}

TEST_F(ComboListsTest, SearchSelectionAndSeveralSearchColumns) {
  Params params = kCities;
  params.push_back({u"SearchSelection", u"0"});
  Make(params);
  SetWindowTextW(combo_->EditWindow(), u"nor");
  LONG count = 0;
  ASSERT_EQ(combo_->ShowSearchCol(&count), S_OK);
  EXPECT_EQ(count, 1);  // one match, shown in the search list instead of being selected
  EXPECT_TRUE(IsWindowVisible(combo_->SearchList()));
  EXPECT_EQ(Index(), -1);
  // An open list is no hindrance to an empty search.
  SetWindowTextW(combo_->EditWindow(), u"");
  ASSERT_EQ(combo_->ShowSearchCol(&count), S_OK);
  EXPECT_EQ(count, 0);

  CComboItems items;
  ComboItemSettings s;
  s.style = kComboMultiEdit;
  s.cb_data_columns = u"CODE,NAME";
  s.list_expr_format = u"CODE,NAME";
  items.SetSearchColumn(u"CODE NAME");
  items.ParseItemText(s, u"01^North,02^South,13^East");
  EXPECT_EQ(items.Search(u"1"), (std::vector<LONG>{2}));
  EXPECT_EQ(items.Search(u"0"), (std::vector<LONG>{0, 1}));
  EXPECT_EQ(items.Search(u"EA"), (std::vector<LONG>{2}));
  EXPECT_EQ(items.Search(u"orth"), (std::vector<LONG>{}));
}

// ---- The keystroke filter ------------------------------------------------------------------

TEST_F(ComboListsTest, EditModesBlockKeysAndLetterCaseFollowsUpperCase) {
  struct Case {
    const char16_t* mode;
    int key;
    bool passes;
  };
  const Case kCases[] = {
      {u"numeric", 'A', false},    {u"numeric", '5', true},       {u"numeric", VK_NUMPAD0, true},
      {u"numeric", VK_BACK, true}, {u"numeric", VK_DELETE, true}, {u"alpha", '5', false},
      {u"alpha", 'A', true},       {u"native", 'A', false},       {u"native", VK_F12, true},
      {u"normal", '5', true},
  };
  Params params = kCities;
  params.push_back({u"UpperCase", u"1"});
  Make(params);
  Focus();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.mode, c.mode + std::char_traits<char16_t>::length(c.mode)) + " " +
                 std::to_string(c.key));
    combo_->put_Edit(plat::CComBSTR(c.mode));
    MSG msg{};
    msg.hwnd = combo_->EditWindow();
    msg.message = WM_KEYDOWN;
    msg.wParam = static_cast<WPARAM>(c.key);
    sink_->Clear();
    const HRESULT hr = combo_->TranslateAccelerator(&msg);
    EXPECT_EQ(hr == S_OK, !c.passes);  // a blocked key is consumed
    EXPECT_EQ(Events().size(), c.passes ? 1u : 0u);
  }
  EXPECT_TRUE(GetWindowLongW(combo_->EditWindow(), GWL_STYLE) & ES_UPPERCASE);
  Type(u"ab");
  EXPECT_EQ(plat::win::WindowText(combo_->EditWindow()), u"AB");
  // Typed through the key path, numeric keeps the digits only.
  combo_->put_Edit(plat::CComBSTR(u"numeric"));
  SendMessageW(combo_->EditWindow(), EM_SETSEL, 0, -1);
  Type(u"x7");
  EXPECT_EQ(plat::win::WindowText(combo_->EditWindow()), u"7");
  combo_->put_Edit(plat::CComBSTR(u"normal"));
  SetWindowTextW(combo_->EditWindow(), u"AB");
  // Ctrl+C copies the field's text.
  SendMessageW(combo_->EditWindow(), EM_SETSEL, 0, -1);
  plat::win::SetKeyDown(VK_CONTROL, true);
  MSG copy{};
  copy.message = WM_KEYDOWN;
  copy.wParam = 'C';
  EXPECT_EQ(combo_->TranslateAccelerator(&copy), S_OK);
  plat::win::SetKeyDown(VK_CONTROL, false);
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(data))), u"AB");
  GlobalUnlock(data);
  CloseClipboard();
}

TEST_F(ComboListsTest, FocusAndTheInputMethodFollowLanguage) {
  Params params = kCities;
  params.push_back({u"Language", u"1"});
  Make(params);
  Focus();
  HIMC context = ImmGetContext(combo_->EditWindow());
  DWORD conversion = 0, sentence = 0;
  ImmGetConversionStatus(context, &conversion, &sentence);
  EXPECT_EQ(conversion & IME_CMODE_NATIVE, IME_CMODE_NATIVE);
  EXPECT_TRUE(combo_->UIActive());
  EXPECT_EQ(GetFocus(), combo_->EditWindow());
  // Language 2: the input method's processing key switches to alphanumeric and is consumed.
  combo_->put_Language(2);
  MSG msg{};
  msg.message = WM_KEYDOWN;
  msg.wParam = 229;
  EXPECT_EQ(combo_->TranslateAccelerator(&msg), S_OK);
  ImmGetConversionStatus(context, &conversion, &sentence);
  EXPECT_EQ(conversion & (IME_CMODE_NATIVE | IME_CMODE_KATAKANA), 0u);
  ImmReleaseContext(combo_->EditWindow(), context);
  // A text the control sets in the field cancels a composition under way.
  plat::win::ImeCompose(combo_->EditWindow(), u"\uAC00");
  ASSERT_TRUE(plat::win::ImeComposing(combo_->EditWindow()));
  combo_->put_Index(2);
  EXPECT_FALSE(plat::win::ImeComposing(combo_->EditWindow()));
  EXPECT_EQ(plat::win::WindowText(combo_->EditWindow()), u"East");
}

// ---- Dropped text ----------------------------------------------------------------------------

TEST_F(ComboListsTest, DroppedTextLandsInAnEditableField) {
  Make(kCities);
  ASSERT_NE(combo_->FieldDropTarget(), nullptr);
  EXPECT_TRUE(combo_->FieldDropTarget()->Registered());
  auto result = plat::win::DragTextOnto(combo_->FieldWindow(), POINT{20, 5}, u"Westend");
  EXPECT_EQ(result.result, DRAGDROP_S_DROP);
  EXPECT_EQ(result.effect, static_cast<DWORD>(DROPEFFECT_COPY));
  plat::win::PumpPending();
  EXPECT_EQ(plat::win::WindowText(combo_->EditWindow()), u"Westend");
  EXPECT_EQ(Index(), -1);
  EXPECT_EQ(Events(), (std::vector<std::string>{"EditUpdate", "DataDropAfter(Westend)"}));
}

TEST_F(ComboListsTest, ListStylesRefuseDrops) {
  Params params = kCities;
  params[0].second = u"3";
  Make(params);
  auto result = plat::win::DragTextOnto(combo_->FieldWindow(), POINT{20, 5}, u"Westend");
  EXPECT_EQ(result.effect, static_cast<DWORD>(DROPEFFECT_NONE));
  plat::win::PumpPending();
  EXPECT_TRUE(Events().empty());
}

// ---- Members ---------------------------------------------------------------------------------

TEST_F(ComboListsTest, TextAndItemCounts) {
  Params params = kCities;
  params[0].second = u"3";
  Make(params);
  EXPECT_EQ(combo_->put_Text(plat::CComBSTR(u"so")), S_OK);
  EXPECT_EQ(Index(), 1);  // the first entry that begins with it, not committed
  EXPECT_EQ(combo_->StoredIndex(), -1);
  EXPECT_EQ(TextOf(), u"South");  // a list style reads the item's text
  combo_->put_Text(plat::CComBSTR(u"zz"));
  EXPECT_EQ(Index(), -1);
  LONG count = -1;
  combo_->GetItemCount(1, &count);
  EXPECT_EQ(count, 4);
  combo_->GetItemCount(3, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(combo_->SearchList(), nullptr);  // list styles have no search list
}

// A field without entries makes its drop-down windows only when they are first needed, and
// answers as their empty main list until then; the lists made late carry the field's font and
// item height as lists made with the field do, and hold the entries given since.
TEST_F(ComboListsTest, EmptyFieldMakesItsListsWhenFirstNeeded) {
  Params params = kCities;
  params.erase(params.begin() + 3);  // no CBData
  Make(params);
  const size_t with_field = plat::win::LiveWindowCount();
  EXPECT_EQ(combo_->put_Index(2), S_OK);
  EXPECT_EQ(Index(), -1);  // no entry to select
  LONG count = -1;
  combo_->GetItemCount(1, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(plat::win::LiveWindowCount(), with_field);
  EXPECT_EQ(combo_->put_CBData(plat::CComBSTR(u"01^North,02^South")), S_OK);
  EXPECT_EQ(plat::win::LiveWindowCount(), with_field + 3);  // main list, search list, header
  EXPECT_EQ(SendMessageW(combo_->MainList(), LB_GETCOUNT, 0, 0), 2);
  for (HWND list : {combo_->MainList(), combo_->SearchList()}) {
    EXPECT_EQ(SendMessageW(list, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(combo_->FieldFont()));
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), combo_->ItemHeight());
  }
  Events();
  EXPECT_EQ(combo_->ShowList(), S_OK);
  EXPECT_TRUE(IsWindowVisible(combo_->MainList()));
  EXPECT_EQ(Events(), (std::vector<std::string>{"DropDown"}));
}

// ---- Drawing ---------------------------------------------------------------------------------

TEST_F(ComboListsTest, RowsDrawColumnsGridLinesAndDisabledColours) {
  Params params = kCities;
  params[2].second = u"CODE^0^40,SKIP^0^0,NAME^0^100";
  params[1].second = u"CODE,SKIP,NAME";
  params[3].second = u"01^x^North,02^y^South";
  params.push_back({u"DisableBackColor", u""});
  Make(params);
  combo_->ShowList();
  plat::gdi::Recording recording;
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_LISTBOX;
  item.CtlID = kComboListId;
  item.itemID = 0;
  item.itemAction = ODA_DRAWENTIRE;
  item.hwndItem = combo_->MainList();
  item.hDC = GetDC(nullptr);
  item.rcItem = RECT{0, 20, 200, 40};
  combo_->DrawListItem(item);
  const std::string drawn = recording.Text();
  // Column one, then column three beside it with the grid line before it; "x" never shows.
  EXPECT_NE(drawn.find("\"01\""), std::string::npos);
  EXPECT_NE(drawn.find("\"North\""), std::string::npos);
  EXPECT_EQ(drawn.find("\"x\""), std::string::npos);
  EXPECT_NE(drawn.find("MoveToEx(dc1, 43, 20)"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("MoveToEx(dc1, 0, 39)"), std::string::npos) << drawn;  // row's bottom
  // Disabled: grey text on the disabled colour, here the parse failure value of "".
  EXPECT_EQ(combo_->DisabledColour(), static_cast<COLORREF>(-1));
  combo_->put_Enable(VARIANT_FALSE);
  recording.Clear();
  combo_->DrawListItem(item);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  char expected[64];
  std::snprintf(expected, sizeof expected, "SetTextColor(dc1, #%02X%02X%02X)", grey & 0xFF,
                (grey >> 8) & 0xFF, (grey >> 16) & 0xFF);
  EXPECT_NE(recording.Text().find(expected), std::string::npos) << recording.Text();
  // The first row of a list that runs past the virtual screen moves the list back onto it.
  RECT r;
  GetWindowRect(item.hwndItem, &r);
  SetWindowPos(item.hwndItem, nullptr, 1900, r.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  item.rcItem = RECT{0, 0, 200, 20};
  combo_->DrawListItem(item);
  GetWindowRect(item.hwndItem, &r);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  ReleaseDC(nullptr, item.hDC);
}

TEST_F(ComboListsTest, TabClosesLikeEscapeAndTheWheelMovesTheSelection) {
  Params params = kCities;
  params.push_back({u"Index", u"1"});
  Make(params);
  Focus();
  combo_->ShowList();
  HWND list = combo_->MainList();
  plat::win::MouseMove(Entry(list, 3));
  plat::win::PumpPending();
  Events();
  Press({VK_TAB});
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(Index(), 1);
  EXPECT_EQ(Events(), (std::vector<std::string>{"CloseUp", "KeyDown(9)", "KeyUp(9)"}));
  // The wheel over a closed editable field opens the list and moves one entry.
  plat::win::MouseWheel(FieldPoint(), -120);
  plat::win::PumpPending();
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(Index(), 2);
  EXPECT_EQ(Events(), (std::vector<std::string>{"DropDown", "SelChange"}));
  // With the list open the wheel scrolls it.
  plat::win::MouseWheel(FieldPoint(), -120);
  plat::win::PumpPending();
  EXPECT_EQ(Index(), 2);
}

TEST_F(ComboListsTest, HeaderRowBordersAndPlace) {
  Params params = kCities;
  params.push_back({u"ShowHeader", u"-1"});
  params.push_back({u"HeaderColumnName", u"Code,Name"});
  params.push_back({u"HeaderHeight", u"800"});
  Make(params);
  combo_->ShowList();
  HWND header = combo_->HeaderWindow();
  ASSERT_TRUE(IsWindowVisible(header));
  RECT list, head, field;
  GetWindowRect(combo_->MainList(), &list);
  GetWindowRect(header, &head);
  GetWindowRect(combo_->FieldWindow(), &field);
  EXPECT_EQ(head.top, field.bottom);
  EXPECT_EQ(list.top, field.bottom + 251);  // 800 counts as 500
  EXPECT_EQ(head.left, list.left);
  EXPECT_NE(combo_->HeaderFont(), nullptr);
  // The header draws over its whole window: a raised frame for style 3 only; the captions
  // in dark pixels on the white header.
  struct Case {
    SHORT style;
    bool frame;
  };
  const Case kCases[] = {{0, false}, {1, false}, {3, true}, {5, false}};
  plat::gdi::Surface* surface = plat::win::WindowSurface(header);
  ASSERT_NE(surface, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.style);
    combo_->put_HeaderBorderStyle(c.style);
    combo_->DrawHeader();
    HDC dc = surface->CreateDC();
    EXPECT_EQ(GetPixel(dc, 1, 1) != 0xFFFFFF, c.frame);
    int dark = 0;
    for (int x = 2; x < head.right - head.left - 2; ++x) {
      for (int y = 2; y < head.bottom - head.top - 2; ++y)
        dark += (GetPixel(dc, x, y) & 0xFF) < 0x80;
    }
    EXPECT_GT(dark, 5);
    if (c.style == 3 && std::getenv("COMBO_HEADER_PNG"))
      surface->SavePng(std::getenv("COMBO_HEADER_PNG"));
    ReleaseDC(nullptr, dc);
  }
  // Closing hides the header with the list.
  Click(POINT{700, 700});
  EXPECT_FALSE(IsWindowVisible(header));
}

TEST_F(ComboListsTest, ColoursOfFieldListsAndFace) {
  Params params = kCities;
  params.push_back({u"DisableBackColor", u""});
  params.push_back({u"Index", u"1"});
  params.push_back({u"InheritColor", u"-1"});
  Make(params);
  plat::web::ClientSite& site = page_.GetElementById(u"cbo")->Site();
  site.SetAmbientProperty(-704, CComVariant(LONG{0x0000FF}));  // ForeColor: red
  site.SetAmbientProperty(-701, CComVariant(LONG{0x00FFFF}));  // BackColor: yellow
  plat::gdi::Recording recording;
  HDC dc = GetDC(nullptr);
  // The edit part and the lists take the container's colours.
  for (UINT message : {WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX}) {
    recording.Clear();
    EXPECT_NE(SendMessageW(combo_->ControlWindow(), message, reinterpret_cast<WPARAM>(dc), 0), 0);
    EXPECT_NE(recording.Text().find("SetTextColor(dc1, #FF0000)"), std::string::npos)
        << recording.Text();
    EXPECT_NE(recording.Text().find("SetBkColor(dc1, #FFFF00)"), std::string::npos);
  }
  // Disabled, the field's static colours: grey text on the disabled colour; the edit's ask
  // gets the default answer.
  combo_->put_Enable(VARIANT_FALSE);
  EXPECT_NE(
      SendMessageW(combo_->ControlWindow(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0), 0);
  recording.Clear();
  combo_->DrawFace(dc, RECT{0, 0, 200, 22});
  ReleaseDC(nullptr, dc);
  const std::string drawn = recording.Text();
  EXPECT_NE(drawn.find("\"South\""), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("#FFFFFF"), std::string::npos);  // the face's back: white for ""
  EXPECT_NE(drawn.find("#808080"), std::string::npos);  // the grey arrow of a disabled face
  EXPECT_NE(drawn.find("Polygon"), std::string::npos);
}

// The open list as a person sees it: its own surface, with rows in columns and grid lines.
TEST_F(ComboListsTest, OpenListSurfaceShowsTheRows) {
  Make(kCities);
  combo_->ShowList();
  HWND list = combo_->MainList();
  plat::win::PumpPending();
  plat::gdi::Surface* surface = plat::win::WindowSurface(list);
  ASSERT_NE(surface, nullptr);
  RECT r;
  GetWindowRect(list, &r);
  EXPECT_EQ(surface->Width(), r.right - r.left);
  if (const char* out = std::getenv("COMBO_LIST_PNG")) surface->SavePng(out);
  // Some dark text pixels on the first row, and the grid line's colour under it.
  const LONG ih = combo_->ItemHeight();
  HDC dc = surface->CreateDC();
  int dark = 0;
  for (int x = 3; x < 40; ++x) {
    for (int y = 2; y < ih; ++y) dark += (GetPixel(dc, x, y) & 0xFF) < 0x80;
  }
  EXPECT_GT(dark, 3);
  // The horizontal grid line runs along the first row's bottom, in the light 3D colour.
  EXPECT_EQ(GetPixel(dc, 100, ih), GetSysColor(COLOR_3DLIGHT));
  ReleaseDC(nullptr, dc);
}

// The open list of a multi-column combo as a person sees it: the header row with its captions
// and a raised frame, and under it the rows in columns with grid lines and the selected row
// highlighted, each within a tolerance for the installed fonts.
TEST_F(ComboListsTest, OpenListMatchesTheGoldenPictures) {
  if (plat::gdi::DefaultBackend() != plat::gdi::Backend::kRaster) GTEST_SKIP() << "raster only";
  Params params = kCities;
  params.push_back({u"Index", u"1"});
  params.push_back({u"ShowHeader", u"-1"});
  params.push_back({u"HeaderColumnName", u"Code,Name"});
  params.push_back({u"HeaderBorderStyle", u"3"});
  Make(params);
  combo_->ShowList();
  // The header first: the list's rows draw the header again over it.
  plat::win::PaintWindowTree(combo_->HeaderWindow());
  plat::win::PaintWindowTree(combo_->MainList());
  const std::filesystem::path data(PLEXO_TEST_DATA);
  // The platform layer's comparer (an independent PNG decoder, 1% of pixels may differ).
  const std::filesystem::path compare =
      std::filesystem::path(PLEXO_SOURCE_DIR) / "platform/gdi/tests/data/compare_png.py";
  const std::pair<HWND, const char*> kPictures[] = {{combo_->HeaderWindow(), "open_header.png"},
                                                    {combo_->MainList(), "open_list.png"}};
  for (const auto& [window, name] : kPictures) {
    SCOPED_TRACE(name);
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / (std::string("plexo_combo_") + name);
    std::string error;
    ASSERT_TRUE(plat::win::WindowSurface(window)->SavePng(out.string(), &error)) << error;
    const std::filesystem::path golden = data / name;
    if (std::getenv("PLEXO_UPDATE_GOLDEN")) {
      std::filesystem::copy_file(out, golden, std::filesystem::copy_options::overwrite_existing);
    }
    const std::string command =
        "/usr/bin/python3 " + compare.string() + " " + out.string() + " " + golden.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove(out);
  }
}

}  // namespace
