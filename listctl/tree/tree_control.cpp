// The tree's surface: registration, construction and teardown, the properties that only
// store or that change the tree window's styles, errors and events, the page's site with its
// code pages, and the reload after the property bag.
#include "listctl/tree/tree_control.h"

#include <algorithm>

#include "common/colour.h"
#include "common/control_version.h"
#include "common/msg_resource.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control_events.h"
#include "platform/text/code_page.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "support/ascii.h"

namespace {

// ErrorMsg holds at most this many characters.
constexpr size_t kErrorMsgLimit = 2048;
// The control's extent until the page gives one (pixels at 96 dpi: 2700 × 3000 HIMETRIC).
constexpr LONG kDefaultWidth = 102;
constexpr LONG kDefaultHeight = 113;

HRESULT Out(BSTR* out, std::u16string_view text) {
  if (!out) return E_POINTER;
  *out = plat::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}
template <class T>
HRESULT Out(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  return plat::EqualNoCaseAscii(a, b);
}

}  // namespace

HRESULT RegisterLuTreeU() {
  plat::RegisterModule(kLuTreeUModule);
  return plat::RegisterComClassOf<CLuTreeU>(CLSID_LuTreeU, kLuTreeUProgID, u"Tree.LuTreeU",
                                            u"LuTreeU Class");
}

CLuTreeU::CLuTreeU() {
  events_ = points_.Add<IDispatch>(DIID__ITreeUEvents, this);
  std::fill(std::begin(type_pictures_), std::end(type_pictures_), -1);
  SetExtentPixels(kDefaultWidth, kDefaultHeight);
}

CLuTreeU::~CLuTreeU() {
  alive_ = false;
  if (tree_ && IsWindow(tree_)) ClearNodes();
  if (hwnd_ && IsWindow(hwnd_)) {
    // The window's last messages must not reach the tree being deleted: its procedure would
    // keep it alive for each one, and letting go again would delete it a second time.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  DestroyPictureList();
  if (check_list_) ImageList_Destroy(check_list_);
  if (back_loader_) back_loader_->Cancel();
  DeleteBackImage();
  if (font_) DeleteObject(font_);
  ReleasePeers();
}

HRESULT CLuTreeU::Close(DWORD save_option) {
  HRESULT hr = plat::ControlBase::Close(save_option);
  ReleasePeers();
  return hr;
}

void CLuTreeU::ReleasePeers() {
  dataset_.Unbind();
  image_set_.Unbind();
}

void CLuTreeU::MarkSet(DISPID id) {
  if (!WasSet(id)) was_set_.push_back(id);
}

bool CLuTreeU::WasSet(DISPID id) const {
  return std::find(was_set_.begin(), was_set_.end(), id) != was_set_.end();
}

// A view change: in design mode the container is asked to redraw the control.
void CLuTreeU::ViewChange() {
  if (!UserMode()) FireViewChange();
}

bool CLuTreeU::UserMode() const {
  plat::CComVariant mode;
  if (!site_ || FAILED(site_->GetAmbientProperty(DISPID_AMBIENT_USERMODE, &mode))) return true;
  return !(mode.vt == VT_BOOL && mode.boolVal == VARIANT_FALSE);
}

// ---- Errors and events ------------------------------------------------------------------

void CLuTreeU::ReportError(LONG id, std::u16string_view detail) {
  error_code_ = id;
  CMsgResource messages;
  std::u16string text = ControlErrorText(messages, "TREE", id, message_code_page_);
  if (text.size() > kErrorMsgLimit) text.resize(kErrorMsgLimit);
  if (!detail.empty()) {
    text += u'\n';
    text += detail.substr(0, kErrorMsgLimit);
  }
  error_msg_ = std::move(text);
  FireEvent(DISPID_TREEEVT_OnError);
}

void CLuTreeU::FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args) {
  plat::FireControlEvent(static_cast<ITreeU*>(this), events_, id, args);
}

HRESULT CLuTreeU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return plat::FindControlPoint(*this, points_, iid, point);
}

// ---- Site and code pages ----------------------------------------------------------------

HRESULT CLuTreeU::SetClientSite(IOleClientSite* client_site) {
  plat::ControlBase::SetClientSite(client_site);
  site_ = plat::web::ClientSite::FromSite(client_site);
  ReadCodePages();
  return S_OK;
}

void CLuTreeU::ReadCodePages() {
  const SiteCodePages pages = ReadSiteCodePages(site_, true);
  code_page_ = pages.ambient;
  message_code_page_ = pages.message;
}

HRESULT CLuTreeU::OnPropertiesLoaded() {
  LONG rows = 0;
  IDataSetU* data = dataset_.Target();
  if (tree_ && IsWindow(tree_) && data && SUCCEEDED(data->get_CountRow(&rows)) && rows > 0) {
    ReloadNodes(true);
  }
  SetDirty(false);
  return S_OK;
}

// ---- Stored properties ------------------------------------------------------------------

HRESULT CLuTreeU::PutColumn(DISPID id, BSTR value, std::u16string* field) {
  MarkSet(id);
  *field = plat::BstrView(value);
  return S_OK;
}

#define TREE_STORED_TEXT(name, field)                                     \
  HRESULT CLuTreeU::get_##name(BSTR* value) { return Out(value, field); } \
  HRESULT CLuTreeU::put_##name(BSTR value) { return PutColumn(DISPID_TREE_##name, value, &field); }
TREE_STORED_TEXT(TextColumn, text_column_)
TREE_STORED_TEXT(TypeColumn, type_column_)
TREE_STORED_TEXT(LevelColumn, level_column_)
TREE_STORED_TEXT(MenuData, menu_data_)
TREE_STORED_TEXT(ItemEnable, item_enable_)
TREE_STORED_TEXT(ItemForeColor, item_fore_color_)
TREE_STORED_TEXT(ItemBackColor, item_back_color_)
TREE_STORED_TEXT(ItemFontBold, item_font_bold_)
TREE_STORED_TEXT(ItemFontItalic, item_font_italic_)
TREE_STORED_TEXT(ItemCursor, item_cursor_)
TREE_STORED_TEXT(ItemFontFace, item_font_face_)
TREE_STORED_TEXT(FontName, font_name_)
#undef TREE_STORED_TEXT

HRESULT CLuTreeU::get_ItemToolTip(BSTR* value) { return Out(value, item_tool_tip_); }
HRESULT CLuTreeU::put_ItemToolTip(BSTR value) {
  PutColumn(DISPID_TREE_ItemToolTip, value, &item_tool_tip_);
  if (tree_) SetStyleBit(TVS_INFOTIP, true);  // added, never removed
  return S_OK;
}

HRESULT CLuTreeU::get_FontSize(FLOAT* value) { return Out(value, font_size_); }
HRESULT CLuTreeU::put_FontSize(FLOAT value) {
  MarkSet(DISPID_TREE_FontSize);
  font_size_ = value;
  return S_OK;
}

HRESULT CLuTreeU::get_EnsureVisible(VARIANT_BOOL* value) { return Out(value, ensure_visible_); }
HRESULT CLuTreeU::put_EnsureVisible(VARIANT_BOOL value) {
  MarkSet(DISPID_TREE_EnsureVisible);
  ensure_visible_ = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- Select colours ---------------------------------------------------------------------

#define TREE_SELECT_COLOUR(name, text, parsed)                                             \
  HRESULT CLuTreeU::get_##name(BSTR* value) { return Out(value, text); }                   \
  HRESULT CLuTreeU::put_##name(BSTR value) {                                               \
    MarkSet(DISPID_TREE_##name);                                                           \
    std::u16string_view given = plat::BstrView(value);                                     \
    if (SameNoCase(given, text)) return S_OK;                                              \
    text = given;                                                                          \
    parsed = ParseColor(text.c_str(), TRUE);                                               \
    if (tree_ && select_color_mode_ == VARIANT_TRUE) InvalidateRect(tree_, nullptr, TRUE); \
    return S_OK;                                                                           \
  }
TREE_SELECT_COLOUR(SelectBackColor, select_back_color_, select_back_colour_)
TREE_SELECT_COLOUR(SelectForeColor, select_fore_color_, select_fore_colour_)
TREE_SELECT_COLOUR(NFSelectBackColor, nf_select_back_color_, nf_select_back_colour_)
TREE_SELECT_COLOUR(NFSelectForeColor, nf_select_fore_color_, nf_select_fore_colour_)
#undef TREE_SELECT_COLOUR

HRESULT CLuTreeU::get_SelectColorMode(VARIANT_BOOL* value) {
  return Out(value, select_color_mode_);
}
HRESULT CLuTreeU::put_SelectColorMode(VARIANT_BOOL value) {
  MarkSet(DISPID_TREE_SelectColorMode);
  if (value == select_color_mode_) return S_OK;
  select_color_mode_ = value;
  if (tree_) InvalidateRect(tree_, nullptr, TRUE);
  return S_OK;
}

// ---- Tree window styles -----------------------------------------------------------------

HRESULT CLuTreeU::get_HasButtons(VARIANT_BOOL* value) { return Out(value, has_buttons_); }
HRESULT CLuTreeU::put_HasButtons(VARIANT_BOOL value) {
  MarkSet(DISPID_TREE_HasButtons);
  has_buttons_ = value;
  if (tree_) {
    SetStyleBit(TVS_HASBUTTONS, value == VARIANT_TRUE);
    ViewChange();
  }
  return S_OK;
}
HRESULT CLuTreeU::get_HasLines(VARIANT_BOOL* value) { return Out(value, has_lines_); }
HRESULT CLuTreeU::put_HasLines(VARIANT_BOOL value) {
  MarkSet(DISPID_TREE_HasLines);
  has_lines_ = value;
  if (tree_) {
    SetStyleBit(TVS_HASLINES, value == VARIANT_TRUE);
    ViewChange();
  }
  return S_OK;
}
HRESULT CLuTreeU::get_LinesAtRoot(VARIANT_BOOL* value) { return Out(value, lines_at_root_); }
HRESULT CLuTreeU::put_LinesAtRoot(VARIANT_BOOL value) {
  MarkSet(DISPID_TREE_LinesAtRoot);
  lines_at_root_ = value;
  if (tree_) {
    SetStyleBit(TVS_LINESATROOT, value == VARIANT_TRUE);
    ViewChange();
  }
  return S_OK;
}
HRESULT CLuTreeU::get_FullRowSelect(VARIANT_BOOL* value) {
  if (tree_) {
    DWORD style = static_cast<DWORD>(GetWindowLongW(tree_, GWL_STYLE));
    return Out(value, static_cast<VARIANT_BOOL>((style & TVS_FULLROWSELECT) ? VARIANT_TRUE
                                                                            : VARIANT_FALSE));
  }
  return Out(value, full_row_select_);
}
HRESULT CLuTreeU::put_FullRowSelect(VARIANT_BOOL value) {
  MarkSet(DISPID_TREE_FullRowSelect);
  full_row_select_ = value;
  if (tree_) {
    const bool on = value == VARIANT_TRUE;
    SetStyleBit(TVS_FULLROWSELECT, on);
    SetStyleBit(TVS_HASLINES, !on);
    ViewChange();
  }
  return S_OK;
}
HRESULT CLuTreeU::get_IndentSize(LONG* value) {
  if (tree_) return Out(value, static_cast<LONG>(SendMessageW(tree_, TVM_GETINDENT, 0, 0)));
  return Out(value, indent_size_);
}
HRESULT CLuTreeU::put_IndentSize(LONG value) {
  MarkSet(DISPID_TREE_IndentSize);
  indent_size_ = value;
  if (tree_) {
    SendMessageW(tree_, TVM_SETINDENT, static_cast<WPARAM>(value), 0);
    ViewChange();
  }
  return S_OK;
}
HRESULT CLuTreeU::get_ItemHeight(LONG* value) { return Out(value, item_height_); }
HRESULT CLuTreeU::put_ItemHeight(LONG value) {
  MarkSet(DISPID_TREE_ItemHeight);
  if (value < 0 || value == item_height_) return S_OK;
  item_height_ = value;
  if (tree_) SendMessageW(tree_, TVM_SETITEMHEIGHT, static_cast<WPARAM>(value), 0);
  return S_OK;
}
HRESULT CLuTreeU::get_BorderStyle(LONG* value) { return Out(value, border_style_); }
HRESULT CLuTreeU::put_BorderStyle(LONG value) {
  MarkSet(DISPID_TREE_BorderStyle);
  if (value == border_style_) return S_OK;
  border_style_ = value;
  if (tree_) ApplyBorderStyle();
  return S_OK;
}
HRESULT CLuTreeU::get_Enable(VARIANT_BOOL* value) { return Out(value, enable_); }
HRESULT CLuTreeU::put_Enable(VARIANT_BOOL value) {
  MarkSet(DISPID_TREE_Enable);
  if (value == enable_) return S_OK;
  enable_ = value;
  if (hwnd_) {
    EnableWindow(hwnd_, value != 0 ? TRUE : FALSE);
    FireOnChanged(DISPID_TREE_Enable);
  }
  return S_OK;
}

// ---- Read-only, focus, and the members of the painting and menu work --------------------

HRESULT CLuTreeU::get_Version(BSTR* value) {
  HRESULT hr = GetControlVersion(kLuTreeUModule, value);
  if (SUCCEEDED(hr) && value && !*value) return Out(value, u"");
  return hr;
}
HRESULT CLuTreeU::get_ErrorCode(LONG* value) { return Out(value, error_code_); }
HRESULT CLuTreeU::get_ErrorMsg(BSTR* value) { return Out(value, error_msg_); }

HRESULT CLuTreeU::Focus() {
  if (hwnd_) SetFocus(hwnd_);
  return S_OK;
}
