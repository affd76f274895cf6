// The list view and up-down models through their messages and what their parent hears, and
// the property frame over a small page and an object that names it.
#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/sys/prompt.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/property_frame.h"
#include "platform/win/property_page_base.h"
#include "platform/win/window.h"

// The sample page's view of its object.
struct ISampleObject : IUnknown {
  std::u16string name;
  HRESULT put_result = S_OK;
};
PLAT_INTERFACE_IID(ISampleObject, IUnknown, "3C4D5E6F-7081-4293-A4B5-C6D7E8F90A1B");

namespace {

struct Heard {
  std::vector<UINT> notify_codes;
  std::vector<int> clicked_rows;
  std::vector<int> changed_rows;
  std::vector<int> scroll_positions;
  bool refuse_delta = false;
};
Heard* heard = nullptr;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (heard && message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    heard->notify_codes.push_back(header->code);
    if (header->code == NM_CLICK) {
      heard->clicked_rows.push_back(reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem);
    } else if (header->code == LVN_ITEMCHANGED) {
      heard->changed_rows.push_back(reinterpret_cast<NMLISTVIEW*>(lParam)->iItem);
    } else if (header->code == UDN_DELTAPOS) {
      return heard->refuse_delta ? 1 : 0;
    }
  }
  if (heard && message == WM_VSCROLL) heard->scroll_positions.push_back(HIWORD(wParam));
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class CommonControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"CommonControlsParent";
      InitCommonControls();
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    parent_ = CreateWindowExW(0, u"CommonControlsParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400,
                              300, nullptr, nullptr, nullptr, nullptr);
    heard = &heard_;
  }
  void TearDown() override {
    heard = nullptr;
    DestroyWindow(parent_);
    plat::win::PumpPending();
    EXPECT_EQ(plat::win::LiveWindowCount(), 0u);
  }
  HWND Make(LPCWSTR cls, DWORD style, int id, RECT r = {10, 10, 210, 150}) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  HWND parent_ = nullptr;
  Heard heard_;
};

TEST_F(CommonControlsTest, ListViewRowsCellsSelectionAndClicks) {
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 7);
  using plat::win::ListViewCellText;
  EXPECT_EQ(plat::win::ListViewAddColumn(list, u"Name", 80), 0);
  EXPECT_EQ(plat::win::ListViewAddColumn(list, u"Value", 60, LVCFMT_CENTER), 1);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  EXPECT_EQ(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
            static_cast<LRESULT>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));
  std::u16string a[] = {u"a", u"1"}, b[] = {u"b", u"2"}, c[] = {u"c"};
  EXPECT_EQ(plat::win::ListViewInsertRow(list, -1, a), 0);
  EXPECT_EQ(plat::win::ListViewInsertRow(list, -1, c), 1);
  EXPECT_EQ(plat::win::ListViewInsertRow(list, 1, b), 1);  // inserted between
  EXPECT_EQ(plat::win::ListViewRowCount(list), 3);
  EXPECT_EQ(ListViewCellText(list, 1, 0), u"b");
  EXPECT_EQ(ListViewCellText(list, 2, 1), u"");  // a cell never set
  EXPECT_EQ(ListViewCellText(list, 5, 0), u"");  // beside the rows
  // A long cell is read whole; a short buffer gets the start and its NUL.
  std::u16string long_text(3000, u'x');
  plat::win::ListViewSetCellText(list, 0, 1, long_text);
  EXPECT_EQ(ListViewCellText(list, 0, 1), long_text);
  char16_t small[4];
  LVITEMW item;
  item.iSubItem = 1;
  item.pszText = small;
  item.cchTextMax = 4;
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item)), 3);
  EXPECT_EQ(std::u16string(small), u"xxx");

  // A click selects the row under it and tells the parent; a click below the rows tells
  // -1 and keeps the selection.
  plat::win::ListViewClickRow(list, 2);
  plat::win::ListViewClickRow(list, 0);
  plat::win::ListViewClickRow(list, -1);
  EXPECT_EQ(heard_.clicked_rows, (std::vector<int>{2, 0, -1}));
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  // Row 2 lost the selection when row 0 took it: both changes were told.
  EXPECT_NE(std::find(heard_.changed_rows.begin(), heard_.changed_rows.end(), 2),
            heard_.changed_rows.end());
  // Down moves the selection; deleting the selected row leaves none.
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 1, 0));
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
  EXPECT_EQ(ListViewCellText(list, 1, 0), u"c");
  LVHITTESTINFO hit;
  hit.pt = POINT{100, kListViewHeaderHeight + kListViewRowHeight + 3};
  EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_EQ(hit.iSubItem, 1);
  EXPECT_TRUE(SendMessageW(list, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(plat::win::ListViewRowCount(list), 0);
  UpdateWindow(list);  // paints without rows
}

TEST_F(CommonControlsTest, UpDownRangeBuddyArrowsAndRefusal) {
  HWND buddy = Make(WC_EDITW, 0, 10, {10, 10, 60, 30});
  HWND spin =
      Make(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_AUTOBUDDY, 11, {60, 10, 76, 30});
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), buddy);
  // The default range runs from 100 down to 0.
  int low = 0, high = 0;
  SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
               reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 100);
  EXPECT_EQ(high, 0);
  SendMessageW(spin, UDM_SETRANGE32, 0, 1500);
  SendMessageW(spin, UDM_SETPOS32, 0, 1499);
  EXPECT_EQ(plat::win::WindowText(buddy), u"1,499");
  // The up key in the buddy steps toward the maximum and stops there.
  SendMessageW(buddy, WM_KEYDOWN, VK_UP, 0);
  SendMessageW(buddy, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 1500);
  EXPECT_EQ(heard_.scroll_positions, (std::vector<int>{1500}));
  // A number typed into the buddy is the position; out of range it is kept inside.
  SetWindowTextW(buddy, u"-7");
  BOOL error = TRUE;
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 0);
  EXPECT_FALSE(error);
  SetWindowTextW(buddy, u"abc");
  SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
  EXPECT_TRUE(error);
  // The parent may refuse a step.
  SetWindowTextW(buddy, u"5");
  heard_.refuse_delta = true;
  SendMessageW(spin, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 5);
  heard_.refuse_delta = false;
  // A click on the lower half steps down; with UDS_WRAP the minimum wraps to the maximum.
  SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 15));
  EXPECT_EQ(plat::win::WindowText(buddy), u"4");
  SetWindowLongW(spin, GWL_STYLE, GetWindowLongW(spin, GWL_STYLE) | UDS_WRAP | UDS_NOTHOUSANDS);
  SendMessageW(spin, UDM_SETPOS32, 0, 0);
  SendMessageW(spin, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(plat::win::WindowText(buddy), u"1500");
  // The buddy dies first: the up-down lets go of it without harm.
  DestroyWindow(buddy);
  SendMessageW(spin, UDM_SETPOS32, 0, 3);
}

// A buddy attached when it already holds a number keeps it, and the number becomes the
// position; a buddy without a number shows the position.
TEST_F(CommonControlsTest, UpDownTakesItsPositionFromTheBuddyAttached) {
  HWND spin = Make(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 11, {60, 10, 76, 30});
  SendMessageW(spin, UDM_SETRANGE32, 1, 100);
  HWND quality = Make(WC_EDITW, 0, 10, {10, 10, 60, 30});
  SetWindowTextW(quality, u"80");
  SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(quality), 0);
  EXPECT_EQ(plat::win::WindowText(quality), u"80");
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 80);
  HWND empty = Make(WC_EDITW, 0, 12, {10, 40, 60, 60});
  SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(empty), 0);
  EXPECT_EQ(plat::win::WindowText(empty), u"80");
}

INT_PTR QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A dialog makes each control behind those before it: each auto-buddy up-down still takes
// the edit made just before it, and a buddy taken over by another up-down is hooked once.
TEST_F(CommonControlsTest, UpDownAutoBuddyInDialogTakesTheControlMadeBefore) {
  constexpr int kFirstEdit = 201, kFirstSpin = 202, kSecondEdit = 203, kSecondSpin = 204;
  constexpr DWORD kSpin = WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_AUTOBUDDY;
  plat::win::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 160;
  t.cy = 60;
  t.items = {
      {u"Static", u"Count:", -1, WS_VISIBLE, 0, 7, 7, 30, 10, {}},
      {u"Edit", u"", kFirstEdit, WS_VISIBLE | WS_BORDER, 0, 40, 7, 40, 12, {}},
      {UPDOWN_CLASSW, u"", kFirstSpin, kSpin, 0, 80, 7, 10, 12, {}},
      {u"Edit", u"", kSecondEdit, WS_VISIBLE | WS_BORDER, 0, 40, 25, 40, 12, {}},
      {UPDOWN_CLASSW, u"", kSecondSpin, kSpin, 0, 80, 25, 10, 12, {}},
  };
  HWND dialog = CreateDialogIndirectParamW(nullptr, &t, parent_, QuietDialogProc, 0);
  ASSERT_TRUE(dialog);
  HWND first_edit = GetDlgItem(dialog, kFirstEdit), second_edit = GetDlgItem(dialog, kSecondEdit);
  HWND first_spin = GetDlgItem(dialog, kFirstSpin), second_spin = GetDlgItem(dialog, kSecondSpin);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(first_spin, UDM_GETBUDDY, 0, 0)), first_edit);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(second_spin, UDM_GETBUDDY, 0, 0)), second_edit);
  // Each edit's arrow key steps its own up-down only.
  SendMessageW(first_spin, UDM_SETRANGE32, 0, 10);
  SendMessageW(second_spin, UDM_SETRANGE32, 0, 10);
  SendMessageW(first_edit, WM_KEYDOWN, VK_UP, 0);
  SendMessageW(second_edit, WM_KEYDOWN, VK_UP, 0);
  SendMessageW(second_edit, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(plat::win::WindowText(first_edit), u"1");
  EXPECT_EQ(plat::win::WindowText(second_edit), u"2");
  // The second up-down takes the first edit over, and its number with it: a key there steps
  // it once, and both let go cleanly when the dialog closes.
  SendMessageW(second_spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(first_edit), 0);
  EXPECT_EQ(plat::win::WindowText(first_edit), u"1");
  SendMessageW(first_edit, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(plat::win::WindowText(first_edit), u"2");
  DestroyWindow(dialog);
}

// ---- The frame over a sample page ----

constexpr CLSID kSamplePage = plat::GuidFromLiteral("0E7B11A2-5C3D-4F60-8B9A-1D2E3F405162");
constexpr int kNameEdit = 101;

class SampleObject : public plat::ComObject<ISpecifyPropertyPages, ISampleObject> {
 public:
  HRESULT GetPages(CAUUID* pages) override {
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    pages->pElems[0] = kSamplePage;
    return S_OK;
  }
};

struct SampleRecord : plat::win::DesignToolRecord {
  std::u16string name;
};

class SamplePage : public plat::win::PropertyPageBase {
 protected:
  const plat::win::DialogTemplate& Template() const override {
    static const plat::win::DialogTemplate page{
        0,  0,   0,   0, 100,
        40, u"", u"", 8, {{u"Edit", u"", kNameEdit, WS_VISIBLE, 0, 5, 5, 80, 12, {}}}};
    return page;
  }
  std::u16string_view Title() const override { return u"&Sample"; }
  void OnInitDialog() override { SetText(kNameEdit, ComQuery<ISampleObject>(Objects()[0])->name); }
  void OnCommand(int id, WORD code) override {
    if (id == kNameEdit && code == EN_CHANGE) SetDirty(true);
  }
  HRESULT ApplyToObjects() override {
    for (auto& object : Objects()) {
      auto sample = ComQuery<ISampleObject>(object);
      if (FAILED(sample->put_result)) {
        SetErrorInfo(0, nullptr);
        return ReportPutFailure(sample->put_result);
      }
      sample->name = Text(kNameEdit);
    }
    return S_OK;
  }
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override {
    auto* sample = dynamic_cast<const SampleRecord*>(&record);
    if (!sample) return S_FALSE;
    SetText(kNameEdit, sample->name);
    return S_OK;
  }
};

TEST_F(CommonControlsTest, FrameOpensEditsAppliesAndCancels) {
  plat::RegisterComClassOf<SamplePage>(kSamplePage, u"Test.SamplePage.1", u"", u"");
  auto object = plat::MakeComObject<SampleObject>();
  object->name = u"first";
  IUnknown* objects[] = {static_cast<ISpecifyPropertyPages*>(object.get())};
  {
    plat::win::PropertyFrame frame;
    ASSERT_EQ(frame.Open(objects), S_OK);
    ASSERT_EQ(frame.PageCount(), 1u);
    EXPECT_EQ(frame.PageTitle(0), u"&Sample");
    HWND page = frame.PageWindow();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(plat::win::WindowText(GetDlgItem(page, kNameEdit)), u"first");
    EXPECT_FALSE(frame.AnyDirty());  // filling the fields is no edit
    SetDlgItemTextW(page, kNameEdit, u"second");
    EXPECT_TRUE(frame.AnyDirty());
    EXPECT_EQ(frame.LastStatus(0), PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    frame.Cancel();
    EXPECT_EQ(object->name, u"first");  // Cancel writes nothing
  }
  {
    plat::win::PropertyFrame frame;
    ASSERT_EQ(frame.Open(objects), S_OK);
    // A design tool's record reaches the page by its type; another type is ignored.
    SampleRecord record;
    record.name = u"picked";
    EXPECT_EQ(frame.SendDesignToolRecord(record), S_OK);
    EXPECT_EQ(frame.SendDesignToolRecord(plat::win::ServiceDescription()), S_FALSE);
    // A failing put is shown and answered; the page stays dirty.
    object->put_result = E_INVALIDARG;
    plat::PromptService::SetEcho(false);
    EXPECT_EQ(frame.Apply(), E_INVALIDARG);
    auto boxes = plat::PromptService::Records();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, u"Error");
    EXPECT_EQ(boxes.back().text, u"Error 0x80070057");
    EXPECT_EQ(boxes.back().type, MB_OK | MB_ICONWARNING);
    plat::PromptService::ClearRecords();
    EXPECT_TRUE(frame.AnyDirty());
    object->put_result = S_OK;
    EXPECT_EQ(frame.Ok(), S_OK);
    EXPECT_FALSE(frame.IsOpen());
    EXPECT_EQ(object->name, u"picked");
  }
  plat::UnregisterComClass(kSamplePage);
}

}  // namespace
