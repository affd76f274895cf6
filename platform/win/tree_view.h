// The tree view ("SysTreeView32") as a model: items with a text, item data, a state (bold,
// expanded, selected, drop highlight, the state-image index in bits 12-15) and a normal and a
// selected picture, in a hierarchy of roots and children. Rows are the item height; a child
// is indented by the indent; the window scrolls by rows. Styles, messages, notices and their
// structures carry the platform's values.
//
// The parent hears WM_NOTIFY: TVN_SELCHANGING (non-zero answer vetoes) and TVN_SELCHANGED
// around a change of the caret, TVN_ITEMEXPANDING (non-zero vetoes) and TVN_ITEMEXPANDED
// around an expansion, TVN_DELETEITEM for every item deleted (unless the parent frees its
// items' data itself on a delete of all, TVM_SETDELETEALLNOTICES), TVN_KEYDOWN before a key acts,
// NM_CLICK, NM_DBLCLK and NM_RCLICK for the mouse (a non-zero answer to NM_RCLICK keeps the
// WM_CONTEXTMENU back), NM_SETFOCUS and NM_KILLFOCUS, and TVN_GETINFOTIP when a tip is asked
// for (TreeView_GetInfoTip). The keys act as the platform's: Up and Down move the caret over
// the visible items (Down with nothing selected selects the first one), Home and End, Page Up
// and Page Down, Left collapses or goes to the parent, Right expands or goes to the first
// child, '+' and '-' expand and collapse, '*' expands the whole subtree. With
// TVS_SINGLEEXPAND a selection by mouse or key opens the new item and closes the branch of the
// item it leaves.
//
// WM_PAINT draws into the device context in wParam when there is one (else it begins and
// ends its own paint): the background colour, then per visible row the dotted lines
// (TVS_HASLINES, from the roots with TVS_LINESATROOT), the box with its + or - (TVS_HASBUTTONS,
// on items with children), the state picture, the picture, and the text in the item's font
// (bold for TVIS_BOLD), on the highlight while it is the caret (only with the focus unless
// TVS_SHOWSELALWAYS) or drop highlighted.
#pragma once

#include <string>

#include "platform/gdi/types.h"
#include "platform/win/defs.h"
#include "platform/win/image_list.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"

inline constexpr const char16_t* WC_TREEVIEWW = u"SysTreeView32";

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

// Styles.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_RTLREADING = 0x0040;
constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
constexpr DWORD TVS_CHECKBOXES = 0x0100;
constexpr DWORD TVS_TRACKSELECT = 0x0200;
constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
constexpr DWORD TVS_INFOTIP = 0x0800;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;

// Insertion places.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD));

// Item fields and states.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_CUT = 0x0004;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
constexpr int I_IMAGENONE = -2;

struct TVITEMW {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  LPWSTR pszText = nullptr;  // get: a buffer of cchTextMax characters
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;
  LPARAM lParam = 0;
};
struct TVINSERTSTRUCTW {
  HTREEITEM hParent = nullptr;  // null or TVI_ROOT: a root item
  HTREEITEM hInsertAfter = TVI_LAST;
  TVITEMW item;
};

// Messages.
constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;   // lParam: item, or TVI_ROOT for all
constexpr UINT TVM_EXPAND = TV_FIRST + 2;       // wParam: TVE_*; lParam: item
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;  // wParam: text only; lParam: RECT* holding the item
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;  // wParam: TVSIL_*
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;  // wParam: TVSIL_*; lParam: list; answers old
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;  // wParam: TVGN_*; lParam: item
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;   // wParam: TVGN_CARET/DROPHILITE/FIRSTVISIBLE
constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
constexpr UINT TVM_HITTEST = TV_FIRST + 17;  // lParam: TVHITTESTINFO*
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;  // wParam: height (-1: default)
constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;
constexpr UINT TVM_SETBKCOLOR = TV_FIRST + 29;  // lParam: COLORREF (-1: system); answers old
constexpr UINT TVM_SETTEXTCOLOR = TV_FIRST + 30;
constexpr UINT TVM_GETBKCOLOR = TV_FIRST + 31;
constexpr UINT TVM_GETTEXTCOLOR = TV_FIRST + 32;
constexpr UINT TVM_GETITEMSTATE = TV_FIRST + 39;  // wParam: item; lParam: mask
constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;   // lParam: TVINSERTSTRUCTW*; answers the item
constexpr UINT TVM_GETITEMW = TV_FIRST + 62;      // lParam: TVITEMW*
constexpr UINT TVM_SETITEMW = TV_FIRST + 63;

// The stand-in's own, with no counterpart on the platform: the parent says (wParam FALSE) that
// it frees the data of every item itself when the whole tree is deleted (TVM_DELETEITEM with
// TVI_ROOT or null), so that such a delete sends it no TVN_DELETEITEM; wParam TRUE asks for them
// again. The notices still go to anyone who may listen: while the tree has another parent, or
// its parent another procedure (a subclass), than when it said so, or while a hook is set or a
// message log records. Deleting one item always tells its subtree.
constexpr UINT TVM_SETDELETEALLNOTICES = TV_FIRST + 0xF0;

constexpr WPARAM TVE_COLLAPSE = 0x0001;
constexpr WPARAM TVE_EXPAND = 0x0002;
constexpr WPARAM TVE_TOGGLE = 0x0003;
constexpr WPARAM TVE_COLLAPSERESET = 0x8000;
constexpr WPARAM TVSIL_NORMAL = 0;
constexpr WPARAM TVSIL_STATE = 2;
constexpr WPARAM TVGN_ROOT = 0x0;
constexpr WPARAM TVGN_NEXT = 0x1;
constexpr WPARAM TVGN_PREVIOUS = 0x2;
constexpr WPARAM TVGN_PARENT = 0x3;
constexpr WPARAM TVGN_CHILD = 0x4;
constexpr WPARAM TVGN_FIRSTVISIBLE = 0x5;
constexpr WPARAM TVGN_NEXTVISIBLE = 0x6;
constexpr WPARAM TVGN_PREVIOUSVISIBLE = 0x7;
constexpr WPARAM TVGN_DROPHILITE = 0x8;
constexpr WPARAM TVGN_CARET = 0x9;
constexpr WPARAM TVGN_LASTVISIBLE = 0xA;

// Hit tests.
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr UINT TVHT_ABOVE = 0x0100;
constexpr UINT TVHT_BELOW = 0x0200;
constexpr UINT TVHT_TORIGHT = 0x0400;
constexpr UINT TVHT_TOLEFT = 0x0800;
struct TVHITTESTINFO {
  POINT pt{};  // client coordinates
  UINT flags = 0;
  HTREEITEM hItem = nullptr;
};

// Notices (WM_NOTIFY codes) and their records.
constexpr UINT TVN_FIRST = static_cast<UINT>(-400);
constexpr UINT TVN_SELCHANGINGW = TVN_FIRST - 50;
constexpr UINT TVN_SELCHANGEDW = TVN_FIRST - 51;
constexpr UINT TVN_ITEMEXPANDINGW = TVN_FIRST - 54;
constexpr UINT TVN_ITEMEXPANDEDW = TVN_FIRST - 55;
constexpr UINT TVN_DELETEITEMW = TVN_FIRST - 58;
constexpr UINT TVN_KEYDOWN = TVN_FIRST - 12;
constexpr UINT TVN_GETINFOTIPW = TVN_FIRST - 14;
constexpr UINT NM_RETURN = static_cast<UINT>(-4);
constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action = 0;  // selection: TVC_*; expansion: TVE_*
  TVITEMW itemOld;  // handle, state and lParam filled
  TVITEMW itemNew;
  POINT ptDrag{};
};
struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};
struct NMTVGETINFOTIPW {
  NMHDR hdr;
  LPWSTR pszText = nullptr;  // the parent writes the tip here (cchTextMax characters)
  int cchTextMax = 0;
  HTREEITEM hItem = nullptr;
  LPARAM lParam = 0;
};

// The platform's message wrappers.
inline HTREEITEM TreeView_InsertItem(HWND tree, const TVINSERTSTRUCTW* insert) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
}
inline BOOL TreeView_DeleteItem(HWND tree, HTREEITEM item) {
  return static_cast<BOOL>(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
}
inline BOOL TreeView_DeleteAllItems(HWND tree) { return TreeView_DeleteItem(tree, TVI_ROOT); }
inline BOOL TreeView_Expand(HWND tree, HTREEITEM item, WPARAM code) {
  return static_cast<BOOL>(SendMessageW(tree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
}
inline BOOL TreeView_GetItem(HWND tree, TVITEMW* item) {
  return static_cast<BOOL>(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}
inline BOOL TreeView_SetItem(HWND tree, const TVITEMW* item) {
  return static_cast<BOOL>(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}
inline HTREEITEM TreeView_GetNextItem(HWND tree, HTREEITEM item, WPARAM code) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}
inline HTREEITEM TreeView_GetRoot(HWND tree) {
  return TreeView_GetNextItem(tree, nullptr, TVGN_ROOT);
}
inline HTREEITEM TreeView_GetChild(HWND tree, HTREEITEM item) {
  return TreeView_GetNextItem(tree, item, TVGN_CHILD);
}
inline HTREEITEM TreeView_GetNextSibling(HWND tree, HTREEITEM item) {
  return TreeView_GetNextItem(tree, item, TVGN_NEXT);
}
inline HTREEITEM TreeView_GetParent(HWND tree, HTREEITEM item) {
  return TreeView_GetNextItem(tree, item, TVGN_PARENT);
}
inline HTREEITEM TreeView_GetSelection(HWND tree) {
  return TreeView_GetNextItem(tree, nullptr, TVGN_CARET);
}
inline HTREEITEM TreeView_GetFirstVisible(HWND tree) {
  return TreeView_GetNextItem(tree, nullptr, TVGN_FIRSTVISIBLE);
}
inline HTREEITEM TreeView_GetNextVisible(HWND tree, HTREEITEM item) {
  return TreeView_GetNextItem(tree, item, TVGN_NEXTVISIBLE);
}
inline HTREEITEM TreeView_GetDropHilight(HWND tree) {
  return TreeView_GetNextItem(tree, nullptr, TVGN_DROPHILITE);
}
inline BOOL TreeView_Select(HWND tree, HTREEITEM item, WPARAM code) {
  return static_cast<BOOL>(
      SendMessageW(tree, TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
}
inline BOOL TreeView_SelectItem(HWND tree, HTREEITEM item) {
  return TreeView_Select(tree, item, TVGN_CARET);
}
inline BOOL TreeView_SelectDropTarget(HWND tree, HTREEITEM item) {
  return TreeView_Select(tree, item, TVGN_DROPHILITE);
}
inline BOOL TreeView_GetItemRect(HWND tree, HTREEITEM item, RECT* rect, BOOL text_only) {
  *reinterpret_cast<HTREEITEM*>(rect) = item;
  return static_cast<BOOL>(SendMessageW(tree, TVM_GETITEMRECT, static_cast<WPARAM>(text_only),
                                        reinterpret_cast<LPARAM>(rect)));
}
inline HTREEITEM TreeView_HitTest(HWND tree, TVHITTESTINFO* info) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
inline UINT TreeView_GetCount(HWND tree) {
  return static_cast<UINT>(SendMessageW(tree, TVM_GETCOUNT, 0, 0));
}
inline UINT TreeView_GetVisibleCount(HWND tree) {
  return static_cast<UINT>(SendMessageW(tree, TVM_GETVISIBLECOUNT, 0, 0));
}
inline BOOL TreeView_EnsureVisible(HWND tree, HTREEITEM item) {
  return static_cast<BOOL>(
      SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
}
inline HIMAGELIST TreeView_SetImageList(HWND tree, HIMAGELIST list, WPARAM kind) {
  return reinterpret_cast<HIMAGELIST>(
      SendMessageW(tree, TVM_SETIMAGELIST, kind, reinterpret_cast<LPARAM>(list)));
}
inline HIMAGELIST TreeView_GetImageList(HWND tree, WPARAM kind) {
  return reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_GETIMAGELIST, kind, 0));
}
inline UINT TreeView_GetItemState(HWND tree, HTREEITEM item, UINT mask) {
  return static_cast<UINT>(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item),
                                        static_cast<LPARAM>(mask)));
}

namespace plat::win {
// TVM_SETDELETEALLNOTICES: whether a delete of every item tells the parent item by item.
inline void TreeView_SetDeleteAllNotices(HWND tree, BOOL notify) {
  SendMessageW(tree, TVM_SETDELETEALLNOTICES, static_cast<WPARAM>(notify), 0);
}

// Asks the tree's parent for the tip of the item (TVN_GETINFOTIP, as the tree does when the
// mouse rests on an item of a TVS_INFOTIP tree); the text the parent wrote.
std::u16string TreeView_GetInfoTip(HWND tree, HTREEITEM item);
}  // namespace plat::win
