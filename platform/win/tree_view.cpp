// The "SysTreeView32" class: the item hierarchy, selection, expansion, scrolling by rows,
// hit tests, keys and mouse, and painting (see tree_view.h).
#include "platform/win/tree_view.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/control_paint.h"
#include "platform/win/control_state.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "platform/win/window_store.h"

struct _TREEITEM {
  _TREEITEM* parent = nullptr;  // null for a root item
  _TREEITEM* first = nullptr;
  _TREEITEM* last = nullptr;
  _TREEITEM* next = nullptr;
  _TREEITEM* prev = nullptr;
  std::u16string text;
  LPARAM param = 0;
  UINT state = 0;
  int image = 0;
  int selected_image = 0;
  int children = 0;   // TVIF_CHILDREN as given: 1 shows a button without children
  int row = -1;       // the visible row, as of the last count of the visible rows
  bool live = false;  // false while the slot waits in the store's free list
  uint32_t age = 0;   // the store's age when the slot was handed out
};

namespace plat::win::detail {
namespace {

constexpr int kDefaultIndent = 19;
constexpr int kMinIndent = 5;
constexpr int kButtonHalf = 4;  // the + / - box is 9 × 9 pixels
constexpr int kLabelPad = 2;    // between the label's edge and its text
constexpr int kPictureGap = 3;  // between a picture and the label
constexpr int kWheelRows = 3;
constexpr int kVkMultiply = 0x6A;
constexpr int kVkAdd = 0x6B;
constexpr int kVkSubtract = 0x6D;
constexpr COLORREF kLineColour = 0x808080;
constexpr COLORREF kNoColour = static_cast<COLORREF>(-1);

// The tree's items live in blocks of fixed size that the tree keeps until it is destroyed: a
// deleted item's slot goes to a free list and serves the next insert, its text keeping its
// room, so a reload allocates nothing once the tree has held as many items before. After a
// delete of every item the slots are handed out again in order from the first block (the
// store's age moves on, so every slot of the earlier age reads as free at once). A handle is
// live only when it points at the start of a slot of one of the blocks and that slot holds an
// item of the store's age, so handles from outside are checked without touching unknown memory.
class ItemStore {
 public:
  using Item = _TREEITEM;

  Item* Make() {
    Item* item = free_;
    if (item) {
      free_ = item->next;
    } else {
      if (used_ == made_.size() * kBlockItems) Grow();
      item = &made_[used_ / kBlockItems][used_ % kBlockItems];
      ++used_;
      Clear(item);
    }
    item->next = nullptr;
    item->live = true;
    item->age = age_;
    ++count_;
    return item;
  }
  // The slot is emptied for reuse; the text keeps its room.
  void Free(Item* item) {
    Clear(item);
    item->next = free_;
    free_ = item;
    --count_;
  }
  // Every slot is free again, without a walk.
  void FreeAll() {
    free_ = nullptr;
    used_ = 0;
    count_ = 0;
    ++age_;
  }
  bool Live(const Item* item) const {
    if (!item || blocks_.empty()) return false;
    const auto at = reinterpret_cast<uintptr_t>(item);
    // The block of the handle checked last (an insert's parent is mostly near the one before),
    // else the last block that starts at or before the handle.
    if (last_block_ >= blocks_.size() || at < blocks_[last_block_].start ||
        at - blocks_[last_block_].start >= kBlockItems * sizeof(Item)) {
      auto after = std::upper_bound(blocks_.begin(), blocks_.end(), at,
                                    [](uintptr_t a, const Block& b) { return a < b.start; });
      if (after == blocks_.begin()) return false;
      last_block_ = static_cast<size_t>(after - blocks_.begin()) - 1;
    }
    const Block& b = blocks_[last_block_];
    const uintptr_t offset = at - b.start;
    if (offset >= kBlockItems * sizeof(Item) || offset % sizeof(Item) != 0) return false;
    const Item& slot = b.items[offset / sizeof(Item)];
    return slot.live && slot.age == age_;
  }
  size_t Count() const { return count_; }

 private:
  static constexpr size_t kBlockItems = 1024;
  struct Block {
    uintptr_t start = 0;
    Item* items = nullptr;
  };

  static void Clear(Item* item) {
    item->parent = item->first = item->last = item->prev = nullptr;
    item->text.clear();
    item->param = 0;
    item->state = 0;
    item->image = item->selected_image = item->children = 0;
    item->row = -1;
    item->live = false;
  }

  void Grow() {
    made_.push_back(std::make_unique<Item[]>(kBlockItems));
    Block b;
    b.items = made_.back().get();
    b.start = reinterpret_cast<uintptr_t>(b.items);
    auto at = std::upper_bound(blocks_.begin(), blocks_.end(), b.start,
                               [](uintptr_t a, const Block& x) { return a < x.start; });
    blocks_.insert(at, b);
    last_block_ = blocks_.size();  // none: the places moved
  }

  std::vector<std::unique_ptr<Item[]>> made_;  // in the order made: slots are handed out so
  std::vector<Block> blocks_;                  // by start address, for the handle check
  size_t used_ = 0;                            // slots handed out in order since the last clear
  Item* free_ = nullptr;                       // slots freed one by one since the last clear
  size_t count_ = 0;
  uint32_t age_ = 0;
  mutable size_t last_block_ = 0;  // in blocks_; blocks_.size() or more: none
};

class TreeView {
 public:
  explicit TreeView(HWND hwnd) : hwnd_(hwnd) {}
  ~TreeView() { FreeAll(); }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  using Item = _TREEITEM;

  DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)); }
  bool Has(DWORD style) const { return (Style() & style) != 0; }
  bool Live(HTREEITEM item) const { return items_.Live(item); }
  static bool HasChildren(const Item* item) { return item->first || item->children == 1; }
  static bool Expanded(const Item* item) { return (item->state & TVIS_EXPANDED) != 0; }
  static int Depth(const Item* item) {
    int d = 0;
    for (const Item* p = item->parent; p; p = p->parent) ++d;
    return d;
  }

  // ---- Structure ----
  HTREEITEM Insert(const TVINSERTSTRUCTW* insert);
  void Link(Item* item, Item* parent, HTREEITEM after);
  void Unlink(Item* item);
  bool Delete(HTREEITEM item);
  void DeleteSubtree(Item* item);
  void DeleteWalk(std::vector<Item*>& stack);
  bool DeleteAllQuietly() const;
  void SetDeleteAllNotices(bool notify);
  void FreeAll();
  void SetFields(Item* item, const TVITEMW& in);
  BOOL GetFields(TVITEMW* out) const;
  HTREEITEM Next(WPARAM code, HTREEITEM item);

  // ---- Visible rows ----
  // The visible rows, counted again only after a change of the items or their expansion.
  const std::vector<Item*>& Visible() const;
  void Changed() { visible_stale_ = true; }
  int RowOf(const Item* item) const;  // -1 when a collapsed ancestor hides it
  int ItemHeight() const;
  int PageRows() const;
  void ClampTop();
  void ScrollTo(int top);
  void EnsureVisible(Item* item);

  // ---- Selection and expansion ----
  bool Select(HTREEITEM item, UINT action);
  void SingleExpand(Item* old, Item* now);
  bool Expand(Item* item, WPARAM code);
  void ExpandAll(Item* item);
  LRESULT Notify(UINT code, void* record);
  void FillRecord(TVITEMW* out, const Item* item) const;

  // ---- Geometry ----
  struct Layout {
    int indent_x = 0;  // left of the item's own indent column (lines and button)
    int state_x = -1;  // left of the state picture; -1 without one
    int image_x = -1;  // left of the picture; -1 without one
    int label_x = 0;
    int label_right = 0;
  };
  Layout LayoutOf(const Item* item, HDC dc) const;
  bool ItemRect(Item* item, bool text_only, RECT* out) const;
  HTREEITEM HitTest(TVHITTESTINFO* info) const;
  int LabelWidth(HDC dc, const Item* item) const;
  HFONT FontOf(const Item* item) const;

  // ---- Input and painting ----
  void OnKey(WPARAM key);
  void OnButtonDown(UINT message, LPARAM lParam);
  void Paint(HDC given);
  void PaintRow(HDC dc, Item* item, int y, const RECT& client, bool focused);
  void PaintLines(HDC dc, const Item* item, int y, int h, const Layout& at);
  // A hidden tree is painted whole when it shows again.
  void Invalidate() {
    if (!hidden_) InvalidateRect(hwnd_, nullptr, TRUE);
  }

  HWND hwnd_;
  Item root_;  // the hidden root: its children are the root items
  ItemStore items_;
  Item* caret_ = nullptr;
  Item* drop_ = nullptr;
  int top_ = 0;  // the visible row shown first
  int indent_ = kDefaultIndent;
  int item_height_ = -1;  // -1: from the font and the pictures
  COLORREF back_ = kNoColour;
  COLORREF text_ = kNoColour;
  HIMAGELIST normal_ = nullptr;
  HIMAGELIST state_ = nullptr;
  HFONT bold_ = nullptr;
  HFONT bold_of_ = nullptr;  // the font bold_ was made from
  bool hidden_ = false;
  // The parent that frees its items' data itself on a delete of all, and its procedure then.
  HWND quiet_parent_ = nullptr;
  WNDPROC quiet_proc_ = nullptr;
  std::vector<Item*> spare_stack_;  // the room of the last clear's walk
  mutable std::vector<Item*> visible_;
  mutable bool visible_stale_ = true;
};

LRESULT TreeView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TVM_INSERTITEMW:
      return reinterpret_cast<LRESULT>(Insert(reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM:
      return Delete(reinterpret_cast<HTREEITEM>(lParam)) ? TRUE : FALSE;
    case TVM_EXPAND: {
      auto item = reinterpret_cast<HTREEITEM>(lParam);
      return Live(item) && Expand(item, wParam) ? TRUE : FALSE;
    }
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) return FALSE;
      HTREEITEM item = *reinterpret_cast<HTREEITEM*>(rect);
      return Live(item) && ItemRect(item, wParam != 0, rect) ? TRUE : FALSE;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(items_.Count());
    case TVM_GETINDENT:
      return indent_;
    case TVM_SETINDENT: {
      int indent = static_cast<int>(static_cast<INT_PTR>(wParam));
      indent_ = indent < 0 ? kDefaultIndent : std::max(indent, kMinIndent);
      Invalidate();
      return 0;
    }
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? state_ : normal_);
    case TVM_SETIMAGELIST: {
      HIMAGELIST& slot = wParam == TVSIL_STATE ? state_ : normal_;
      if (wParam != TVSIL_STATE && wParam != TVSIL_NORMAL) return 0;
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lParam);
      Invalidate();
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(Next(wParam, reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_SELECTITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lParam);
      if (item && !Live(item)) return FALSE;
      switch (wParam) {
        case TVGN_CARET:
          return Select(item, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE:
          if (drop_) drop_->state &= ~TVIS_DROPHILITED;
          drop_ = item;
          if (drop_) drop_->state |= TVIS_DROPHILITED;
          Invalidate();
          return TRUE;
        case TVGN_FIRSTVISIBLE:
          if (!item) return FALSE;
          EnsureVisible(item);
          ScrollTo(RowOf(item));
          return TRUE;
        default:
          return FALSE;
      }
    }
    case TVM_GETVISIBLECOUNT:
      return PageRows();
    case TVM_HITTEST:
      return reinterpret_cast<LRESULT>(HitTest(reinterpret_cast<TVHITTESTINFO*>(lParam)));
    case TVM_ENSUREVISIBLE: {
      auto item = reinterpret_cast<HTREEITEM>(lParam);
      if (!Live(item)) return FALSE;
      EnsureVisible(item);
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      int old = ItemHeight();
      int h = static_cast<int>(static_cast<INT_PTR>(wParam));
      item_height_ = h <= 0 ? -1 : h;
      ClampTop();
      Invalidate();
      return old;
    }
    case TVM_GETITEMHEIGHT:
      return ItemHeight();
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR: {
      COLORREF& slot = message == TVM_SETBKCOLOR ? back_ : text_;
      COLORREF old = slot;
      slot = static_cast<COLORREF>(lParam);
      Invalidate();
      return static_cast<LRESULT>(static_cast<LONG>(old));
    }
    case TVM_GETBKCOLOR:
      return static_cast<LRESULT>(static_cast<LONG>(back_));
    case TVM_GETTEXTCOLOR:
      return static_cast<LRESULT>(static_cast<LONG>(text_));
    case TVM_GETITEMSTATE: {
      auto item = reinterpret_cast<HTREEITEM>(wParam);
      return Live(item) ? static_cast<LRESULT>(item->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETITEMW:
      return GetFields(reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETDELETEALLNOTICES:
      SetDeleteAllNotices(wParam != FALSE);
      return 0;
    case TVM_SETITEMW: {
      auto* in = reinterpret_cast<const TVITEMW*>(lParam);
      if (!in || !Live(in->hItem)) return FALSE;
      SetFields(in->hItem, *in);
      Invalidate();
      return TRUE;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      return 1;  // the whole client area is painted in WM_PAINT
    case WM_PAINT:
      Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_SIZE:
      ClampTop();
      return 0;
    case WM_SHOWWINDOW:
      hidden_ = wParam == FALSE;
      if (!hidden_) InvalidateRect(hwnd_, nullptr, TRUE);
      return DefWindowProcW(hwnd_, message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      NMHDR hdr;
      Notify(message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &hdr);
      Invalidate();
      return 0;
    }
    case WM_KEYDOWN:
      OnKey(wParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      OnButtonDown(message, lParam);
      return 0;
    case WM_VSCROLL:
      switch (LOWORD(wParam)) {
        case SB_LINEUP:
          ScrollTo(top_ - 1);
          break;
        case SB_LINEDOWN:
          ScrollTo(top_ + 1);
          break;
        case SB_PAGEUP:
          ScrollTo(top_ - std::max(PageRows(), 1));
          break;
        case SB_PAGEDOWN:
          ScrollTo(top_ + std::max(PageRows(), 1));
          break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
          ScrollTo(static_cast<SHORT>(HIWORD(wParam)));
          break;
        default:
          break;
      }
      return 0;
    case WM_MOUSEWHEEL: {
      int delta = static_cast<SHORT>(HIWORD(wParam));
      ScrollTo(top_ - delta / 120 * kWheelRows);
      return 0;
    }
    case WM_DESTROY:
      Delete(TVI_ROOT);
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

// ---- Structure --------------------------------------------------------------------------

HTREEITEM TreeView::Insert(const TVINSERTSTRUCTW* insert) {
  if (!insert) return nullptr;
  Item* parent = insert->hParent == TVI_ROOT ? nullptr : insert->hParent;
  if (parent && !Live(parent)) return nullptr;
  Item* raw = items_.Make();
  TVITEMW fields = insert->item;
  fields.mask &= ~TVIF_HANDLE;
  SetFields(raw, fields);
  Link(raw, parent, insert->hInsertAfter);
  // Rows inserted above the first shown row keep the same items in view.
  if (top_ > 0) {
    int row = RowOf(raw);
    if (row >= 0 && row < top_) ++top_;
  }
  Invalidate();
  return raw;
}

void TreeView::Link(Item* item, Item* parent, HTREEITEM after) {
  Changed();
  Item* owner = parent ? parent : &root_;
  item->parent = parent;
  Item* prev = nullptr;
  if (after == TVI_FIRST) {
    prev = nullptr;
  } else if (after == TVI_SORT) {
    prev = nullptr;
    for (Item* c = owner->first; c && c->text <= item->text; c = c->next) prev = c;
  } else if (after && after != TVI_LAST && Live(after) && after->parent == parent) {
    prev = after;
  } else {
    prev = owner->last;
  }
  item->prev = prev;
  item->next = prev ? prev->next : owner->first;
  if (item->next) {
    item->next->prev = item;
  } else {
    owner->last = item;
  }
  if (prev) {
    prev->next = item;
  } else {
    owner->first = item;
  }
}

void TreeView::Unlink(Item* item) {
  Changed();
  Item* owner = item->parent ? item->parent : &root_;
  (item->prev ? item->prev->next : owner->first) = item->next;
  (item->next ? item->next->prev : owner->last) = item->prev;
  item->next = item->prev = nullptr;
}

bool TreeView::Delete(HTREEITEM item) {
  if (!item || item == TVI_ROOT) {
    caret_ = nullptr;  // deleting everything moves no selection
    if (DeleteAllQuietly()) {
      root_.first = root_.last = nullptr;
      items_.FreeAll();
      Changed();
    } else {
      // The walk's stack keeps its room for the next clear (a notice that clears the tree
      // again meanwhile gets a stack of its own).
      std::vector<Item*> stack;
      stack.swap(spare_stack_);
      stack.reserve(items_.Count());
      while (Item* last = root_.last) {
        Unlink(last);
        stack.push_back(last);
      }
      DeleteWalk(stack);
      stack.clear();
      if (stack.capacity() > spare_stack_.capacity()) spare_stack_.swap(stack);
      // Unless a notice inserted items meanwhile, the next inserts take the slots in order.
      if (items_.Count() == 0) items_.FreeAll();
    }
    drop_ = nullptr;
    top_ = 0;
    Invalidate();
    return true;
  }
  if (!Live(item)) return false;
  // A deleted caret passes to the next sibling, else the previous one, else the parent.
  bool caret_inside = false;
  for (Item* c = caret_; c; c = c->parent) caret_inside |= c == item;
  Item* heir = item->next ? item->next : item->prev ? item->prev : item->parent;
  int row = RowOf(item);
  Item* parent = item->parent;
  Unlink(item);
  DeleteSubtree(item);
  if (parent && !parent->first) parent->state &= ~TVIS_EXPANDED;
  Changed();
  if (drop_ && !Live(drop_)) drop_ = nullptr;
  if (caret_inside) {
    caret_ = nullptr;
    if (heir) Select(heir, TVC_UNKNOWN);
  }
  if (row >= 0 && row < top_) --top_;
  ClampTop();
  Invalidate();
  return true;
}

// Children before their parent, without recursion (a level column can make deep chains).
void TreeView::DeleteSubtree(Item* top) {
  std::vector<Item*> stack{top};
  DeleteWalk(stack);
}

void TreeView::DeleteWalk(std::vector<Item*>& stack) {
  // The parent and the tree's id are looked up once for the whole walk, not per notice.
  const HWND parent = GetParent(hwnd_);
  const auto id = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
  while (!stack.empty()) {
    Item* item = stack.back();
    if (item->first) {
      Item* child = item->first;
      Unlink(child);
      stack.push_back(child);
      continue;
    }
    stack.pop_back();
    NMTREEVIEWW nm;
    FillRecord(&nm.itemOld, item);
    if (caret_ == item) caret_ = nullptr;
    if (parent) {
      nm.hdr.hwndFrom = hwnd_;
      nm.hdr.idFrom = id;
      nm.hdr.code = TVN_DELETEITEMW;
      SendMessageW(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&nm));
    }
    items_.Free(item);
  }
}

// The parent asked for no notices on a delete of all, and nothing else may hear them: the
// same parent with the same procedure, no hook, no message log.
bool TreeView::DeleteAllQuietly() const {
  if (!root_.first) return true;  // nothing to tell
  if (!quiet_parent_ || GetParent(hwnd_) != quiet_parent_) return false;
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(quiet_parent_, GWLP_WNDPROC)) != quiet_proc_)
    return false;
  return !SentMessagesWatched();
}

void TreeView::SetDeleteAllNotices(bool notify) {
  quiet_parent_ = notify ? nullptr : GetParent(hwnd_);
  quiet_proc_ = quiet_parent_
                    ? reinterpret_cast<WNDPROC>(GetWindowLongPtrW(quiet_parent_, GWLP_WNDPROC))
                    : nullptr;
}

void TreeView::FreeAll() {
  // The store frees its blocks with the tree.
  root_.first = root_.last = nullptr;
  if (bold_) DeleteObject(bold_);
  bold_ = nullptr;
}

void TreeView::SetFields(Item* item, const TVITEMW& in) {
  // Assigned in place: a reused slot's text keeps its room.
  if (in.mask & TVIF_TEXT) {
    if (in.pszText) {
      item->text.assign(in.pszText);
    } else {
      item->text.clear();
    }
  }
  if (in.mask & TVIF_PARAM) item->param = in.lParam;
  if (in.mask & TVIF_IMAGE) item->image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) item->selected_image = in.iSelectedImage;
  if (in.mask & TVIF_CHILDREN) item->children = in.cChildren;
  if (in.mask & TVIF_STATE) {
    // Selection, expansion and the drop highlight are the tree's own; bold, cut and the
    // state picture are the caller's.
    UINT mask = in.stateMask & (TVIS_BOLD | TVIS_CUT | TVIS_STATEIMAGEMASK | TVIS_EXPANDEDONCE);
    item->state = (item->state & ~mask) | (in.state & mask);
  }
}

BOOL TreeView::GetFields(TVITEMW* out) const {
  if (!out || !Live(out->hItem)) return FALSE;
  const Item* item = out->hItem;
  if (out->mask & TVIF_TEXT) {
    if (out->pszText && out->cchTextMax > 0) {
      size_t n = std::min(item->text.size(), static_cast<size_t>(out->cchTextMax - 1));
      std::copy_n(item->text.begin(), n, out->pszText);
      out->pszText[n] = 0;
    }
  }
  if (out->mask & TVIF_PARAM) out->lParam = item->param;
  if (out->mask & TVIF_IMAGE) out->iImage = item->image;
  if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = item->selected_image;
  if (out->mask & TVIF_CHILDREN) out->cChildren = item->first ? 1 : item->children == 1 ? 1 : 0;
  if (out->mask & TVIF_STATE) out->state = item->state & (out->stateMask ? out->stateMask : ~0u);
  return TRUE;
}

HTREEITEM TreeView::Next(WPARAM code, HTREEITEM item) {
  switch (code) {
    case TVGN_ROOT:
      return root_.first;
    case TVGN_CARET:
      return caret_;
    case TVGN_DROPHILITE:
      return drop_;
    case TVGN_FIRSTVISIBLE: {
      const std::vector<Item*>& rows = Visible();
      return top_ < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(top_)] : nullptr;
    }
    case TVGN_LASTVISIBLE: {
      const std::vector<Item*>& rows = Visible();
      return rows.empty() ? nullptr : rows.back();
    }
    default:
      break;
  }
  if (!item) return code == TVGN_CHILD ? root_.first : nullptr;
  if (!Live(item)) return nullptr;
  switch (code) {
    case TVGN_NEXT:
      return item->next;
    case TVGN_PREVIOUS:
      return item->prev;
    case TVGN_PARENT:
      return item->parent;
    case TVGN_CHILD:
      return item->first;
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      if (RowOf(item) < 0) return nullptr;
      if (code == TVGN_NEXTVISIBLE) {
        if (item->first && Expanded(item)) return item->first;
        for (Item* i = item; i; i = i->parent)
          if (i->next) return i->next;
        return nullptr;
      }
      if (!item->prev) return item->parent;
      Item* i = item->prev;
      while (i->last && Expanded(i)) i = i->last;
      return i;
    }
    default:
      return nullptr;
  }
}

// ---- Visible rows -----------------------------------------------------------------------

const std::vector<_TREEITEM*>& TreeView::Visible() const {
  if (!visible_stale_) return visible_;
  visible_.clear();
  std::vector<Item*> stack;
  for (Item* r = root_.last; r; r = r->prev) stack.push_back(r);
  while (!stack.empty()) {
    Item* item = stack.back();
    stack.pop_back();
    item->row = static_cast<int>(visible_.size());
    visible_.push_back(item);
    if (Expanded(item))
      for (Item* c = item->last; c; c = c->prev) stack.push_back(c);
  }
  visible_stale_ = false;
  return visible_;
}

int TreeView::RowOf(const Item* item) const {
  for (const Item* p = item->parent; p; p = p->parent)
    if (!Expanded(p)) return -1;
  Visible();
  return item->row;
}

int TreeView::ItemHeight() const {
  if (item_height_ > 0) return item_height_;
  MeasureDc measure(hwnd_);
  int h = TextHeight(measure.dc()) + 3;
  int cx = 0, cy = 0;
  if (normal_ && ImageList_GetIconSize(normal_, &cx, &cy)) h = std::max(h, cy);
  return std::max(h, 1);
}

int TreeView::PageRows() const {
  RECT client;
  GetClientRect(hwnd_, &client);
  return std::max<int>(0, client.bottom / ItemHeight());
}

void TreeView::ClampTop() {
  if (top_ <= 0) {  // the first row shown first needs no look at the rows
    top_ = 0;
    return;
  }
  int rows = static_cast<int>(Visible().size());
  int page = std::max(PageRows(), 1);
  top_ = std::clamp(top_, 0, std::max(0, rows - page));
}

void TreeView::ScrollTo(int top) {
  int old = top_;
  top_ = top;
  ClampTop();
  if (top_ != old) Invalidate();
}

void TreeView::EnsureVisible(Item* item) {
  for (Item* p = item->parent; p; p = p->parent)
    if (!Expanded(p)) Expand(p, TVE_EXPAND);
  int row = RowOf(item);
  if (row < 0) return;
  int page = std::max(PageRows(), 1);
  if (row < top_) {
    ScrollTo(row);
  } else if (row >= top_ + page) {
    ScrollTo(row - page + 1);
  }
}

// ---- Selection and expansion ------------------------------------------------------------

void TreeView::FillRecord(TVITEMW* out, const Item* item) const {
  out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  out->hItem = const_cast<Item*>(item);
  out->state = item ? item->state : 0;
  out->lParam = item ? item->param : 0;
}

LRESULT TreeView::Notify(UINT code, void* record) {
  auto* hdr = static_cast<NMHDR*>(record);
  hdr->hwndFrom = hwnd_;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
  hdr->code = code;
  HWND parent = GetParent(hwnd_);
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(record));
}

bool TreeView::Select(HTREEITEM item, UINT action) {
  if (item == caret_) {
    if (item) EnsureVisible(item);
    return true;
  }
  NMTREEVIEWW nm;
  nm.action = action;
  FillRecord(&nm.itemOld, caret_);
  FillRecord(&nm.itemNew, item);
  if (Notify(TVN_SELCHANGINGW, &nm) != 0) return false;
  if (item && !Live(item)) return false;  // the parent deleted it while asked
  if (caret_ && Live(caret_)) caret_->state &= ~TVIS_SELECTED;
  Item* old = caret_;
  caret_ = item;
  if (caret_) {
    caret_->state |= TVIS_SELECTED;
    EnsureVisible(caret_);
  }
  Invalidate();
  FillRecord(&nm.itemOld, old && Live(old) ? old : nullptr);
  FillRecord(&nm.itemNew, caret_);
  Notify(TVN_SELCHANGEDW, &nm);
  if (Has(TVS_SINGLEEXPAND) && action != TVC_UNKNOWN) SingleExpand(old, caret_);
  return true;
}

// With TVS_SINGLEEXPAND the user's selection opens the new item and closes the branch of the
// one it leaves, up to their common ancestor.
void TreeView::SingleExpand(Item* old, Item* now) {
  std::vector<Item*> shared;
  for (Item* a = now; a; a = a->parent) shared.push_back(a);
  for (Item* a = old; a && Live(a); a = a->parent) {
    if (std::find(shared.begin(), shared.end(), a) != shared.end()) break;
    if (Expanded(a)) Expand(a, TVE_COLLAPSE);
  }
  if (now && Live(now) && !Expanded(now)) Expand(now, TVE_EXPAND);
}

bool TreeView::Expand(Item* item, WPARAM code) {
  WPARAM action = code & TVE_TOGGLE;
  if (action == TVE_TOGGLE) action = Expanded(item) ? TVE_COLLAPSE : TVE_EXPAND;
  if (action != TVE_EXPAND && action != TVE_COLLAPSE) return false;
  if (!item->first) return false;
  if ((action == TVE_EXPAND) == Expanded(item)) return true;
  NMTREEVIEWW nm;
  nm.action = static_cast<UINT>(action);
  FillRecord(&nm.itemNew, item);
  if (Notify(TVN_ITEMEXPANDINGW, &nm) != 0) return false;
  if (!Live(item)) return false;
  if (action == TVE_EXPAND) {
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    item->state &= ~TVIS_EXPANDED;
  }
  Changed();
  ClampTop();
  Invalidate();
  FillRecord(&nm.itemNew, item);
  Notify(TVN_ITEMEXPANDEDW, &nm);
  // A caret hidden by the collapse passes to the collapsed item.
  if (action == TVE_COLLAPSE && Live(item)) {
    for (Item* c = caret_ ? caret_->parent : nullptr; c; c = c->parent) {
      if (c == item) {
        Select(item, TVC_UNKNOWN);
        break;
      }
    }
  }
  return true;
}

void TreeView::ExpandAll(Item* top) {
  std::vector<Item*> stack{top};
  while (!stack.empty()) {
    Item* item = stack.back();
    stack.pop_back();
    if (!Live(item)) continue;
    Expand(item, TVE_EXPAND);
    for (Item* c = item->last; c; c = c->prev) stack.push_back(c);
  }
}

// ---- Geometry ---------------------------------------------------------------------------

HFONT TreeView::FontOf(const Item* item) const {
  HFONT font = ControlFont(hwnd_);
  if (!(item->state & TVIS_BOLD)) return font;
  auto* self = const_cast<TreeView*>(this);
  if (bold_of_ != font || !bold_) {
    if (bold_) DeleteObject(bold_);
    LOGFONTW lf;
    GetObjectW(font, sizeof lf, &lf);
    lf.lfWeight = 700;
    self->bold_ = CreateFontIndirectW(&lf);
    self->bold_of_ = font;
  }
  return bold_ ? bold_ : font;
}

int TreeView::LabelWidth(HDC dc, const Item* item) const {
  HGDIOBJ old = SelectObject(dc, FontOf(item));
  int w = TextWidth(dc, item->text) + 2 * kLabelPad;
  SelectObject(dc, old);
  return w;
}

TreeView::Layout TreeView::LayoutOf(const Item* item, HDC dc) const {
  Layout at;
  int columns = Depth(item);
  if (Has(TVS_LINESATROOT) && Has(TVS_HASLINES | TVS_HASBUTTONS)) ++columns;
  int x = columns * indent_;
  at.indent_x = x - indent_;
  int cx = 0, cy = 0;
  if (state_ && ((item->state & TVIS_STATEIMAGEMASK) >> 12) > 0 &&
      ImageList_GetIconSize(state_, &cx, &cy)) {
    at.state_x = x;
    x += cx;
  }
  if (normal_ && ImageList_GetIconSize(normal_, &cx, &cy)) {
    at.image_x = x;
    x += cx + kPictureGap;
  }
  at.label_x = x;
  at.label_right = x + LabelWidth(dc, item);
  return at;
}

bool TreeView::ItemRect(Item* item, bool text_only, RECT* out) const {
  int row = RowOf(item);
  if (row < 0) return false;
  RECT client;
  GetClientRect(hwnd_, &client);
  int h = ItemHeight();
  int y = (row - top_) * h;
  if (!text_only) {
    *out = RECT{0, y, client.right, y + h};
    return true;
  }
  MeasureDc measure(hwnd_);
  Layout at = LayoutOf(item, measure.dc());
  *out = RECT{at.label_x, y, at.label_right, y + h};
  return true;
}

HTREEITEM TreeView::HitTest(TVHITTESTINFO* info) const {
  if (!info) return nullptr;
  info->hItem = nullptr;
  RECT client;
  GetClientRect(hwnd_, &client);
  POINT pt = info->pt;
  info->flags = 0;
  if (pt.y < 0) info->flags |= TVHT_ABOVE;
  if (pt.y >= client.bottom) info->flags |= TVHT_BELOW;
  if (pt.x < 0) info->flags |= TVHT_TOLEFT;
  if (pt.x >= client.right) info->flags |= TVHT_TORIGHT;
  if (info->flags) return nullptr;
  const std::vector<Item*>& rows = Visible();
  int row = top_ + pt.y / ItemHeight();
  if (row >= static_cast<int>(rows.size())) {
    info->flags = TVHT_NOWHERE;
    return nullptr;
  }
  Item* item = rows[static_cast<size_t>(row)];
  info->hItem = item;
  MeasureDc measure(hwnd_);
  Layout at = LayoutOf(item, measure.dc());
  int cx = 0, cy = 0;
  if (pt.x >= at.label_right) {
    info->flags = TVHT_ONITEMRIGHT;
  } else if (pt.x >= at.label_x) {
    info->flags = TVHT_ONITEMLABEL;
  } else if (at.image_x >= 0 && pt.x >= at.image_x) {
    info->flags = TVHT_ONITEMICON;
  } else if (at.state_x >= 0 && pt.x >= at.state_x && ImageList_GetIconSize(state_, &cx, &cy)) {
    info->flags = TVHT_ONITEMSTATEICON;
  } else if (Has(TVS_HASBUTTONS) && HasChildren(item) && pt.x >= at.indent_x &&
             (item->parent || Has(TVS_LINESATROOT))) {
    info->flags = TVHT_ONITEMBUTTON;
  } else {
    info->flags = TVHT_ONITEMINDENT;
  }
  return item;
}

// ---- Input ------------------------------------------------------------------------------

void TreeView::OnKey(WPARAM key) {
  NMTVKEYDOWN nm;
  nm.wVKey = static_cast<WORD>(key);
  Notify(TVN_KEYDOWN, &nm);
  const std::vector<Item*>& rows = Visible();
  if (rows.empty()) return;
  int last = static_cast<int>(rows.size()) - 1;
  int row = caret_ ? RowOf(caret_) : -1;
  auto go = [&](int r) {
    Select(rows[static_cast<size_t>(std::clamp(r, 0, last))], TVC_BYKEYBOARD);
  };
  switch (key) {
    case VK_DOWN:
      go(row < 0 ? top_ : row + 1);
      break;
    case VK_UP:
      go(row < 0 ? top_ : row - 1);
      break;
    case VK_HOME:
      go(0);
      break;
    case VK_END:
      go(last);
      break;
    case VK_NEXT:
      go((row < 0 ? top_ : row) + std::max(PageRows() - 1, 1));
      break;
    case VK_PRIOR:
      go((row < 0 ? top_ : row) - std::max(PageRows() - 1, 1));
      break;
    case VK_LEFT:
      if (!caret_) break;
      if (caret_->first && Expanded(caret_)) {
        Expand(caret_, TVE_COLLAPSE);
      } else if (caret_->parent) {
        Select(caret_->parent, TVC_BYKEYBOARD);
      }
      break;
    case VK_RIGHT:
      if (!caret_) break;
      if (caret_->first && !Expanded(caret_)) {
        Expand(caret_, TVE_EXPAND);
      } else if (caret_->first) {
        Select(caret_->first, TVC_BYKEYBOARD);
      }
      break;
    case kVkAdd:
      if (caret_) Expand(caret_, TVE_EXPAND);
      break;
    case kVkSubtract:
      if (caret_) Expand(caret_, TVE_COLLAPSE);
      break;
    case kVkMultiply:
      if (caret_) ExpandAll(caret_);
      break;
    default:
      break;
  }
}

void TreeView::OnButtonDown(UINT message, LPARAM lParam) {
  if (message != WM_RBUTTONDOWN) SetFocus(hwnd_);
  TVHITTESTINFO hit;
  hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  HTREEITEM item = HitTest(&hit);
  NMHDR hdr;
  if (message == WM_RBUTTONDOWN) {
    if (Notify(NM_RCLICK, &hdr) == 0) {
      POINT screen = hit.pt;
      ClientToScreen(hwnd_, &screen);
      SendMessageW(hwnd_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd_),
                   PointToLParam(screen.x, screen.y));
    }
    return;
  }
  if (message == WM_LBUTTONDBLCLK) {
    if (Notify(NM_DBLCLK, &hdr) == 0 && item && (hit.flags & TVHT_ONITEM)) {
      Expand(item, TVE_TOGGLE);
    }
    return;
  }
  if (item && (hit.flags & TVHT_ONITEMBUTTON)) {
    Expand(item, TVE_TOGGLE);
    return;
  }
  // The click is told before the selection moves, as the platform's tree does.
  Notify(NM_CLICK, &hdr);
  if (item && Live(item) && (hit.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) &&
      (Has(TVS_FULLROWSELECT) || (hit.flags & TVHT_ONITEM))) {
    // A click on the selected, closed item of a single-expand tree opens it.
    if (item == caret_ && Has(TVS_SINGLEEXPAND) && !Expanded(item)) Expand(item, TVE_EXPAND);
    Select(item, TVC_BYMOUSE);
  }
}

// ---- Painting ---------------------------------------------------------------------------

void TreeView::Paint(HDC given) {
  if (given) {
    RECT client;
    GetClientRect(hwnd_, &client);
    int saved = SaveDC(given);
    SelectObject(given, ControlFont(hwnd_));
    SetBkMode(given, TRANSPARENT);
    const std::vector<Item*>& rows = Visible();
    HBRUSH back = CreateSolidBrush(back_ == kNoColour ? GetSysColor(COLOR_WINDOW) : back_);
    FillRect(given, &client, back);
    DeleteObject(back);
    int h = ItemHeight();
    bool focused = GetFocus() == hwnd_;
    for (size_t r = static_cast<size_t>(top_); r < rows.size(); ++r) {
      int y = static_cast<int>(r - static_cast<size_t>(top_)) * h;
      if (y >= client.bottom) break;
      PaintRow(given, rows[r], y, client, focused);
    }
    RestoreDC(given, saved);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  if (dc) Paint(dc);
  EndPaint(hwnd_, &ps);
}

void TreeView::PaintRow(HDC dc, Item* item, int y, const RECT& client, bool focused) {
  int h = ItemHeight();
  Layout at = LayoutOf(item, dc);
  if (Has(TVS_HASLINES) || Has(TVS_HASBUTTONS)) PaintLines(dc, item, y, h, at);
  int cx = 0, cy = 0;
  UINT state_index = (item->state & TVIS_STATEIMAGEMASK) >> 12;
  if (at.state_x >= 0 && ImageList_GetIconSize(state_, &cx, &cy))
    ImageList_Draw(state_, static_cast<int>(state_index), dc, at.state_x, y + (h - cy) / 2,
                   ILD_TRANSPARENT);
  if (at.image_x >= 0 && ImageList_GetIconSize(normal_, &cx, &cy)) {
    int picture = item == caret_ ? item->selected_image : item->image;
    ImageList_Draw(normal_, picture, dc, at.image_x, y + (h - cy) / 2, ILD_TRANSPARENT);
  }
  bool highlighted =
      (item == caret_ && (focused || Has(TVS_SHOWSELALWAYS))) || (item->state & TVIS_DROPHILITED);
  RECT label{at.label_x, y, at.label_right, y + h};
  if (Has(TVS_FULLROWSELECT) && !Has(TVS_HASLINES)) label.right = client.right;
  COLORREF text = text_ == kNoColour ? GetSysColor(COLOR_WINDOWTEXT) : text_;
  if (highlighted) {
    bool strong = focused || (item->state & TVIS_DROPHILITED);
    FillSys(dc, label, strong ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    text = GetSysColor(strong ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  }
  if (!IsWindowEnabled(hwnd_)) text = GetSysColor(COLOR_GRAYTEXT);
  SetTextColor(dc, text);
  HGDIOBJ old = SelectObject(dc, FontOf(item));
  int th = TextHeight(dc);
  if (!item->text.empty())
    TextOutW(dc, at.label_x + kLabelPad, y + (h - th) / 2, item->text.c_str(),
             static_cast<int>(item->text.size()));
  SelectObject(dc, old);
  if (item == caret_ && focused) DrawFocusRect(dc, &label);
}

void TreeView::PaintLines(HDC dc, const Item* item, int y, int h, const Layout& at) {
  bool at_root = !item->parent;
  if (at_root && !Has(TVS_LINESATROOT)) return;
  int mid = y + h / 2;
  int cx = at.indent_x + indent_ / 2;
  auto dots_v = [&](int x, int from, int to) {
    for (int yy = from + ((from ^ x) & 1); yy < to; yy += 2) SetPixelV(dc, x, yy, kLineColour);
  };
  auto dots_h = [&](int from, int to, int yy) {
    for (int xx = from + ((from ^ yy) & 1); xx < to; xx += 2) SetPixelV(dc, xx, yy, kLineColour);
  };
  if (Has(TVS_HASLINES)) {
    bool above = item->prev || item->parent;
    if (above) dots_v(cx, y, mid);
    if (item->next) dots_v(cx, mid, y + h);
    dots_h(cx, at.indent_x + indent_, mid);
    // The lines of the ancestors that have later siblings pass through this row.
    int column = 1;
    for (const Item* a = item->parent; a; a = a->parent, ++column) {
      if (!a->next || (!a->parent && !Has(TVS_LINESATROOT))) continue;
      dots_v(cx - column * indent_, y, y + h);
    }
  }
  if (Has(TVS_HASBUTTONS) && HasChildren(item)) {
    RECT box{cx - kButtonHalf, mid - kButtonHalf, cx + kButtonHalf + 1, mid + kButtonHalf + 1};
    HBRUSH white = CreateSolidBrush(back_ == kNoColour ? GetSysColor(COLOR_WINDOW) : back_);
    FillRect(dc, &box, white);
    DeleteObject(white);
    HBRUSH frame = CreateSolidBrush(kLineColour);
    FrameRect(dc, &box, frame);
    DeleteObject(frame);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, cx - 2, mid, nullptr);
    LineTo(dc, cx + 3, mid);
    if (!Expanded(item)) {
      MoveToEx(dc, cx, mid - 2, nullptr);
      LineTo(dc, cx, mid + 3);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

}  // namespace

void RegisterTreeViewClass() { RegisterControlClass<TreeView>(WC_TREEVIEWW); }

}  // namespace plat::win::detail

namespace plat::win {

std::u16string TreeView_GetInfoTip(HWND tree, HTREEITEM item) {
  constexpr int kTipLimit = 1024;
  std::u16string buffer(kTipLimit, u'\0');
  TVITEMW fields;
  fields.mask = TVIF_PARAM;
  fields.hItem = item;
  if (!TreeView_GetItem(tree, &fields)) return {};
  NMTVGETINFOTIPW nm;
  nm.hdr.hwndFrom = tree;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tree));
  nm.hdr.code = TVN_GETINFOTIPW;
  nm.pszText = buffer.data();
  nm.cchTextMax = kTipLimit;
  nm.hItem = item;
  nm.lParam = fields.lParam;
  HWND parent = GetParent(tree);
  if (parent) SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  buffer[kTipLimit - 1] = 0;
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}

}  // namespace plat::win
