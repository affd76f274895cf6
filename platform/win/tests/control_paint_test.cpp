// What the standard controls paint: their calls on the recording backend (the colours the
// parent gives, the owner-draw asks) and one raster picture compared with a golden image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"

namespace {

constexpr COLORREF kParentText = RGB(0, 0, 128);
constexpr COLORREF kParentBack = RGB(255, 255, 224);

// What the parent heard and how it answers.
struct Parent {
  std::vector<UINT> colour_asks;
  std::vector<MEASUREITEMSTRUCT> measures;
  std::vector<DRAWITEMSTRUCT> draws;
  HBRUSH brush = nullptr;
  bool give_colours = true;
  UINT measured_height = 20;
};
Parent* parent_state = nullptr;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Parent* p = parent_state;
  switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      if (!p) break;
      p->colour_asks.push_back(message);
      if (!p->give_colours) break;
      SetTextColor(reinterpret_cast<HDC>(wParam), kParentText);
      SetBkColor(reinterpret_cast<HDC>(wParam), kParentBack);
      return reinterpret_cast<LRESULT>(p->brush);
    case WM_MEASUREITEM: {
      if (!p) break;
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      p->measures.push_back(*m);
      // A variable list's items get taller with their index.
      m->itemHeight = p->measured_height + (m->itemID == static_cast<UINT>(-1) ? 0 : m->itemID);
      return TRUE;
    }
    case WM_DRAWITEM:
      if (p) p->draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ControlPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"PaintParent";
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    state_.brush = CreateSolidBrush(kParentBack);
    parent_state = &state_;
  }
  void TearDown() override {
    parent_state = nullptr;
    if (parent_) DestroyWindow(parent_);
    plat::win::PumpPending();
    DeleteObject(state_.brush);
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
  }
  // The parent is made after the test's Recording, so its surface records.
  void MakeParent(int width = 400, int height = 300) {
    parent_ = CreateWindowExW(0, u"PaintParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                              nullptr, nullptr, nullptr, nullptr);
  }
  HWND Make(LPCWSTR cls, LPCWSTR text, DWORD style, int id, RECT r = {10, 10, 110, 30},
            DWORD ex_style = 0) {
    return CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // Paints the control now and answers the calls it made.
  std::vector<std::string> PaintCalls(plat::gdi::Recording& recording, HWND control) {
    recording.Clear();
    state_.colour_asks.clear();
    state_.draws.clear();
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    // Device contexts are numbered across the recording: each paint's is called "dc" here.
    std::vector<std::string> calls;
    for (const std::string& c : recording.Calls()) {
      std::string out;
      for (size_t i = 0; i < c.size(); ++i) {
        out += c[i];
        bool dc = c.compare(i, 3, "(dc") == 0 || c.compare(i, 3, " dc") == 0;
        if (!dc) continue;
        out += "dc";
        i += 3;
        while (i < c.size() && c[i] >= '0' && c[i] <= '9') ++i;
        --i;
      }
      calls.push_back(out);
    }
    return calls;
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& wanted) {
    for (const std::string& c : calls) {
      if (c.find(wanted) != std::string::npos) return true;
    }
    return false;
  }
  static std::vector<std::string> Matching(const std::vector<std::string>& calls,
                                           const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }

  Parent state_;
  HWND parent_ = nullptr;
};

// The recording's fixed metrics: DEFAULT_GUI_FONT is 11 pixels high and 5 wide a character;
// a 100 x 20 edit puts its text 2 pixels in and (20 - 11) / 2 = 4 down.
TEST_F(ControlPaintTest, EditPaintsItsTextInTheColoursItsParentGives) {
  plat::gdi::Recording recording;
  MakeParent();
  HWND edit = Make(WC_EDITW, u"Seoul", ES_AUTOHSCROLL, 5);
  auto calls = PaintCalls(recording, edit);
  EXPECT_EQ(state_.colour_asks, std::vector<UINT>{WM_CTLCOLOREDIT});
  EXPECT_TRUE(Has(calls, "SetTextColor(dc, #000080)"));
  EXPECT_TRUE(Has(calls, "FillRect(dc, (0,0,100,20), brush")) << recording.Text();
  EXPECT_TRUE(Has(calls, "{#FFFFE0}"));
  EXPECT_EQ(Matching(calls, "TextOutW"), std::vector<std::string>{"TextOutW(dc, 2, 4, \"Seoul\")"});

  // A parent that gives no brush leaves the control its default colours.
  state_.give_colours = false;
  calls = PaintCalls(recording, edit);
  EXPECT_TRUE(Has(calls, "FillRect(dc, (0,0,100,20), SYSCOLOR_BRUSH5)")) << recording.Text();
  state_.give_colours = true;

  // Read-only and disabled edits ask for the static colours; a disabled one greys its text.
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  calls = PaintCalls(recording, edit);
  EXPECT_EQ(state_.colour_asks, std::vector<UINT>{WM_CTLCOLORSTATIC});
  EXPECT_TRUE(Has(calls, "TextOutW(dc, 2, 4, \"Seoul\")"));
  SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
  EnableWindow(edit, FALSE);
  calls = PaintCalls(recording, edit);
  EXPECT_EQ(state_.colour_asks, std::vector<UINT>{WM_CTLCOLORSTATIC});
  std::string grey = "SetTextColor(dc, #";
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X", GetRValue(GetSysColor(COLOR_GRAYTEXT)),
                GetGValue(GetSysColor(COLOR_GRAYTEXT)), GetBValue(GetSysColor(COLOR_GRAYTEXT)));
  EXPECT_TRUE(Has(calls, grey + hex + ")")) << recording.Text();
  EnableWindow(edit, TRUE);

  // A password edit shows its mask; margins move the text.
  HWND password = Make(WC_EDITW, u"abc", ES_PASSWORD, 6, {10, 40, 110, 60});
  SendMessageW(password, EM_SETMARGINS, EC_LEFTMARGIN, MAKELONG(10, 0));
  calls = PaintCalls(recording, password);
  EXPECT_EQ(Matching(calls, "TextOutW"), std::vector<std::string>{"TextOutW(dc, 12, 4, \"***\")"});
}

TEST_F(ControlPaintTest, EditShowsItsSelectionAndCaretWhileFocused) {
  plat::gdi::Recording recording;
  MakeParent();
  HWND edit = Make(WC_EDITW, u"Seoul", ES_AUTOHSCROLL, 5);
  SendMessageW(edit, EM_SETSEL, 1, 3);
  // Without the focus the selection is hidden.
  auto calls = PaintCalls(recording, edit);
  EXPECT_EQ(Matching(calls, "TextOutW"), std::vector<std::string>{"TextOutW(dc, 2, 4, \"Seoul\")"});
  SetFocus(edit);
  calls = PaintCalls(recording, edit);
  EXPECT_EQ(Matching(calls, "TextOutW"),
            (std::vector<std::string>{"TextOutW(dc, 2, 4, \"S\")", "TextOutW(dc, 7, 4, \"eo\")",
                                      "TextOutW(dc, 17, 4, \"ul\")"}));
  EXPECT_TRUE(Has(calls, "FillRect(dc, (7,4,17,15), SYSCOLOR_BRUSH13)")) << recording.Text();
  // The caret: a bar at the selection's end.
  EXPECT_TRUE(Has(calls, "FillRect(dc, (17,4,18,15), SYSCOLOR_BRUSH8)")) << recording.Text();

  // A text wider than the field scrolls so that the caret stays in view: 50 pixels of text
  // in 36 between the gaps.
  HWND narrow = Make(WC_EDITW, u"abcdefghij", ES_AUTOHSCROLL, 6, {10, 40, 50, 60});
  SetFocus(narrow);
  SendMessageW(narrow, EM_SETSEL, 10, 10);
  calls = PaintCalls(recording, narrow);
  EXPECT_EQ(Matching(calls, "TextOutW"),
            std::vector<std::string>{"TextOutW(dc, -12, 4, \"abcdefghij\")"});
  EXPECT_EQ(LOWORD(SendMessageW(narrow, EM_CHARFROMPOS, 0, MAKELPARAM(37, 5))), 10);
  SendMessageW(narrow, EM_SETSEL, 0, 0);
  calls = PaintCalls(recording, narrow);
  EXPECT_EQ(Matching(calls, "TextOutW"),
            std::vector<std::string>{"TextOutW(dc, 2, 4, \"abcdefghij\")"});
}

TEST_F(ControlPaintTest, EditFindsTheCharacterAtAPointAndAClickPlacesTheCaret) {
  plat::gdi::Recording recording;
  MakeParent();
  HWND edit = Make(WC_EDITW, u"Seoul", ES_AUTOHSCROLL, 5);
  struct Case {
    int x;
    int y;
    WORD index;
  };
  // Boundaries at 2, 7, 12, 17, 22, 27: the nearest one wins.
  constexpr Case kCases[] = {{0, 5, 0}, {4, 5, 0}, {5, 5, 1}, {13, 10, 2}, {26, 2, 5}, {90, 19, 5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.x);
    LRESULT r = SendMessageW(edit, EM_CHARFROMPOS, 0, MAKELPARAM(c.x, c.y));
    EXPECT_EQ(LOWORD(r), c.index);
    EXPECT_EQ(HIWORD(r), 0);
  }
  EXPECT_EQ(SendMessageW(edit, EM_POSFROMCHAR, 3, 0), MAKELONG(17, 4));

  HWND lines = Make(WC_EDITW, u"ab\r\ncd", ES_MULTILINE, 6, {10, 40, 110, 80});
  LRESULT second = SendMessageW(lines, EM_CHARFROMPOS, 0, MAKELPARAM(8, 1 + 11 + 3));
  EXPECT_EQ(LOWORD(second), 5);
  EXPECT_EQ(HIWORD(second), 1);

  // The edit is at 10,10 of a parent at the screen's origin.
  plat::win::Click(POINT{10 + 13, 10 + 10});
  plat::win::PumpPending();
  EXPECT_EQ(GetFocus(), edit);
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 2u);
  plat::win::TypeText(u"X");
  plat::win::PumpPending();
  EXPECT_EQ(plat::win::WindowText(edit), u"SeXoul");
  // A drag with the button down selects from where it started.
  plat::win::MouseDown(POINT{10 + 2, 10 + 10});
  plat::win::MouseMove(POINT{10 + 17, 10 + 10});
  plat::win::MouseUp(POINT{10 + 17, 10 + 10});
  plat::win::PumpPending();
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 3u);
}

TEST_F(ControlPaintTest, ButtonsStaticsAndListsPaintTheirTexts) {
  plat::gdi::Recording recording;
  MakeParent();
  HWND button = Make(WC_BUTTONW, u"OK", BS_PUSHBUTTON, 1, {10, 10, 90, 34});
  auto calls = PaintCalls(recording, button);
  EXPECT_EQ(state_.colour_asks, std::vector<UINT>{WM_CTLCOLORBTN});
  EXPECT_TRUE(Has(calls, "DrawEdge(dc, (0,0,80,24)")) << recording.Text();
  EXPECT_TRUE(Has(calls, "DrawTextW(dc, \"OK\", (2,1,78,23), 37)")) << recording.Text();

  HWND label = Make(WC_STATICW, u"Name", SS_RIGHT, 2, {10, 40, 90, 60});
  calls = PaintCalls(recording, label);
  EXPECT_EQ(state_.colour_asks, std::vector<UINT>{WM_CTLCOLORSTATIC});
  EXPECT_TRUE(Has(calls, "SetTextColor(dc, #000080)"));
  EXPECT_TRUE(Has(calls, "DrawTextW(dc, \"Name\", (0,0,80,20), 82)")) << recording.Text();

  HWND list = Make(WC_LISTBOXW, u"", 0, 3, {10, 70, 110, 120});
  for (const char16_t* s : {u"one", u"two"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  calls = PaintCalls(recording, list);
  EXPECT_EQ(state_.colour_asks, std::vector<UINT>{WM_CTLCOLORLISTBOX});
  // Rows of 16 pixels, text centred in them; the selected row in the highlight colours.
  EXPECT_EQ(
      Matching(calls, "TextOutW"),
      (std::vector<std::string>{"TextOutW(dc, 2, 2, \"one\")", "TextOutW(dc, 2, 18, \"two\")"}));
  EXPECT_TRUE(Has(calls, "FillRect(dc, (0,16,100,32), SYSCOLOR_BRUSH13)")) << recording.Text();

  // A combo box's edit asks through the combo box; a drop-down list paints its selection.
  HWND combo = Make(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST, 4, {10, 130, 110, 150});
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Busan"));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  calls = PaintCalls(recording, combo);
  EXPECT_EQ(state_.colour_asks, std::vector<UINT>{WM_CTLCOLOREDIT});
  EXPECT_TRUE(Has(calls, "DrawTextW(dc, \"Busan\"")) << recording.Text();
  EXPECT_EQ(Matching(calls, "LineTo").size(), 4u);  // the drop arrow
  HWND editable = Make(WC_COMBOBOXW, u"", CBS_DROPDOWN, 5, {10, 160, 110, 180});
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(editable, &info));
  calls = PaintCalls(recording, info.hwndItem);
  EXPECT_EQ(state_.colour_asks, std::vector<UINT>{WM_CTLCOLOREDIT});
}

TEST_F(ControlPaintTest, OwnerDrawnListsAreMeasuredOnceOrPerItem) {
  plat::gdi::Recording recording;
  MakeParent();
  HWND fixed = Make(WC_LISTBOXW, u"", LBS_OWNERDRAWFIXED, 7, {10, 10, 110, 110});
  for (LPARAM data : {11, 12, 13}) SendMessageW(fixed, LB_ADDSTRING, 0, data);
  ASSERT_EQ(state_.measures.size(), 1u);
  EXPECT_EQ(state_.measures[0].CtlType, ODT_LISTBOX);
  EXPECT_EQ(state_.measures[0].CtlID, 7u);
  EXPECT_EQ(SendMessageW(fixed, LB_GETITEMHEIGHT, 0, 0), 20);
  SendMessageW(fixed, LB_SETCURSEL, 1, 0);
  PaintCalls(recording, fixed);
  ASSERT_EQ(state_.draws.size(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const DRAWITEMSTRUCT& d = state_.draws[i];
    EXPECT_EQ(d.CtlType, ODT_LISTBOX);
    EXPECT_EQ(d.itemID, i);
    EXPECT_EQ(d.itemData, 11u + i);
    EXPECT_EQ(d.itemState & ODS_SELECTED, i == 1 ? ODS_SELECTED : 0u);
    EXPECT_EQ(d.rcItem, (RECT{0, static_cast<LONG>(20 * i), 100, static_cast<LONG>(20 * i + 20)}));
  }

  state_.measures.clear();
  HWND variable =
      Make(WC_LISTBOXW, u"", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 8, {120, 10, 220, 110});
  for (const char16_t* s : {u"a", u"b", u"c"}) {
    SendMessageW(variable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  ASSERT_EQ(state_.measures.size(), 3u);
  for (UINT i = 0; i < 3; ++i) EXPECT_EQ(state_.measures[i].itemID, i);
  RECT third;
  SendMessageW(variable, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
  EXPECT_EQ(third, (RECT{0, 20 + 21, 100, 20 + 21 + 22}));
  EXPECT_EQ(LOWORD(SendMessageW(variable, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 45))), 2);

  // An owner-drawn combo box measures its field (item -1) and its list once, as a combo box.
  state_.measures.clear();
  HWND combo =
      Make(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 9, {10, 120, 110, 140});
  ASSERT_EQ(state_.measures.size(), 2u);
  EXPECT_EQ(state_.measures[0].itemID, static_cast<UINT>(-1));
  EXPECT_EQ(state_.measures[1].CtlType, ODT_COMBOBOX);
  EXPECT_EQ(state_.measures[1].CtlID, 9u);
  SendMessageW(combo, CB_ADDSTRING, 0, 77);
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0, 0), 77);
  PaintCalls(recording, combo);
  ASSERT_EQ(state_.draws.size(), 1u);
  EXPECT_EQ(state_.draws[0].itemState & ODS_COMBOBOXEDIT, ODS_COMBOBOXEDIT);
  EXPECT_EQ(state_.draws[0].itemData, 77u);
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  PaintCalls(recording, info.hwndList);
  ASSERT_EQ(state_.draws.size(), 1u);
  EXPECT_EQ(state_.draws[0].CtlType, ODT_COMBOBOX);
  EXPECT_EQ(state_.draws[0].hwndItem, combo);
  EXPECT_EQ(state_.draws[0].itemState & ODS_SELECTED, ODS_SELECTED);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(ControlPaintTest, OwnerDrawnButtonIsSelectedWhilePressed) {
  plat::gdi::Recording recording;
  MakeParent();
  HWND button = Make(WC_BUTTONW, u"Go", BS_OWNERDRAW, 3, {10, 10, 90, 34});
  auto drawn_states = [&] {
    std::vector<UINT> states;
    UpdateWindow(button);
    for (const DRAWITEMSTRUCT& d : state_.draws) {
      EXPECT_EQ(d.CtlType, ODT_BUTTON);
      EXPECT_EQ(d.hwndItem, button);
      states.push_back(d.itemState & (ODS_SELECTED | ODS_FOCUS));
    }
    state_.draws.clear();
    return states;
  };
  InvalidateRect(button, nullptr, TRUE);
  EXPECT_EQ(drawn_states(), std::vector<UINT>{0});
  plat::win::MouseDown(POINT{20, 20});
  plat::win::PumpPending();
  EXPECT_EQ(drawn_states(), std::vector<UINT>{ODS_SELECTED | ODS_FOCUS});
  plat::win::MouseUp(POINT{20, 20});
  plat::win::PumpPending();
  EXPECT_EQ(drawn_states(), std::vector<UINT>{ODS_FOCUS});
}

// An edit with a client edge and a push button as a person sees them, within a tolerance
// for the installed fonts.
TEST_F(ControlPaintTest, EditAndButtonMatchTheGoldenPicture) {
  if (plat::gdi::DefaultBackend() != plat::gdi::Backend::kRaster) GTEST_SKIP() << "raster only";
  state_.give_colours = false;
  MakeParent(200, 44);
  HWND edit = Make(WC_EDITW, u"Seoul", ES_AUTOHSCROLL, 1, {10, 10, 110, 34}, WS_EX_CLIENTEDGE);
  HWND button = Make(WC_BUTTONW, u"OK", BS_PUSHBUTTON, 2, {120, 10, 190, 34});
  ASSERT_TRUE(edit && button);
  plat::win::PaintWindowTree(parent_);
  std::string out = (std::filesystem::temp_directory_path() / "plexo_win_controls.png").string();
  std::string error;
  ASSERT_TRUE(plat::win::WindowSurface(parent_)->SavePng(out, &error)) << error;
  std::string golden = std::string(PLEXO_TEST_DATA) + "/edit_button.png";
  if (std::getenv("PLEXO_UPDATE_GOLDEN")) {
    std::filesystem::copy_file(out, golden, std::filesystem::copy_options::overwrite_existing);
  }
  std::string command = "/usr/bin/python3 " + std::string(PLEXO_SOURCE_DIR) +
                        "/platform/gdi/tests/data/compare_png.py " + out + " " + golden;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::remove(out.c_str());
}

}  // namespace

namespace {

// A drop-down combo box made as tall as a dialog template makes it (its dropped list
// counted) becomes one field tall and shows its focused selection in that field; one made
// about a field tall keeps its height, and its list drops below it.
TEST_F(ControlPaintTest, DropDownComboTallerThanTwoFieldsBecomesOneField) {
  plat::gdi::Recording recording;
  MakeParent();
  HWND tall = Make(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST, 4, {10, 10, 64, 240});
  HWND editable = Make(WC_COMBOBOXW, u"", CBS_DROPDOWN, 5, {70, 10, 170, 200});
  HWND field = Make(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST, 6, {180, 10, 280, 40});
  for (const char16_t* zoom : {u"25%", u"50%", u"70%", u"80%", u"90%", u"100%", u"120%"})
    SendMessageW(tall, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(zoom));
  SendMessageW(tall, CB_SETCURSEL, 5, 0);
  SetFocus(tall);
  RECT r;
  GetWindowRect(tall, &r);
  const int one_field = r.bottom - r.top;
  EXPECT_GT(one_field, 12);
  EXPECT_LT(one_field, 30);
  GetWindowRect(editable, &r);
  EXPECT_EQ(r.bottom - r.top, one_field);
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(editable, &info));
  RECT edit;
  GetWindowRect(info.hwndItem, &edit);
  EXPECT_LE(edit.bottom, r.bottom);
  GetWindowRect(field, &r);
  EXPECT_EQ(r.bottom - r.top, 30);
  auto calls = PaintCalls(recording, tall);
  RECT client;
  GetClientRect(tall, &client);
  const std::string text =
      "DrawTextW(dc, \"100%\", (3,2,35," + std::to_string(client.bottom - 2) + ")";
  EXPECT_TRUE(Has(calls, text)) << recording.Text();
  // The list drops right under the field.
  RECT list;
  SendMessageW(tall, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
  GetWindowRect(tall, &r);
  EXPECT_EQ(list.top, r.bottom);
}

}  // namespace
