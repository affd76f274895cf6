// The file input's surface, persistence, window (the button, its font, the click) and the
// dialog with its filter list, multiple selection and file facts.
#include "inputctl/filecontrol/file_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/control_version.h"
#include "common/font_fix.h"
#include "common/max_length.h"
#include "common/msg_resource.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control_events.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/ole_font.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "support/ascii.h"

namespace {

using Self = CLuFileControlU;

constexpr char16_t kWindowClass[] = u"LuFileControlUWindow";
constexpr char16_t kOwnerProp[] = u"LuFileControlUOwner";
// OpenFileName's limit (characters), refused with the size box.
constexpr int kOpenFileNameLimit = 260;
// The dialog's file buffer starts at this many characters and grows when the choice does not
// fit, up to the bound below (a multiple choice of many long names).
constexpr DWORD kFileBufferStart = 260;
constexpr DWORD kFileBufferMax = 1u << 20;

struct FilterKind {
  LONG bit;
  const char16_t* description;
  const char16_t* patterns;
};
constexpr FilterKind kFilterKinds[] = {
    {0x1, u"All Files (*.*)", u"*.*"},
    {0x2, u"PDF Files (*.pdf)", u"*.pdf"},
    {0x4, u"XML Files (*.xml)", u"*.xml"},
    {0x8, u"Word Files (*.doc,*.docx,*.rtf,*.hwp,*.gul,*.lwd)",
     u"*.doc;*.docx;*.rtf;*.hwp;*.gul;*.lwd"},
    {0x10, u"Excel Files (*.xls, *.xlsx, *.nxl, *.csv)", u"*.xls;*.xlsx;*.nxl;*.csv"},
    {0x20, u"PPT Files (*.ppt,*.pptx)", u"*.ppt;*.pptx"},
    {0x40, u"Text Files (*.txt,*.html,*.htm,*.csv)", u"*.txt;*.html;*.htm;*.csv"},
    {0x80, u"압축 Files (*.zip,*.alz,*.rar,*.cab)", u"*.zip;*.alz;*.rar;*.cab"},
    {0x100, u"Image Files (*.jpg,*.jpeg,*.gif,*.bmp,*.png,*.tif)",
     u"*.jpg;*.jpeg;*.gif;*.bmp;*.png;*.tif"},
    {0x200, u"미디어 Files (*.avi,*.asf,*.mov,*.mpeg,*.mpg)", u"*.avi;*.asf;*.mov;*.mpeg;*.mpg"},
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

template <auto G, auto S>
HRESULT R4Prop(Self& self, WORD kind, plat::DispArgs& args, VARIANT* result) {
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    plat::CComVariant value;
    HRESULT hr = args.GetPutValue(VT_R4, &value);
    if (FAILED(hr)) return hr;
    return (self.*S)(value.fltVal);
  }
  FLOAT value = 0;
  HRESULT hr = (self.*G)(&value);
  if (SUCCEEDED(hr)) {
    result->vt = VT_R4;
    result->fltVal = value;
  }
  return hr;
}

using plat::disp::Get;
using plat::disp::kGet;
using plat::disp::kMethod;
using plat::disp::kProp;
using plat::disp::Method;
using plat::disp::OptionalArgs;
using plat::disp::Prop;

const plat::DispMember<Self> kMembers[] = {
    {u"Text", DISPID_FILE_Text, kProp, Prop<&Self::get_Text, &Self::put_Text, false, OptionalArgs>},
    {u"Value", DISPID_FILE_Value, kProp,
     Prop<&Self::get_Value, &Self::put_Value, false, OptionalArgs>},
    {u"FontSize", DISPID_FILE_FontSize, kProp, R4Prop<&Self::get_FontSize, &Self::put_FontSize>},
    {u"FontName", DISPID_FILE_FontName, kProp,
     Prop<&Self::get_FontName, &Self::put_FontName, false, OptionalArgs>},
    {u"Open", DISPID_FILE_Open, kMethod, Method<&Self::Open>},
    {u"Focus", DISPID_FILE_Focus, kMethod, Method<&Self::Focus>},
    {u"FileInfo", DISPID_FILE_FileInfo, kGet | kMethod,
     Get<&Self::get_FileInfo, false, OptionalArgs>},
    {u"Version", DISPID_FILE_Version, kGet, Get<&Self::get_Version>},
    {u"Enable", DISPID_FILE_Enable, kProp, Prop<&Self::get_Enable, &Self::put_Enable, true>},
    {u"OpenFileName", DISPID_FILE_OpenFileName, kProp,
     Prop<&Self::get_OpenFileName, &Self::put_OpenFileName, false, OptionalArgs>},
    {u"SelectState", DISPID_FILE_SelectState, kProp,
     Prop<&Self::get_SelectState, &Self::put_SelectState>},
    {u"FileFilterString", DISPID_FILE_FileFilterString, kProp,
     Prop<&Self::get_FileFilterString, &Self::put_FileFilterString>},
    {u"SetFileFilterString", DISPID_FILE_SetFileFilterString, kMethod,
     Method<&Self::SetFileFilterString, OptionalArgs>},
    {u"MultiSelect", DISPID_FILE_MultiSelect, kProp,
     Prop<&Self::get_MultiSelect, &Self::put_MultiSelect, true>},
    {u"FileInfo2", DISPID_FILE_FileInfo2, kGet | kMethod,
     Get<&Self::FileInfo2, false, OptionalArgs>},
};

const plat::ControlProperty kPropertyMap[] = {
    {u"Text", DISPID_FILE_Text, VT_BSTR},
    {u"Value", DISPID_FILE_Value, VT_BSTR},
    {u"FontSize", DISPID_FILE_FontSize, VT_R4},
    {u"FontName", DISPID_FILE_FontName, VT_BSTR},
    {u"Enable", DISPID_FILE_Enable, VT_BOOL},
    {u"OpenFileName", DISPID_FILE_OpenFileName, VT_BSTR},
    {u"SelectState", DISPID_FILE_SelectState, VT_I4},
    {u"FileFilterString", DISPID_FILE_FileFilterString, VT_I4},
    {u"MultiSelect", DISPID_FILE_MultiSelect, VT_BOOL},
    {u"_cx", 0, VT_UI4, plat::ControlProperty::Kind::kExtentX},
    {u"_cy", 0, VT_UI4, plat::ControlProperty::Kind::kExtentY},
};

constexpr WNDPROC kButtonProc =
    plat::win::SubclassedChildProc<&Self::OnButtonMessage, &Self::ButtonDefaultProc, kOwnerProp,
                                   IFileControlU>;

void RegisterWindowClass() {
  plat::win::RegisterObjectWindowClass<&Self::OnControlMessage, IFileControlU>(
      kWindowClass, GetSysColorBrush(COLOR_BTNFACE));
}

// The dialog's filter text: pairs of zero-ended texts and a final zero.
std::u16string FilterText(const std::vector<std::pair<std::u16string, std::u16string>>& list) {
  std::u16string text;
  for (const auto& [description, patterns] : list) {
    text += description;
    text += u'\0';
    text += patterns;
    text += u'\0';
  }
  text += u'\0';
  return text;
}

// The path a file system call takes: "\" read as "/".
std::string LocalPath(std::u16string_view path) {
  std::u16string p(path);
  std::replace(p.begin(), p.end(), u'\\', u'/');
  return plat::utf8::FromUtf16(p);
}

std::u16string Digits(const char* format, int a, int b, int c) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> FileFilterList(LONG mask) {
  std::vector<std::pair<std::u16string, std::u16string>> list;
  for (const FilterKind& k : kFilterKinds)
    if (mask == 0 || (mask & k.bit)) list.emplace_back(k.description, k.patterns);
  return list;
}

std::u16string MultiSelectionList(std::u16string_view answer) {
  const size_t end = answer.find(u'\0');
  const std::u16string_view folder = answer.substr(0, end);
  std::u16string list;
  size_t at = end == std::u16string_view::npos ? answer.size() : end + 1;
  while (at < answer.size() && answer[at] != u'\0') {
    size_t next = answer.find(u'\0', at);
    if (next == std::u16string_view::npos) next = answer.size();
    if (!list.empty()) list += u'|';
    list += folder;
    list += u'\\';
    list += answer.substr(at, next - at);
    at = next + 1;
  }
  return list;
}

HRESULT RegisterLuFileControlU() {
  plat::RegisterModule(kLuFileControlUModule);
  return plat::RegisterComClassOf<CLuFileControlU>(CLSID_LuFileControlU, kLuFileControlUProgID,
                                                   u"FileControl.LuFileControlU",
                                                   u"LuFileControlU Class");
}

std::span<const plat::DispMember<CLuFileControlU>> CLuFileControlU::DispMembers() {
  return kMembers;
}
std::span<const plat::ControlProperty> CLuFileControlU::PropertyMap() { return kPropertyMap; }

CLuFileControlU::CLuFileControlU() {
  events_ = points_.Add<IDispatch>(DIID__IFileControlUEvents, this);
  SIZEL extent{1800, 800};
  plat::ControlBase::SetExtent(DVASPECT_CONTENT, &extent);
}

CLuFileControlU::~CLuFileControlU() {
  if (font_) DeleteObject(font_);
}

// ---- Properties -------------------------------------------------------------------------

HRESULT CLuFileControlU::PutNotified(DISPID id, BSTR value, std::u16string* field) {
  changed_.insert(id);
  *field = plat::BstrView(value);
  if (!EventsFrozen() && !FireOnRequestEdit(id)) return S_FALSE;
  if (id == DISPID_FILE_Text && button_) SetWindowTextW(button_, field->c_str());
  FireOnChanged(id);
  FireViewChange();
  return S_OK;
}

HRESULT CLuFileControlU::get_Text(BSTR* value) { return Out(value, text_); }
HRESULT CLuFileControlU::put_Text(BSTR value) {
  return PutNotified(DISPID_FILE_Text, value, &text_);
}
HRESULT CLuFileControlU::get_Value(BSTR* value) { return Out(value, value_); }
HRESULT CLuFileControlU::put_Value(BSTR value) {
  return PutNotified(DISPID_FILE_Value, value, &value_);
}

HRESULT CLuFileControlU::get_FontSize(FLOAT* value) { return Out(value, font_size_); }
HRESULT CLuFileControlU::put_FontSize(FLOAT value) {
  changed_.insert(DISPID_FILE_FontSize);
  if (value != font_size_) {
    font_size_ = value;
    MakeOwnFont();
  }
  return S_OK;
}
HRESULT CLuFileControlU::get_FontName(BSTR* value) { return Out(value, font_name_); }
HRESULT CLuFileControlU::put_FontName(BSTR value) {
  changed_.insert(DISPID_FILE_FontName);
  if (plat::BstrView(value) != font_name_) {
    font_name_ = plat::BstrView(value);
    MakeOwnFont();
  }
  return S_OK;
}

HRESULT CLuFileControlU::get_Enable(VARIANT_BOOL* value) { return Out(value, enable_); }
HRESULT CLuFileControlU::put_Enable(VARIANT_BOOL value) {
  changed_.insert(DISPID_FILE_Enable);
  if (value == enable_) return S_OK;
  enable_ = value;
  if (hwnd_) {
    if (button_) EnableWindow(button_, value ? TRUE : FALSE);
    FireOnChanged(DISPID_FILE_Enable);
  }
  return S_OK;
}

HRESULT CLuFileControlU::get_OpenFileName(BSTR* value) { return Out(value, open_file_name_); }
HRESULT CLuFileControlU::put_OpenFileName(BSTR value) {
  if (CheckMaxLength(value, kOpenFileNameLimit, u"OpenFileName")) return S_OK;
  open_file_name_ = plat::BstrView(value);
  return S_OK;
}
HRESULT CLuFileControlU::get_SelectState(LONG* value) { return Out(value, select_state_); }
HRESULT CLuFileControlU::put_SelectState(LONG value) {
  select_state_ = value;
  return S_OK;
}
HRESULT CLuFileControlU::get_FileFilterString(LONG* value) { return Out(value, filter_mask_); }
HRESULT CLuFileControlU::put_FileFilterString(LONG value) {
  filter_mask_ = value;
  return S_OK;
}
HRESULT CLuFileControlU::SetFileFilterString(BSTR value) {
  custom_filter_.assign(value ? value : u"", value ? SysStringLen(value) : 0);
  return S_OK;
}
HRESULT CLuFileControlU::get_MultiSelect(VARIANT_BOOL* value) {
  return Out(value, static_cast<VARIANT_BOOL>(multi_select_));
}
HRESULT CLuFileControlU::put_MultiSelect(VARIANT_BOOL value) {
  multi_select_ = value;
  return S_OK;
}
HRESULT CLuFileControlU::get_Version(BSTR* value) {
  return GetControlVersion(kLuFileControlUModule, value);
}

HRESULT CLuFileControlU::Focus() {
  if (hwnd_) SetFocus(hwnd_);
  return S_OK;
}

HRESULT CLuFileControlU::Open() {
  RunDialog();
  return S_OK;
}

// ---- The dialog -------------------------------------------------------------------------

void CLuFileControlU::RunDialog() {
  const std::u16string filter =
      custom_filter_.empty() ? FilterText(FileFilterList(filter_mask_)) : custom_filter_;
  // The folder of the first dialog is kept as data only: the process's directory is never
  // changed, so there is nothing to set back.
  const bool multi = multi_select_ != 0;
  std::vector<WCHAR> buffer(kFileBufferStart, 0);
  BOOL ok = FALSE;
  OPENFILENAMEW ofn;
  for (;;) {
    std::fill(buffer.begin(), buffer.end(), 0);
    std::copy_n(open_file_name_.begin(), std::min(open_file_name_.size(), buffer.size() - 1),
                buffer.begin());
    ofn = OPENFILENAMEW{};
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = custom_filter_.empty() || !filter.empty() ? filter.c_str() : nullptr;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrDefExt = u"*";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (multi) ofn.Flags |= OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    ok = GetOpenFileNameW(&ofn);
    if (ok || CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) break;
    // The buffer's first character tells the size needed; grow to it (bounded) and ask again.
    const DWORD needed = std::max<DWORD>(buffer[0], static_cast<DWORD>(buffer.size()) * 2);
    if (needed > kFileBufferMax || needed <= buffer.size()) break;
    buffer.assign(needed, 0);
  }
  if (!ok) {
    select_state_ = 0;
    return;
  }
  const std::u16string_view answer(buffer.data(), buffer.size());
  const size_t first_end = answer.find(u'\0');
  const bool several = multi && first_end + 1 < answer.size() && answer[first_end + 1] != u'\0';
  std::u16string chosen;
  if (several) {
    multi_list_ = MultiSelectionList(answer);
    single_selection_ = false;
    size_t start = 0;
    while (start <= multi_list_.size()) {
      size_t bar = multi_list_.find(u'|', start);
      if (bar == std::u16string::npos) bar = multi_list_.size();
      chosen_.insert(multi_list_.substr(start, bar - start));
      start = bar + 1;
    }
    chosen = multi_list_;
  } else {
    single_selection_ = true;
    chosen = std::u16string(answer.substr(0, first_end));
    if (!chosen.empty()) chosen_.insert(chosen);
  }
  plat::CComBSTR value(chosen);
  put_Value(value);
  select_state_ = 1;
}

// ---- File facts -------------------------------------------------------------------------

HRESULT CLuFileControlU::get_FileInfo(BSTR type, VARIANT* value) {
  return Info(value_, type, value);
}

HRESULT CLuFileControlU::FileInfo2(BSTR path, BSTR type, VARIANT* value) {
  return Info(plat::BstrView(path), type, value);
}

HRESULT CLuFileControlU::Info(std::u16string_view path, BSTR type, VARIANT* value) {
  if (!value) return E_POINTER;
  plat::CComVariant result(u"");
  struct stat st {};
  // Only a file the user chose in this control's dialogs is described.
  if (chosen_.count(std::u16string(path)) && ::stat(LocalPath(path).c_str(), &st) == 0) {
    const std::u16string_view kind = plat::BstrView(type);
    auto is = [&](std::u16string_view name) { return support::EqualNoCaseAscii(kind, name); };
    auto date = [&](time_t t, bool time_of_day) {
      struct tm local {};
      localtime_r(&t, &local);
      return time_of_day
                 ? Digits("%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec)
                 : Digits("%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    };
    // The creation time is the file's birth time where the file system keeps one, else the
    // time of its last status change.
    time_t created = st.st_ctime;
    struct statx sx {};
    if (::statx(AT_FDCWD, LocalPath(path).c_str(), 0, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME))
      created = static_cast<time_t>(sx.stx_btime.tv_sec);
    if (is(u"size")) {
      const long long size = st.st_size;
      if (size <= 0x7FFFFFFF)
        result = plat::CComVariant(static_cast<LONG>(size));
      else
        result = plat::CComVariant(static_cast<double>(size));
    } else if (is(u"readonly")) {
      result = plat::CComVariant(static_cast<LONG>(::access(LocalPath(path).c_str(), W_OK) != 0));
    } else if (is(u"hidden")) {
      std::u16string p(path);
      size_t slash = p.find_last_of(u"/\\");
      std::u16string name = slash == std::u16string::npos ? p : p.substr(slash + 1);
      result = plat::CComVariant(static_cast<LONG>(!name.empty() && name[0] == u'.'));
    } else if (is(u"create") || is(u"createtime")) {
      result = plat::CComVariant(date(created, is(u"createtime")));
    } else if (is(u"modify") || is(u"modifytime")) {
      result = plat::CComVariant(date(st.st_mtime, is(u"modifytime")));
    } else if (is(u"access") || is(u"accesstime")) {
      result = plat::CComVariant(date(st.st_atime, is(u"accesstime")));
    }
  }
  return VariantCopy(value, &result);
}

// ---- Site, persistence ------------------------------------------------------------------

HRESULT CLuFileControlU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return plat::FindControlPoint(*this, points_, iid, point);
}

HRESULT CLuFileControlU::SetClientSite(IOleClientSite* client_site) {
  plat::ControlBase::SetClientSite(client_site);
  site_ = plat::web::ClientSite::FromSite(client_site);
  UINT code_page = 0;
  plat::CComVariant value;
  if (site_ && SUCCEEDED(site_->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &value)) &&
      value.vt == VT_UI4)
    code_page = value.ulVal;
  code_page = ContainerCodePage(code_page);
  code_page_ = code_page ? code_page : GetACP();
  return S_OK;
}

HRESULT CLuFileControlU::Save(IPropertyBag* bag, BOOL clear_dirty, BOOL) {
  if (!bag) return E_POINTER;
  auto write = [&](DISPID id, const char16_t* name, plat::CComVariant value) {
    if (!Changed(id)) return S_OK;
    return bag->Write(name, &value);
  };
  plat::CComVariant size;
  size.vt = VT_R4;
  size.fltVal = font_size_;
  plat::CComVariant enable;
  enable.vt = VT_BOOL;
  enable.boolVal = enable_;
  HRESULT hr = write(DISPID_FILE_Text, u"Text", plat::CComVariant(text_));
  if (SUCCEEDED(hr)) hr = write(DISPID_FILE_Value, u"Value", plat::CComVariant(value_));
  if (SUCCEEDED(hr)) hr = write(DISPID_FILE_FontSize, u"FontSize", size);
  if (SUCCEEDED(hr)) hr = write(DISPID_FILE_FontName, u"FontName", plat::CComVariant(font_name_));
  if (SUCCEEDED(hr)) hr = write(DISPID_FILE_Enable, u"Enable", enable);
  if (SUCCEEDED(hr) && clear_dirty) SetDirty(false);
  return hr;
}

// ---- Window -----------------------------------------------------------------------------

HWND CLuFileControlU::CreateControlWindow(HWND parent, LPCRECT position) {
  RegisterWindowClass();
  return plat::win::CreateObjectWindow(kWindowClass, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                       parent, position, 68, 30, this);
}

void CLuFileControlU::MoveControlWindow(const RECTL& position) {
  if (!hwnd_ || !IsWindow(hwnd_)) return;
  const int cx = position.right - position.left, cy = position.bottom - position.top;
  MoveWindow(hwnd_, position.left, position.top, cx, cy, TRUE);
  if (button_) MoveWindow(button_, 0, 0, cx, cy, TRUE);
}

void CLuFileControlU::DestroyControlWindow() { plat::win::DestroyObjectWindow(&hwnd_); }

void CLuFileControlU::SetButtonFont(HFONT font) {
  if (!font) return;
  FixFontForUnicodeCodePage(code_page_, &font);
  if (font_) DeleteObject(font_);
  font_ = font;
  if (button_) SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

void CLuFileControlU::MakeOwnFont() {
  if (!button_ || font_size_ <= 0 || font_name_.empty()) return;
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  LOGFONTW lf{};
  lf.lfHeight = -static_cast<LONG>(dpi * static_cast<double>(font_size_) / 72.0 + 0.5);
  lf.lfWeight = 400;
  const BYTE charset = CodePageToCharset(code_page_);
  lf.lfCharSet = plat::gdi::FaceExistsInCharset(font_name_, charset) ? charset : DEFAULT_CHARSET;
  std::u16string_view face = std::u16string_view(font_name_).substr(0, LF_FACESIZE - 1);
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  SetButtonFont(CreateFontIndirectW(&lf));
}

void CLuFileControlU::MakeAmbientFont() {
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
  if (font_) {
    // Only a different face or height replaces the current font.
    LOGFONTW current;
    if (GetObjectW(font_, sizeof current, &current) == static_cast<int>(sizeof current) &&
        current.lfHeight == lf.lfHeight &&
        std::u16string_view(current.lfFaceName) == std::u16string_view(lf.lfFaceName))
      return;
  }
  const BYTE charset = CodePageToCharset(code_page_);
  if (plat::gdi::FaceExistsInCharset(lf.lfFaceName, charset)) lf.lfCharSet = charset;
  SetButtonFont(CreateFontIndirectW(&lf));
}

HRESULT CLuFileControlU::OnAmbientPropertyChange(DISPID) {
  if (!button_) return S_OK;
  MakeAmbientFont();
  InvalidateRect(button_, nullptr, TRUE);
  return S_OK;
}

HRESULT CLuFileControlU::OnDraw(HDC dc, const RECTL& bounds) {
  RECT r{bounds.left, bounds.top, bounds.right, bounds.bottom};
  FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
  DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
  HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
  DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &r,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (old) SelectObject(dc, old);
  return S_OK;
}

LRESULT CLuFileControlU::OnControlMessage(UINT message, WPARAM, LPARAM, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_CREATE: {
      RECT client;
      GetClientRect(hwnd_, &client);
      button_ = CreateWindowExW(0, WC_BUTTONW, text_.c_str(),
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                client.right, client.bottom, hwnd_, nullptr, nullptr, nullptr);
      if (!button_) return -1;
      SetPropW(button_, kOwnerProp, this);
      button_proc_ = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(button_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kButtonProc)));
      if (font_size_ > 0 && !font_name_.empty())
        MakeOwnFont();
      else
        MakeAmbientFont();
      EnableWindow(button_, enable_ ? TRUE : FALSE);
      return 0;
    }
    case WM_SETFOCUS:
      ControlFocusChanged(true);
      if (button_) SetFocus(button_);
      return 0;
    case WM_DESTROY:
      if (button_) {
        RemovePropW(button_, kOwnerProp);
        SetWindowLongPtrW(button_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(button_proc_));
      }
      button_ = nullptr;
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

LRESULT CLuFileControlU::OnButtonMessage(UINT message, WPARAM, LPARAM, bool* handled) {
  *handled = false;
  if (message == WM_LBUTTONDOWN) {
    // The press is the control's: the button never sees it, so only a mouse press opens the
    // dialog.
    *handled = true;
    RunDialog();
    plat::CComPtr<IFileControlU> keep(static_cast<IFileControlU*>(this));
    plat::FireDispatchEvent(events_->sinks(), DISPID_FILEEVT_OnClick, {});
    return 0;
  }
  if (message == WM_KILLFOCUS) ControlFocusChanged(false);
  return 0;
}
