// The tree's windows: the control window and the tree view inside it (subclassed so that its
// messages reach the control first), the window's creation in its fixed steps, the font,
// the colours, the border styles, the ambient changes and the tree's notices.
#include <algorithm>

#include "common/colour.h"
#include "common/font_fix.h"
#include "common/msg_resource.h"
#include "listctl/tree/tree_control.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/ole_color.h"
#include "platform/gdi/ole_font.h"
#include "platform/text/code_page.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

HBITMAP LoadTreePicture(int id);

namespace {

constexpr char16_t kWindowClass[] = u"LuTreeUWindow";
constexpr char16_t kOwnerProp[] = u"LuTreeUOwner";
constexpr int kTreeWindowId = 1;
// The check-box pictures: five 16-pixel frames, white transparent.
constexpr int kCheckBoxBitmap = 230;
constexpr int kCheckBoxFrames = 5;
constexpr COLORREF kCheckBoxMask = 0xFFFFFF;

// Not kept alive: the control's destructor still empties the tree view through it.
constexpr WNDPROC kTreeProc =
    plat::win::SubclassedChildProc<&CLuTreeU::OnTreeMessage, &CLuTreeU::TreeDefaultProc,
                                   kOwnerProp>;

void RegisterWindowClass() {
  plat::win::RegisterObjectWindowClass<&CLuTreeU::OnControlMessage, ITreeU>(
      kWindowClass, GetSysColorBrush(COLOR_WINDOW));
}

// The window and extended styles of a border style.
void BorderStyles(LONG border, DWORD* style, DWORD* ex_style) {
  *style = border == 1 ? WS_BORDER : 0;
  *ex_style = border == 2   ? WS_EX_CLIENTEDGE
              : border == 3 ? WS_EX_DLGMODALFRAME
              : border == 4 ? WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME
                            : 0;
}

}  // namespace

// ---- The control window -----------------------------------------------------------------

HWND CLuTreeU::CreateControlWindow(HWND parent, LPCRECT position) {
  RegisterWindowClass();
  return plat::win::CreateObjectWindow(kWindowClass,
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                       parent, position, 102, 113, this);
}

void CLuTreeU::MoveControlWindow(const RECTL& position) {
  plat::win::MoveObjectWindow(hwnd_, position);
}

void CLuTreeU::DestroyControlWindow() { plat::win::DestroyObjectWindow(&hwnd_); }

LRESULT CLuTreeU::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = false;
  switch (message) {
    case WM_CREATE:
      OnCreate();
      *handled = true;
      return 0;
    case WM_SIZE:
      if (tree_) MoveWindow(tree_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      // The focus passes on to the tree unless it is already inside the control.
      if (tree_ && !IsChild(hwnd_, reinterpret_cast<HWND>(wParam))) SetFocus(tree_);
      ApplySingleExpand();
      *handled = true;
      return 0;
    case WM_NOTIFY:
      *handled = true;
      return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      return 0;
    default:
      return 0;
  }
}

LRESULT CLuTreeU::OnTreeMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = false;
  switch (message) {
    case WM_PAINT:
      *handled = true;
      if (back_bitmap_) {
        PaintWithBackImage(reinterpret_cast<HDC>(wParam));
      } else {
        CallWindowProcW(tree_proc_, tree_, WM_PAINT, wParam, 0);
        if (HasItemStyling()) {
          HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : GetDC(tree_);
          DrawStyledItems(dc);
          if (!wParam) ReleaseDC(tree_, dc);
        }
      }
      return 0;
    case WM_MOUSEMOVE:
      OnTreeMouseMove(lParam);
      return 0;
    case WM_MOUSELEAVE:
      OnTreeMouseLeave();
      return 0;
    case WM_ERASEBKGND:
      *handled = back_bitmap_ != nullptr;  // the background is painted with the tree
      return *handled ? 1 : 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      if (back_bitmap_) InvalidateRect(tree_, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      FireEvent(DISPID_TREEEVT_OnKillFocus);
      return 0;
    case WM_CONTEXTMENU:
      *handled = true;  // the context menu is script's, through OnContextMenu
      return 0;
    case WM_SETCURSOR:
      if (OnTreeSetCursor()) {
        *handled = true;
        return TRUE;
      }
      return 0;
    case WM_FONTCHANGE:
      if (!own_font_) {
        BuildFont(true);
        if (font_) SendMessageW(tree_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
      }
      return 0;
    case WM_NCDESTROY: {
      HWND tree = tree_;
      RemovePropW(tree, kOwnerProp);
      SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(tree_proc_));
      tree_ = nullptr;
      cur_item_ = nullptr;
      row_map_.clear();
      nodes_.FreeAll();  // the tree's items went with its window
      *handled = true;
      return CallWindowProcW(tree_proc_, tree, message, 0, 0);
    }
    default:
      return 0;
  }
}

LRESULT CLuTreeU::OnNotify(NMHDR* hdr) {
  if (!hdr || !tree_ || hdr->hwndFrom != tree_) return 0;
  auto* nm = reinterpret_cast<NMTREEVIEWW*>(hdr);
  switch (hdr->code) {
    case TVN_DELETEITEMW:
      DeleteSubtree(nm->itemOld.hItem, reinterpret_cast<CTreeNodeData*>(nm->itemOld.lParam));
      return 0;
    case TVN_SELCHANGEDW:
      return OnSelChanged(*nm);
    case TVN_ITEMEXPANDINGW:
      if (back_bitmap_) InvalidateRect(tree_, nullptr, TRUE);
      return OnExpandingNotice(*nm);
    case TVN_KEYDOWN:
      return OnKeyNotice(*reinterpret_cast<NMTVKEYDOWN*>(hdr));
    case TVN_GETINFOTIPW:
      return OnInfoTip(reinterpret_cast<NMTVGETINFOTIPW*>(hdr));
    case NM_CLICK:
      return OnClickNotice();
    case NM_DBLCLK:
      FireEvent(DISPID_TREEEVT_OnDblClick);
      return 0;
    case NM_RCLICK:
      return OnRightClickNotice();
    case TVN_ITEMEXPANDEDW:
      if (!alive_ || (nm->action != TVE_EXPAND && nm->action != TVE_COLLAPSE)) return 0;
      if (image_mode_) {
        UpdateImagePicture(nm->action == TVE_EXPAND, nm->itemNew.hItem);
      } else {
        UpdateFolderPicture(nm->action == TVE_EXPAND, nm->itemNew.hItem);
      }
      return 0;
    default:
      return 0;
  }
}

// ---- Creation ---------------------------------------------------------------------------

DWORD CLuTreeU::TreeStyle() const {
  DWORD style = WS_CHILD | WS_VISIBLE | TVS_SHOWSELALWAYS | TVS_TRACKSELECT;
  if (has_lines_ == VARIANT_TRUE) {
    style |= TVS_HASLINES;
  } else if (full_row_select_ == VARIANT_TRUE) {
    style |= TVS_FULLROWSELECT;
  }
  if (lines_at_root_ == VARIANT_TRUE) style |= TVS_LINESATROOT;
  if (has_buttons_ == VARIANT_TRUE) style |= TVS_HASBUTTONS;
  if (!item_tool_tip_.empty()) style |= TVS_INFOTIP;
  return style;
}

void CLuTreeU::OnCreate() {
  if (tree_) return;
  BuildFont(!(font_size_ > 0 && !font_name_.empty()));
  RECT client;
  GetClientRect(hwnd_, &client);
  DWORD border = 0, ex_style = 0;
  BorderStyles(border_style_, &border, &ex_style);
  tree_ = CreateWindowExW(
      ex_style, WC_TREEVIEWW, u"", TreeStyle() | border, 0, 0, client.right, client.bottom, hwnd_,
      reinterpret_cast<HMENU>(static_cast<intptr_t>(kTreeWindowId)), nullptr, nullptr);
  if (!tree_) return;
  SetPropW(tree_, kOwnerProp, this);
  tree_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kTreeProc)));
  // A clear of the whole tree frees the node records at once (ClearNodes), not one by one.
  plat::win::TreeView_SetDeleteAllNotices(tree_, FALSE);
  RefreshTree(false);
  if (expand_level_ > 0) ExpandToLevel(expand_level_, nullptr);
  if (indent_size_ != -1) SendMessageW(tree_, TVM_SETINDENT, static_cast<WPARAM>(indent_size_), 0);
  if (cur_row_ > 0 && static_cast<UINT>(cur_row_) < TreeView_GetCount(tree_)) {
    if (HTREEITEM item = ItemOfRow(cur_row_)) {
      TreeView_SelectItem(tree_, item);
      cur_item_ = item;
    }
  }
  if (font_) SendMessageW(tree_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  COLORREF colour = 0;
  if (AmbientColour(DISPID_AMBIENT_BACKCOLOR, &colour)) {
    SendMessageW(tree_, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour));
    back_colour_ = colour;
  } else {
    ReportError(kTreeErrorBackColor);
  }
  if (AmbientColour(DISPID_AMBIENT_FORECOLOR, &colour)) {
    SendMessageW(tree_, TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colour));
    fore_colour_ = colour;
  } else {
    ReportError(kTreeErrorForeColor);
  }
  cur_item_ = nullptr;
  back_colour_set_ = false;
  fore_colour_set_ = false;
  EnableWindow(hwnd_, enable_ != 0 ? TRUE : FALSE);
  LoadCheckList();
  if (enable_check_boxes_ == 1) put_EnableCheckBoxes(1);
  ShowWindow(tree_, SW_SHOW);
  UpdateWindow(tree_);
  if (!UserMode()) ShowSample();
  SendMessageW(tree_, TVM_SETITEMHEIGHT, static_cast<WPARAM>(item_height_), 0);
}

void CLuTreeU::LoadCheckList() {
  if (check_list_) return;
  HBITMAP strip = LoadTreePicture(kCheckBoxBitmap);
  check_list_ = ImageList_Create(16, 16, ILC_COLOR | ILC_MASK, kCheckBoxFrames, 0);
  if (strip && check_list_) ImageList_AddMasked(check_list_, strip, kCheckBoxMask);
  if (strip) DeleteObject(strip);
}

// ---- Font -------------------------------------------------------------------------------

// The control font: FontName at FontSize when both are given, else the container's ambient
// font, in the charset of the data code page when the face exists in it.
void CLuTreeU::BuildFont(bool from_ambient) {
  const UINT code_page = code_page_ ? code_page_ : GetACP();
  const BYTE charset = CodePageToCharset(code_page);
  LOGFONTW lf;
  if (!from_ambient) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    lf.lfHeight = -static_cast<LONG>(static_cast<double>(font_size_) * dpi / 72.0 + 0.5);
    lf.lfWeight = 400;
    std::u16string_view face = std::u16string_view(font_name_).substr(0, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    lf.lfFaceName[face.size()] = 0;
    lf.lfCharSet = plat::gdi::FaceExistsInCharset(face, charset) ? charset : DEFAULT_CHARSET;
  } else {
    plat::CComVariant ambient;
    if (!site_ || FAILED(site_->GetAmbientProperty(DISPID_AMBIENT_FONT, &ambient))) return;
    plat::CComPtr<IFont> font;
    if ((ambient.vt == VT_DISPATCH || ambient.vt == VT_UNKNOWN) && ambient.punkVal)
      font = plat::ComQuery<IFont>(ambient.punkVal);
    HFONT handle = nullptr;
    if (!font || FAILED(font->get_hFont(&handle)) || !handle ||
        GetObjectW(handle, sizeof lf, &lf) != static_cast<int>(sizeof lf)) {
      return;
    }
    if (plat::gdi::FaceExistsInCharset(lf.lfFaceName, charset)) lf.lfCharSet = charset;
  }
  HFONT made = CreateFontIndirectW(&lf);
  if (!made) return;
  FixFontForUnicodeCodePage(code_page, &made);
  HFONT old = font_;
  font_ = made;
  own_font_ = !from_ambient;
  if (hwnd_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (tree_) SendMessageW(tree_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  if (old) DeleteObject(old);
}

// ---- Colours and styles -----------------------------------------------------------------

bool CLuTreeU::AmbientColour(DISPID id, COLORREF* colour) const {
  plat::CComVariant value;
  if (!site_ || FAILED(site_->GetAmbientProperty(id, &value))) return false;
  if (FAILED(VariantChangeType(&value, &value, 0, VT_I4))) return false;
  return SUCCEEDED(OleTranslateColor(static_cast<OLE_COLOR>(value.lVal), nullptr, colour));
}

void CLuTreeU::SetStyleBit(DWORD bit, bool on) {
  if (!tree_) return;
  DWORD style = static_cast<DWORD>(GetWindowLongW(tree_, GWL_STYLE));
  style = on ? (style | bit) : (style & ~bit);
  SetWindowLongW(tree_, GWL_STYLE, static_cast<LONG>(style));
  InvalidateRect(tree_, nullptr, TRUE);
}

void CLuTreeU::ApplyBorderStyle() {
  DWORD border = 0, ex_border = 0;
  BorderStyles(border_style_, &border, &ex_border);
  DWORD style = static_cast<DWORD>(GetWindowLongW(tree_, GWL_STYLE)) & ~WS_BORDER;
  DWORD ex_style = static_cast<DWORD>(GetWindowLongW(tree_, GWL_EXSTYLE)) &
                   ~(WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME);
  SetWindowLongW(tree_, GWL_STYLE, static_cast<LONG>(style | border));
  SetWindowLongW(tree_, GWL_EXSTYLE, static_cast<LONG>(ex_style | ex_border));
  SetWindowPos(tree_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

HRESULT CLuTreeU::get_BackColor(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(back_color_);
  return S_OK;
}
HRESULT CLuTreeU::put_BackColor(BSTR value) {
  MarkSet(DISPID_TREE_BackColor);
  back_color_ = plat::BstrView(value);
  if (!tree_) return S_OK;
  back_colour_ = static_cast<COLORREF>(ParseColor(back_color_.c_str(), TRUE));
  COLORREF translated = back_colour_;
  OleTranslateColor(back_colour_, nullptr, &translated);
  SendMessageW(tree_, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(translated));
  HIMAGELIST list = TreeView_GetImageList(tree_, TVSIL_NORMAL);
  if (!list) {
    ReportError(kTreeErrorImageList, u"image list is NULL");
    return S_OK;
  }
  ImageList_SetBkColor(list, back_colour_);
  back_colour_set_ = true;
  ViewChange();
  return S_OK;
}

HRESULT CLuTreeU::get_ForeColor(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(fore_color_);
  return S_OK;
}
HRESULT CLuTreeU::put_ForeColor(BSTR value) {
  if (!tree_) return S_OK;  // before the window the colour is not taken
  std::u16string_view text = plat::BstrView(value);
  if (!plat::EqualNoCaseAscii(text, fore_color_)) {
    fore_color_ = text;
    fore_colour_ = static_cast<COLORREF>(ParseColor(fore_color_.c_str(), TRUE));
  }
  SendMessageW(tree_, TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(fore_colour_));
  ViewChange();
  fore_colour_set_ = true;
  return S_OK;
}

HRESULT CLuTreeU::OnAmbientPropertyChange(DISPID) {
  if (!tree_) return S_OK;
  if (!own_font_) BuildFont(true);
  COLORREF colour = 0;
  if (!back_colour_set_ && AmbientColour(DISPID_AMBIENT_BACKCOLOR, &colour)) {
    SendMessageW(tree_, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour));
    if (use_image_ != 0) {
      if (HIMAGELIST list = TreeView_GetImageList(tree_, TVSIL_NORMAL)) {
        ImageList_SetBkColor(list, colour);
      } else {
        ReportError(kTreeErrorImageList, u"image list is NULL");
      }
    }
    back_colour_ = colour;
  }
  if (!fore_colour_set_ && AmbientColour(DISPID_AMBIENT_FORECOLOR, &colour)) {
    SendMessageW(tree_, TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colour));
    fore_colour_ = colour;
  }
  InvalidateRect(tree_, nullptr, TRUE);
  ViewChange();
  return S_OK;
}
