// The text area's surface, persistence, errors and events, its windows (the control window
// and the rich edit inside it: font and colours, change tracking, focus, keys, context menu,
// wheel, plain-text paste), the download of Src and the text as a buffer.
#include "inputctl/textarea/text_area_control.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>

#include "common/control_error.h"
#include "common/control_version.h"
#include "common/font_fix.h"
#include "common/max_length.h"
#include "common/msg_resource.h"
#include "inputctl/textarea/text_decode.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control_events.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/ole_color.h"
#include "platform/gdi/ole_font.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/resource.h"
#include "platform/text/code_page.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/rich_edit.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace {

using Self = CLuTextAreaU;

constexpr char16_t kWindowClass[] = u"LuTextAreaUWindow";
constexpr char16_t kOwnerProp[] = u"LuTextAreaUOwner";
// ErrorMsg holds at most this many characters.
constexpr size_t kErrorMsgLimit = 2047;
// The rich edit's text limit (EM_EXLIMITTEXT).
constexpr LPARAM kRichEditLimit = 0xFFFFFF;
// The most a reply's stated length reserves at once, in bytes of the receive buffer or in
// characters of the text read as it arrives: a body of the rich edit's whole limit in UTF-8.
// A larger body still grows them as it comes.
constexpr uint64_t kReserveLimit = 64u << 20;
// A synchronous download waits at most this long, then fails and lets the mouse go.
constexpr std::chrono::milliseconds kSyncLoadTimeout{30000};
// The context menu's texts: message ids and their longest length.
constexpr UINT kMenuTextIds[] = {501, 502, 503, 504};
constexpr UINT kMenuSelectAllId = 50069;
constexpr int kMenuTextLimit = 128;
// The wheel-scroll-lines setting that means "a page per notch".
constexpr UINT kWheelPageScroll = UINT_MAX;
// The object-safety options the control offers and accepts.
constexpr DWORD kSafeForScripting = 0x1;  // INTERFACESAFE_FOR_UNTRUSTED_CALLER
constexpr DWORD kSafeForData = 0x2;       // INTERFACESAFE_FOR_UNTRUSTED_DATA

// The module's resources: accelerator table 206.
const plat::ResourceModule kModule{"LuTextAreaU", nullptr, 0};
constexpr ACCEL kAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'A', kTextCmdSelectAll}, {FVIRTKEY | FCONTROL, 'C', kTextCmdCopy},
    {FVIRTKEY | FCONTROL, 'V', kTextCmdPaste},     {FVIRTKEY, VK_DELETE, kTextCmdDelete},
    {FVIRTKEY | FCONTROL, 'X', kTextCmdCut},       {FVIRTKEY | FCONTROL, 'Z', kTextCmdUndo},
};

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

using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::OptionalArgs;
using plat::disp::Prop;

const plat::DispMember<Self> kMembers[] = {
    {u"Reset", DISPID_TEXT_Reset, kMethod, Method<&Self::Reset>},
    {u"Focus", DISPID_TEXT_Focus, kMethod, Method<&Self::Focus>},
    {u"Src", DISPID_TEXT_Src, kProp, Prop<&Self::get_Src, &Self::put_Src, false, OptionalArgs>},
    {u"Text", DISPID_TEXT_Text, kProp, Prop<&Self::get_Text, &Self::put_Text, false, OptionalArgs>},
    {u"SyncLoad", DISPID_TEXT_SyncLoad, kProp,
     Prop<&Self::get_SyncLoad, &Self::put_SyncLoad, true>},
    {u"CacheLoad", DISPID_TEXT_CacheLoad, kProp,
     Prop<&Self::get_CacheLoad, &Self::put_CacheLoad, true>},
    {u"Modified", DISPID_TEXT_Modified, kGet, Get<&Self::get_Modified, true>},
    {u"ErrorMsg", DISPID_TEXT_ErrorMsg, kGet, Get<&Self::get_ErrorMsg>},
    {u"ErrorCode", DISPID_TEXT_ErrorCode, kGet, Get<&Self::get_ErrorCode>},
    {u"Enable", DISPID_TEXT_Enable, kProp, Prop<&Self::get_Enable, &Self::put_Enable, true>},
    {u"Language", DISPID_TEXT_Language, kProp, Prop<&Self::get_Language, &Self::put_Language>},
    {u"ReadOnly", DISPID_TEXT_ReadOnly, kProp,
     Prop<&Self::get_ReadOnly, &Self::put_ReadOnly, true>},
    {u"Version", DISPID_TEXT_Version, kGet, Get<&Self::get_Version>},
    {u"WantReturn", DISPID_TEXT_WantReturn, kProp,
     Prop<&Self::get_WantReturn, &Self::put_WantReturn, true>},
    {u"ApplyRTF", DISPID_TEXT_ApplyRTF, kProp,
     Prop<&Self::get_ApplyRTF, &Self::put_ApplyRTF, true>},
    {u"Border", DISPID_TEXT_Border, kProp, Prop<&Self::get_Border, &Self::put_Border, true>},
    {u"Edge", DISPID_TEXT_Edge, kProp, Prop<&Self::get_Edge, &Self::put_Edge, true>},
    {u"Do", DISPID_TEXT_Do, kMethod, Method<&Self::Do, OptionalArgs>},
    {u"ApplyUTF8", DISPID_TEXT_ApplyUTF8, kProp,
     Prop<&Self::get_ApplyUTF8, &Self::put_ApplyUTF8, true>},
    {u"UseNPKCrypt", DISPID_TEXT_UseNPKCrypt, kProp,
     Prop<&Self::get_UseNPKCrypt, &Self::put_UseNPKCrypt, true>},
    {u"SyncData", DISPID_TEXT_SyncData, kGet, Get<&Self::get_SyncData, true>},
};

const plat::ControlProperty kPropertyMap[] = {
    {u"_cx", 0, VT_UI4, plat::ControlProperty::Kind::kExtentX},
    {u"_cy", 0, VT_UI4, plat::ControlProperty::Kind::kExtentY},
    {u"Src", DISPID_TEXT_Src, VT_BSTR},
    {u"Text", DISPID_TEXT_Text, VT_BSTR},
    {u"SyncLoad", DISPID_TEXT_SyncLoad, VT_BOOL},
    {u"CacheLoad", DISPID_TEXT_CacheLoad, VT_BOOL},
    {u"Enable", DISPID_TEXT_Enable, VT_BOOL},
    {u"ReadOnly", DISPID_TEXT_ReadOnly, VT_BOOL},
    {u"Language", DISPID_TEXT_Language, VT_I4},
    {u"WantReturn", DISPID_TEXT_WantReturn, VT_BOOL},
    {u"ApplyRTF", DISPID_TEXT_ApplyRTF, VT_BOOL},
    {u"Border", DISPID_TEXT_Border, VT_BOOL},
    {u"ApplyUTF8", DISPID_TEXT_ApplyUTF8, VT_BOOL},
    {u"UseNPKCrypt", DISPID_TEXT_UseNPKCrypt, VT_BOOL},
    {u"Edge", DISPID_TEXT_Edge, VT_BOOL},
};

plat::CComVariant Bool(VARIANT_BOOL value) {
  plat::CComVariant v;
  v.vt = VT_BOOL;
  v.boolVal = value;
  return v;
}

constexpr WNDPROC kEditProc =
    plat::win::SubclassedChildProc<&Self::OnEditMessage, &Self::EditDefaultProc, kOwnerProp,
                                   ITextAreaU>;

void RegisterWindowClass() {
  plat::win::RegisterObjectWindowClass<&Self::OnControlMessage, ITextAreaU>(
      kWindowClass, GetSysColorBrush(COLOR_WINDOW));
}

}  // namespace

HRESULT RegisterLuTextAreaU() {
  plat::RegisterModule(kLuTextAreaUModule);
  plat::win::RegisterAcceleratorResource(&kModule, kTextAcceleratorTable, kAccelerators);
  return plat::RegisterComClassOf<CLuTextAreaU>(CLSID_LuTextAreaU, kLuTextAreaUProgID,
                                                u"TextArea.LuTextAreaU", u"LuTextAreaU Class");
}

std::span<const plat::DispMember<CLuTextAreaU>> CLuTextAreaU::DispMembers() { return kMembers; }
std::span<const plat::ControlProperty> CLuTextAreaU::PropertyMap() { return kPropertyMap; }

CLuTextAreaU::CLuTextAreaU() : factory_(MakePageTextDownload), encoding_(kTextEncodingUnknown) {
  events_ = points_.Add<IDispatch>(DIID__ITextAreaUEvents, this);
}

CLuTextAreaU::~CLuTextAreaU() {
  EndCapture();  // a download still running holds the mouse
  if (loader_) loader_->Abort();
  for (auto& old : retired_) old->Abort();
  if (font_) DeleteObject(font_);
}

// ---- Properties -------------------------------------------------------------------------

HRESULT CLuTextAreaU::get_Src(BSTR* value) { return Out(value, src_); }
HRESULT CLuTextAreaU::put_Src(BSTR value) {
  if (CheckMaxLength(value, kTextSrcLimit, u"Src")) return S_OK;
  src_ = plat::BstrView(value);
  if (!src_.empty()) MarkChanged(DISPID_TEXT_Src);
  if (edit_) Reset();
  return S_OK;
}

std::u16string CLuTextAreaU::WindowText() const {
  if (!edit_) return text_;
  const int n = GetWindowTextLengthW(edit_);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  const int got = GetWindowTextW(edit_, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

HRESULT CLuTextAreaU::get_Text(BSTR* value) { return Out(value, WindowText()); }
HRESULT CLuTextAreaU::put_Text(BSTR value) {
  MarkChanged(DISPID_TEXT_Text);
  text_ = plat::BstrView(value);
  reference_.assign(text_.data(), text_.size());
  if (edit_) {
    SetWindowTextW(edit_, text_.c_str());
    ApplyFont();
    modified_ = VARIANT_FALSE;
  }
  return S_OK;
}

HRESULT CLuTextAreaU::get_SyncLoad(VARIANT_BOOL* value) { return Out(value, sync_load_); }
HRESULT CLuTextAreaU::put_SyncLoad(VARIANT_BOOL value) {
  sync_load_ = value;
  if (value != VARIANT_TRUE) MarkChanged(DISPID_TEXT_SyncLoad);
  return S_OK;
}
HRESULT CLuTextAreaU::get_CacheLoad(VARIANT_BOOL* value) { return Out(value, cache_load_); }
HRESULT CLuTextAreaU::put_CacheLoad(VARIANT_BOOL value) {
  cache_load_ = value;
  if (value == VARIANT_TRUE) MarkChanged(DISPID_TEXT_CacheLoad);
  return S_OK;
}
HRESULT CLuTextAreaU::get_Modified(VARIANT_BOOL* value) { return Out(value, modified_); }
HRESULT CLuTextAreaU::get_ErrorMsg(BSTR* value) { return Out(value, error_msg_); }
HRESULT CLuTextAreaU::get_ErrorCode(LONG* value) { return Out(value, error_code_); }

HRESULT CLuTextAreaU::get_Enable(VARIANT_BOOL* value) { return Out(value, enable_); }
HRESULT CLuTextAreaU::put_Enable(VARIANT_BOOL value) {
  if (value != VARIANT_TRUE) MarkChanged(DISPID_TEXT_Enable);
  if (!hwnd_ || value == enable_) return S_OK;
  enable_ = value;
  if (edit_) EnableWindow(edit_, value ? TRUE : FALSE);
  FireOnChanged(DISPID_TEXT_Enable);
  return S_OK;
}

HRESULT CLuTextAreaU::get_Language(LONG* value) { return Out(value, language_); }
HRESULT CLuTextAreaU::put_Language(LONG value) {
  language_ = value;
  if (value != -1) MarkChanged(DISPID_TEXT_Language);
  return S_OK;
}
HRESULT CLuTextAreaU::get_ReadOnly(VARIANT_BOOL* value) { return Out(value, read_only_); }
HRESULT CLuTextAreaU::put_ReadOnly(VARIANT_BOOL value) {
  read_only_ = value;
  if (value == VARIANT_TRUE) MarkChanged(DISPID_TEXT_ReadOnly);
  if (edit_) SendMessageW(edit_, EM_SETREADONLY, value ? TRUE : FALSE, 0);
  return S_OK;
}
HRESULT CLuTextAreaU::get_Version(BSTR* value) {
  return GetControlVersion(kLuTextAreaUModule, value);
}
HRESULT CLuTextAreaU::get_WantReturn(VARIANT_BOOL* value) { return Out(value, want_return_); }
HRESULT CLuTextAreaU::put_WantReturn(VARIANT_BOOL value) {
  want_return_ = value;
  if (value != VARIANT_TRUE) MarkChanged(DISPID_TEXT_WantReturn);
  return S_OK;
}
HRESULT CLuTextAreaU::get_ApplyRTF(VARIANT_BOOL* value) { return Out(value, apply_rtf_); }
HRESULT CLuTextAreaU::put_ApplyRTF(VARIANT_BOOL value) {
  apply_rtf_ = value;
  if (value != VARIANT_TRUE) MarkChanged(DISPID_TEXT_ApplyRTF);
  if (edit_) ApplyFont();
  return S_OK;
}
HRESULT CLuTextAreaU::get_Border(VARIANT_BOOL* value) { return Out(value, border_); }
HRESULT CLuTextAreaU::put_Border(VARIANT_BOOL value) {
  border_ = value;
  if (edit_) CreateEdit(false);
  return S_OK;
}
HRESULT CLuTextAreaU::get_Edge(VARIANT_BOOL* value) { return Out(value, edge_); }
HRESULT CLuTextAreaU::put_Edge(VARIANT_BOOL value) {
  edge_ = value;
  if (edit_) CreateEdit(false);
  return S_OK;
}
HRESULT CLuTextAreaU::Do(BSTR, BSTR) { return S_OK; }
HRESULT CLuTextAreaU::get_ApplyUTF8(VARIANT_BOOL* value) {
  return Out(value, static_cast<VARIANT_BOOL>(apply_utf8_));
}
HRESULT CLuTextAreaU::put_ApplyUTF8(VARIANT_BOOL value) {
  apply_utf8_ = value != 0 ? 1 : 0;
  return S_OK;
}
HRESULT CLuTextAreaU::get_UseNPKCrypt(VARIANT_BOOL* value) {
  return Out(value, static_cast<VARIANT_BOOL>(use_npk_crypt_));
}
HRESULT CLuTextAreaU::put_UseNPKCrypt(VARIANT_BOOL value) {
  use_npk_crypt_ = value;  // sign-extended
  return S_OK;
}
// The transaction asks every buffer control whether it keeps its data in step; the text
// area always does.
HRESULT CLuTextAreaU::get_SyncData(VARIANT_BOOL* value) { return Out(value, VARIANT_TRUE); }

HRESULT CLuTextAreaU::Focus() {
  if (hwnd_) SetFocus(hwnd_);
  return S_OK;
}

// ---- Errors, events, site, persistence, safety ------------------------------------------

void CLuTextAreaU::ReportError(LONG id, std::u16string_view detail) {
  error_code_ = id;
  error_msg_ = ControlErrorMessage("TEXT", id, message_code_page_, detail, kErrorMsgLimit);
  FireEvent(DISPID_TEXTEVT_OnError);
}

void CLuTextAreaU::FireEvent(DISPID id, std::initializer_list<plat::CComVariant> args) {
  plat::FireControlEvent(static_cast<ITextAreaU*>(this), events_, id, args);
}

HRESULT CLuTextAreaU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return plat::FindControlPoint(*this, points_, iid, point);
}

HRESULT CLuTextAreaU::SetClientSite(IOleClientSite* client_site) {
  plat::ControlBase::SetClientSite(client_site);
  site_ = plat::web::ClientSite::FromSite(client_site);
  ReadCodePages();
  return S_OK;
}

void CLuTextAreaU::ReadCodePages() {
  const SiteCodePages pages = ReadSiteCodePages(site_, true);
  // 0 is the setting's ANSI code page, never the machine's.
  code_page_ = pages.ambient ? pages.ambient : GetACP();
  message_code_page_ = pages.message;
}

bool CLuTextAreaU::UserMode() const {
  plat::CComVariant mode;
  if (!site_ || FAILED(site_->GetAmbientProperty(DISPID_AMBIENT_USERMODE, &mode))) return false;
  return mode.vt == VT_BOOL && mode.boolVal != VARIANT_FALSE;
}

HRESULT CLuTextAreaU::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  struct Entry {
    DISPID id;
    const char16_t* name;
    plat::CComVariant value;
  };
  const Entry entries[] = {
      {DISPID_TEXT_Src, u"Src", plat::CComVariant(src_)},
      {DISPID_TEXT_Text, u"Text", plat::CComVariant(WindowText())},
      {DISPID_TEXT_SyncLoad, u"SyncLoad", Bool(sync_load_)},
      {DISPID_TEXT_CacheLoad, u"CacheLoad", Bool(cache_load_)},
      {DISPID_TEXT_Enable, u"Enable", Bool(enable_)},
      {DISPID_TEXT_ReadOnly, u"ReadOnly", Bool(read_only_)},
      {DISPID_TEXT_Language, u"Language", plat::CComVariant(language_)},
      {DISPID_TEXT_WantReturn, u"WantReturn", Bool(want_return_)},
  };
  for (const Entry& e : entries) {
    if (!Changed(e.id)) continue;
    plat::CComVariant value = e.value;
    HRESULT hr = bag->Write(e.name, &value);
    if (FAILED(hr)) return hr;
  }
  if (clear_dirty) SetDirty(false);
  return S_OK;
}

HRESULT CLuTextAreaU::GetInterfaceSafetyOptions(REFIID, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  *supported = kSafeForScripting | kSafeForData;
  *enabled = SafetyOptions();
  return S_OK;
}

HRESULT CLuTextAreaU::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  if ((mask | enabled) & ~(kSafeForScripting | kSafeForData)) return E_FAIL;
  return plat::ControlBase::SetInterfaceSafetyOptions(iid, mask, enabled);
}

// ---- The buffer -------------------------------------------------------------------------

HRESULT CLuTextAreaU::GetBuffer(LONG* size, LPSTR* value) {
  if (!size || !value) return E_POINTER;
  *size = 0;
  *value = nullptr;
  if (!edit_) return S_OK;
  // Read in place: a large text is not copied before it is converted. Nothing below changes
  // the window's text before the conversion is done.
  const std::u16string_view text = GetEditTextView(edit_);
  const UINT cp = code_page_ ? code_page_ : GetACP();
  const bool takes_default = cp != CP_UTF8 && cp != CP_UTF7;
  BOOL lost = FALSE;
  // The whole text with its NUL. For the double-byte pages and UTF-8 the most a character
  // can take is known, so the text is converted once into a buffer of that size and the
  // buffer cut to what was written; other pages measure first.
  const int units = static_cast<int>(text.size()) + 1;
  const int most = cp == CP_UTF8 ? 3 : (cp == 949 || cp == 932 || cp == 936 || cp == 950) ? 2 : 0;
  int capacity = most && units <= INT_MAX / most
                     ? units * most
                     : WideCharToMultiByte(cp, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (capacity <= 0) return S_OK;
  auto* bytes = static_cast<char*>(CoTaskMemAlloc(static_cast<SIZE_T>(capacity)));
  if (!bytes) return S_OK;
  const int n = WideCharToMultiByte(cp, 0, text.data(), units, bytes, capacity, nullptr,
                                    takes_default ? &lost : nullptr);
  if (n <= 0) {
    CoTaskMemFree(bytes);
    return S_OK;
  }
  if (n < capacity) {
    if (auto* cut = static_cast<char*>(CoTaskMemRealloc(bytes, static_cast<SIZE_T>(n))))
      bytes = cut;
  }
  *size = n;
  *value = bytes;
  // The bytes still go out; the caller hears which characters did not convert.
  if (lost) ReportError(kTextErrorUnmappable);
  return S_OK;
}

// ---- Keys -------------------------------------------------------------------------------

HRESULT CLuTextAreaU::TranslateAccelerator(MSG* msg) {
  if (!msg) return S_FALSE;
  if (hwnd_ && accelerators_) TranslateAcceleratorW(hwnd_, accelerators_, msg);
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_PRIOR:
      case VK_NEXT:
      case VK_END:
      case VK_HOME:
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        return S_FALSE;  // handled by the rich edit, not the page
      default:
        break;
    }
  }
  const bool key = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
  if (key && !apply_rtf_ && (msg->wParam == 0x56 || msg->wParam == 0x76) &&
      GetKeyState(VK_CONTROL) < 0)
    return S_OK;  // the plain-text paste took it
  return S_FALSE;
}

void CLuTextAreaU::DoCommand(WORD command, bool from_menu) {
  if (!edit_) return;
  switch (command) {
    case kTextCmdCopy:
      SendMessageW(edit_, WM_COPY, 0, 0);
      break;
    case kTextCmdPaste:
      if (!apply_rtf_)
        PlainPaste();
      else
        SendMessageW(edit_, WM_PASTE, 0, 0);  // the rich edit's own paste
      break;
    case kTextCmdSelectAll: {
      CHARRANGE all{0, -1};
      SendMessageW(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
      break;
    }
    // The rich edit's own keys: cut and undo are its Ctrl+X and Ctrl+Z, delete its Delete key
    // (which it already sees); from the menu they are its messages.
    case kTextCmdCut:
      SendMessageW(edit_, WM_CUT, 0, 0);
      break;
    case kTextCmdUndo:
      SendMessageW(edit_, WM_UNDO, 0, 0);
      break;
    case kTextCmdDelete:
      if (from_menu) SendMessageW(edit_, WM_CLEAR, 0, 0);
      break;
    default:
      break;
  }
}

void CLuTextAreaU::PlainPaste() {
  if (!edit_ || !IsClipboardFormatAvailable(CF_UNICODETEXT)) return;
  std::u16string text = plat::win::ClipboardText(hwnd_);
  CHARRANGE sel;
  SendMessageW(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
  const long long length = GetWindowTextLengthW(edit_);
  const long long room = 2147483647LL - (length - (sel.cpMax - sel.cpMin));
  if (static_cast<long long>(text.size()) > room)
    text.resize(static_cast<size_t>(std::max(0LL, room)));
  SendMessageW(edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void CLuTextAreaU::ShowContextMenu(POINT screen) {
  HMENU menu = CreatePopupMenu();
  CMsgResource messages;
  auto text = [&](UINT id) {
    WCHAR buffer[kMenuTextLimit + 1] = {};
    messages.LoadMessage(message_code_page_, id, buffer, kMenuTextLimit + 1);
    return std::u16string(buffer);
  };
  CHARRANGE sel;
  SendMessageW(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
  const bool no_selection = sel.cpMin == sel.cpMax;
  const bool cannot_paste = !SendMessageW(edit_, EM_CANPASTE, CF_TEXT, 0);
  const bool empty = GetWindowTextLengthW(edit_) == 0;
  const WORD commands[] = {kTextCmdCut, kTextCmdCopy, kTextCmdPaste, kTextCmdDelete};
  const bool grayed[] = {no_selection, no_selection, cannot_paste, no_selection};
  last_menu_.clear();
  for (size_t i = 0; i < 4; ++i) {
    AppendMenuW(menu, MF_STRING | (grayed[i] ? MF_GRAYED : 0), commands[i],
                text(kMenuTextIds[i]).c_str());
    last_menu_.push_back({commands[i], grayed[i]});
  }
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | (empty ? MF_GRAYED : 0), kTextCmdSelectAll,
              text(kMenuSelectAllId).c_str());
  last_menu_.push_back({kTextCmdSelectAll, empty});
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD, screen.x, screen.y, 0, hwnd_, nullptr);
  DestroyMenu(menu);
  if (chosen > 0) DoCommand(static_cast<WORD>(chosen), true);
}

int CLuTextAreaU::WheelLines(int delta, UINT setting) {
  // delta × setting / 120: a setting of 0 scrolls nothing (the page setting is handled apart).
  return static_cast<int>(static_cast<long long>(delta) * setting / WHEEL_DELTA);
}

// ---- Download ---------------------------------------------------------------------------

void CLuTextAreaU::EndCapture() {
  if (!captured_) return;
  captured_ = false;
  SetCursor(saved_cursor_);
  ReleaseCapture();
}

void CLuTextAreaU::DropDownload() {
  if (!loader_) return;
  loader_->Abort();
  // A loader may be in the middle of telling: keep it alive until the control goes.
  retired_.push_back(std::move(loader_));
}

HRESULT CLuTextAreaU::Reset() {
  if (!UserMode()) return S_OK;
  if (src_.empty()) {
    if (edit_) SetWindowTextW(edit_, u"");
    ApplyFont();
    if (text_colour_) ApplyTextColour();
    modified_ = VARIANT_FALSE;
    return S_OK;
  }
  HWND host = nullptr;
  if (site_ && SUCCEEDED(site_->GetWindow(&host)) && host) {
    SetCapture(host);
    saved_cursor_ = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)));
    captured_ = true;
  }
  std::unique_ptr<CTextDownload> loader = factory_ ? factory_() : nullptr;
  if (!loader) {
    EndCapture();
    return E_FAIL;
  }
  retired_.clear();  // nothing is telling now
  DropDownload();
  loader_ = std::move(loader);
  CTextDownload* current = loader_.get();
  loading_ = true;
  load_result_ = S_OK;
  buffer_.clear();
  chunk_seen_ = streaming_ = false;
  received_ = stated_length_ = 0;
  TextDownloadRequest request;
  request.url = src_;
  request.site = site_;
  request.code_page = code_page_;
  request.check_origin = true;
  request.bind_flags = BINDF_DIRECT_READ;
  if (!sync_load_) request.bind_flags |= BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
  request.bind_flags |= cache_load_
                            ? (BINDF_NEEDFILE | BINDF_GETFROMCACHE_IF_NET_FAIL)
                            : (BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE);
  const HRESULT hr = loader_->Start(request, this);
  if (FAILED(hr)) {
    ReportError(kTextErrorDownStart, src_);
    DropDownload();
    loading_ = false;
    EndCapture();
    FireEvent(DISPID_TEXTEVT_OnDownFailed);
    load_result_ = E_FAIL;
    return S_OK;
  }
  modified_ = VARIANT_FALSE;
  if (sync_load_) {
    // The whole download happens here, for a bounded time; the mouse is always let go.
    auto* loop = plat::MessageLoop::Current();
    auto done = [&] { return !loading_ || loader_.get() != current; };
    if (loop) loop->PumpUntil(done, kSyncLoadTimeout);
    if (!done()) {
      OnDownloadFailure(current, u"timeout");
      OnDownloadEnd(current);
    }
    EndCapture();
  }
  return S_OK;
}

void CLuTextAreaU::OnDownloadChunk(CTextDownload* loader, std::string_view bytes) {
  if (loader != loader_.get() || !loading_ || FAILED(load_result_)) return;
  try {
    if (!chunk_seen_) {
      // The headers have spoken by now: a body to be read as UTF-8 is read as it comes.
      chunk_seen_ = true;
      streaming_ = (apply_utf8_ ? static_cast<LONG>(CP_UTF8) : encoding_) == CP_UTF8;
      // Room for the stated body at once, so that a large one is not copied at every
      // doubling; the length is the sender's word, so what it reserves is bounded. UTF-8
      // never gives more units than bytes.
      const size_t room = static_cast<size_t>(std::min(stated_length_, kReserveLimit));
      if (streaming_) stream_.Start(&streamed_);
      try {
        if (streaming_) {
          streamed_.reserve(room);
        } else {
          buffer_.reserve(room);
        }
      } catch (const std::bad_alloc&) {
        // The storage then grows as the chunks come, as without a length.
      }
    }
    received_ += bytes.size();
    if (!streaming_) {
      buffer_.append(bytes);  // grows geometrically
      return;
    }
    size_t taken = 0;
    if (!stream_.Append(bytes, &taken)) {
      // Not UTF-8 after all: keep the bytes as received, for the end to judge.
      streaming_ = false;
      buffer_ = stream_.TakenBytes();
      buffer_.append(bytes.substr(taken));
    }
  } catch (const std::bad_alloc&) {
    std::string().swap(buffer_);
    support::LargeU16String().swap(streamed_);
    streaming_ = false;
    load_result_ = E_FAIL;
    ReportError(kTextErrorMemory);
    FireEvent(DISPID_TEXTEVT_OnDownFailed);
    DropDownload();
    loading_ = false;
    EndCapture();
  }
}

void CLuTextAreaU::OnDownloadEncoding(CTextDownload* loader, LONG encoding) {
  if (loader == loader_.get()) encoding_ = encoding;
}

void CLuTextAreaU::OnDownloadLength(CTextDownload* loader, uint64_t bytes) {
  if (loader != loader_.get() || !loading_ || FAILED(load_result_)) return;
  stated_length_ = bytes;  // reserved for at the first chunk, once the encoding is known
}

void CLuTextAreaU::OnDownloadFailure(CTextDownload* loader, std::u16string_view) {
  if (loader != loader_.get() || !loading_) return;
  // The loader's message is not an error of the control: script hears the two events.
  load_result_ = E_FAIL;
  std::string().swap(buffer_);
  streamed_.clear();
  streaming_ = false;
  src_.clear();
  EndCapture();
  FireEvent(DISPID_TEXTEVT_OnDownCompleted, {plat::CComVariant(LONG{0})});
  FireEvent(DISPID_TEXTEVT_OnDownFailed);
}

void CLuTextAreaU::OnDownloadEnd(CTextDownload* loader) {
  if (loader != loader_.get() || !loading_) return;
  const LONG encoding = apply_utf8_ ? static_cast<LONG>(CP_UTF8) : encoding_;
  bool read = false;  // the text is in streamed_
  std::optional<std::u16string> text;
  if (received_ > 0 && SUCCEEDED(load_result_)) {
    if (streaming_ && encoding == CP_UTF8 && stream_.Complete()) {
      read = true;
    } else {
      // Another encoding after all, a cut sequence, or bytes kept as received.
      if (streaming_) buffer_ = stream_.TakenBytes();
      streaming_ = false;
      text = DecodeDownloadText(buffer_, encoding);
      if (!text) OnDownloadFailure(loader, u"undecodable");  // never a success with stale text
    }
  }
  if (SUCCEEDED(load_result_)) {
    EndCapture();
    const LONG size =
        received_ == 0 ? 0 : static_cast<LONG>(std::min<uint64_t>(received_ + 1, LONG_MAX));
    FireEvent(DISPID_TEXTEVT_OnDownCompleted, {plat::CComVariant(size)});
  }
  loading_ = false;
  if (edit_) {
    if (read) {
      SetWindowTextW(edit_, streamed_.c_str());
      reference_.swap(streamed_);
    } else {
      std::u16string shown = text ? std::move(*text) : std::u16string();
      SetWindowTextW(edit_, shown.c_str());
      std::string().swap(buffer_);  // before the copy below, which would otherwise raise the peak
      reference_.assign(shown.data(), shown.size());
    }
  }
  // The storage for the next download: kept while it is of a like size to this text.
  streamed_.clear();
  if (streamed_.capacity() / 4 > reference_.size()) support::LargeU16String().swap(streamed_);
  ApplyFont();
  if (text_colour_) ApplyTextColour();
  std::string().swap(buffer_);
  modified_ = VARIANT_FALSE;
  const bool ok = SUCCEEDED(load_result_);
  DropDownload();
  if (ok) FireEvent(DISPID_TEXTEVT_OnLoadCompleted);
}

// ---- Windows ----------------------------------------------------------------------------

HWND CLuTextAreaU::CreateControlWindow(HWND parent, LPCRECT position) {
  RegisterWindowClass();
  return plat::win::CreateObjectWindow(kWindowClass, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                       parent, position, 200, 100, this);
}

void CLuTextAreaU::MoveControlWindow(const RECTL& position) {
  if (!hwnd_ || !IsWindow(hwnd_)) return;
  const int cx = position.right - position.left, cy = position.bottom - position.top;
  MoveWindow(hwnd_, position.left, position.top, cx, cy, TRUE);
  if (edit_) MoveWindow(edit_, 0, 0, cx, cy, TRUE);
}

void CLuTextAreaU::DestroyControlWindow() { plat::win::DestroyObjectWindow(&hwnd_); }

void CLuTextAreaU::CreateEdit(bool at_create) {
  if (at_create && use_npk_crypt_ && enable_) key_crypt_open_ = key_crypt_.Open() == 1;
  if (edit_) {
    RemovePropW(edit_, kOwnerProp);
    SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_proc_));
    DestroyWindow(edit_);
    edit_ = nullptr;
  }
  RECT client;
  GetClientRect(hwnd_, &client);
  DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
  style |= want_return_ ? ES_WANTRETURN : (WS_HSCROLL | ES_AUTOHSCROLL);
  if (border_) style |= WS_BORDER;
  edit_ = CreateWindowExW(edge_ ? WS_EX_CLIENTEDGE : 0, kRichEditClass, u"", style, 0, 0,
                          client.right, client.bottom, hwnd_, nullptr, nullptr, nullptr);
  if (!edit_) return;
  SetPropW(edit_, kOwnerProp, this);
  edit_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kEditProc)));
  if (use_npk_crypt_) {
    if (key_crypt_open_) {
      key_crypt_.RegisterCryptMsg(edit_);
    } else {
      EnableWindow(edit_, FALSE);
      FireOnChanged(DISPID_TEXT_Enable);
      enable_ = VARIANT_FALSE;
      BSTR why = key_crypt_.GetErrorText();
      std::u16string detail(plat::BstrView(why));
      SysFreeString(why);
      ReportError(kTextErrorKeyCrypt, detail);
    }
  }
  accelerators_ = LoadAcceleratorsW(&kModule, MAKEINTRESOURCEW(kTextAcceleratorTable));
  SendMessageW(edit_, EM_EXLIMITTEXT, 0, kRichEditLimit);
  const LRESULT mask = SendMessageW(edit_, EM_GETEVENTMASK, 0, 0);
  SendMessageW(edit_, EM_SETEVENTMASK, 0, mask | ENM_CHANGE);
  ApplyFont();
  ApplyColours();
  if (!text_.empty()) {
    SetWindowTextW(edit_, text_.c_str());
    modified_ = VARIANT_FALSE;
  }
  if (!src_.empty()) {
    Reset();
    modified_ = VARIANT_FALSE;
  }
  EnableWindow(hwnd_, enable_ ? TRUE : FALSE);
  // Enable FALSE from the page found no window then: it takes effect now.
  if (Changed(DISPID_TEXT_Enable)) put_Enable(VARIANT_FALSE);
  SendMessageW(edit_, EM_SETREADONLY, read_only_ ? TRUE : FALSE, 0);
  const LRESULT options = SendMessageW(edit_, EM_GETLANGOPTIONS, 0, 0);
  SendMessageW(edit_, EM_SETLANGOPTIONS, 0, options & ~static_cast<LRESULT>(IMF_AUTOFONT));
  if (!at_create) InvalidateRect(edit_, nullptr, TRUE);
}

void CLuTextAreaU::ApplyFont() {
  if (!edit_) return;
  plat::CComVariant ambient;
  if (!site_ || FAILED(site_->GetAmbientProperty(DISPID_AMBIENT_FONT, &ambient))) return;
  plat::CComPtr<IFont> font;
  if ((ambient.vt == VT_DISPATCH || ambient.vt == VT_UNKNOWN) && ambient.punkVal)
    font = plat::ComQuery<IFont>(ambient.punkVal);
  HFONT handle = nullptr;
  LOGFONTW lf;
  if (!font || FAILED(font->get_hFont(&handle)) || !handle ||
      GetObjectW(handle, sizeof lf, &lf) != static_cast<int>(sizeof lf))
    return;
  const BYTE charset = CodePageToCharset(code_page_);
  if (plat::gdi::FaceExistsInCharset(lf.lfFaceName, charset)) lf.lfCharSet = charset;
  HFONT made = CreateFontIndirectW(&lf);
  if (!made) return;
  FixFontForUnicodeCodePage(code_page_, &made);
  if (font_) DeleteObject(font_);
  font_ = made;
  SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

void CLuTextAreaU::ApplyColours() {
  if (!edit_ || !site_) return;
  plat::CComVariant back;
  COLORREF colour = 0;
  if (SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_BACKCOLOR, &back)) &&
      SUCCEEDED(VariantChangeType(&back, &back, 0, VT_I4)) &&
      SUCCEEDED(OleTranslateColor(static_cast<OLE_COLOR>(back.lVal), nullptr, &colour))) {
    back_colour_ = colour;
    SendMessageW(edit_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(back_colour_));
  }
  plat::CComVariant fore;
  if (SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_FORECOLOR, &fore)) &&
      SUCCEEDED(VariantChangeType(&fore, &fore, 0, VT_I4)) &&
      SUCCEEDED(OleTranslateColor(static_cast<OLE_COLOR>(fore.lVal), nullptr, &colour))) {
    text_colour_ = colour;
    ApplyTextColour();
  }
}

void CLuTextAreaU::ApplyTextColour() {
  if (!edit_) return;
  CHARFORMATW format;
  SendMessageW(edit_, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.dwMask |= CFM_COLOR;
  format.dwEffects &= ~CFE_AUTOCOLOR;
  format.crTextColor = text_colour_;
  SendMessageW(edit_, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
}

HRESULT CLuTextAreaU::OnAmbientPropertyChange(DISPID) {
  if (skip_ambient_) {
    skip_ambient_ = false;
    return S_OK;
  }
  ApplyFont();
  ApplyColours();
  FireViewChange();
  return S_OK;
}

HRESULT CLuTextAreaU::OnDraw(HDC dc, const RECTL& bounds) {
  RECT r{bounds.left, bounds.top, bounds.right, bounds.bottom};
  HBRUSH brush = CreateSolidBrush(enable_ ? back_colour_ : 0x808080);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text_colour_);
  HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
  DrawTextW(dc, u"TextArea", 8, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (old) SelectObject(dc, old);
  return S_OK;
}

LRESULT CLuTextAreaU::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_CREATE:
      CreateEdit(true);
      return 0;
    case WM_DESTROY:
      if (edit_) {
        RemovePropW(edit_, kOwnerProp);
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_proc_));
        DestroyWindow(edit_);
      }
      edit_ = nullptr;
      if (use_npk_crypt_) key_crypt_.Close();
      return 0;
    case WM_SETFOCUS: {
      if (apply_rtf_) skip_ambient_ = true;
      ControlFocusChanged(true);
      HWND focus = GetFocus();
      if (edit_ && focus != edit_ && !IsChild(hwnd_, focus)) SetFocus(edit_);
      if (language_ == 0 || language_ == 1) {
        HIMC context = ImmGetContext(hwnd_);
        DWORD conversion = 0, sentence = 0;
        if (context && ImmGetConversionStatus(context, &conversion, &sentence)) {
          conversion &= ~(IME_CMODE_NATIVE | IME_CMODE_KATAKANA);
          if (language_ == 1) conversion |= IME_CMODE_NATIVE;
          ImmSetConversionStatus(context, conversion, sentence);
        }
        if (context) ImmReleaseContext(hwnd_, context);
      }
      return 0;
    }
    case WM_COMMAND:
      if (edit_ && reinterpret_cast<HWND>(lParam) == edit_ && HIWORD(wParam) == EN_CHANGE) {
        if (!modified_ && std::u16string_view(WindowText()) != reference_) modified_ = VARIANT_TRUE;
        FireOnChanged(DISPID_TEXT_Text);
        FireEvent(DISPID_TEXTEVT_OnChange);
        return 0;
      }
      if (lParam == 0) DoCommand(LOWORD(wParam), false);
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

LRESULT CLuTextAreaU::OnEditMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = false;
  switch (message) {
    case WM_KILLFOCUS:
      text_ = WindowText();
      FireEvent(DISPID_TEXTEVT_OnKillFocus);
      ControlFocusChanged(false);
      return 0;
    case WM_MOUSEACTIVATE:
      if (hwnd_) SendMessageW(hwnd_, WM_MOUSEACTIVATE, wParam, lParam);
      *handled = true;
      return MA_ACTIVATE;
    case WM_RBUTTONDOWN: {
      *handled = true;
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      ClientToScreen(edit_, &p);
      ShowContextMenu(p);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      *handled = true;
      const int delta = static_cast<SHORT>(HIWORD(wParam));
      UINT setting = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &setting, 0);
      if (setting == kWheelPageScroll) {
        const int pages = std::max(1, std::abs(delta) / WHEEL_DELTA);
        for (int i = 0; i < pages && delta; ++i)
          SendMessageW(edit_, WM_VSCROLL, delta > 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
        return 0;
      }
      const int lines = WheelLines(delta, setting);
      for (int i = 0; i < std::abs(lines); ++i)
        SendMessageW(edit_, WM_VSCROLL, lines > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      return 0;
    }
    case WM_DESTROY:
      return 0;
    default:
      return 0;
  }
}
