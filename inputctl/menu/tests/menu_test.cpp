// The menu bar on a page: entries from the level-1 rows of a dataset, the leaf and enable
// rules, the popups built from the rows below an entry and the row their picks report, the
// bar's layout and hit rectangles, clicks and keys, pictures from an image set, and errors.
#include "platform/win/menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "inputctl/menu/menu_control.h"
#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/sys/settings.h"
#include "platform/web/html_page.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "testing/prompt_capture.h"
#include "testing/script_sink.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::web::Element;

// A 24-bit BMP strip of four frames, each frame_width wide and in its own colour.
std::vector<uint8_t> StripBmp(int frame_width, int height) {
  const int width = frame_width * 4;
  const int row = (width * 3 + 3) / 4 * 4;
  const uint32_t size = 54 + static_cast<uint32_t>(row * height);
  std::vector<uint8_t> b(size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  const uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {128, 128, 128}};  // BGR
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        b[54 + static_cast<size_t>(y * row + x * 3 + c)] = colours[x / frame_width][c];
  return b;
}

// An image set double: pictures by name, and its sinks to tell of a finished load.
class FakeImageSet
    : public plat::ComObject<plat::DispatchImpl<FakeImageSet, IImageSetU>, IImageSetUBuf> {
 public:
  static std::span<const plat::DispMember<FakeImageSet>> DispMembers() { return {}; }
  std::map<std::u16string, std::vector<uint8_t>> pictures;
  std::vector<CComPtr<IImageSetUNotify>> sinks;

  HRESULT GetPicture(LPCWSTR key, IPicture** pic) override {
    *pic = nullptr;
    auto it = pictures.find(key);
    if (it != pictures.end()) plat::gdi::LoadPicture(it->second, pic);
    return S_OK;
  }
  HRESULT AddSink(IUnknown* sink) override {
    sinks.push_back(plat::ComQuery<IImageSetUNotify>(sink));
    return S_OK;
  }
  HRESULT RemoveSink(IUnknown*) override {
    sinks.clear();
    return S_OK;
  }
  HRESULT get_SyncLoad(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_SyncLoad(BOOL) override { return E_NOTIMPL; }
  HRESULT get_CacheLoad(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_CacheLoad(BOOL) override { return E_NOTIMPL; }
  HRESULT get_ErrorMsg(BSTR*) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT get_DataID(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_DataID(BSTR) override { return E_NOTIMPL; }
  HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
  HRESULT get_ErrorCode(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Version(BSTR*) override { return E_NOTIMPL; }
};

struct Row {
  const char16_t* text;
  int level;
  const char16_t* enable = u"T";
  const char16_t* image = u"";
};

using Params = std::vector<std::pair<std::u16string, std::u16string>>;

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuMenuU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MenuTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"MenuTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    plat::win::SetMenuChooser(nullptr);
    menu_.Release();
    plat::web::ClosePage(&page_);
    DestroyWindow(parent_);
    plat::win::PumpPending();
    plat::win::ResetInput();
    EXPECT_EQ(plat::win::LiveMenuCount(), 0u);
  }

  void AddDataSet(const std::vector<Row>& rows) {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", u"dsMenu"}});
    dataset_ = plat::MakeComObject<CLuDataSetU>();
    e.SetObject(static_cast<IDataSetU*>(dataset_.get()));
    dataset_->SetClientSite(&e.Site());
    auto& t = dataset_->Table();
    for (const char16_t* name : {u"TEXT", u"LVL", u"ON", u"IMG"}) {
      CComBSTR id(name);
      t.AddColumn(id, CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
    }
    for (const Row& r : rows) {
      std::u16string line = std::u16string(r.text) + u"," + static_cast<char16_t>(u'0' + r.level) +
                            u"," + r.enable + u"," + r.image;
      t.AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
    }
  }
  void AddImageSet() {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", u"imgs"}});
    images_ = plat::MakeComObject<FakeImageSet>();
    e.SetObject(static_cast<IImageSetU*>(images_.get()));
  }

  CLuMenuU* Make(Params params, RECT place = {0, 0, 400, 24}) {
    Element& e = page_.AddElement(u"OBJECT", {{u"id", u"mnu"}});
    menu_ = plat::MakeComObject<CLuMenuU>();
    e.SetObject(static_cast<IMenuU*>(menu_.get()));
    menu_->SetClientSite(&e.Site());
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IMenuUEvents);
    CComPtr<IConnectionPoint> point;
    menu_->FindConnectionPoint(DIID__IMenuUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(menu_.get())->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(menu_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &place), S_OK);
    plat::win::PumpPending();
    menu_->Reset();
    return menu_.get();
  }
  std::u16string Read(const char16_t* name) {
    CComVariant out;
    EXPECT_EQ(plat::DispatchCallByName(static_cast<IMenuU*>(menu_.get()), name,
                                       DISPATCH_PROPERTYGET, {}, &out),
              S_OK);
    VariantChangeType(&out, &out, 0, VT_BSTR);
    return std::u16string(plat::BstrView(out.bstrVal));
  }
  void Put(const char16_t* name, const CComVariant& value) {
    EXPECT_EQ(plat::DispatchCallByName(static_cast<IMenuU*>(menu_.get()), name,
                                       DISPATCH_PROPERTYPUT, {value}, nullptr),
              S_OK);
  }
  // Mouse messages straight to the control window, at client coordinates.
  void Mouse(UINT message, POINT p, WPARAM keys = MK_LBUTTON) {
    SendMessageW(menu_->ControlWindow(), message, keys, MAKELPARAM(p.x, p.y));
    plat::win::PumpPending();
  }
  void Key(WPARAM vk) {
    MSG msg;
    msg.hwnd = menu_->ControlWindow();
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    static_cast<IOleInPlaceActiveObject*>(menu_.get())->TranslateAccelerator(&msg);
    plat::win::PumpPending();
  }
  POINT Centre(int button) {
    const RECT& r = menu_->Bar().Buttons()[static_cast<size_t>(button)]->rect;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<LONG> Clicks() {
    std::vector<LONG> rows;
    for (const auto& call : sink_->calls())
      if (call.id == DISPID_MENUEVT_OnClick) rows.push_back(call.args.at(0).lVal);
    sink_->Clear();
    return rows;
  }

  plat::web::Document page_;
  HWND parent_ = nullptr;
  CComPtr<CLuDataSetU> dataset_;
  CComPtr<FakeImageSet> images_;
  CComPtr<CLuMenuU> menu_;
  CComPtr<testkit::RecordingScriptSink> sink_;
};

const Params kColumns = {{u"DataID", u"dsMenu"},
                         {u"TextColumn", u"TEXT"},
                         {u"LevelColumn", u"LVL"},
                         {u"EnableColumn", u"ON"},
                         {u"ImgIndexColumn", u"IMG"}};

TEST_F(MenuTest, LevelOneRowsBecomeEntriesAndPopupPicksReportTheirRow) {
  AddDataSet({{u"File", 1}, {u"Open", 2}, {u"Save", 2}, {u"Help", 1}, {u"About", 2}});
  CLuMenuU* menu = Make(kColumns);
  const auto& items = menu->Bar().Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].row, 1);
  EXPECT_EQ(items[1].row, 4);
  EXPECT_EQ(items[0].leaf, 0);
  ASSERT_EQ(menu->Bar().Buttons().size(), 2u);
  // Clicking File opens its popup of rows 2 and 3, measured by the control; picking the
  // second item reports row 3.
  std::vector<plat::win::MenuItemInfo> shown;
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& r) {
    shown = r.items;
    return r.items.size() > 1 ? r.items[1].id : 0;
  });
  Mouse(WM_LBUTTONDOWN, Centre(0));
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& item : shown) {
    EXPECT_EQ(item.flags, MF_OWNERDRAW);
    EXPECT_GT(item.width, 0u);
    EXPECT_GT(item.height, 4u);
  }
  ASSERT_EQ(menu->PopupRecords().size(), 2u);
  EXPECT_EQ(menu->PopupRecords()[1].row, 3);
  EXPECT_EQ(Clicks(), (std::vector<LONG>{3}));
  // An id outside the popup's items is ignored.
  SendMessageW(menu->ControlWindow(), WM_COMMAND, 9, 0);
  SendMessageW(menu->ControlWindow(), WM_COMMAND, 0, 0);
  EXPECT_TRUE(Clicks().empty());
  // Help's popup holds About alone.
  Mouse(WM_LBUTTONDOWN, Centre(1));
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(Clicks().empty());  // the chooser picked nothing
  // The dataset's notices rebuild the bar: rows loaded, a row added.
  dataset_->ImportData(CComBSTR(u"Tools,1,T,"));
  EXPECT_EQ(menu->Bar().Buttons().size(), 3u);
  dataset_->ClearData();
  EXPECT_TRUE(menu->Bar().Buttons().empty());
}

TEST_F(MenuTest, LeavesFireAtOnceAndModifiedClicksOnlyTakeTheFocus) {
  AddDataSet({{u"One", 1}, {u"Two", 1}, {u"Off", 1, u"F"}});
  CLuMenuU* menu = Make(kColumns);
  Mouse(WM_LBUTTONDOWN, Centre(1));
  EXPECT_EQ(Clicks(), (std::vector<LONG>{2}));
  EXPECT_TRUE(menu->Bar().Buttons()[1]->pressed);
  Mouse(WM_LBUTTONUP, Centre(1));
  EXPECT_FALSE(menu->Bar().Buttons()[1]->pressed);
  Mouse(WM_LBUTTONDOWN, Centre(0), MK_LBUTTON | MK_CONTROL);
  EXPECT_TRUE(Clicks().empty());
  EXPECT_EQ(GetFocus(), menu->ControlWindow());
  Mouse(WM_LBUTTONDOWN, Centre(2));  // disabled
  EXPECT_TRUE(Clicks().empty());
  // The mouse makes the button under it hot, and leaving takes the hot state away.
  Mouse(WM_LBUTTONUP, Centre(2));
  Mouse(WM_MOUSEMOVE, Centre(0), 0);
  EXPECT_TRUE(menu->Bar().Buttons()[0]->hot);
  Mouse(WM_MOUSEMOVE, Centre(1), 0);
  EXPECT_FALSE(menu->Bar().Buttons()[0]->hot);
  EXPECT_TRUE(menu->Bar().Buttons()[1]->hot);
  EXPECT_EQ(menu->Bar().hot_index, 1);
  Mouse(WM_MOUSEMOVE, POINT{399, 10}, 0);
  EXPECT_FALSE(menu->Bar().Buttons()[1]->hot);
  EXPECT_EQ(menu->Bar().hot_index, -1);
  Mouse(WM_MOUSEMOVE, Centre(1), 0);
  Mouse(WM_MOUSELEAVE, POINT{0, 0}, 0);
  EXPECT_FALSE(menu->Bar().Buttons()[1]->hot);
}

TEST_F(MenuTest, EnableValuesLevelsAndColumnErrors) {
  struct Case {
    const char16_t* value;
    LONG enabled;
  };
  const Case kCases[] = {{u"F", 0}, {u"false", 0}, {u"0", 0}, {u"0.5", 0},
                         {u"T", 1}, {u"1", 1},     {u"", 1},  {u"yes", 1}};
  std::vector<Row> rows;
  for (const Case& c : kCases) rows.push_back({u"e", 1, c.value});
  AddDataSet(rows);
  CLuMenuU* menu = Make(kColumns);
  ASSERT_EQ(menu->Bar().Items().size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu->Bar().Items()[i].enabled, kCases[i].enabled);
    EXPECT_EQ(menu->Bar().Items()[i].leaf, 1);
  }
  // TextColumn without LevelColumn fails silently and keeps the entries.
  Put(u"LevelColumn", CComVariant(u""));
  menu->Reset();
  EXPECT_EQ(menu->Bar().Items().size(), std::size(kCases));
  EXPECT_EQ(Read(u"ErrorCode"), u"0");
  Put(u"LevelColumn", CComVariant(u"DEPTH"));
  menu->Reset();
  EXPECT_EQ(Read(u"ErrorCode"), u"50030");
  EXPECT_EQ(Read(u"ErrorMsg").substr(0, 13), u"[MENU-50030] ");
  EXPECT_NE(Read(u"ErrorMsg").find(u"\nDEPTH"), std::u16string::npos);
  // The same id in other letters binds nothing anew; an unknown id is reported.
  Put(u"DataID", CComVariant(u"DSMENU"));
  EXPECT_EQ(Read(u"ErrorCode"), u"50030");
  Put(u"DataID", CComVariant(u"nowhere"));
  EXPECT_EQ(Read(u"ErrorCode"), u"50007");
  EXPECT_EQ(menu->RowCount(), -1);
}

TEST_F(MenuTest, BorderStylesTheBagAndTooLongIds) {
  AddDataSet({{u"One", 1}});
  Params params = kColumns;
  params.push_back({u"ImgMarginAdjust", u"3"});
  params.push_back({u"DisableColor", u"red"});
  Make(params);
  {
    testkit::PromptCapture prompts;
    Put(u"DataID", CComVariant(std::u16string(257, u'd')));
    ASSERT_EQ(prompts.Count(), 1u);
    EXPECT_EQ(prompts.Records()[0].caption, u"DataID SizeOver");
  }
  EXPECT_EQ(Read(u"DataID"), u"dsMenu");
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  ASSERT_EQ(menu_->Save(bag.get(), TRUE, FALSE), S_OK);
  std::vector<std::u16string> names;
  for (const auto& item : bag->items()) names.push_back(item.first);
  // ImgMarginAdjust is read from the bag but never written to it.
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"DataID", u"TextColumn", u"LevelColumn",
                                         u"ImgIndexColumn", u"EnableColumn", u"DisableColor"}));
}

TEST_F(MenuTest, PopupsNestByLevelAndSeparatorsAreShort) {
  AddDataSet({{u"Top", 1}, {u"A", 2}, {u"B", 4}, {u"C", 3}, {u"spt", 2}, {u"D", 2}, {u"Last", 1}});
  CLuMenuU* menu = Make(kColumns);
  std::vector<plat::win::MenuItemInfo> top, sub;
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& r) {
    top = r.items;
    if (!r.items.empty() && r.items[0].submenu) sub = plat::win::MenuItems(r.items[0].submenu);
    return UINT_PTR{0};
  });
  Mouse(WM_LBUTTONDOWN, Centre(0));
  // Levels 2, 4, 3, 2 under an entry: A holds B; C joins A's menu, as do the others.
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0].flags, MF_POPUP | MF_OWNERDRAW);
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(menu->PopupRecords()[sub[0].data - 1].text, u"B");
  EXPECT_EQ(menu->PopupRecords()[top[1].data - 1].text, u"C");
  EXPECT_EQ(top[2].flags, MF_SEPARATOR | MF_OWNERDRAW);
  EXPECT_EQ(top[2].height, 10u);
  EXPECT_EQ(top[2].width, 0u);
  EXPECT_EQ(menu->PopupRecords()[top[3].data - 1].row, 6);
}

TEST_F(MenuTest, DeepLevelsStopNestingAtTheBound) {
  AddDataSet({});
  auto& t = dataset_->Table();
  t.AppendRow(u"Top,1,T,", CDataTable::kRowNormal, 0);
  for (int i = 0; i < 40; ++i) {
    const std::string line = "x," + std::to_string(i + 2) + ",T,";
    t.AppendRow(std::u16string(line.begin(), line.end()).c_str(), CDataTable::kRowNormal, 0);
  }
  Make(kColumns);
  int depth = 0;
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& r) {
    HMENU m = r.menu;
    for (;;) {
      auto items = plat::win::MenuItems(m);
      if (items.empty() || !items.back().submenu) break;
      m = items.back().submenu;
      ++depth;
    }
    return UINT_PTR{0};
  });
  Mouse(WM_LBUTTONDOWN, Centre(0));
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(menu_->PopupRecords().size(), 40u);
}

TEST_F(MenuTest, ImgMarginAdjustMovesButtonsAndNarrowsTheirHitRectangles) {
  AddDataSet({{u"One", 1}, {u"Two", 1}, {u"Three", 1}});
  CLuMenuU* menu = Make(kColumns);
  std::vector<RECT> plain;
  for (const auto& b : menu->Bar().Buttons()) plain.push_back(b->rect);
  Put(u"ImgMarginAdjust", CComVariant(-6));
  menu->Reset();
  const auto& b = menu->Bar().Buttons();
  EXPECT_EQ(b[0]->rect.left, plain[0].left - 4);
  EXPECT_EQ(b[1]->rect.left, plain[1].left - 4 - 6);
  EXPECT_EQ(b[2]->rect.left, plain[2].left - 4 - 12);
  // With the buttons 6 pixels closer, every hit rectangle but the last gives up 3 pixels on
  // its right to the next button.
  EXPECT_EQ(b[1]->rect.left, b[0]->rect.right + 1 - 6);
  const LONG right0 = b[0]->rect.right;
  EXPECT_EQ(menu->Bar().HitTest(POINT{right0 - 4, 10}, -6), 0);
  EXPECT_EQ(menu->Bar().HitTest(POINT{right0 - 3, 10}, -6), 1);
  EXPECT_EQ(menu->Bar().HitTest(POINT{right0 - 3, 10}, 0), 0);
  EXPECT_EQ(menu->Bar().HitTest(POINT{b[2]->rect.right - 1, 10}, -6), 2);  // the last keeps all
}

TEST_F(MenuTest, BlanksKeysAndPictures) {
  AddImageSet();
  images_->pictures[u"strip"] = StripBmp(4, 8);
  AddDataSet({{u"", 1, u"T", u"SPT"}, {u"Pic", 1, u"T", u"strip"}, {u"", 1}, {u"After", 1}});
  Params params = kColumns;
  params.push_back({u"ImgDataID", u"imgs"});
  CLuMenuU* menu = Make(params);
  const auto& b = menu->Bar().Buttons();
  ASSERT_EQ(b.size(), 4u);
  // An "SPT" entry without picture is a 40-pixel blank; an entry with neither text nor
  // picture reaches the bar's right edge and hides the ones after it.
  EXPECT_EQ(b[0]->rect.right - b[0]->rect.left, 40);
  EXPECT_EQ(b[1]->Kind(), CMenuButton::kBitmap);
  EXPECT_EQ(b[1]->PictureWidth(), 16);
  EXPECT_EQ(b[1]->text_at.x, b[1]->picture_at.x + 4 + 5);
  EXPECT_EQ(b[2]->rect.right, 400);
  EXPECT_GE(b[3]->rect.left, 400);  // beyond the window, out of the mouse's reach
  // Keys: left stops at the first button, right at the last.
  for (WPARAM vk : {VK_LEFT, VK_LEFT}) Key(vk);
  EXPECT_EQ(menu->Bar().current_index, 0);
  for (int i = 0; i < 6; ++i) Key(VK_RIGHT);
  EXPECT_EQ(menu->Bar().current_index, 3);
  EXPECT_TRUE(b[3]->hot);
  Key(VK_LEFT);
  EXPECT_FALSE(b[3]->hot);
  EXPECT_TRUE(b[2]->hot);
  EXPECT_EQ(menu->Bar().HitTest(POINT{399, 10}, 0), 2);
  // The bitmap's frames follow the button's state: the hot frame (the third) when hot.
  plat::gdi::Surface surface(400, 24, plat::gdi::Backend::kRaster);
  HDC dc = surface.CreateDC();
  b[1]->hot = true;
  b[1]->Draw(dc);
  EXPECT_EQ(GetPixel(dc, b[1]->picture_at.x + 1, b[1]->picture_at.y + 1), RGB(0, 0, 255));
  b[1]->pressed = true;
  b[1]->Draw(dc);
  EXPECT_EQ(GetPixel(dc, b[1]->picture_at.x + 1, b[1]->picture_at.y + 1), RGB(0, 255, 0));
  DeleteDC(dc);
}

TEST_F(MenuTest, DownPressesTheCurrentEntryAndOpensItsPopupEvenOnALeaf) {
  AddDataSet({{u"Leaf", 1}, {u"Parent", 1}, {u"Child", 2}});
  CLuMenuU* menu = Make(kColumns);
  int tracked = 0;
  std::vector<size_t> sizes;
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& r) {
    ++tracked;
    sizes.push_back(r.items.size());
    return UINT_PTR{0};
  });
  Key(VK_DOWN);  // the leaf: an empty popup
  EXPECT_TRUE(menu->Bar().Buttons()[0]->pressed);
  Key(VK_RIGHT);
  Key(VK_DOWN);
  EXPECT_EQ(tracked, 2);
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 1}));
  EXPECT_TRUE(Clicks().empty());
}

// Without a test's chooser the popup is a window of its own: the keys queued behind the one
// that opens it, or a click on one of its items, pick the entry.
TEST_F(MenuTest, OpenPopupTakesTheKeysAndTheClickThatFollow) {
  AddDataSet({{u"File", 1}, {u"Open", 2}, {u"Save", 2}, {u"Help", 1}, {u"About", 2}});
  CLuMenuU* menu = Make(kColumns);
  SetFocus(menu->ControlWindow());
  plat::win::KeyPress(VK_DOWN);
  plat::win::KeyPress(VK_DOWN);
  plat::win::KeyPress(VK_RETURN);
  Key(VK_DOWN);  // File's popup opens; its loop takes the queued keys: Save
  EXPECT_EQ(Clicks(), (std::vector<LONG>{3}));

  // A click on the popup's first item, once it shows.
  bool clicked = false;
  plat::win::SetIdleHandler([&] {
    HWND popup = FindWindowW(u"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup) || clicked) return false;
    RECT r;
    GetWindowRect(popup, &r);
    plat::win::Click(POINT{r.left + 10, r.top + 5});
    clicked = true;
    return true;
  });
  Mouse(WM_LBUTTONDOWN, Centre(1));
  plat::win::SetIdleHandler(nullptr);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(Clicks(), (std::vector<LONG>{5}));
}

TEST_F(MenuTest, TheDesignSampleIsDrawnWhenThePageIsDesigned) {
  AddDataSet({{u"One", 1}});
  CLuMenuU* menu = Make(kColumns);
  page_.Item(page_.ElementCount() - 1)
      ->Site()
      .SetAmbientProperty(DISPID_AMBIENT_USERMODE, CComVariant(false));
  plat::gdi::Recording recording;
  plat::gdi::Surface surface(300, 24, plat::gdi::Backend::kRecording);
  HDC dc = surface.CreateDC();
  menu->OnDraw(dc, RECTL{0, 0, 300, 24});
  DeleteDC(dc);
  const std::string log = recording.Text();
  EXPECT_NE(log.find("DrawEdge(dc1, (8,6,108,20), 4, 15)"), std::string::npos) << log;
  EXPECT_NE(log.find("TextOutW(dc1, 28, 6, \"Menu1\")"), std::string::npos);
  EXPECT_NE(log.find("TextOutW(dc1, 138, 6, \"Menu2\")"), std::string::npos);
  EXPECT_EQ(log.find("\"One\""), std::string::npos);
}

TEST_F(MenuTest, AnImageSetLoadWithoutButtonsIsReported) {
  AddImageSet();
  AddDataSet({{u"Child", 2}});
  Params params = kColumns;
  params.push_back({u"ImgDataID", u"imgs"});
  CLuMenuU* menu = Make(params);
  EXPECT_TRUE(menu->Bar().Buttons().empty());
  ASSERT_EQ(images_->sinks.size(), 1u);
  images_->sinks[0]->OnLoadCompleted(3);
  EXPECT_EQ(Read(u"ErrorCode"), u"50013");
  EXPECT_NE(Read(u"ErrorMsg").find(u"\nMakeButton1"), std::u16string::npos);
}

TEST_F(MenuTest, UnicodePagesTakeTheirMessagesFromErrLangAndTheFontBecomesTahoma) {
  page_.AddMeta(u"err_lang", u"932");
  AddDataSet({{u"One", 1}});
  Element& e = page_.AddElement(u"OBJECT", {{u"id", u"mnu"}});
  e.Site().SetAmbientCodePage(65001);
  menu_ = plat::MakeComObject<CLuMenuU>();
  e.SetObject(static_cast<IMenuU*>(menu_.get()));
  menu_->SetClientSite(&e.Site());
  EXPECT_EQ(menu_->MessageCodePage(), 932u);
  menu_->put_FontName(CComBSTR(u"Arial"));
  menu_->put_FontSize(9.0f);
  menu_->ApplyFont();
  LOGFONTW lf;
  ASSERT_NE(menu_->ControlFont(), nullptr);
  GetObjectW(menu_->ControlFont(), sizeof lf, &lf);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma");
  menu_->put_DataID(CComBSTR(u"nowhere"));
  CComBSTR message;
  menu_->get_ErrorMsg(&message);
  EXPECT_EQ(std::u16string(message.view()),
            u"[MENU-50007] " + MenuMessageText(932, 50007) + u"\nnowhere");
  EXPECT_NE(MenuMessageText(932, 50007), MenuMessageText(0, 50007));
  EXPECT_EQ(MenuMessageText(936, 50007), MenuMessageText(0, 50007));  // no Chinese lookup
}

TEST_F(MenuTest, PopupItemsAreDrawnByTheControl) {
  AddDataSet({{u"File", 1}, {u"Open", 2}, {u"spt", 2}, {u"Gone", 2, u"0"}});
  CLuMenuU* menu = Make(kColumns);
  plat::gdi::Recording recording;
  plat::gdi::Surface surface(200, 100, plat::gdi::Backend::kRecording);
  HDC dc = surface.CreateDC();
  int height = 0;
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& r) {
    height = plat::win::DrawMenuItems(r.menu, r.owner, dc, r.items[0].id);
    return UINT_PTR{0};
  });
  Mouse(WM_LBUTTONDOWN, Centre(0));
  DeleteDC(dc);
  EXPECT_GT(height, 10);
  const std::string log = recording.Text();
  auto colour = [](int index) {
    const COLORREF c = GetSysColor(index);
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return std::string(text);
  };
  // The selected item in the highlight colours, the separator as a line without text, the
  // disabled item in the disabled colour.
  const size_t open = log.find("\"Open\"");
  const size_t gone = log.find("\"Gone\"");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(gone, std::string::npos);
  EXPECT_EQ(log.find("\"spt\""), std::string::npos);
  const size_t highlight = log.find("SetTextColor(dc1, " + colour(COLOR_HIGHLIGHTTEXT) + ")");
  EXPECT_LT(highlight, open);
  EXPECT_NE(log.rfind("SetTextColor(dc1, " + colour(COLOR_GRAYTEXT) + ")", gone),
            std::string::npos);
  EXPECT_EQ(menu->PopupRecords().size(), 3u);
  EXPECT_EQ(Read(u"ErrorCode"), u"0");
}

TEST_F(MenuTest, PopupPaintingWithoutTheNamedImageSetIsReported) {
  AddDataSet({{u"File", 1}, {u"Open", 2}});
  Params params = kColumns;
  params.push_back({u"ImgDataID", u"nowhere"});
  Make(params);
  EXPECT_NE(Read(u"ErrorMsg").find(u"\nImgDataset=NULL"), std::u16string::npos);
  plat::gdi::Surface surface(200, 100, plat::gdi::Backend::kRecording);
  HDC dc = surface.CreateDC();
  plat::win::SetMenuChooser([&](const plat::win::PopupMenuRequest& r) {
    plat::win::DrawMenuItems(r.menu, r.owner, dc, 0);
    return UINT_PTR{0};
  });
  Mouse(WM_LBUTTONDOWN, Centre(0));
  DeleteDC(dc);
  EXPECT_EQ(Read(u"ErrorCode"), u"50007");
  EXPECT_NE(Read(u"ErrorMsg").find(u"\nproperty:ImgDataID"), std::u16string::npos);
}

}  // namespace
