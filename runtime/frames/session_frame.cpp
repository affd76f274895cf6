// The session frame: its window and browser, the call-text parser and the script call.
#include "runtime/frames/session_frame.h"

#include <algorithm>
#include <mutex>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/sys/settings.h"
#include "platform/text/code_page.h"
#include "platform/web/url.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "runtime/http/http_client.h"

namespace {

constexpr short kSessionWidthUnits = 187;
constexpr short kSessionHeightUnits = 95;

bool IsQuote(char16_t c) { return c == u'\'' || c == u'"'; }

// True when the URL has a query, as the runtime's HTTP client splits it (on the URL in the
// ANSI code page).
bool HasQuery(std::u16string_view url) {
  CHttpClient client;
  CUrlParts parts;
  std::string narrow = plat::text::FromUtf16(url, plat::settings::AnsiCodePage());
  return client.ParseUrl(narrow, parts) == 0 && parts.query.has_value();
}

}  // namespace

void RegisterSessionFrameTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    plat::win::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
    t.ex_style = WS_EX_TOOLWINDOW;
    t.cx = kSessionWidthUnits;
    t.cy = kSessionHeightUnits;
    t.caption = u"Session Frame";
    t.font_face = u"MS Shell Dlg";
    plat::win::RegisterDialogTemplate(nullptr, kSessionFrameTemplate, t);
  });
}

INT_PTR CSessionFrame::SessionDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  // WM_INITDIALOG: the template has no controls to fill; everything else (WM_SYSCOMMAND
  // among it) takes the default handling.
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

HRESULT CSessionFrame::CreateSession(HWND parent, IDispatch* external, const WCHAR* base_url,
                                     const WCHAR* url, int show) {
  if (browser_ || window_) return S_FALSE;
  RegisterSessionFrameTemplate();
  window_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kSessionFrameTemplate), parent,
                               &SessionDialogProc, 0);
  if (!window_) return S_FALSE;
  plat::CComPtr<IWebBrowser2> created;
  HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER,
                                plat::iid_of<IWebBrowser2>(), reinterpret_cast<void**>(&created));
  if (FAILED(hr)) return hr;
  browser_ = dynamic_cast<plat::web::CWebBrowser*>(created.p);
  if (!browser_) return E_NOINTERFACE;
  browser_->SetHostWindow(window_);
  browser_->SetExternal(external);
  if (show == 1) ShowWindow(window_, SW_SHOWNORMAL);
  std::u16string target = url ? url : u"";
  if (base_url) target = plat::web::CombineUrl(base_url, target);
  target += HasQuery(target) ? u"&" : u"?";
  target += kSessionNoRedirect;
  plat::CComVariant address{std::u16string_view(target)};
  plat::CComVariant empty;
  return browser_->Navigate2(&address, &empty, &empty, &empty, &empty);
}

void CSessionFrame::CloseSession() {
  if (browser_) {
    browser_->Quit();
    browser_->SetExternal(nullptr);
    browser_->SetHostWindow(nullptr);
    browser_.Release();
  }
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  window_ = nullptr;
}

int CSessionFrame::ParseCallText(std::u16string_view text, std::u16string* name,
                                 std::vector<plat::CComVariant>* arguments, int maximum) {
  name->clear();
  arguments->clear();
  const size_t open = text.find(u'(');
  *name = std::u16string(text.substr(0, open));
  if (name->empty()) return -1;
  if (open == std::u16string_view::npos) return 0;
  std::u16string argument;
  auto add = [&](char16_t c) {
    if (argument.size() < kSessionArgMaxChars) argument += c;
  };
  char16_t quote = 0;
  for (size_t i = open + 1; i < text.size() && static_cast<int>(arguments->size()) < maximum; ++i) {
    const char16_t c = text[i];
    if (quote) {
      add(c);
      if (c == u'\\' && i + 1 < text.size()) {
        add(text[++i]);  // taken as it is: it neither closes the quote nor ends the argument
      } else if (c == quote) {
        quote = 0;
      }
      // A quote of the other kind is text; the pending quote still closes the part.
      continue;
    }
    if (c == u' ' || c == u'\t') continue;
    if (IsQuote(c)) {
      quote = c;
      add(c);
    } else if (c == u',' || c == u')') {
      if (!argument.empty()) arguments->emplace_back(std::u16string_view(argument));
      argument.clear();
      if (c == u')') break;
    } else {
      add(c);
    }
  }
  return static_cast<int>(arguments->size());
}

HRESULT CSessionFrame::CallScript(const WCHAR* call_text, VARIANT* result) {
  if (!browser_) return E_FAIL;
  plat::CComPtr<IDispatch> document;
  HRESULT hr = browser_->get_Document(&document.p);
  if (FAILED(hr)) return hr;
  if (!document) return E_NOINTERFACE;
  plat::CComVariant script;
  hr = plat::DispatchCallByName(document, u"Script", DISPATCH_PROPERTYGET, {}, &script);
  if (FAILED(hr)) return hr;
  if (script.vt != VT_DISPATCH || !script.pdispVal) return E_NOINTERFACE;
  std::u16string name;
  std::vector<plat::CComVariant> arguments;
  ParseCallText(call_text ? call_text : u"", &name, &arguments, kSessionScriptMaxArgs);
  DISPID id = 0;
  LPOLESTR names[] = {name.data()};
  hr = script.pdispVal->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr) || id <= 0) return hr;
  // DISPPARAMS hold the arguments last to first.
  std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  return script.pdispVal->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr,
                                 nullptr);
}
