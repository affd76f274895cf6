// The property page framework: the page's child dialog, its objects and their change
// notices, the dirty flag and the dialog item helpers.
#include "platform/win/property_page_base.h"

#include "platform/com/bstr.h"
#include "platform/gdi/objects.h"
#include "platform/sys/prompt.h"
#include "platform/win/controls.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace plat::win {

namespace {

LPOLESTR TaskText(std::u16string_view text) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!out) return nullptr;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return out;
}

std::u16string WholeText(HWND hwnd) {
  if (!hwnd) return {};
  int length = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return text;
}

}  // namespace

PropertyPageBase::~PropertyPageBase() {
  if (dialog_) DestroyWindow(dialog_);
  if (swatch_brush_) DeleteObject(swatch_brush_);
}

HBRUSH PropertyPageBase::SwatchBrush(COLORREF colour) {
  if (swatch_brush_) DeleteObject(swatch_brush_);
  swatch_brush_ = CreateSolidBrush(colour);
  return swatch_brush_;
}

HRESULT PropertyPageBase::SetPageSite(IPropertyPageSite* site) {
  site_ = site;
  return S_OK;
}

HRESULT PropertyPageBase::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (dialog_) return E_UNEXPECTED;
  InitCommonControls();
  DialogTemplate page = Template();
  page.style = WS_CHILD | DS_CONTROL | DS_SETFONT;
  dialog_ = CreateDialogIndirectParamW(nullptr, &page, parent, &DialogProc,
                                       reinterpret_cast<LPARAM>(this));
  if (!dialog_) return E_FAIL;
  if (rect) Move(rect);
  return S_OK;
}

HRESULT PropertyPageBase::Deactivate() {
  if (!dialog_) return E_UNEXPECTED;
  HWND dialog = dialog_;
  dialog_ = nullptr;
  DestroyWindow(dialog);
  return S_OK;
}

HRESULT PropertyPageBase::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  const DialogTemplate& page = Template();
  info->pszTitle = TaskText(Title());
  info->pszDocString = TaskText(DocString());
  info->pszHelpFile = TaskText(HelpFile());
  info->dwHelpContext = 0;
  info->size.cx = page.cx * kDialogBaseUnitX / 4;
  info->size.cy = page.cy * kDialogBaseUnitY / 8;
  return S_OK;
}

HRESULT PropertyPageBase::SetObjects(ULONG count, IUnknown** objects) {
  Disconnect();
  objects_.clear();
  if (count && !objects) return E_POINTER;
  for (ULONG i = 0; i < count; ++i) objects_.emplace_back(objects[i]);
  Connect();
  return S_OK;
}

HRESULT PropertyPageBase::Show(UINT command) {
  if (!dialog_) return E_UNEXPECTED;
  ShowWindow(dialog_, static_cast<int>(command));
  return S_OK;
}

HRESULT PropertyPageBase::Move(LPCRECT rect) {
  if (!dialog_ || !rect) return E_UNEXPECTED;
  MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
             TRUE);
  return S_OK;
}

HRESULT PropertyPageBase::Apply() {
  applying_ = true;
  HRESULT hr = ApplyToObjects();
  applying_ = false;
  if (SUCCEEDED(hr)) SetDirty(false);
  return hr;
}

HRESULT PropertyPageBase::OnChanged(DISPID id) {
  // The page's own puts come back as change notices; they show nothing new.
  if (applying_ || !dialog_) return S_OK;
  OnObjectChanged(id);
  return S_OK;
}

HRESULT PropertyPageBase::OnDesignToolRecord(const DesignToolRecord& record) {
  if (!dialog_) return E_UNEXPECTED;
  return OnRecord(record);
}

void PropertyPageBase::SetDirty(bool dirty) {
  if (dirty == dirty_ || (dirty && initialising_)) return;
  dirty_ = dirty;
  if (site_) site_->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE : 0);
}

std::u16string PropertyPageBase::Text(int id) const { return WholeText(Item(id)); }

void PropertyPageBase::SetText(int id, std::u16string_view text) {
  std::u16string copy(text);
  if (HWND item = Item(id)) SetWindowTextW(item, copy.c_str());
}

bool PropertyPageBase::Checked(int id) const {
  return dialog_ && IsDlgButtonChecked(dialog_, id) == BST_CHECKED;
}

void PropertyPageBase::SetChecked(int id, bool checked) {
  if (dialog_) CheckDlgButton(dialog_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void PropertyPageBase::Enable(int id, bool enable) {
  if (HWND item = Item(id)) EnableWindow(item, enable ? TRUE : FALSE);
}

void PropertyPageBase::Enable(std::span<const int> ids, bool enable) {
  for (int id : ids) Enable(id, enable);
}

void PropertyPageBase::FillCombo(int id, std::span<const std::u16string_view> items) {
  ClearCombo(id);
  for (std::u16string_view item : items) AddComboItem(id, item);
}

void PropertyPageBase::ClearCombo(int id) {
  if (HWND item = Item(id)) SendMessageW(item, CB_RESETCONTENT, 0, 0);
}

void PropertyPageBase::AddComboItem(int id, std::u16string_view text) {
  std::u16string copy(text);
  if (HWND item = Item(id))
    SendMessageW(item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

int PropertyPageBase::ComboSelection(int id) const {
  HWND item = Item(id);
  return item ? static_cast<int>(SendMessageW(item, CB_GETCURSEL, 0, 0)) : -1;
}

void PropertyPageBase::SelectCombo(int id, int index) {
  if (HWND item = Item(id)) SendMessageW(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int PropertyPageBase::ComboCount(int id) const {
  HWND item = Item(id);
  return item ? static_cast<int>(SendMessageW(item, CB_GETCOUNT, 0, 0)) : 0;
}

std::u16string PropertyPageBase::ComboItem(int id, int index) const {
  HWND item = Item(id);
  if (!item) return {};
  LRESULT length = SendMessageW(item, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(item, CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

CComPtr<IOleClientSite> PropertyPageBase::ClientSiteOf(IUnknown* object) {
  CComPtr<IOleClientSite> site;
  if (CComPtr<IOleObject> ole = ComQuery<IOleObject>(object)) ole->GetClientSite(&site);
  return site;
}

HRESULT PropertyPageBase::ReportPutFailure(HRESULT hr) {
  std::u16string text;
  CComPtr<IErrorInfo> error;
  if (GetErrorInfo(0, &error) == S_OK && error) {
    BSTR description = nullptr;
    if (SUCCEEDED(error->GetDescription(&description)) && description) text = description;
    SysFreeString(description);
  }
  if (text.empty()) {
    // Without an error object the result itself is the only cause there is.
    static const char16_t kHex[] = u"0123456789ABCDEF";
    text = u"Error 0x";
    for (int shift = 28; shift >= 0; shift -= 4) {
      text += kHex[(static_cast<uint32_t>(hr) >> shift) & 0xF];
    }
  }
  MessageBoxW(dialog_, text.c_str(), u"Error", MB_OK | MB_ICONWARNING);
  return FAILED(hr) ? hr : E_FAIL;
}

void PropertyPageBase::Connect() {
  for (auto& object : objects_) {
    CComPtr<IConnectionPointContainer> container = ComQuery<IConnectionPointContainer>(object);
    if (!container) continue;
    CComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(IID_IPropertyNotifySink, &point)) || !point) continue;
    DWORD cookie = 0;
    if (SUCCEEDED(point->Advise(static_cast<IPropertyNotifySink*>(this), &cookie))) {
      advises_.emplace_back(point, cookie);
    }
  }
}

void PropertyPageBase::Disconnect() {
  for (auto& [point, cookie] : advises_) point->Unadvise(cookie);
  advises_.clear();
}

INT_PTR PropertyPageBase::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* page = reinterpret_cast<PropertyPageBase*>(lParam);
    page->dialog_ = dialog;
    // Filling the fields is no edit: the page opens clean.
    page->initialising_ = true;
    page->OnInitDialog();
    page->initialising_ = false;
    page->SetDirty(false);
    return TRUE;
  }
  auto* page = reinterpret_cast<PropertyPageBase*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!page || page->dialog_ != dialog) return FALSE;
  switch (message) {
    case WM_COMMAND:
      page->OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY:
      if (lParam) page->OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(
          page->OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    default: {
      LRESULT result = 0;
      if (!page->OnMessage(message, wParam, lParam, &result)) return FALSE;
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
}

}  // namespace plat::win
