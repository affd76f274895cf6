// The WebBrowser: a headless browser that a host embeds in one of its windows to show one
// page at a time. Navigating tells BeforeNavigate2 (whose Cancel stops it), fetches the URL
// through the URL loader, runs documents of a type that has a registered content filter
// through that filter (so a form document arrives as the filter converted it), builds the
// page model from the HTML, tells NavigateComplete2, creates the page's controls and tells
// DocumentComplete. A document of another type whose type names a full-page handler (a
// class registered with EnableFullPage for the document's extension) shows as a page that
// holds that control alone, filling the window, with the document's URL as its "src"
// PARAM. A navigation that fails tells NavigateError and then completes with an
// empty page. Page script closing the window tells WindowClosing. The host gives the page
// its window.external. Downloads report on the page thread through its message loop, so a
// navigation completes while the host pumps it; "about:blank" completes before Navigate2
// returns.
#pragma once

#include <memory>
#include <string>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/ole_control.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/web/page.h"

// The outgoing events of the browser, in the order a navigation tells them.
constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;    // (pDisp, URL, Flags, TargetFrameName,
                                                  //  PostData, Headers, Cancel)
constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;  // (pDisp, URL)
constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;   // (pDisp, URL)
constexpr DISPID DISPID_WINDOWCLOSING = 263;      // (IsChildWindow, Cancel)
constexpr DISPID DISPID_NAVIGATEERROR = 271;      // (pDisp, URL, Frame, StatusCode, Cancel)
// URL, Flags, TargetFrameName, PostData, Headers, Frame and StatusCode arrive as VT_BYREF |
// VT_VARIANT; Cancel as VT_BYREF | VT_BOOL, which a sink sets to VARIANT_TRUE to cancel.

constexpr IID DIID_DWebBrowserEvents2 =
    plat::GuidFromLiteral("34A715A0-6587-11D0-924A-0020AFC7AC4D");
constexpr CLSID CLSID_WebBrowser = plat::GuidFromLiteral("8856F961-340A-11D0-A96B-00C04FD705A2");

// Dispatch ids of the browser's members.
constexpr DISPID DISPID_WEBBROWSER_NAVIGATE = 104;
constexpr DISPID DISPID_WEBBROWSER_STOP = 106;
constexpr DISPID DISPID_WEBBROWSER_DOCUMENT = 203;
constexpr DISPID DISPID_WEBBROWSER_LOCATIONURL = 211;
constexpr DISPID DISPID_WEBBROWSER_BUSY = 212;
constexpr DISPID DISPID_WEBBROWSER_QUIT = 300;
constexpr DISPID DISPID_WEBBROWSER_NAVIGATE2 = 500;

struct IWebBrowser2 : IDispatch {
  // Navigates to url (resolved against the current location). flags and target are not
  // looked at; post_data (VT_ARRAY | VT_UI1) makes the request a POST; headers ("Name:
  // value" lines separated by CR LF) go with the request. Any of them may be null.
  virtual HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                           VARIANT* headers) = 0;
  // The same with the URL in a VARIANT (a text, or a reference to one).
  virtual HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                            VARIANT* headers) = 0;
  // Stops the navigation under way: no further event of it is told.
  virtual HRESULT Stop() = 0;
  // Stops, and closes the page (its controls let go).
  virtual HRESULT Quit() = 0;
  // The URL of the page shown (set when NavigateComplete2 is told); empty before the first.
  virtual HRESULT get_LocationURL(BSTR* url) = 0;
  // The page's document (platform/web Document::Dispatch); null before the first page.
  virtual HRESULT get_Document(IDispatch** document) = 0;
  virtual HRESULT get_Busy(VARIANT_BOOL* busy) = 0;
  // The browser's own window, a child of its host window; null without a host window.
  virtual HRESULT get_HWND(HWND* window) = 0;
  // Whether the browser window shows its address, menu, status and tool bars (all shown at
  // first). The headless browser draws no bars: it keeps what its host asked for.
  virtual HRESULT get_AddressBar(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_AddressBar(VARIANT_BOOL value) = 0;
  virtual HRESULT get_MenuBar(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_MenuBar(VARIANT_BOOL value) = 0;
  virtual HRESULT get_StatusBar(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_StatusBar(VARIANT_BOOL value) = 0;
  virtual HRESULT get_ToolBar(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_ToolBar(VARIANT_BOOL value) = 0;
};
PLAT_INTERFACE_IID(IWebBrowser2, IDispatch, "D30C1661-CDAF-11D0-8A3E-00C04FC9E26E");

namespace plat::web {

// What one navigation may bring in (downloaded bytes, and bytes a filter hands on) is the
// form document limit of plat::settings::FormMaxBytes: a page over it fails its navigation
// with LastNavigationText naming the limit, never shows cut.

class CWebBrowser : public plat::ComObject<plat::DispatchImpl<CWebBrowser, IWebBrowser2>,
                                           IConnectionPointContainer, IOleInPlaceActiveObject> {
 public:
  CWebBrowser();
  ~CWebBrowser() override;

  // IWebBrowser2
  HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                   VARIANT* headers) override;
  HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                    VARIANT* headers) override;
  HRESULT Stop() override;
  HRESULT Quit() override;
  HRESULT get_LocationURL(BSTR* url) override;
  HRESULT get_Document(IDispatch** document) override;
  HRESULT get_Busy(VARIANT_BOOL* busy) override;
  HRESULT get_HWND(HWND* window) override;
  HRESULT get_AddressBar(VARIANT_BOOL* value) override { return GetBar(kAddressBar, value); }
  HRESULT put_AddressBar(VARIANT_BOOL value) override { return PutBar(kAddressBar, value); }
  HRESULT get_MenuBar(VARIANT_BOOL* value) override { return GetBar(kMenuBar, value); }
  HRESULT put_MenuBar(VARIANT_BOOL value) override { return PutBar(kMenuBar, value); }
  HRESULT get_StatusBar(VARIANT_BOOL* value) override { return GetBar(kStatusBar, value); }
  HRESULT put_StatusBar(VARIANT_BOOL value) override { return PutBar(kStatusBar, value); }
  HRESULT get_ToolBar(VARIANT_BOOL* value) override { return GetBar(kToolBar, value); }
  HRESULT put_ToolBar(VARIANT_BOOL value) override { return PutBar(kToolBar, value); }

  // IConnectionPointContainer: DWebBrowserEvents2 (sinks are IDispatch).
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // IOleInPlaceActiveObject. TranslateAccelerator offers the key to the page's UI-active
  // control (Document::UIActiveElement) and answers what it answers: S_OK when the control
  // took the key (it is not to be dispatched), S_FALSE when nobody did (also when no
  // control is UI-active). A host's message loop offers every key message here before it
  // dispatches it (platform/web/page_pump.h).
  HRESULT GetWindow(HWND* window) override { return get_HWND(window); }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG* msg) override;
  HRESULT OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT ResizeBorder(LPCRECT, IUnknown*, BOOL) override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }

  // The host's side. The browser makes its own window a child of `host` (null: none), of
  // the class "Internet Explorer_Server", filling the host's client area.
  void SetHostWindow(HWND host);
  HWND HostWindow() const { return host_; }
  // window.external of every page shown from now on (and of the page shown now).
  void SetExternal(IDispatch* external);
  IDispatch* External() const { return external_.get(); }
  // The page shown; null before the first navigation completed.
  Document* Page() const { return page_.get(); }
  // Page script closing its window (window.close()): tells WindowClosing and answers
  // whether the host let it close (no sink cancelled).
  bool CloseWindow();
  // Whether documents may show through their full-page handlers (on by default). A host
  // whose own pages are made by such a handler turns it off, so that a document its filter
  // left unconverted cannot start the handler again inside itself.
  void SetFullPageHandlers(bool allowed) { full_page_handlers_ = allowed; }
  // How the last navigation ended: S_OK, the download's failure, or E_ABORT when stopped.
  HRESULT LastNavigationResult() const { return last_result_; }
  // The last failure in words as the download told it (a limit, the server's status, the
  // transfer's error), else empty.
  const std::string& LastNavigationText() const { return last_text_; }
  // The content type of the document the last navigation showed, as the server or the file's
  // extension gave it (a content filter's output type once it ran), else as its bytes look
  // (SniffContentType). An untyped document is read as HTML unless it is no text at all;
  // one of another type shows as an empty page, unless it has a full-page handler. Empty
  // after a failure and for about:blank.
  const std::string& LastDocumentType() const { return last_type_; }

  static std::span<const plat::DispMember<CWebBrowser>> DispMembers();

 private:
  class Download;
  friend class Download;

  HRESULT StartNavigation(std::u16string url, VARIANT* post_data, VARIANT* headers);
  void OnDownloadDone(HRESULT result, std::string bytes, std::u16string url,
                      std::string content_type, std::string error = {});
  void Fail(const std::u16string& url, HRESULT result, std::string text = {});
  // Replaces the page with a new document made from the bytes (empty for none) and tells
  // NavigateComplete2, then creates its controls and tells DocumentComplete.
  // A full page holds a full-page handler's control alone.
  // The bytes are let go once the page's elements are read from them.
  void ShowPage(const std::u16string& url, std::string html, std::string_view charset,
                bool full_page = false);
  void AbortDownload();
  // Tells one event; answers whether a sink set its Cancel.
  bool Fire(DISPID id, std::initializer_list<VARIANT> args, VARIANT_BOOL* cancel);

  HRESULT ScriptNavigate(VARIANT url);
  HRESULT ScriptStop() { return Stop(); }
  HRESULT ScriptQuit() { return Quit(); }
  HRESULT ScriptLocation(BSTR* url) { return get_LocationURL(url); }
  HRESULT ScriptDocument(VARIANT* out);
  HRESULT ScriptBusy(SHORT* busy);

  enum Bar { kAddressBar, kMenuBar, kStatusBar, kToolBar, kBarCount };
  HRESULT GetBar(Bar bar, VARIANT_BOOL* value) const {
    if (!value) return E_POINTER;
    *value = bars_[bar];
    return S_OK;
  }
  HRESULT PutBar(Bar bar, VARIANT_BOOL value) {
    bars_[bar] = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* events_;
  VARIANT_BOOL bars_[kBarCount] = {VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE};
  HWND host_ = nullptr;
  HWND window_ = nullptr;
  CComPtr<IDispatch> external_;
  std::unique_ptr<Document> page_;
  std::u16string location_;
  CComPtr<Download> download_;
  HRESULT last_result_ = S_OK;
  std::string last_text_;
  std::string last_type_;
  bool full_page_handlers_ = true;
};

// Registers the browser class under CLSID_WebBrowser ("Shell.Explorer.2").
HRESULT RegisterWebBrowser();

// The full-page handler of a document: the class named by the "CLSID" value of the key
// HKEY_CLASSES_ROOT\MIME\Database\Content Type\<type>, when that class lists the document's
// extension (from its path, else the type's "Extension") under its CLSID key's
// "EnableFullPage". False when none.
bool FindFullPageHandler(std::string_view content_type, std::string_view path, CLSID* clsid);

// The content type of a local file: HKEY_CLASSES_ROOT\<extension> "Content Type", else the
// few types a browser knows itself (.htm, .html, .xml, .txt); empty when none.
std::string ContentTypeOfPath(std::string_view path);

// The content type of a document that came without one, told from its first bytes:
// "text/html" when it opens (after blanks and a byte order mark) with a tag a page starts with
// or a comment, "text/xml" for an XML declaration, the type of a known image, PDF or archive
// signature, "text/plain" for other text, "application/octet-stream" for bytes that are no
// text (control characters other than blanks).
std::string SniffContentType(std::string_view bytes);

}  // namespace plat::web
