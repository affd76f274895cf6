// The tree's answers to the user: clicks, double and right clicks, the application and space
// keys, focus, expansion with script's veto and the one-click mode, the check boxes (the
// items' state pictures 1 to 4), tool tips and cursors, and the context menu of MenuData.
#include <algorithm>

#include "listctl/tree/tree_control.h"
#include "listctl/tree/tree_menu.h"
#include "platform/com/bstr.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "support/ascii.h"

namespace {

// Check-box states kept in the item's state picture.
constexpr UINT kBoxUnchecked = 1;
constexpr UINT kBoxChecked = 2;
constexpr UINT kBoxUncheckedDisabled = 3;
constexpr UINT kBoxCheckedDisabled = 4;
constexpr UINT kBoxLastState = 5;
// The application (context-menu) key.
constexpr WPARAM kVkApps = 0x5D;
// ItemAtPoint widens a text rectangle by the picture's room to the left and a pixel right.
constexpr LONG kPictureRoom = 19;
// The longest command text read back from the menu.
constexpr int kCommandTextLimit = 128;

struct CursorName {
  std::u16string_view name;
  int id;
};
constexpr CursorName kCursors[] = {
    {u"arrow", IDC_ARROW}, {u"cross", IDC_CROSS}, {u"ibeam", IDC_IBEAM},         {u"no", IDC_NO},
    {u"help", IDC_HELP},   {u"wait", IDC_WAIT},   {u"starting", IDC_APPSTARTING}};

}  // namespace

// ---- Where the mouse is -------------------------------------------------------------------

POINT CLuTreeU::CursorInTree() const {
  POINT at{};
  GetCursorPos(&at);
  if (tree_) ScreenToClient(tree_, &at);
  return at;
}

HTREEITEM CLuTreeU::ItemAtPoint(POINT client) const {
  if (!tree_) return nullptr;
  RECT area;
  GetClientRect(tree_, &area);
  if (client.x < 0 || client.y < 0 || client.x >= area.right || client.y >= area.bottom)
    return nullptr;  // no row outside the window: the rows need not be counted
  UINT visible = TreeView_GetVisibleCount(tree_) + 1;
  HTREEITEM item = TreeView_GetFirstVisible(tree_);
  for (UINT n = 0; item && n < visible; ++n, item = TreeView_GetNextVisible(tree_, item)) {
    RECT text;
    if (!TreeView_GetItemRect(tree_, item, &text, TRUE)) continue;
    if (use_image_ != 0) text.left -= kPictureRoom;
    text.right += 1;
    if (client.x >= text.left && client.x < text.right && client.y >= text.top &&
        client.y < text.bottom) {
      return item;
    }
  }
  return nullptr;
}

HTREEITEM CLuTreeU::SelectAtCursor() {
  if (!tree_) return nullptr;
  TVHITTESTINFO hit;
  hit.pt = CursorInTree();
  HTREEITEM item = TreeView_HitTest(tree_, &hit);
  if (item && (hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) {
    TreeView_SelectItem(tree_, item);
    if (ensure_visible_ != 0) TreeView_EnsureVisible(tree_, item);
  }
  return item;
}

// ---- Notices of the tree ------------------------------------------------------------------

LRESULT CLuTreeU::OnClickNotice() {
  HTREEITEM hover = ItemAtPoint(CursorInTree());
  if (SelectAtCursor()) FireEvent(DISPID_TREEEVT_OnClick);
  if (hover && hwnd_) {
    const CTreeNodeData* node = NodeOf(hover);
    FireEvent(DISPID_TREEEVT_OnItemClick, {plat::CComVariant(LONG{node ? node->row : 0})});
    if (expand_one_click_ != 0 && tree_ && TreeView_Expand(tree_, hover, TVE_TOGGLE))
      RenewFolderPicture(hover);
  }
  if (!tree_) return 0;
  TVHITTESTINFO hit;
  hit.pt = CursorInTree();
  TreeView_HitTest(tree_, &hit);
  if (hit.flags == TVHT_ONITEMSTATEICON && enable_check_boxes_ == 1) {
    LONG index = -1;
    get_index(&index);
    ToggleCheckBox(ItemOfRow(index));
    SHORT level = 0;
    get_ItemLevel(&level);
    VARIANT_BOOL checked = VARIANT_FALSE;
    GetCheckedBox(index, &checked);
    plat::CComVariant check;
    check.vt = VT_BOOL;
    check.boolVal = checked;
    plat::CComVariant level_arg;
    level_arg.vt = VT_I2;
    level_arg.iVal = level;
    FireEvent(DISPID_TREEEVT_OnCheckBoxClick, {check, plat::CComVariant(index), level_arg});
  }
  return 0;
}

LRESULT CLuTreeU::OnRightClickNotice() {
  if (SelectAtCursor()) {
    FireEvent(DISPID_TREEEVT_OnRClick);
    POINT screen{};
    GetCursorPos(&screen);
    FireContextMenu(screen);
  }
  return 1;  // the tree's own right-click processing is not wanted
}

void CLuTreeU::FireContextMenu(POINT screen) {
  LONG row = -1;
  get_index(&row);
  if (row == -1 || !tree_) return;
  ScreenToClient(tree_, &screen);
  FireEvent(DISPID_TREEEVT_OnContextMenu,
            {plat::CComVariant(LONG{screen.x}), plat::CComVariant(LONG{screen.y}),
             plat::CComVariant(row)});
}

LRESULT CLuTreeU::OnKeyNotice(const NMTVKEYDOWN& nm) {
  if (nm.wVKey == kVkApps) {
    POINT origin{0, 0};
    if (tree_) ClientToScreen(tree_, &origin);
    FireContextMenu(origin);
  } else if (nm.wVKey == VK_SPACE) {
    HTREEITEM item = ItemOfRow(cur_row_);
    if (item && tree_) {
      TreeView_SelectItem(tree_, item);
      ToggleCheckBox(item);
    }
  }
  return 0;
}

LRESULT CLuTreeU::OnExpandingNotice(const NMTREEVIEWW& nm) {
  if (!alive_) return 0;
  LONG pos = 0;
  HTREEITEM under = ItemAtPoint(CursorInTree());
  const CTreeNodeData* node = NodeOf(under ? under : nm.itemNew.hItem);
  if (under) pos = 1;
  LONG index = node ? node->row : cur_row_;
  // The answer is the last sink's; TRUE when no sink answers.
  bool allow = true;
  std::vector<VARIANT> args = {plat::CComVariant(static_cast<LONG>(nm.action)),
                               plat::CComVariant(pos), plat::CComVariant(index)};
  plat::CComPtr<ITreeU> keep(static_cast<ITreeU*>(this));
  events_->sinks().Fire([&](IDispatch* sink) {
    plat::CComVariant answer;
    plat::DispatchCall(sink, DISPID_TREEEVT_OnExpanding, DISPATCH_METHOD, args, &answer);
    if (answer.vt == VT_EMPTY) return;
    if (SUCCEEDED(VariantChangeType(&answer, &answer, 0, VT_BOOL)))
      allow = answer.boolVal != VARIANT_FALSE;
  });
  return allow ? 0 : TRUE;
}

LRESULT CLuTreeU::OnInfoTip(NMTVGETINFOTIPW* nm) {
  if (!nm || !nm->pszText || nm->cchTextMax <= 0) return 0;
  const CTreeNodeData* node = reinterpret_cast<const CTreeNodeData*>(nm->lParam);
  std::u16string_view tip =
      node ? std::u16string_view(node->more.Read().tool_tip) : std::u16string_view();
  tip = tip.substr(0, static_cast<size_t>(nm->cchTextMax - 1));
  std::copy(tip.begin(), tip.end(), nm->pszText);
  nm->pszText[tip.size()] = 0;
  return 0;
}

bool CLuTreeU::OnTreeSetCursor() {
  HTREEITEM item = ItemAtPoint(CursorInTree());
  if (!item) return false;
  int shape = IDC_HAND;
  const CTreeNodeData* node = NodeOf(item);
  if (!item_cursor_.empty() && node) {
    for (const CursorName& c : kCursors)
      if (support::EqualNoCaseAscii(node->more.Read().cursor_name, c.name)) shape = c.id;
  }
  HCURSOR cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(shape));
  if (!cursor) return false;
  SetCursor(cursor);
  return true;
}

void CLuTreeU::RenewFolderPicture(HTREEITEM item) {
  const bool expanded = TreeView_GetItemState(tree_, item, TVIS_EXPANDED) != 0;
  if (image_mode_) {
    UpdateImagePicture(expanded, item);
  } else {
    UpdateFolderPicture(expanded, item);
  }
}

// SingleExpand holds while one click does not expand: the style follows it when the control
// has the focus.
void CLuTreeU::ApplySingleExpand() {
  if (!tree_ || expand_one_click_ != 0) return;
  SetStyleBit(TVS_SINGLEEXPAND, single_expand_ == VARIANT_TRUE);
}

HRESULT CLuTreeU::get_SingleExpand(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = single_expand_;
  return S_OK;
}
HRESULT CLuTreeU::put_SingleExpand(VARIANT_BOOL value) {
  MarkSet(DISPID_TREE_SingleExpand);
  single_expand_ = value;
  if (tree_ && expand_one_click_ == 0) {
    HWND focus = GetFocus();
    if (focus == hwnd_ || (hwnd_ && IsChild(hwnd_, focus))) ApplySingleExpand();
    ViewChange();
  }
  return S_OK;
}

HRESULT CLuTreeU::get_ExpandOneClick(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = expand_one_click_;
  return S_OK;
}
HRESULT CLuTreeU::put_ExpandOneClick(VARIANT_BOOL value) {
  MarkSet(DISPID_TREE_ExpandOneClick);
  expand_one_click_ = value;
  if (tree_ && single_expand_ != 0) SetStyleBit(TVS_SINGLEEXPAND, value == 0);
  return S_OK;
}

// ---- Check boxes ----------------------------------------------------------------------------

UINT CLuTreeU::CheckState(HTREEITEM item) const {
  if (!tree_ || !item) return 0;
  return (TreeView_GetItemState(tree_, item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12;
}

void CLuTreeU::SetCheckState(HTREEITEM item, UINT state) {
  if (!tree_ || !item) return;
  TVITEMW fields;
  fields.mask = TVIF_STATE;
  fields.hItem = item;
  fields.state = INDEXTOSTATEIMAGEMASK(state);
  fields.stateMask = TVIS_STATEIMAGEMASK;
  TreeView_SetItem(tree_, &fields);
}

void CLuTreeU::ApplyCheckBoxRefs() {
  if (!tree_) return;
  const LONG last = static_cast<LONG>(TreeView_GetCount(tree_)) + 1;
  const plat::CComBSTR column(enable_check_box_ref_);
  for (LONG row = 1; row <= last; ++row) {
    if (HTREEITEM item = ItemOfRow(row)) ApplyCheckBoxRef(item, row, column);
  }
}

// A row's box: unchecked, and disabled where its reference column holds "F".
void CLuTreeU::ApplyCheckBoxRef(HTREEITEM item, LONG row, BSTR column) {
  UINT state = kBoxUnchecked;
  if (!enable_check_box_ref_.empty() && support::EqualNoCaseAscii(CellText(row, column), u"F")) {
    state = kBoxUncheckedDisabled;
  }
  SetCheckState(item, state);
}

void CLuTreeU::ToggleCheckBox(HTREEITEM item) {
  if (!item) return;
  UINT state = CheckState(item);
  if (state < 1 || state > kBoxLastState) {
    SetCheckState(item, kBoxUnchecked);
    state = kBoxUnchecked;
  }
  if (state == kBoxUncheckedDisabled || state == kBoxCheckedDisabled) return;
  SetCheckState(item, state == kBoxUnchecked ? kBoxChecked : kBoxUnchecked);
}

HRESULT CLuTreeU::get_EnableCheckBoxes(SHORT* value) {
  if (!value) return E_POINTER;
  *value = enable_check_boxes_;
  return S_OK;
}
HRESULT CLuTreeU::put_EnableCheckBoxes(SHORT value) {
  MarkSet(DISPID_TREE_EnableCheckBoxes);
  enable_check_boxes_ = value;
  if (!tree_) return S_OK;
  if (value == 1) {
    TreeView_SetImageList(tree_, check_list_, TVSIL_STATE);
    ApplyCheckBoxRefs();
  } else {
    TreeView_SetImageList(tree_, nullptr, TVSIL_STATE);
  }
  SetWindowLongW(tree_, GWL_STYLE, GetWindowLongW(tree_, GWL_STYLE));
  InvalidateRect(tree_, nullptr, TRUE);
  ViewChange();
  return S_OK;
}

HRESULT CLuTreeU::get_EnableCheckBoxRef(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(enable_check_box_ref_);
  return S_OK;
}
HRESULT CLuTreeU::put_EnableCheckBoxRef(BSTR value) {
  MarkSet(DISPID_TREE_EnableCheckBoxRef);
  std::u16string_view name = plat::BstrView(value);
  if (support::EqualNoCaseAscii(name, enable_check_box_ref_)) return S_OK;
  enable_check_box_ref_ = name;
  if (tree_) ApplyCheckBoxRefs();
  return S_OK;
}

HRESULT CLuTreeU::GetCheckedBox(LONG index, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  UINT state = enable_check_boxes_ == 1 ? CheckState(ItemOfRow(index)) : 0;
  *value = state == kBoxChecked || state == kBoxCheckedDisabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuTreeU::SetCheckedBox(LONG index, VARIANT_BOOL value) {
  HTREEITEM item = ItemOfRow(index);
  if (enable_check_boxes_ != 1 || !item) return S_OK;
  UINT state = CheckState(item);
  if (state == kBoxUncheckedDisabled || state == kBoxCheckedDisabled) return S_OK;
  SetCheckState(item, value == VARIANT_TRUE ? kBoxChecked : kBoxUnchecked);
  return S_OK;
}

HRESULT CLuTreeU::SetEnableCheckBox(LONG index, VARIANT_BOOL value) {
  HTREEITEM item = ItemOfRow(index);
  if (enable_check_boxes_ != 1 || !item) return S_OK;
  UINT state = CheckState(item);
  if (value == VARIANT_TRUE) {
    SetCheckState(item, state == kBoxCheckedDisabled ? kBoxChecked : kBoxUnchecked);
  } else {
    SetCheckState(item, state == kBoxChecked ? kBoxCheckedDisabled : kBoxUncheckedDisabled);
  }
  return S_OK;
}

HRESULT CLuTreeU::GetEnableCheckBox(LONG index, VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  UINT state = CheckState(ItemOfRow(index));
  if (state == kBoxUnchecked || state == kBoxChecked) *value = VARIANT_TRUE;
  if (state == kBoxUncheckedDisabled || state == kBoxCheckedDisabled) *value = VARIANT_FALSE;
  return S_OK;
}

// ---- The context menu -----------------------------------------------------------------------

HRESULT CLuTreeU::TrackPopupMenu(LONG x, LONG y) {
  if (!tree_) return S_OK;
  POINT at{x, y};
  ClientToScreen(tree_, &at);
  std::vector<TreeMenuEntry> entries = ParseTreeMenuData(menu_data_);
  if (entries.empty()) return S_OK;
  HMENU menu = BuildTreeMenu(entries);
  if (!menu) return S_OK;
  UINT_PTR command =
      static_cast<UINT_PTR>(::TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, tree_, nullptr));
  if (static_cast<LONG>(command) > 0) {
    WCHAR text[kCommandTextLimit] = {};
    GetMenuStringW(menu, static_cast<UINT>(command), text, kCommandTextLimit, MF_BYCOMMAND);
    DestroyMenu(menu);
    menu = nullptr;
    FireEvent(DISPID_TREEEVT_OnCommand,
              {plat::CComVariant(static_cast<LONG>(command)), plat::CComVariant(text)});
  }
  if (menu) DestroyMenu(menu);
  return S_OK;
}
