// The session frame: a small tool window holding a browser that shows a server page which
// keeps the application's session alive and offers script functions. The root frame's
// provider creates it (CreateSessionProvider), calls its page's functions by a call text
// such as "Keep('a', \"b,c\")" (CallSessionScript) and closes it in its teardown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/web/web_browser.h"
#include "platform/win/defs.h"

// The session frame's window template ("Session Frame": a pop-up tool window with a caption,
// not visible at creation).
constexpr int kSessionFrameTemplate = 123;
// The page parameter that tells the session page not to redirect.
inline constexpr char16_t kSessionNoRedirect[] = u"_REDIRECT=FALSE";
// Arguments a call text passes at most, and characters one argument keeps.
constexpr int kSessionScriptMaxArgs = 20;
constexpr size_t kSessionArgMaxChars = 511;

class CSessionFrame {
 public:
  CSessionFrame() = default;
  ~CSessionFrame() { CloseSession(); }
  CSessionFrame(const CSessionFrame&) = delete;
  CSessionFrame& operator=(const CSessionFrame&) = delete;

  // Creates the window (owned by parent) and its browser, gives the browser's pages the
  // external object as window.external, shows the window when show is 1, and navigates to
  // url (resolved against base_url when given) with "&" or "?" and "_REDIRECT=FALSE"
  // appended. The navigation's result; 1 when the session frame exists already or its
  // window cannot be created; or the failing COM error.
  HRESULT CreateSession(HWND parent, IDispatch* external, const WCHAR* base_url, const WCHAR* url,
                        int show);
  // Releases the browser and destroys the window.
  void CloseSession();
  // Calls the function of the session page that the call text names, with its arguments as
  // texts; the function's answer goes to result (may be null). E_FAIL without a browser;
  // else the failure of reaching the page's script, of the name lookup, or of the call. A
  // name that resolves to 0 or a negative id is not called.
  HRESULT CallScript(const WCHAR* call_text, VARIANT* result);

  // Splits a call text into its function name and its arguments (BSTR VARIANTs, at most
  // `maximum`, each at most 511 characters, quote characters kept). The number of arguments,
  // or -1 when the name before "(" is empty.
  static int ParseCallText(std::u16string_view text, std::u16string* name,
                           std::vector<plat::CComVariant>* arguments, int maximum);

  HWND Window() const { return window_; }
  plat::web::CWebBrowser* Browser() const { return browser_.get(); }

 private:
  static INT_PTR SessionDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  plat::CComPtr<plat::web::CWebBrowser> browser_;
};

// Registers the session frame's window template (once per process).
void RegisterSessionFrameTemplate();
