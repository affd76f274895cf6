// The tree view model and image lists: the hierarchy through the platform's messages, the
// selection and expansion notices with their vetoes, the keys and the mouse, the deletion
// of the caret, and what WM_PAINT draws into a given device context.
#include "platform/win/tree_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/sys/thread.h"
#include "platform/win/image_list.h"
#include "platform/win/input.h"
#include "platform/win/window.h"

namespace {

struct Heard {
  std::vector<UINT> codes;
  std::vector<HTREEITEM> items;  // itemNew of selection and expansion notices
  LRESULT veto_selection = 0;
  LRESULT veto_expansion = 0;
};
Heard* heard = nullptr;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && heard) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    heard->codes.push_back(hdr->code);
    auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
    switch (hdr->code) {
      case TVN_SELCHANGINGW:
        heard->items.push_back(nm->itemNew.hItem);
        return heard->veto_selection;
      case TVN_SELCHANGEDW:
        heard->items.push_back(nm->itemNew.hItem);
        return 0;
      case TVN_ITEMEXPANDINGW:
        heard->items.push_back(nm->itemNew.hItem);
        return heard->veto_expansion;
      case TVN_GETINFOTIPW: {
        auto* tip = reinterpret_cast<NMTVGETINFOTIPW*>(lParam);
        std::u16string text =
            u"tip " + std::u16string(1, static_cast<char16_t>(u'0' + tip->lParam));
        std::copy(text.begin(), text.end(), tip->pszText);
        tip->pszText[text.size()] = 0;
        return 0;
      }
      default:
        return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class TreeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"TreeParent";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    heard = &heard_;
    parent_ = CreateWindowExW(0, u"TreeParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
    tree_ = CreateWindowExW(
        0, WC_TREEVIEWW, u"",
        WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
        0, 0, 200, 100, parent_, nullptr, nullptr, nullptr);
    SendMessageW(tree_, TVM_SETITEMHEIGHT, 20, 0);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    heard = nullptr;
  }
  HTREEITEM Add(const char16_t* text, HTREEITEM parent, LPARAM data) {
    TVINSERTSTRUCTW insert;
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<LPWSTR>(text);
    insert.item.lParam = data;
    return TreeView_InsertItem(tree_, &insert);
  }
  std::u16string Text(HTREEITEM item) {
    char16_t buffer[64] = {};
    TVITEMW fields;
    fields.mask = TVIF_TEXT;
    fields.hItem = item;
    fields.pszText = buffer;
    fields.cchTextMax = 64;
    return TreeView_GetItem(tree_, &fields) ? std::u16string(buffer) : u"<none>";
  }
  // A: [B, C: [D]], E
  void Build() {
    a_ = Add(u"A", nullptr, 1);
    b_ = Add(u"B", a_, 2);
    c_ = Add(u"C", a_, 3);
    d_ = Add(u"D", c_, 4);
    e_ = Add(u"E", nullptr, 5);
  }
  Heard heard_;
  HWND parent_ = nullptr;
  HWND tree_ = nullptr;
  HTREEITEM a_{}, b_{}, c_{}, d_{}, e_{};

  void ClearAndReuse(bool notify);
};

TEST_F(TreeViewTest, HierarchyAndNavigation) {
  Build();
  EXPECT_EQ(TreeView_GetCount(tree_), 5u);
  EXPECT_EQ(TreeView_GetRoot(tree_), a_);
  EXPECT_EQ(TreeView_GetChild(tree_, a_), b_);
  EXPECT_EQ(TreeView_GetNextSibling(tree_, b_), c_);
  EXPECT_EQ(TreeView_GetParent(tree_, d_), c_);
  EXPECT_EQ(TreeView_GetNextSibling(tree_, a_), e_);
  EXPECT_EQ(TreeView_GetNextItem(tree_, e_, TVGN_PREVIOUS), a_);
  EXPECT_EQ(Text(d_), u"D");
  // Collapsed: only the roots are visible.
  EXPECT_EQ(TreeView_GetNextVisible(tree_, a_), e_);
  EXPECT_EQ(TreeView_GetNextItem(tree_, nullptr, TVGN_LASTVISIBLE), e_);
  TreeView_Expand(tree_, a_, TVE_EXPAND);
  EXPECT_EQ(TreeView_GetNextVisible(tree_, a_), b_);
  EXPECT_EQ(TreeView_GetNextVisible(tree_, c_), e_);
  EXPECT_EQ(TreeView_GetNextItem(tree_, e_, TVGN_PREVIOUSVISIBLE), c_);
  EXPECT_EQ(TreeView_GetItemState(tree_, a_, TVIS_EXPANDED), TVIS_EXPANDED);
  // Setting the bold state and the pictures; the tree's own states are not the caller's.
  TVITEMW set;
  set.mask = TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  set.hItem = b_;
  set.state = TVIS_BOLD | TVIS_EXPANDED | INDEXTOSTATEIMAGEMASK(2);
  set.stateMask = TVIS_BOLD | TVIS_EXPANDED | TVIS_STATEIMAGEMASK;
  set.iImage = 3;
  set.iSelectedImage = 4;
  EXPECT_TRUE(TreeView_SetItem(tree_, &set));
  TVITEMW got;
  got.mask = TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  got.hItem = b_;
  got.stateMask = ~0u;
  ASSERT_TRUE(TreeView_GetItem(tree_, &got));
  EXPECT_EQ(got.state, TVIS_BOLD | INDEXTOSTATEIMAGEMASK(2));
  EXPECT_EQ(got.iImage, 3);
  EXPECT_EQ(got.iSelectedImage, 4);
  EXPECT_EQ(got.lParam, 2);
}

TEST_F(TreeViewTest, SelectionAndExpansionNoticesWithVetoes) {
  Build();
  // Selecting a hidden item expands its parents first.
  EXPECT_TRUE(TreeView_SelectItem(tree_, d_));
  EXPECT_EQ(heard_.codes,
            (std::vector<UINT>{TVN_SELCHANGINGW, TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW,
                               TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW, TVN_SELCHANGEDW}));
  EXPECT_EQ(TreeView_GetSelection(tree_), d_);
  // The same item again: no notices.
  heard_.codes.clear();
  EXPECT_TRUE(TreeView_SelectItem(tree_, d_));
  EXPECT_TRUE(heard_.codes.empty());
  // A vetoed change keeps the caret.
  heard_.veto_selection = 1;
  EXPECT_FALSE(TreeView_SelectItem(tree_, e_));
  EXPECT_EQ(TreeView_GetSelection(tree_), d_);
  heard_.veto_selection = 0;
  // A vetoed collapse keeps the item open; a collapse hiding the caret moves it up.
  heard_.veto_expansion = 1;
  EXPECT_FALSE(TreeView_Expand(tree_, c_, TVE_COLLAPSE));
  EXPECT_EQ(TreeView_GetItemState(tree_, c_, TVIS_EXPANDED), TVIS_EXPANDED);
  heard_.veto_expansion = 0;
  heard_.codes.clear();
  EXPECT_TRUE(TreeView_Expand(tree_, c_, TVE_TOGGLE));
  EXPECT_EQ(heard_.codes, (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW,
                                             TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  EXPECT_EQ(TreeView_GetSelection(tree_), c_);
  // An item without children does not expand.
  EXPECT_FALSE(TreeView_Expand(tree_, e_, TVE_EXPAND));
}

TEST_F(TreeViewTest, DeletingTheCaretPassesItOn) {
  Build();
  TreeView_SelectItem(tree_, b_);
  heard_.codes.clear();
  EXPECT_TRUE(TreeView_DeleteItem(tree_, b_));
  EXPECT_EQ(heard_.codes, (std::vector<UINT>{TVN_DELETEITEMW, TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  EXPECT_EQ(TreeView_GetSelection(tree_), c_);
  // A whole subtree goes, children first; deleting everything moves no selection.
  heard_.codes.clear();
  EXPECT_TRUE(TreeView_DeleteItem(tree_, a_));
  EXPECT_EQ(TreeView_GetCount(tree_), 1u);
  EXPECT_EQ(TreeView_GetSelection(tree_), e_);
  heard_.codes.clear();
  EXPECT_TRUE(TreeView_DeleteAllItems(tree_));
  EXPECT_EQ(heard_.codes, (std::vector<UINT>{TVN_DELETEITEMW}));
  EXPECT_EQ(TreeView_GetSelection(tree_), nullptr);
  EXPECT_FALSE(TreeView_DeleteItem(tree_, e_));  // a stale handle
}

WNDPROC parent_proc = nullptr;
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(parent_proc, hwnd, message, wParam, lParam);
}
LRESULT PassHook(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A parent that frees its items' data itself hears nothing of a delete of all; anyone else who
// may listen still does: a subclass of the parent, a hook, a message log. The delete of one item
// always tells its subtree.
TEST_F(TreeViewTest, DeleteOfAllWithoutNoticesOnlyWhileNobodyElseListens) {
  plat::win::TreeView_SetDeleteAllNotices(tree_, FALSE);
  auto clear_heard = [&] {
    Build();
    heard_.codes.clear();
    EXPECT_TRUE(TreeView_DeleteAllItems(tree_));
    EXPECT_EQ(TreeView_GetCount(tree_), 0u);
    EXPECT_FALSE(TreeView_DeleteItem(tree_, d_));  // a stale handle
    return heard_.codes.size();
  };
  EXPECT_EQ(clear_heard(), 0u);
  Build();
  heard_.codes.clear();
  EXPECT_TRUE(TreeView_DeleteItem(tree_, c_));
  EXPECT_EQ(heard_.codes, (std::vector<UINT>{TVN_DELETEITEMW, TVN_DELETEITEMW}));
  TreeView_DeleteAllItems(tree_);
  // A subclass of the parent.
  parent_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  EXPECT_EQ(clear_heard(), 5u);
  SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(parent_proc));
  EXPECT_EQ(clear_heard(), 0u);
  // A hook.
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &PassHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(clear_heard(), 5u);
  UnhookWindowsHookEx(hook);
  // A message log, which records the notices.
  {
    plat::win::MessageLog log(
        [&](const plat::win::LoggedMessage& m) { return m.message == WM_NOTIFY; });
    EXPECT_EQ(clear_heard(), 5u);
    EXPECT_EQ(log.Messages(parent_).size(), 5u);
  }
  EXPECT_EQ(clear_heard(), 0u);
  // Asked for again.
  plat::win::TreeView_SetDeleteAllNotices(tree_, TRUE);
  EXPECT_EQ(clear_heard(), 5u);
}

// Deleted items' handles stay refused however the tree reuses their room, and an item made
// after a clear carries nothing of the one deleted before it: not its text, state, pictures or
// children; alike whether the clear tells each item or not. Two thousand items span more than
// one block of the item store.
TEST_F(TreeViewTest, ClearedTreesRefuseOldHandlesAndReuseRoomClean) {
  for (bool notify : {true, false}) {
    SCOPED_TRACE(notify);
    plat::win::TreeView_SetDeleteAllNotices(tree_, notify ? TRUE : FALSE);
    TreeView_DeleteAllItems(tree_);
    ClearAndReuse(notify);
  }
}

void TreeViewTest::ClearAndReuse(bool notify) {
  constexpr int kItems = 2000;
  std::vector<HTREEITEM> old;
  HTREEITEM parent = nullptr;
  for (int i = 0; i < kItems; ++i) {
    TVINSERTSTRUCTW insert;
    insert.hParent = i % 10 == 0 ? TVI_ROOT : parent;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    std::u16string text = u"an old item with a long text " + std::u16string(1, u'a' + i % 26);
    insert.item.pszText = text.data();
    insert.item.lParam = 1000 + i;
    insert.item.state = insert.item.stateMask = TVIS_BOLD;
    insert.item.iImage = insert.item.iSelectedImage = 7;
    HTREEITEM item = TreeView_InsertItem(tree_, &insert);
    ASSERT_NE(item, nullptr);
    if (i % 10 == 0) parent = item;
    old.push_back(item);
  }
  EXPECT_EQ(TreeView_GetCount(tree_), static_cast<UINT>(kItems));
  TreeView_Expand(tree_, old[0], TVE_EXPAND);
  TreeView_SelectItem(tree_, old[5]);
  heard_.codes.clear();
  EXPECT_TRUE(TreeView_DeleteAllItems(tree_));
  EXPECT_EQ(heard_.codes.size(), notify ? static_cast<size_t>(kItems) : 0u);
  EXPECT_EQ(TreeView_GetCount(tree_), 0u);
  // Stale handles, an address inside an item and one that never was an item are refused.
  int not_an_item = 0;
  for (HTREEITEM stale : {old[0], old[1023], old[1024], old[kItems - 1],
                          reinterpret_cast<HTREEITEM>(reinterpret_cast<char*>(old[3]) + 1),
                          reinterpret_cast<HTREEITEM>(&not_an_item)}) {
    TVITEMW got;
    got.mask = TVIF_PARAM;
    got.hItem = stale;
    EXPECT_FALSE(TreeView_GetItem(tree_, &got));
    EXPECT_FALSE(TreeView_SelectItem(tree_, stale));
    EXPECT_FALSE(TreeView_Expand(tree_, stale, TVE_EXPAND));
    EXPECT_EQ(TreeView_GetParent(tree_, stale), nullptr);
    EXPECT_FALSE(TreeView_DeleteItem(tree_, stale));
    TVINSERTSTRUCTW under;
    under.hParent = stale;
    EXPECT_EQ(TreeView_InsertItem(tree_, &under), nullptr);
  }
  // New items with a text and data only: nothing of the old ones shows through.
  for (int i = 0; i < kItems; ++i) {
    HTREEITEM item = Add(u"n", nullptr, i);
    ASSERT_NE(item, nullptr);
    TVITEMW got;
    got.mask = TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    got.hItem = item;
    got.stateMask = ~0u;
    ASSERT_TRUE(TreeView_GetItem(tree_, &got));
    EXPECT_EQ(got.state, 0u) << i;
    EXPECT_EQ(got.iImage, 0);
    EXPECT_EQ(got.iSelectedImage, 0);
    EXPECT_EQ(got.cChildren, 0);
    EXPECT_EQ(got.lParam, i);
    EXPECT_EQ(Text(item), u"n");
    EXPECT_EQ(TreeView_GetChild(tree_, item), nullptr);
  }
  EXPECT_EQ(TreeView_GetCount(tree_), static_cast<UINT>(kItems));
  EXPECT_EQ(TreeView_GetSelection(tree_), nullptr);
}

TEST_F(TreeViewTest, KeysAndMouse) {
  Build();
  TreeView_Expand(tree_, a_, TVE_EXPAND);
  SetFocus(tree_);
  heard_.codes.clear();
  struct Step {
    WPARAM key;
    HTREEITEM* expect;
  };
  // Down with nothing selected selects the first visible item.
  const Step steps[] = {{VK_DOWN, &a_},  {VK_DOWN, &b_},  {VK_END, &e_},  {VK_UP, &c_},
                        {VK_RIGHT, &c_}, {VK_RIGHT, &d_}, {VK_LEFT, &c_}, {VK_HOME, &a_}};
  for (const Step& s : steps) {
    SendMessageW(tree_, WM_KEYDOWN, s.key, 0);
    EXPECT_EQ(TreeView_GetSelection(tree_), *s.expect) << s.key;
  }
  EXPECT_EQ(heard_.codes.front(), TVN_KEYDOWN);
  // Rows are 20 pixels: row 1 is B. A click on its label selects it after NM_CLICK.
  RECT label;
  ASSERT_TRUE(TreeView_GetItemRect(tree_, b_, &label, TRUE));
  EXPECT_EQ(label.top, 20);
  heard_.codes.clear();
  SendMessageW(tree_, WM_LBUTTONDOWN, 0, PointToLParam(label.left + 2, 25));
  EXPECT_EQ(heard_.codes, (std::vector<UINT>{NM_CLICK, TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  EXPECT_EQ(TreeView_GetSelection(tree_), b_);
  // The button of A collapses it.
  TVHITTESTINFO hit;
  hit.pt = POINT{19 / 2, 10};
  EXPECT_EQ(TreeView_HitTest(tree_, &hit), a_);
  EXPECT_EQ(hit.flags, TVHT_ONITEMBUTTON);
  SendMessageW(tree_, WM_LBUTTONDOWN, 0, PointToLParam(hit.pt.x, hit.pt.y));
  EXPECT_EQ(TreeView_GetItemState(tree_, a_, TVIS_EXPANDED), 0u);
  hit.pt = POINT{150, 90};
  EXPECT_EQ(TreeView_HitTest(tree_, &hit), nullptr);
  EXPECT_EQ(hit.flags, TVHT_NOWHERE);
  heard_.codes.clear();
  SendMessageW(tree_, WM_RBUTTONDOWN, 0, PointToLParam(5, 5));
  EXPECT_EQ(heard_.codes, (std::vector<UINT>{NM_RCLICK}));
  EXPECT_EQ(plat::win::TreeView_GetInfoTip(tree_, e_), u"tip 5");
}

TEST_F(TreeViewTest, SingleExpandOpensTheSelectionAndClosesTheBranchLeft) {
  Build();
  HTREEITEM f = Add(u"F", e_, 6);
  (void)f;
  SetWindowLongW(tree_, GWL_STYLE, GetWindowLongW(tree_, GWL_STYLE) | TVS_SINGLEEXPAND);
  SetFocus(tree_);
  SendMessageW(tree_, WM_KEYDOWN, VK_DOWN, 0);  // A, opened
  EXPECT_EQ(TreeView_GetItemState(tree_, a_, TVIS_EXPANDED), TVIS_EXPANDED);
  SendMessageW(tree_, WM_KEYDOWN, VK_END, 0);  // E: A closes, E opens
  EXPECT_EQ(TreeView_GetSelection(tree_), e_);
  EXPECT_EQ(TreeView_GetItemState(tree_, a_, TVIS_EXPANDED), 0u);
  EXPECT_EQ(TreeView_GetItemState(tree_, e_, TVIS_EXPANDED), TVIS_EXPANDED);
}

TEST_F(TreeViewTest, PaintsRowsIntoTheGivenContext) {
  Build();
  TreeView_Expand(tree_, a_, TVE_EXPAND);
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 1, 0);
  std::vector<uint32_t> red(16 * 16, 0xFFFF0000);
  HBITMAP picture = CreateBitmap(16, 16, 1, 32, red.data());
  ASSERT_EQ(ImageList_Add(list, picture, nullptr), 0);
  TreeView_SetImageList(tree_, list, TVSIL_NORMAL);
  SendMessageW(tree_, TVM_SETBKCOLOR, 0, RGB(0, 0, 255));
  TreeView_SelectItem(tree_, b_);
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateBitmap(200, 100, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(memory, surface);
  SendMessageW(tree_, WM_PAINT, reinterpret_cast<WPARAM>(memory), 0);
  SelectObject(memory, old);
  plat::gdi::Pixels pixels = plat::gdi::ReadPixels(surface);
  // Background blue; A's picture after its indent column (19) at row 0; B's row 1 is
  // highlighted (shown always) right of its picture at 38 + 16 + 3.
  EXPECT_EQ(pixels.at(190, 90) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(pixels.at(19 + 8, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(pixels.at(38 + 8, 30) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(pixels.at(38 + 16 + 3 + 1, 21) & 0xFFFFFF, 0x0000FFu);
  // The button box of A is framed in grey at its indent column's centre.
  EXPECT_EQ(pixels.at(9 - 4, 10) & 0xFFFFFF, 0x808080u);
  DeleteObject(surface);
  DeleteDC(memory);
  DeleteObject(picture);
  TreeView_SetImageList(tree_, nullptr, TVSIL_NORMAL);
  ImageList_Destroy(list);
}

TEST(ImageListTest, GrowsKeepsAlphaAndMasks) {
  int live = plat::win::LiveImageListCount();
  HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR32, 1, 0);
  EXPECT_EQ(plat::win::LiveImageListCount(), live + 1);
  // A strip of three pictures goes past the room of one.
  std::vector<uint32_t> strip = {0x112233, 0x445566, 0x00FF00, 0x00FF00, 0x778899, 0x000001,
                                 0x112233, 0x445566, 0x00FF00, 0x00FF00, 0x778899, 0x000001};
  HBITMAP bitmap = CreateBitmap(6, 2, 1, 32, strip.data());
  EXPECT_EQ(ImageList_Add(list, bitmap, nullptr), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  EXPECT_EQ(plat::win::ImageListPixels(list, 0)[0], 0xFF112233u);  // no alpha: opaque
  // The mask colour drops the green picture's pixels.
  EXPECT_EQ(ImageList_AddMasked(list, bitmap, RGB(0, 255, 0)), 3);
  EXPECT_EQ(plat::win::ImageListPixels(list, 4)[0], 0u);
  EXPECT_EQ(plat::win::ImageListPixels(list, 3)[0], 0xFF112233u);
  EXPECT_EQ(ImageList_SetBkColor(list, RGB(255, 0, 0)), CLR_NONE);
  EXPECT_EQ(ImageList_GetBkColor(list), RGB(255, 0, 0));
  EXPECT_TRUE(plat::win::ImageListPixels(list, 9).empty());
  EXPECT_FALSE(ImageList_Draw(list, 9, nullptr, 0, 0, ILD_NORMAL));
  DeleteObject(bitmap);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_EQ(plat::win::LiveImageListCount(), live);
}

}  // namespace
