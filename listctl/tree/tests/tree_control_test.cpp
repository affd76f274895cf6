// The tree on a page over a dataset: the parent rule of the level column, the selection and
// the dataset's current row following each other (the first notice after a load only
// recorded, a refused move put back without an event, a level edit reloading without an
// event), script's own nodes, the type-mode and image-mode pictures, and the surface: style
// rules, the font height, colours, errors and the save of what was set.
#include "listctl/tree/tree_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/com/property_bag.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "platform/sys/thread.h"
#include "platform/web/html_page.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "testing/script_sink.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;
using plat::web::Element;
using Params = std::vector<std::pair<std::u16string, std::u16string>>;

// A picture of one colour, as the image set hands them out.
class SolidPicture : public plat::ComObject<IPicture> {
 public:
  SolidPicture(uint32_t argb, SHORT type) : type_(type) {
    std::vector<uint32_t> pixels(16 * 16, argb);
    bitmap_ = CreateBitmap(16, 16, 1, 32, pixels.data());
  }
  ~SolidPicture() override { DeleteObject(bitmap_); }
  HRESULT get_Handle(OLE_HANDLE* handle) override {
    *handle = reinterpret_cast<OLE_HANDLE>(bitmap_);
    return S_OK;
  }
  HRESULT get_hPal(OLE_HANDLE* palette) override {
    *palette = 0;
    return S_OK;
  }
  HRESULT get_Type(SHORT* type) override {
    *type = type_;
    return S_OK;
  }
  HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
    *width = 423;
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
    *height = 423;
    return S_OK;
  }
  HRESULT Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                 OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, const RECT*) override {
    return E_NOTIMPL;
  }

 private:
  SHORT type_;
  HBITMAP bitmap_;
};

// An image set that knows "red" (a bitmap) and "blue" (an icon), names folded, and counts
// what it was asked.
class FakeImageSet
    : public plat::ComObject<plat::DispatchImpl<FakeImageSet, IImageSetU>, IImageSetUBuf> {
 public:
  static std::span<const plat::DispMember<FakeImageSet>> DispMembers() { return {}; }
  std::vector<std::u16string> asked;
  HRESULT get_SyncLoad(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_SyncLoad(BOOL) override { return E_NOTIMPL; }
  HRESULT get_CacheLoad(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_CacheLoad(BOOL) override { return E_NOTIMPL; }
  HRESULT get_ErrorMsg(BSTR*) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT get_DataID(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_DataID(BSTR) override { return E_NOTIMPL; }
  HRESULT AddSink(IUnknown*) override { return S_OK; }
  HRESULT RemoveSink(IUnknown*) override { return S_OK; }
  HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
  HRESULT get_ErrorCode(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Version(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetPicture(LPCWSTR key, IPicture** picture) override {
    std::u16string name(plat::BstrView(const_cast<BSTR>(key)));
    asked.push_back(name);
    *picture = nullptr;
    if (plat::EqualNoCaseAscii(name, u"red"))
      *picture = plat::MakeComObject<SolidPicture>(0xFFFF0000, PICTYPE_BITMAP).Detach();
    if (plat::EqualNoCaseAscii(name, u"blue"))
      *picture = plat::MakeComObject<SolidPicture>(0xFF0000FF, PICTYPE_ICON).Detach();
    return S_OK;
  }
};

// A second sink of the dataset that may refuse row moves.
class Refuser final : public IDataSetLinkHandler {
 public:
  explicit Refuser(plat::web::ClientSite* site) : site_(site) {}
  bool refuse = false;
  HRESULT OnLoadStarted(LONG) override { return S_OK; }
  HRESULT OnLayoutChanged(LONG, LONG) override { return S_OK; }
  HRESULT OnLoadProcess(LONG, LONG) override { return S_OK; }
  HRESULT OnLoadCompleted(LONG, LONG) override { return S_OK; }
  HRESULT CanRowPosChange(LONG, LONG, BOOL* change) override {
    *change = refuse ? FALSE : VARIANT_TRUE;
    return S_OK;
  }
  HRESULT OnRowPosChanged(LONG, LONG) override { return S_OK; }
  HRESULT OnRowsetChanged(LONG) override { return S_OK; }
  HRESULT OnRowStatChanged(LONG, LONG) override { return S_OK; }
  HRESULT OnRowInserted(LONG, LONG) override { return S_OK; }
  HRESULT OnRowDeleted(LONG, LONG) override { return S_OK; }
  HRESULT OnColumnChanged(LONG, LONG, LONG) override { return S_OK; }
  plat::web::ClientSite* LinkClientSite() override { return site_; }

 private:
  plat::web::ClientSite* site_;
};

struct Row {
  const char16_t* name;
  const char16_t* kind;
  const char16_t* level;
  const char16_t* picture = u"";
};

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuTreeU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TreeTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"TreeTestParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (refuser_link_) refuser_link_->Unbind();
    refuser_link_ = nullptr;
    NewPage();
    DestroyWindow(parent_);
    plat::win::PumpPending();
  }

  // Closes the page's controls and starts an empty page.
  void NewPage() {
    plat::web::ClosePage(page_.get());
    tree_.Release();
    dataset_.Release();
    plat::win::PumpPending();
    page_ = std::make_unique<plat::web::Document>();
  }

  // The dataset "ds": NAME, KIND, LVL, PIC as texts.
  void AddDataSet(const std::vector<Row>& rows) {
    Element& e = page_->AddElement(u"OBJECT", {{u"id", u"ds"}});
    dataset_ = plat::MakeComObject<CLuDataSetU>();
    e.SetObject(static_cast<IDataSetU*>(dataset_.get()));
    dataset_->SetClientSite(&e.Site());
    auto& t = dataset_->Table();
    for (const char16_t* name : {u"NAME", u"KIND", u"LVL", u"PIC"})
      t.AddColumn(CComBSTR(name), CDataTable::kTypeString, CDataTable::kKindNormal, 20, 0);
    for (const Row& r : rows) {
      std::u16string line =
          std::u16string(r.name) + u"," + r.kind + u"," + r.level + u"," + r.picture;
      t.AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
    }
  }

  CLuTreeU* Make(Params params, bool activate = true) {
    Element& e = page_->AddElement(u"OBJECT", {{u"id", u"tree"}});
    tree_ = plat::MakeComObject<CLuTreeU>();
    e.SetObject(static_cast<ITreeU*>(tree_.get()));
    tree_->SetClientSite(&e.Site());
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__ITreeUEvents);
    CComPtr<IConnectionPoint> point;
    tree_->FindConnectionPoint(DIID__ITreeUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    for (auto& [name, value] : params) bag->Set(name, CComVariant(std::u16string_view(value)));
    EXPECT_EQ(static_cast<IPersistPropertyBag*>(tree_.get())->Load(bag.get(), nullptr), S_OK);
    if (activate) {
      RECT r{0, 0, 200, 200};
      EXPECT_EQ(tree_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
      plat::win::PumpPending();
    }
    return tree_.get();
  }
  CLuTreeU* MakeBound(const std::vector<Row>& rows, Params more = {}) {
    AddDataSet(rows);
    Params params = {{u"DataID", u"ds"},
                     {u"TextColumn", u"NAME"},
                     {u"TypeColumn", u"KIND"},
                     {u"LevelColumn", u"LVL"}};
    params.insert(params.end(), more.begin(), more.end());
    return Make(params);
  }

  CComVariant Get(const char16_t* name) {
    CComVariant out;
    EXPECT_EQ(plat::DispatchCallByName(static_cast<ITreeU*>(tree_.get()), name,
                                       DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &out),
              S_OK);
    return out;
  }
  HRESULT Put(const char16_t* name, const CComVariant& value) {
    return plat::DispatchCallByName(static_cast<ITreeU*>(tree_.get()), name, DISPATCH_PROPERTYPUT,
                                    {value}, nullptr);
  }
  HRESULT Call(const char16_t* name, std::vector<CComVariant> args) {
    std::vector<VARIANT> raw(args.begin(), args.end());
    CComVariant out;
    return plat::DispatchCallByName(static_cast<ITreeU*>(tree_.get()), name, DISPATCH_METHOD, raw,
                                    &out);
  }
  std::u16string Text(const char16_t* name) {
    CComVariant v = Get(name);
    return v.vt == VT_BSTR ? std::u16string(plat::BstrView(v.bstrVal)) : u"<not text>";
  }
  int Count(DISPID event) {
    int n = 0;
    for (DISPID id : sink_->ids()) n += id == event;
    return n;
  }
  HWND Tree() { return tree_->TreeWindow(); }
  LONG ParentRow(LONG row) {
    HTREEITEM parent = TreeView_GetParent(Tree(), tree_->ItemOfRow(row));
    return parent ? tree_->Node(parent)->row : 0;
  }
  int Picture(HTREEITEM item) {
    TVITEMW fields;
    fields.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    fields.hItem = item;
    EXPECT_TRUE(TreeView_GetItem(Tree(), &fields));
    EXPECT_EQ(fields.iImage, fields.iSelectedImage);
    return fields.iImage;
  }
  // The icon resource id a node shows in type mode; 0 for none.
  int Icon(LONG row) {
    int picture = Picture(tree_->ItemOfRow(row));
    for (int i = 0; i < kTypePictureCount; ++i)
      if (tree_->TypePicture(static_cast<TreeTypePicture>(i)) == picture) return kTreeTypeIcons[i];
    return 0;
  }
  LONG RowPosition() {
    LONG row = 0;
    dataset_->get_RowPosition(&row);
    return row;
  }
  void AddRefuser() {
    refuser_ = std::make_unique<Refuser>(&page_->Item(0)->Site());
    refuser_link_ = plat::MakeComObject<CDataSetLink>().Detach();
    refuser_link_->BindByID(refuser_.get(), u"ds", 9, 5);
  }

  std::unique_ptr<plat::web::Document> page_ = std::make_unique<plat::web::Document>();
  HWND parent_ = nullptr;
  CComPtr<CLuDataSetU> dataset_;
  CComPtr<CLuTreeU> tree_;
  CComPtr<testkit::RecordingScriptSink> sink_;
  std::unique_ptr<Refuser> refuser_;
  CDataSetLink* refuser_link_ = nullptr;
};

// ---- Nodes from rows ----------------------------------------------------------------------

TEST_F(TreeTest, ParentRuleOfTheLevelColumn) {
  struct Case {
    std::vector<const char16_t*> levels;
    std::vector<LONG> parents;  // the parent's row of each row, 0 for a root
  };
  const Case kCases[] = {
      {{u"0", u"1", u"1", u"2", u"0"}, {0, 1, 1, 3, 0}},
      {{u"0", u"3"}, {0, 1}},           // any jump down makes a direct child
      {{u"0", u"2", u"0"}, {0, 1, 0}},  // climbing past the roots lands at the root
      {{u"0", u"1", u"3", u"2"}, {0, 1, 2, 1}},
      {{u"2", u"2"}, {0, 0}},           // a first row at level 2 is a root
      {{u"0", u"1", u"x"}, {0, 1, 0}},  // a level that is no number counts as 0
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.levels.size());
    std::vector<Row> rows;
    for (const char16_t* level : c.levels) rows.push_back({u"", u"1", level});
    MakeBound(rows);
    ASSERT_EQ(TreeView_GetCount(Tree()), c.levels.size());
    for (size_t i = 0; i < c.parents.size(); ++i)
      EXPECT_EQ(ParentRow(static_cast<LONG>(i + 1)), c.parents[i]) << "row " << i + 1;
    EXPECT_EQ(tree_->Node(tree_->ItemOfRow(1))->text, u" ");  // an empty text shows a blank
    NewPage();
  }
}

TEST_F(TreeTest, SelectionAndCurrentRowFollowEachOther) {
  MakeBound({{u"A", u"1", u"0"}, {u"B", u"0", u"1"}, {u"C", u"0", u"1"}, {u"D", u"1", u"0"}},
            {{u"ExpandLevel", u"1"}});
  AddRefuser();
  // The first row notice after the load is only recorded.
  dataset_->put_RowPosition(3);
  EXPECT_EQ(TreeView_GetSelection(Tree()), nullptr);
  dataset_->put_RowPosition(2);
  EXPECT_EQ(TreeView_GetSelection(Tree()), tree_->ItemOfRow(2));
  // A node selected in the tree moves the row and tells script.
  sink_->Clear();
  TreeView_SelectItem(Tree(), tree_->ItemOfRow(4));
  EXPECT_EQ(RowPosition(), 4);
  EXPECT_EQ(Count(DISPID_TREEEVT_OnSelChanged), 1);
  EXPECT_EQ(Get(u"index").lVal, 4);
  // A move the dataset refuses puts the selection back, without an event.
  refuser_->refuse = true;
  sink_->Clear();
  TreeView_SelectItem(Tree(), tree_->ItemOfRow(1));
  EXPECT_EQ(TreeView_GetSelection(Tree()), tree_->ItemOfRow(4));
  EXPECT_EQ(RowPosition(), 4);
  EXPECT_EQ(Count(DISPID_TREEEVT_OnSelChanged), 0);
  refuser_->refuse = false;
  // An edit of the level column reloads every node and selects the row again, no event.
  EXPECT_EQ(dataset_->put_NameValue(2, CComBSTR(u"LVL"), CComVariant(u"0")), S_OK);
  ASSERT_NE(tree_->Node(tree_->ItemOfRow(2)), nullptr);
  EXPECT_EQ(tree_->Node(tree_->ItemOfRow(2))->level, 0);
  EXPECT_EQ(ParentRow(2), 0);
  EXPECT_EQ(ParentRow(3), 2);
  EXPECT_EQ(TreeView_GetSelection(Tree()), tree_->ItemOfRow(4));
  EXPECT_EQ(Count(DISPID_TREEEVT_OnSelChanged), 0);
  // A text edit renames the node in place.
  dataset_->put_NameValue(4, CComBSTR(u"NAME"), CComVariant(u"Dee"));
  EXPECT_EQ(Text(u"ItemText"), u"Dee");
}

TEST_F(TreeTest, NodesOfScriptAndTheDesignSample) {
  // Without a dataset AddItem does nothing.
  Make({});
  Call(u"AddItem", {CComVariant(u"X"), CComVariant(1), CComVariant(0)});
  EXPECT_EQ(TreeView_GetCount(Tree()), 0u);
  NewPage();

  MakeBound({{u"A", u"1", u"0"}, {u"B", u"0", u"1"}});
  Call(u"AddItem", {CComVariant(u"TEST"), CComVariant(-999), CComVariant(-999)});
  ASSERT_EQ(TreeView_GetCount(Tree()), 4u);
  HTREEITEM item = TreeView_GetRoot(Tree());
  for (const char16_t* text : {u"Type 1", u"Type 2", u"Type 3", u"Type 4"}) {
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree_->Node(item)->text, text);
    item = TreeView_GetChild(Tree(), item);
  }
  Call(u"Reset", {});
  ASSERT_EQ(TreeView_GetCount(Tree()), 2u);
  // A node of script's own is a child of the current node and has no row: selecting it
  // tells script but moves no dataset row, and it takes no row's place.
  TreeView_SelectItem(Tree(), tree_->ItemOfRow(1));
  ASSERT_EQ(RowPosition(), 1);
  Call(u"AddItem", {CComVariant(u"Mine"), CComVariant(2), CComVariant(-5)});
  HTREEITEM mine = tree_->CurrentItem();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(tree_->Node(mine)->row, 0);
  EXPECT_EQ(tree_->Node(mine)->level, 0);
  EXPECT_EQ(TreeView_GetParent(Tree(), mine), nullptr);  // level 0 after the root A
  EXPECT_EQ(tree_->ItemOfRow(2), TreeView_GetChild(Tree(), tree_->ItemOfRow(1)));
  sink_->Clear();
  TreeView_SelectItem(Tree(), mine);
  EXPECT_EQ(Count(DISPID_TREEEVT_OnSelChanged), 1);
  EXPECT_EQ(RowPosition(), 1);
  // DeleteItem removes the current node from the tree only.
  TreeView_SelectItem(Tree(), tree_->ItemOfRow(2));
  Get(u"ItemText");  // the current node becomes the selected one
  Call(u"DeleteItem", {});
  EXPECT_EQ(tree_->ItemOfRow(2), nullptr);
  LONG rows = 0;
  dataset_->get_CountRow(&rows);
  EXPECT_EQ(rows, 2);
  Call(u"ClearAll", {});
  EXPECT_EQ(TreeView_GetCount(Tree()), 0u);
}

TEST_F(TreeTest, RowsAddedAndDeletedReloadTheTree) {
  MakeBound({{u"A", u"1", u"0"}, {u"B", u"0", u"1"}, {u"C", u"1", u"0"}});
  ASSERT_EQ(dataset_->AddRow(), S_OK);
  EXPECT_EQ(TreeView_GetCount(Tree()), 4u);
  EXPECT_EQ(RowPosition(), 4);
  EXPECT_EQ(TreeView_GetSelection(Tree()), tree_->ItemOfRow(4));
  ASSERT_EQ(dataset_->DeleteRow(1), S_OK);
  EXPECT_EQ(TreeView_GetCount(Tree()), 3u);
  EXPECT_EQ(TreeView_GetSelection(Tree()), tree_->ItemOfRow(RowPosition()));
  // ReDraw FALSE freezes the tree; TRUE loads it again and selects the current row.
  Put(u"ReDraw", CComVariant(false));
  dataset_->AddRow();
  EXPECT_EQ(TreeView_GetCount(Tree()), 3u);
  Put(u"ReDraw", CComVariant(true));
  EXPECT_EQ(TreeView_GetCount(Tree()), 4u);
  EXPECT_EQ(TreeView_GetSelection(Tree()), tree_->ItemOfRow(RowPosition()));
}

LRESULT PassOnHook(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Reloads give the same nodes whether the tree view tells each item of a clear (someone else
// listens: here a hook) or frees them all at once; script nodes and single deletes in between.
TEST_F(TreeTest, ReloadsAlikeWhetherTheClearTellsEachItemOrNot) {
  MakeBound({{u"A", u"1", u"0"}, {u"B", u"0", u"1"}, {u"C", u"1", u"0"}});
  auto nodes = [&] {
    std::vector<std::u16string> out;
    for (LONG row = 1; row <= 3; ++row) {
      const CTreeNodeData* node = tree_->Node(tree_->ItemOfRow(row));
      out.push_back(node ? node->text + u"/" + std::u16string(1, u'0' + node->level) : u"-");
    }
    return out;
  };
  const std::vector<std::u16string> loaded = nodes();
  EXPECT_EQ(loaded, (std::vector<std::u16string>{u"A/0", u"B/1", u"C/0"}));
  for (bool hooked : {true, false, true}) {
    SCOPED_TRACE(hooked);
    HHOOK hook = hooked
                     ? SetWindowsHookExW(WH_CALLWNDPROC, &PassOnHook, nullptr, GetCurrentThreadId())
                     : nullptr;
    tree_->AddItem(CComBSTR(u"script"), 1, 0);
    EXPECT_EQ(TreeView_GetCount(Tree()), 4u);
    TreeView_SelectItem(Tree(), tree_->ItemOfRow(2));
    tree_->DeleteItem();
    EXPECT_EQ(tree_->ItemOfRow(2), nullptr);
    ASSERT_EQ(tree_->Reset(), S_OK);
    EXPECT_EQ(TreeView_GetCount(Tree()), 3u);
    EXPECT_EQ(nodes(), loaded);
    if (hook) UnhookWindowsHookEx(hook);
  }
}

// A row appended at the end becomes one node placed by the parent rule, as a reload places
// it; the other nodes keep their items and their expanded state.
TEST_F(TreeTest, RowAppendedAtTheEndAddsOneNode) {
  struct Case {
    const char16_t* level;
    LONG parent;  // the row of the new node's parent, 0 for a root
  };
  constexpr Case kCases[] = {{u"0", 0}, {u"1", 1}, {u"2", 2}, {u"3", 3}, {u"7", 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "level " << static_cast<char>(c.level[0]));
    MakeBound({{u"A", u"1", u"0"}, {u"B", u"0", u"1"}, {u"C", u"1", u"2"}});
    TreeView_Expand(Tree(), tree_->ItemOfRow(1), TVE_EXPAND);
    const HTREEITEM before[] = {tree_->ItemOfRow(1), tree_->ItemOfRow(2), tree_->ItemOfRow(3)};
    std::u16string line = std::u16string(u"D,1,") + c.level + u",";
    dataset_->Table().AppendRow(line.c_str(), CDataTable::kRowNormal, 0);
    ASSERT_EQ(tree_->OnRowInserted(0, 4), S_OK);
    ASSERT_EQ(TreeView_GetCount(Tree()), 4u);
    for (LONG row = 1; row <= 3; ++row) EXPECT_EQ(tree_->ItemOfRow(row), before[row - 1]);
    EXPECT_NE(TreeView_GetItemState(Tree(), before[0], TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_EQ(ParentRow(4), c.parent);
    EXPECT_EQ(tree_->Node(tree_->ItemOfRow(4))->text, u"D");
    EXPECT_EQ(RowPosition(), 4);
    EXPECT_EQ(TreeView_GetSelection(Tree()), tree_->ItemOfRow(4));
    Call(u"Reset", {});
    EXPECT_EQ(ParentRow(4), c.parent);
    NewPage();
  }
  // A tree that holds a node of script's own is loaded again: the script's node goes.
  MakeBound({{u"A", u"1", u"0"}});
  Call(u"AddItem", {CComVariant(u"Mine"), CComVariant(2), CComVariant(1)});
  ASSERT_EQ(TreeView_GetCount(Tree()), 2u);
  ASSERT_EQ(dataset_->AddRow(), S_OK);
  EXPECT_EQ(TreeView_GetCount(Tree()), 2u);
  EXPECT_NE(tree_->ItemOfRow(2), nullptr);
}

// A tree whose last reference goes while its window is open destroys the window in its
// destructor: the window's messages then no longer reach the tree, which would otherwise be
// kept alive and deleted a second time.
TEST_F(TreeTest, ATreeLetGoWithItsWindowOpenIsDeletedOnce) {
  Element& e = page_->AddElement(u"OBJECT", {{u"id", u"loose"}});
  CComPtr<CLuTreeU> tree = plat::MakeComObject<CLuTreeU>();
  tree->SetClientSite(&e.Site());
  RECT r{0, 0, 200, 200};
  ASSERT_EQ(tree->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
  plat::win::PumpPending();
  HWND window = tree->ControlWindow();
  ASSERT_TRUE(IsWindow(window));
  tree.Release();
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(TreeTest, DesignModeShowsTheSample) {
  Element& e = page_->AddElement(u"OBJECT", {{u"id", u"tree"}});
  e.Site().SetAmbientProperty(DISPID_AMBIENT_USERMODE, CComVariant(false));
  tree_ = plat::MakeComObject<CLuTreeU>();
  e.SetObject(static_cast<ITreeU*>(tree_.get()));
  tree_->SetClientSite(&e.Site());
  RECT r{0, 0, 200, 200};
  ASSERT_EQ(tree_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent_, &r), S_OK);
  EXPECT_EQ(TreeView_GetCount(Tree()), 4u);
  EXPECT_EQ(tree_->Node(TreeView_GetRoot(Tree()))->text, u"Type 1");
}

TEST_F(TreeTest, ContainerDrawsTheDesignSampleWithoutAWindow) {
  Make({}, false);
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateBitmap(120, 110, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(memory, surface);
  RECT white{0, 0, 120, 110};
  FillRect(memory, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECTL bounds{0, 0, 120, 110};
  EXPECT_EQ(tree_->OnDraw(memory, bounds), S_OK);
  SelectObject(memory, old);
  DeleteDC(memory);
  plat::gdi::Pixels pixels = plat::gdi::ReadPixels(surface);
  DeleteObject(surface);
  // The first sample picture (a closed folder, 211) at 3,3: its body is not white.
  EXPECT_NE(pixels.at(3 + 8, 3 + 10) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(pixels.at(110, 100) & 0xFFFFFF, 0xFFFFFFu);
}

// ---- Pictures -----------------------------------------------------------------------------

TEST_F(TreeTest, FolderPicturesByTypeTable) {
  struct Case {
    const char16_t* kind;
    int alone, with_child, expanded, collapsed;
  };
  const Case kCases[] = {{u"1", 4007, 4004, 4003, 4004}, {u"4", 4001, 4001, 204, 4001},
                         {u"3", 4008, 4008, 4008, 4008}, {u"5", 4002, 4002, 4002, 4002},
                         {u"0", 152, 171, 172, 171},     {u"2", 4009, 4005, 4006, 4005},
                         {u"-3", 152, 171, 172, 171}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.kind, c.kind + std::char_traits<char16_t>::length(c.kind)));
    MakeBound({{u"alone", c.kind, u"0"}});
    EXPECT_EQ(Icon(1), c.alone);
    NewPage();
    MakeBound({{u"parent", c.kind, u"0"}, {u"child", u"9", u"1"}});
    EXPECT_EQ(Icon(1), c.with_child);
    TreeView_Expand(Tree(), tree_->ItemOfRow(1), TVE_EXPAND);
    EXPECT_EQ(Icon(1), c.expanded);
    TreeView_Expand(Tree(), tree_->ItemOfRow(1), TVE_COLLAPSE);
    EXPECT_EQ(Icon(1), c.collapsed);
    NewPage();
  }
  // Without pictures: no picture list, and expanding changes no picture.
  MakeBound({{u"parent", u"1", u"0"}, {u"child", u"9", u"1"}}, {{u"UseImage", u"0"}});
  EXPECT_EQ(TreeView_GetImageList(Tree(), TVSIL_NORMAL), nullptr);
  int before = Picture(tree_->ItemOfRow(1));
  TreeView_Expand(Tree(), tree_->ItemOfRow(1), TVE_EXPAND);
  EXPECT_EQ(Picture(tree_->ItemOfRow(1)), before);
}

// Every parent of a load shows its folder picture, whether its children follow each other,
// come back after a deeper branch or sit under a later root; leaves keep their own.
TEST_F(TreeTest, LoadGivesEveryParentItsFolderPicture) {
  MakeBound({{u"p", u"1", u"0"},
             {u"p1", u"9", u"1"},
             {u"q", u"2", u"1"},
             {u"q1", u"9", u"2"},
             {u"q2", u"1", u"2"},
             {u"q21", u"9", u"3"},
             {u"p2", u"9", u"1"},
             {u"r", u"2", u"0"},
             {u"r1", u"9", u"1"},
             {u"s", u"1", u"0"}});
  const int kIcons[] = {4004, 152, 4005, 152, 4004, 152, 152, 4005, 152, 4007};
  for (LONG row = 1; row <= 10; ++row) EXPECT_EQ(Icon(row), kIcons[row - 1]) << row;
}

TEST_F(TreeTest, ImageModeAsksEachNameOnce) {
  auto images = plat::MakeComObject<FakeImageSet>();
  Element& e = page_->AddElement(u"OBJECT", {{u"id", u"img"}});
  e.SetObject(static_cast<IImageSetU*>(images.get()));
  MakeBound({{u"a", u"0", u"0", u"red"},
             {u"b", u"0", u"1", u"RED"},
             {u"c", u"0", u"1", u"blue"},
             {u"d", u"0", u"0", u"nothing"},
             {u"e", u"0", u"0", u""}},
            {{u"ImgDataID", u"img"}, {u"ImgDColumn", u"PIC"}});
  ASSERT_TRUE(tree_->ImageMode());
  // Every row reads its three columns; "red" in any case and the unknown names once each.
  EXPECT_EQ(images->asked, (std::vector<std::u16string>{u"red", u"", u"blue", u"nothing"}));
  HIMAGELIST list = TreeView_GetImageList(Tree(), TVSIL_NORMAL);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  EXPECT_EQ(Picture(tree_->ItemOfRow(1)), Picture(tree_->ItemOfRow(2)));
  EXPECT_EQ(plat::win::ImageListPixels(list, Picture(tree_->ItemOfRow(3)))[0], 0xFF0000FFu);
  EXPECT_EQ(Picture(tree_->ItemOfRow(4)), -1);  // an unknown name: no picture
  EXPECT_EQ(Picture(tree_->ItemOfRow(5)), -1);
  // Names changed while the tree does not redraw: the reload that follows shows the names the
  // rows have now, from the pictures known already.
  const LONG red = Picture(tree_->ItemOfRow(1)), blue = Picture(tree_->ItemOfRow(3));
  ASSERT_NE(red, blue);
  tree_->put_ReDraw(VARIANT_FALSE);
  dataset_->put_NameValue(1, CComBSTR(u"PIC"), CComVariant(u"Blue"));
  dataset_->put_NameValue(3, CComBSTR(u"PIC"), CComVariant(u"red"));
  dataset_->put_NameValue(4, CComBSTR(u"PIC"), CComVariant(u"BLUE"));
  tree_->put_ReDraw(VARIANT_TRUE);
  EXPECT_EQ(Picture(tree_->ItemOfRow(1)), blue);
  EXPECT_EQ(Picture(tree_->ItemOfRow(2)), red);
  EXPECT_EQ(Picture(tree_->ItemOfRow(3)), red);
  EXPECT_EQ(Picture(tree_->ItemOfRow(4)), blue);
  EXPECT_EQ(images->asked.size(), 4u);  // nothing asked again
  // Pictures turned off and on again without a load: the list is built anew from the names the
  // rows have now, each asked once.
  images->asked.clear();
  tree_->put_UseImage(VARIANT_FALSE);
  tree_->put_UseImage(VARIANT_TRUE);
  EXPECT_EQ(images->asked, (std::vector<std::u16string>{u"Blue", u"", u"RED"}));
  EXPECT_EQ(tree_->PictureNameCount(), 15u);
  // A load over the names the last build read, one of them changed since: the rows whose names
  // stayed (in any case) and the changed one each show the picture of the name they have now.
  dataset_->put_NameValue(3, CComBSTR(u"PIC"), CComVariant(u"blue"));
  tree_->Reset();
  list = TreeView_GetImageList(Tree(), TVSIL_NORMAL);
  ASSERT_NE(list, nullptr);
  const LONG blue_now = Picture(tree_->ItemOfRow(1));
  ASSERT_GE(blue_now, 0);
  EXPECT_EQ(plat::win::ImageListPixels(list, blue_now)[0], 0xFF0000FFu);
  EXPECT_NE(Picture(tree_->ItemOfRow(2)), blue_now);
  EXPECT_GE(Picture(tree_->ItemOfRow(2)), 0);
  EXPECT_EQ(Picture(tree_->ItemOfRow(3)), blue_now);
  EXPECT_EQ(Picture(tree_->ItemOfRow(4)), blue_now);
  EXPECT_EQ(Picture(tree_->ItemOfRow(5)), -1);
  NewPage();

  // An ImgDataID that names nothing reports 50007 and stays in type mode.
  MakeBound({{u"a", u"1", u"0"}}, {{u"ImgDataID", u"none"}});
  EXPECT_FALSE(tree_->ImageMode());
  EXPECT_EQ(Get(u"ErrorCode").lVal, kTreeErrorNoPeer);
  EXPECT_NE(Text(u"ErrorMsg").find(u"\nImgDataset=NULL"), std::u16string::npos);
  EXPECT_EQ(Icon(1), 4007);
}

// ---- Surface ------------------------------------------------------------------------------

TEST_F(TreeTest, StylesFontAndColours) {
  Make({{u"FontName", u"Arial"}, {u"FontSize", u"10.5"}});
  tree_->put_HasButtons(1);
  DWORD style = static_cast<DWORD>(GetWindowLongW(Tree(), GWL_STYLE));
  EXPECT_EQ(style & TVS_HASBUTTONS, 0u);  // only -1 is TRUE
  EXPECT_NE(style & TVS_HASLINES, 0u);
  Put(u"HasButtons", CComVariant(true));
  EXPECT_NE(GetWindowLongW(Tree(), GWL_STYLE) & TVS_HASBUTTONS, 0);
  LOGFONTW lf;
  ASSERT_EQ(GetObjectW(tree_->ControlFont(), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -14);
  EXPECT_EQ(SendMessageW(Tree(), TVM_GETITEMHEIGHT, 0, 0), 18);
  // BackColor paints the tree and the picture list red.
  Put(u"BackColor", CComVariant(u"red"));
  EXPECT_EQ(SendMessageW(Tree(), TVM_GETBKCOLOR, 0, 0), 0x0000FF);
  EXPECT_EQ(ImageList_GetBkColor(TreeView_GetImageList(Tree(), TVSIL_NORMAL)), 0x0000FFu);
  EXPECT_EQ(Get(u"ErrorCode").lVal, 0);
  Put(u"UseImage", CComVariant(false));
  Put(u"BackColor", CComVariant(u"blue"));
  EXPECT_EQ(Get(u"ErrorCode").lVal, kTreeErrorImageList);
  EXPECT_EQ(Text(u"ErrorMsg").rfind(u"[TREE-50050] ", 0), 0u);
  EXPECT_EQ(Count(DISPID_TREEEVT_OnError), 1);
  NewPage();

  // ForeColor before the window is not taken.
  Make({}, false);
  Put(u"ForeColor", CComVariant(u"red"));
  EXPECT_EQ(Text(u"ForeColor"), u"");
}

TEST_F(TreeTest, SaveWritesWhatWasSet) {
  Make({{u"HasLines", u"-1"}, {u"ItemHeight", u"20"}}, false);
  Put(u"IndentSize", CComVariant(-1));          // unchanged, still marked
  Put(u"ExpandLevel", CComVariant(SHORT{-2}));  // refused, not marked
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  ASSERT_EQ(static_cast<IPersistPropertyBag*>(tree_.get())->Save(bag.get(), TRUE, TRUE), S_OK);
  CComVariant lines, indent;
  EXPECT_EQ(bag->Read(u"HasLines", &lines, nullptr), S_OK);
  EXPECT_EQ(lines.vt, VT_BOOL);
  EXPECT_EQ(bag->Read(u"IndentSize", &indent, nullptr), S_OK);
  EXPECT_EQ(indent.vt, VT_I4);
  EXPECT_EQ(indent.lVal, -1);
  for (const char16_t* name : {u"ItemHeight", u"ExpandLevel", u"HasButtons", u"DataID"}) {
    CComVariant none;
    EXPECT_NE(bag->Read(name, &none, nullptr), S_OK) << std::string(name, name + 4);
  }
  EXPECT_EQ(Text(u"Version").empty(), false);
}

// The tree as a person sees it: lines, buttons, pictures and the selection, within a
// tolerance for the installed fonts.
TEST_F(TreeTest, MatchesTheGoldenPicture) {
  if (plat::gdi::DefaultBackend() != plat::gdi::Backend::kRaster) GTEST_SKIP() << "raster only";
  MakeBound({{u"Orders", u"1", u"0"},
             {u"New order", u"0", u"1"},
             {u"Order list", u"0", u"1"},
             {u"Reports", u"4", u"0"},
             {u"Daily", u"3", u"1"}},
            {{u"ExpandLevel", u"1"}});
  TreeView_SelectItem(Tree(), tree_->ItemOfRow(2));
  plat::win::PaintWindowTree(parent_);
  std::string out = (std::filesystem::temp_directory_path() / "plexo_tree.png").string();
  std::string error;
  ASSERT_TRUE(plat::win::WindowSurface(parent_)->SavePng(out, &error)) << error;
  std::string golden = std::string(PLEXO_TEST_DATA) + "/tree_nodes.png";
  if (std::getenv("PLEXO_UPDATE_GOLDEN")) {
    std::filesystem::copy_file(out, golden, std::filesystem::copy_options::overwrite_existing);
  }
  std::string command = "/usr/bin/python3 " + std::string(PLEXO_SOURCE_DIR) +
                        "/platform/gdi/tests/data/compare_png.py " + out + " " + golden;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::remove(out.c_str());
}

// The picture names' table through several growths: every name found in any A-Z case with the
// position it was added with, others not, and nothing after a clear.
TEST(TreePictureNamesTest, FoundInAnyCaseThroughGrowth) {
  treecells::PictureNames names;
  auto name = [](int i, bool upper) {
    std::string digits = (upper ? "PIC" : "pic") + std::to_string(i);
    return std::u16string(digits.begin(), digits.end());
  };
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(names.Find(name(i, true)), treecells::PictureNames::kNone);
    EXPECT_EQ(names.Add(name(i, i % 2 == 0), i * 10), i);
  }
  for (int i = 0; i < 300; ++i) {
    const int32_t number = names.Find(name(i, i % 3 == 0));
    ASSERT_EQ(number, i);
    EXPECT_EQ(names.Position(number), i * 10);
    EXPECT_TRUE(names.Matches(number, name(i, true)));
    EXPECT_FALSE(names.Matches(number, name(i + 1, false)));
  }
  EXPECT_EQ(names.Find(u"pic300"), treecells::PictureNames::kNone);
  EXPECT_EQ(names.Find(u"pic"), treecells::PictureNames::kNone);
  EXPECT_EQ(names.Find(u""), treecells::PictureNames::kNone);
  EXPECT_EQ(names.Add(u"", -1), 300);
  EXPECT_EQ(names.Find(u""), 300);
  names.Clear();
  EXPECT_EQ(names.Find(u"pic1"), treecells::PictureNames::kNone);
  EXPECT_FALSE(names.Matches(1, u"pic1"));
}

// The check of a zero-ended name agrees with the one of a measured name: A-Z in any case,
// nothing more or less, other characters exact.
TEST(TreePictureNamesTest, ZeroEndedNameMatchesAsMeasuredOne) {
  treecells::PictureNames names;
  const int32_t pic = names.Add(u"Pic_\u00C4b", 1);
  const int32_t empty = names.Add(u"", 2);
  struct Case {
    int32_t number;
    const char16_t* name;
  };
  const Case cases[] = {{pic, u"pic_\u00C4b"},
                        {pic, u"PIC_\u00C4B"},
                        {pic, u"pic_\u00E4b"},
                        {pic, u"pic_\u00C4"},
                        {pic, u"pic_\u00C4bc"},
                        {pic, u"pic\u00C4b"},
                        {pic, u""},
                        {empty, u""},
                        {empty, u"a"},
                        {-1, u""},
                        {7, u"pic"}};
  for (const Case& c : cases) {
    EXPECT_EQ(names.MatchesTerminated(c.number, c.name), names.Matches(c.number, c.name))
        << c.number;
  }
  EXPECT_TRUE(names.MatchesTerminated(pic, u"PIC_\u00C4B"));
  EXPECT_FALSE(names.MatchesTerminated(pic, u"pic_\u00E4b"));
}

}  // namespace
