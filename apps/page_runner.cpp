// The page side of plexo-host: the windows, the root frame, the frames' load-time calls and
// the painting of pages with their controls.
#include "apps/page_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "apps/download_end.h"
#include "apps/page_paint.h"
#include "datactl/binder/binder_control.h"
#include "datactl/imageset/image_set_control.h"
#include "datactl/localdb/local_db_control.h"
#include "datactl/resourcemng/resource_mng_control.h"
#include "datactl/rss/rss_adaptor.h"
#include "datactl/security/security_control.h"
#include "dataset/control/dataset_control.h"
#include "dataset/io/load_state.h"
#include "grid/core/lugrid_control.h"
#include "inputctl/filecontrol/file_control.h"
#include "inputctl/maskedit/mask_edit_control.h"
#include "inputctl/menu/menu_control.h"
#include "inputctl/radio/radio_control.h"
#include "inputctl/tab/tab_control.h"
#include "inputctl/textarea/text_area_control.h"
#include "interfaces/dataset.h"
#include "listctl/combo/combo_control.h"
#include "listctl/tree/tree_control.h"
#include "mgrid/control/mgrid_control.h"
#include "platform/com/class_registry.h"
#include "platform/com/connection_point.h"
#include "platform/com/ole_control.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/surface.h"
#include "platform/script/page_calls.h"
#include "platform/sys/files.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/web/element_place.h"
#include "platform/web/page_pump.h"
#include "platform/web/page_scroll.h"
#include "platform/web/url_loader.h"
#include "platform/web/web_browser.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/key_text.h"
#include "platform/win/menu.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "report/output/report_control.h"
#include "runtime/control/nimbrel.h"
#include "runtime/control/nimbrel_iface.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/frame_provider.h"
#include "support/owners.h"
#include "transaction/tr_control.h"

namespace {

constexpr char16_t kTopClass[] = u"PlexoHostWindow";
constexpr char16_t kBrowserProp[] = u"PlexoHostBrowser";
constexpr char16_t kBrowserProcProp[] = u"PlexoHostBrowserProc";
// The frame events the log records, by the names SetEvent takes.
constexpr const char16_t* kFrameEvents[] = {u"OnCreate", u"OnDoc", u"OnClose", u"OnError",
                                            u"OnWinStat"};
// Members that would wait for a user (a modal dialog frame) are not run headless.
constexpr std::u16string_view kModalMembers[] = {u"CreateDialogFrame", u"CreateDialogFrame2",
                                                 u"MsgBox"};

std::string Utf8(std::u16string_view text) { return plat::utf8::FromUtf16(text); }

// The log goes to a terminal as often as to a file: a page's text in it (an id, a URL, a
// caption) has its control characters and ill-formed bytes escaped, as plat::utf8::Printable
// does.
std::string Shown(std::u16string_view text) { return plat::utf8::Printable(Utf8(text)); }

// A value for the log: the bytes of `shorts` as their short escapes, everything else as
// plat::utf8::Printable gives it.
struct ShortEscape {
  char c;
  std::string_view text;
};
std::string Escaped(std::u16string_view value, std::span<const ShortEscape> shorts) {
  const std::string utf8 = Utf8(value);
  std::string out;
  size_t run = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // The bytes escaped short are ASCII, never part of a longer sequence.
    auto s = std::find_if(shorts.begin(), shorts.end(),
                          [c = utf8[i]](const ShortEscape& e) { return e.c == c; });
    if (s == shorts.end()) continue;
    out += plat::utf8::Printable(std::string_view(utf8).substr(run, i - run));
    out += s->text;
    run = i + 1;
  }
  return out + plat::utf8::Printable(std::string_view(utf8).substr(run));
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
    char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx",
                static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  return text;
}

// A failure's cause in words (the code follows for the ones without a name here).
std::string Cause(HRESULT hr) {
  struct Known {
    HRESULT hr;
    const char* words;
  };
  static constexpr Known kKnown[] = {
      {INET_E_INVALID_URL, "not a URL the page host can fetch"},
      {INET_E_CANNOT_CONNECT, "cannot connect to the server"},
      {INET_E_RESOURCE_NOT_FOUND, "not found"},
      {INET_E_CONNECTION_TIMEOUT, "no answer in time"},
      {INET_E_UNKNOWN_PROTOCOL, "a scheme the page host does not fetch"},
      {INET_E_SECURITY_PROBLEM, "a security problem"},
      {INET_E_REDIRECT_FAILED, "a redirect that cannot be followed"},
      {INET_E_DOWNLOAD_FAILURE, "the server answered with an error"},
      {E_ABORT, "stopped"},
      {E_OUTOFMEMORY, "out of memory"},
      {E_INVALIDARG, "an invalid argument"},
      {E_NOTIMPL, "not implemented"},
      {DISP_E_UNKNOWNNAME, "no such member"},
      {DISP_E_MEMBERNOTFOUND, "no such member"},
      {DISP_E_BADPARAMCOUNT, "a wrong number of arguments"},
      {DISP_E_TYPEMISMATCH, "an argument of a wrong type"},
  };
  for (const Known& k : kKnown) {
    if (k.hr == hr) return k.words;
  }
  return "failure " + Hex(hr);
}

std::string Describe(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR: {
      // One log line per call: line breaks, tabs and backslashes in a text are shown escaped
      // short, other control characters as \xNN; a double quote stays (the text is in single
      // quotes).
      static constexpr ShortEscape kShort[] = {
          {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\\', "\\\\"}, {'"', "\""}};
      return "'" + Escaped(plat::BstrView(v.bstrVal), kShort) + "'";
    }
    case VT_I4:
      return std::to_string(v.lVal);
    case VT_R8:
      return Utf8(plat::NumberToText(v.dblVal));
    case VT_BOOL:
      return v.boolVal ? "true" : "false";
    case VT_NULL:
      return "null";
    case VT_DISPATCH:
      return "[object]";
    default:
      return "?";
  }
}

// A value as --read shows it: quoted, with \r \n \t \" and \\ escaped, other control
// characters as \xNN.
std::string Quoted(std::u16string_view value) {
  static constexpr ShortEscape kShort[] = {
      {'\r', "\\r"}, {'\n', "\\n"}, {'\t', "\\t"}, {'"', "\\\""}, {'\\', "\\\\"}};
  return "\"" + Escaped(value, kShort) + "\"";
}

std::string FrameName(CFrameProvider* frame) {
  plat::CComBSTR id;
  frame->get_FrameID(&id.m_str);
  return id ? Shown(id.view()) : std::string("(root)");
}

// A frame event handler that writes one log line per event.
// An event sink that is only called: it names no members and has no type information.
class CalledSink : public IDispatch {
 public:
  using ComInterface = IDispatch;
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
};

class EventLogger : public plat::ComObject<CalledSink> {
 public:
  EventLogger(std::string event, std::vector<std::string>* log)
      : event_(std::move(event)), log_(log) {}
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    std::string line = "event " + event_;
    for (UINT i = params ? params->cArgs : 0; i > 0; --i) {
      line += ' ';
      line += Describe(params->rgvarg[i - 1]);
    }
    log_->push_back(line);
    return S_OK;
  }

 private:
  std::string event_;
  std::vector<std::string>* log_;
};

// The host browser's events, of which it acts on one: the host's page has completed, so its
// runtime control (made while the page's objects were created) is there and its root frame's
// download has only just begun. The frame events are bound then, before the message loop can
// run that download's end: the root frame's document-complete is heard once on every run,
// however fast the download ends.
class HostPageSink : public plat::ComObject<CalledSink> {
 public:
  explicit HostPageSink(std::function<void()> on_complete) : on_complete_(std::move(on_complete)) {}
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id == DISPID_DOCUMENTCOMPLETE && on_complete_) on_complete_();
    return S_OK;
  }

 protected:
  HRESULT QueryOtherInterface(REFIID riid, void** object) override {
    if (riid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }

 private:
  std::function<void()> on_complete_;
};

// The browser window's painting: the page's body under the windows (page_paint.h), moved
// as the page is scrolled. Everything else goes to the browser's own window procedure.
LRESULT BrowserPaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) {
    auto original = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kBrowserProcProp));
    return original ? CallWindowProcW(original, hwnd, message, wParam, lParam)
                    : DefWindowProcW(hwnd, message, wParam, lParam);
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  auto* browser = static_cast<plat::web::CWebBrowser*>(GetPropW(hwnd, kBrowserProp));
  if (plat::web::Document* page = browser ? browser->Page() : nullptr) {
    POINT origin = plat::web::PageScrollOrigin(hwnd);
    SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
    OffsetRect(&client, origin.x, origin.y);
    page_paint::PaintPage(dc, client, *page);
    SetWindowOrgEx(dc, 0, 0, nullptr);
  } else {
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  }
  EndPaint(hwnd, &ps);
  return 0;
}

void RegisterClass(const char16_t* name, WNDPROC proc, int background) {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hbrBackground = GetSysColorBrush(background);
  RegisterClassExW(&wc);
}

}  // namespace

void RegisterHostedControls() {
  // The runtime: its control as the full-page handler of form documents, the frame
  // provider, the content filter, the broker object and the document types.
  RegisterNimbrel();
  plat::web::RegisterWebBrowser();
  RegisterLuDataSetU();
  RegisterLuLogicalTRU();
  RegisterLuBinderU();
  RegisterLuImageSetU();
  RegisterLocalDBU();
  RegisterLuResourceMngU();
  RegisterRSSAdaptor();
  RegisterLuWSecurityU();
  RegisterLuReportU();
  RegisterLuGridU();
  RegisterLuComboU();
  RegisterLuMenuU();
  RegisterLuRadioU();
  RegisterLuMaskEditU();
  RegisterLuTreeU();
  RegisterLuMGridU();
  RegisterLuTabU();
  RegisterLuFileControlU();
  RegisterLuTextAreaU();
}

PageRunner::PageRunner(int width, int height, std::vector<std::string>* log) : log_(log) {
  // The page fills the screen a person looks at: its picture is the whole screen, so that a
  // window that maximises, centres itself or keeps a menu on the screen does so in the picture.
  plat::win::SetSystemMetric(SM_CXSCREEN, width);
  plat::win::SetSystemMetric(SM_CYSCREEN, height);
  RegisterClass(kTopClass, DefWindowProcW, COLOR_APPWORKSPACE);
  top_ = CreateWindowExW(0, kTopClass, u"plexo-host", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                         nullptr, nullptr, nullptr, nullptr);
  host_ = plat::MakeComObject<plat::web::CWebBrowser>();
  host_->SetHostWindow(top_);
  plat::CComPtr<IConnectionPoint> point;
  if (SUCCEEDED(host_->FindConnectionPoint(DIID_DWebBrowserEvents2, &point.p)) && point) {
    plat::CComPtr<IDispatch> sink = plat::MakeComObject<HostPageSink>([this] { AttachLoggers(); });
    if (SUCCEEDED(point->Advise(sink, &host_cookie_))) host_sink_ = sink;
  }
  plat::win::SetIdleHandler([this] { return OnIdle(); });
  plat::win::SetMenuWatcher([this](const plat::win::PopupMenuRequest& menu, UINT_PTR picked) {
    if (picked) Log("menu: picked " + PickedItem(menu, picked));
  });
}

PageRunner::~PageRunner() {
  plat::win::SetMenuWatcher(nullptr);
  plat::win::SetIdleHandler(nullptr);
  if (idle_timer_) KillTimer(nullptr, idle_timer_);
  plat::CComPtr<IConnectionPoint> point;
  if (host_sink_ && SUCCEEDED(host_->FindConnectionPoint(DIID_DWebBrowserEvents2, &point.p)) &&
      point) {
    point->Unadvise(host_cookie_);
  }
  host_sink_.Release();
  loggers_.clear();
  if (host_) host_->Quit();  // the page closes its controls, the runtime control tears down
  host_.Release();
  plat::win::PumpPending();
  DestroyWindow(top_);
  plat::win::PumpPending();
}

CNimbrel* PageRunner::Control() const {
  plat::web::Document* page = host_ ? host_->Page() : nullptr;
  for (size_t i = 0; page && i < page->ElementCount(); ++i) {
    if (auto* control = dynamic_cast<CNimbrel*>(page->Item(i)->Object())) return control;
  }
  return nullptr;
}

std::vector<CFrameProvider*> PageRunner::Frames() const {
  CNimbrel* control = Control();
  if (!control || !control->RootProvider()) return {};
  std::vector<CFrameProvider*> out{control->RootProvider()};
  HWND control_window = control->ControlWindow();
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  std::shared_ptr<CPathTree> tree = GetSharedRegistry();
  WindowEntry* entry = tree ? FindWindowEntry(control_window) : nullptr;
  if (!entry) return out;
  struct Walk {
    CPathTree* tree;
    std::vector<CFrameProvider*>* out;
    static int Visit(const WCHAR*, void* data, uint32_t, uint32_t type, uint32_t, uint32_t,
                     void* user) {
      if (!(type & kPathChildNode)) return 0;
      auto* walk = static_cast<Walk*>(user);
      auto* node = static_cast<PathTreeNode*>(data);
      if (WindowNodeRecord* r = NodeRecord(node); r && r->object) {
        walk->out->push_back(static_cast<CFrameProvider*>(r->object));
      }
      walk->tree->EnumChildren(node, &Visit, user);
      return 0;
    }
  } walk{tree.get(), &out};
  tree->EnumChildren(entry->node, &Walk::Visit, &walk);
  return out;
}

bool PageRunner::WaitIdle(std::chrono::milliseconds timeout) {
  auto idle = [this] {
    plat::win::PumpPending();
    VARIANT_BOOL host_busy = VARIANT_FALSE;
    if (SUCCEEDED(host_->get_Busy(&host_busy)) && host_busy) return false;
    for (CFrameProvider* frame : Frames()) {
      auto* web = dynamic_cast<plat::web::CWebBrowser*>(frame->Browser());
      VARIANT_BOOL busy = VARIANT_FALSE;
      if (web && SUCCEEDED(web->get_Busy(&busy)) && busy) return false;
    }
    return true;
  };
  return plat::MessageLoop::Current()->PumpUntil(idle, timeout);
}

namespace {

// A page reached over http: is shown as a local document is: under the runtime control,
// which opens it in its root frame. The control's page (what the browser makes for a form
// document's full-page handler) is written to a private temporary file, removed once read.
class RuntimePage {
 public:
  explicit RuntimePage(std::u16string_view url) {
    std::string folder = plat::PrivateTempFolder();
    if (folder.empty()) return;
    std::string pattern = folder + "/plexo-host-XXXXXX.html";
    support::UniqueFd fd(::mkostemps(pattern.data(), 5, O_CLOEXEC));
    if (!fd) return;
    std::string escaped;
    for (char c : Utf8(url)) {
      escaped += c == '&'   ? "&amp;"
                 : c == '"' ? "&quot;"
                 : c == '<' ? "&lt;"
                 : c == '>' ? "&gt;"
                            : std::string(1, c);
    }
    std::string guid = Utf8(plat::GuidToText(CLSID_Nimbrel));
    std::string html =
        "<html><body><object id=\"FullPage\" classid=\"clsid:" + guid.substr(1, guid.size() - 2) +
        "\" width=\"100%\" height=\"100%\"><param name=\"src\" value=\"" + escaped +
        "\"></object></body></html>";
    if (plat::files::WriteAll(fd.Get(), html)) path_ = pattern;
  }
  ~RuntimePage() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  RuntimePage(const RuntimePage&) = delete;
  RuntimePage& operator=(const RuntimePage&) = delete;
  // The page's URL; empty when it could not be written.
  std::u16string Url() const {
    return path_.empty() ? u"" : plat::utf8::ToUtf16("file://" + path_);
  }

 private:
  std::string path_;
};

}  // namespace

// The text with the runtime's own thread markers ("?_CurrentThreadID=Thread3e19") taken out of
// the URLs it names: they tell a user nothing about the document.
std::string WithoutThreadMarkers(std::string text) {
  constexpr std::string_view marker = "_CurrentThreadID=";
  for (size_t at; (at = text.find(marker)) != std::string::npos;) {
    size_t end = at + marker.size();
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    const char before = at > 0 ? text[at - 1] : 0;
    if (before == '?' && end < text.size() && text[end] == '&') {
      text.erase(at, end + 1 - at);  // "?marker&rest" keeps its "?" for the rest
    } else if (before == '?' || before == '&') {
      text.erase(at - 1, end - at + 1);
    } else {
      text.erase(at, end - at);
    }
  }
  return text;
}

bool PageRunner::Open(const std::u16string& url, std::string* why) {
  prompts_seen_ = plat::PromptService::Records().size();
  Log("open " + Shown(url));
  std::optional<RuntimePage> runtime_page;
  if (url.rfind(u"http:", 0) == 0 || url.rfind(u"https:", 0) == 0) runtime_page.emplace(url);
  plat::CComVariant target(runtime_page && !runtime_page->Url().empty() ? runtime_page->Url()
                                                                        : url);
  HRESULT started = host_->Navigate2(&target, nullptr, nullptr, nullptr, nullptr);
  // The runtime control comes with the page; its frame events go to the log from then on
  // (bound when the host's page completes, see HostPageSink).
  auto loaded = [&] {
    plat::win::PumpPending();
    AttachLoggers();
    CNimbrel* control = Control();
    VARIANT_BOOL busy = VARIANT_TRUE;
    if (!host_->Page() || FAILED(host_->get_Busy(&busy)) || busy) return false;
    CFrameProvider* root = control ? control->RootProvider() : nullptr;
    auto* web = root ? dynamic_cast<plat::web::CWebBrowser*>(root->Browser()) : nullptr;
    return !web || (web->Page() && SUCCEEDED(web->get_Busy(&busy)) && !busy);
  };
  bool done =
      SUCCEEDED(started) && plat::MessageLoop::Current()->PumpUntil(loaded, kPageLoadTimeout);
  // A document the runtime refused shows its reason in a message box.
  std::vector<plat::PromptRecord> boxes = plat::PromptService::Records();
  std::string shown;
  for (size_t i = prompts_seen_; i < boxes.size(); ++i) {
    // A box may quote a request's URL: its text is escaped, on one line.
    std::string line = WithoutThreadMarkers(plat::PromptService::OneLine(boxes[i].caption) + ": " +
                                            plat::PromptService::OneLine(boxes[i].text));
    Log("message box " + line);
    if (shown.empty()) shown = line;
  }
  prompts_seen_ = boxes.size();
  if (FAILED(started)) {
    *why = "the page host refused it: " + Cause(started);
    return false;
  }
  if (!done) {
    *why = "no answer within " + std::to_string(kPageLoadTimeout.count() / 1000) + " seconds";
    return false;
  }
  CNimbrel* control = Control();
  for (plat::web::CWebBrowser* web : DocumentBrowsers()) {
    if (FAILED(web->LastNavigationResult())) {
      const HRESULT hr = web->LastNavigationResult();
      const std::string& text = web->LastNavigationText();
      // A limit is told as itself; other failures as their kind and the download's words.
      *why = hr == E_OUTOFMEMORY && !text.empty() ? text
             : text.empty()                       ? Cause(hr)
             // A transfer that broke is no answer of the server's.
             : hr == INET_E_DOWNLOAD_FAILURE && text.rfind("HTTP ", 0) != 0
                 ? "the download failed: " + text
                 : Cause(hr) + ": " + text;
      if (!shown.empty()) *why += ": " + shown;
      return false;
    }
  }
  if (control && FAILED(control->SetUpResult())) {
    *why = "the runtime control did not set up: " + Cause(control->SetUpResult());
    return false;
  }
  if (!shown.empty()) {
    *why = shown;
    return false;
  }
  if (!control) Log("no runtime control on the page: it is shown as it is");
  return true;
}

namespace {

// A content type in words, with the type itself.
std::string TypeInWords(const std::string& type) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"text/plain", "plain text"},
      {"text/xml", "an XML document"},
      {"application/xml", "an XML document"},
      {"image/png", "a PNG image"},
      {"image/gif", "a GIF image"},
      {"image/jpeg", "a JPEG image"},
      {"image/bmp", "a BMP image"},
      {"application/pdf", "a PDF document"},
      {"application/zip", "a ZIP archive"},
      {"application/x-gzip", "a gzip file"},
      {"application/octet-stream", "binary data"},
  };
  for (const auto& [known, words] : kWords) {
    if (type == known) return std::string(words) + " (" + type + ")";
  }
  return "a document of type " + type;
}

}  // namespace

std::vector<plat::web::CWebBrowser*> PageRunner::DocumentBrowsers() const {
  // The host's own download, then the root frame's: the document the runtime control opened
  // there (the document itself, or one reached by URL).
  std::vector<plat::web::CWebBrowser*> browsers{host_.p};
  CNimbrel* control = Control();
  if (control && control->RootProvider()) {
    if (auto* web = dynamic_cast<plat::web::CWebBrowser*>(control->RootProvider()->Browser()))
      browsers.push_back(web);
  }
  return browsers;
}

std::string PageRunner::OtherDocument() const {
  for (plat::web::CWebBrowser* web : DocumentBrowsers()) {
    const std::string& type = web->LastDocumentType();
    if (!web->Page() || web->Page()->FullPage() || type.empty() || type == "text/html") continue;
    return TypeInWords(type);
  }
  return {};
}

void PageRunner::AttachLoggers() {
  if (!loggers_.empty()) return;
  CNimbrel* control = Control();
  CFrameProvider* root = control ? control->RootProvider() : nullptr;
  if (!root) return;
  for (const char16_t* event : kFrameEvents) {
    plat::CComPtr<IDispatch> logger = plat::MakeComObject<EventLogger>(Utf8(event), log_);
    root->SetEvent(plat::CComBSTR(event), logger);
    loggers_.push_back(logger);
  }
}

void PageRunner::RunPageCalls(CFrameProvider* frame) {
  run_.insert(frame);
  auto* web = dynamic_cast<plat::web::CWebBrowser*>(frame->Browser());
  plat::web::Document* page = web ? web->Page() : nullptr;
  const std::string name = FrameName(frame);
  if (!page) {
    Log("frame " + name + ": no page");
    return;
  }
  Log("frame " + name + ": page " + Shown(page->Url()));
  WaitDatasets(page);
  std::map<std::u16string, plat::CComPtr<IDispatch>> objects;
  objects[u"frame"] = static_cast<IDispatch*>(static_cast<IFrameProvider*>(frame));
  // The page's elements by id: an OBJECT's control, else the element itself.
  auto find = [&](const std::u16string& name) {
    auto known = objects.find(name);
    if (known != objects.end()) return known;
    plat::web::Element* element = page->GetElementById(name);
    if (!element) return objects.end();
    return objects.emplace(name, element->Dispatch()).first;
  };
  size_t skipped = 0;
  for (size_t i = 0; i < page->ElementCount(); ++i) {
    plat::web::Element* element = page->Item(i);
    if (!SameNoCase(element->TagName(), u"SCRIPT")) continue;
    plat::script::PageCalls calls = plat::script::ReadPageCalls(element->Text());
    skipped += calls.skipped;
    for (const plat::script::PageCall& call : calls.calls) {
      std::string text = Shown(call.object) + "." + Shown(call.member) + "(";
      for (size_t a = 0; a < call.args.size(); ++a)
        text += (a ? ", " : "") + Describe(call.args[a]);
      text += ")";
      auto target = find(call.object);
      bool modal = false;
      for (std::u16string_view m : kModalMembers) modal = modal || SameNoCase(m, call.member);
      if (target == objects.end() || !target->second || modal) {
        ++skipped;
        continue;
      }
      plat::CComVariant result;
      std::vector<VARIANT> args(call.args.begin(), call.args.end());
      HRESULT hr = plat::DispatchCallByName(target->second, call.member,
                                            DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result);
      Log("call " + name + ": " + text + " -> " + (SUCCEEDED(hr) ? Hex(hr) : Cause(hr)));
      if (!call.result.empty()) {
        objects[call.result] = result.vt == VT_DISPATCH ? result.pdispVal : nullptr;
      }
    }
  }
  if (skipped) Log("frame " + name + ": " + std::to_string(skipped) + " statements not run");
}

void PageRunner::RunFrames() {
  const auto deadline = std::chrono::steady_clock::now() + kAllFramesTimeout;
  while (run_.size() < kMaxHostedFrames && std::chrono::steady_clock::now() < deadline) {
    if (!WaitIdle(kPageLoadTimeout)) Log("pages still loading after the time-out");
    bool ran = false;
    for (CFrameProvider* frame : Frames()) {
      if (run_.count(frame) || run_.size() >= kMaxHostedFrames) continue;
      RunPageCalls(frame);
      ran = true;
      break;  // the calls may have opened or closed frames: look again
    }
    if (!ran) break;
  }
  if (run_.size() >= kMaxHostedFrames) {
    Log("more than " + std::to_string(kMaxHostedFrames) + " frames: the rest are not run");
  }
  std::vector<plat::PromptRecord> boxes = plat::PromptService::Records();
  for (size_t i = prompts_seen_; i < boxes.size(); ++i) {
    Log("message box " + plat::PromptService::OneLine(boxes[i].caption) + ": " +
        plat::PromptService::OneLine(boxes[i].text));
  }
  prompts_seen_ = boxes.size();
}

namespace {

// Whether a visible top-level window shows over the page: a popup that a window of the page
// owns (a control's drop-down list), or a window of the page's thread without a caption
// that a control put on the desktop (a combo's list, a grid's calendar, a tooltip, a menu).
// Captioned windows of their own (dialogs) are shown apart.
bool ShowsOverPage(HWND hwnd, HWND top) {
  if (hwnd == top || !IsWindowVisible(hwnd)) return false;
  auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  if (HWND owner = GetWindow(hwnd, GW_OWNER)) {
    return (style & WS_POPUP) && GetAncestor(owner, GA_ROOT) == top;
  }
  return (style & WS_CAPTION) != WS_CAPTION &&
         GetWindowThreadProcessId(hwnd, nullptr) == GetWindowThreadProcessId(top, nullptr);
}

// The top-level windows that show over the page, painted and copied over the top window's
// picture at their screen places, front-most last.
void PaintOverPage(HWND top) {
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  RECT top_rect;
  GetWindowRect(top, &top_rect);
  plat::gdi::Surface* target = plat::win::WindowSurface(top);
  if (!target) return;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    HWND popup = *it;
    if (!IsWindow(popup) || !ShowsOverPage(popup, top)) continue;
    plat::win::PaintWindowTree(popup);
    plat::gdi::Surface* source = plat::win::WindowSurface(popup);
    if (!source) continue;
    RECT r;
    GetWindowRect(popup, &r);
    HDC to = target->CreateDC();
    HDC from = source->CreateDC();
    BitBlt(to, r.left - top_rect.left, r.top - top_rect.top, r.right - r.left, r.bottom - r.top,
           from, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, from);
    ReleaseDC(nullptr, to);
  }
}

// A frame set's dividers: where two borderless frame windows of one parent meet, a line in
// the shadow colour along the edge they share, drawn over the painted windows.
void DrawFrameDividers(HWND top, const std::vector<HWND>& units) {
  struct Unit {
    HWND parent;
    RECT r;
  };
  std::vector<Unit> placed;
  for (HWND unit : units) {
    auto style = static_cast<DWORD>(GetWindowLongPtrW(unit, GWL_STYLE));
    if (!IsWindowVisible(unit) || (style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME))) continue;
    RECT r;
    GetWindowRect(unit, &r);
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
    placed.push_back({GetParent(unit), r});
  }
  HDC dc = GetDC(top);
  if (!dc) return;
  HBRUSH shadow = GetSysColorBrush(COLOR_3DSHADOW);
  for (const Unit& a : placed) {
    for (const Unit& b : placed) {
      if (a.parent != b.parent) continue;
      RECT line{};
      if (a.r.right == b.r.left) {  // side by side
        line = RECT{b.r.left - 1, std::max(a.r.top, b.r.top), b.r.left + 1,
                    std::min(a.r.bottom, b.r.bottom)};
      } else if (a.r.bottom == b.r.top) {  // one above the other
        line = RECT{std::max(a.r.left, b.r.left), b.r.top - 1, std::min(a.r.right, b.r.right),
                    b.r.top + 1};
      }
      if (line.right > line.left && line.bottom > line.top) FillRect(dc, &line, shadow);
    }
  }
  ReleaseDC(top, dc);
}

}  // namespace

namespace {

// The front-most visible dialog running modally; null when none.
HWND FrontModalDialog() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        if (!IsWindowVisible(hwnd) || !IsModalDialogRunning(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// What a dialog shows: its window tree (texts, places) and its progress bars' positions. A
// dialog whose work of its own goes on changes it from time to time.
std::string DialogLook(HWND dialog) {
  std::string look = plat::win::DumpWindowTree(dialog);
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) -> BOOL {
        WCHAR name[64] = {};
        GetClassNameW(child, name, 64);
        if (std::u16string_view(name) == PROGRESS_CLASSW) {
          *reinterpret_cast<std::string*>(param) +=
              " " + std::to_string(SendMessageW(child, PBM_GETPOS, 0, 0));
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&look));
  return look;
}

std::string WindowCaption(HWND hwnd) {
  WCHAR text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return Shown(text);
}

}  // namespace

// The pop-up menu open on the page's thread, null when none is.
static HWND OpenMenuWindow() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        WCHAR name[16] = {};
        GetClassNameW(hwnd, name, 16);
        if (!IsWindowVisible(hwnd) || std::u16string_view(name) != u"#32768") return TRUE;
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string PageRunner::PickedItem(const plat::win::PopupMenuRequest& menu, UINT_PTR picked) {
  // A menu control's items are drawn by the control: their texts are its records'.
  for (plat::web::CWebBrowser* web : Browsers()) {
    plat::web::Document* page = web->Page();
    for (size_t i = 0; page && i < page->ElementCount(); ++i) {
      auto* control = dynamic_cast<CLuMenuU*>(page->Item(i)->Object());
      if (!control || control->ControlWindow() != menu.owner) continue;
      const std::vector<CMenuItem>& records = control->PopupRecords();
      if (picked > records.size()) break;
      const CMenuItem& item = records[picked - 1];
      return Quoted(item.text) + " (" + Shown(page->Item(i)->Id()) + " row " +
             std::to_string(item.row) + ")";
    }
  }
  // Any other menu's items carry their texts, sub-menus too.
  std::vector<std::vector<plat::win::MenuItemInfo>> menus{menu.items};
  for (size_t m = 0; m < menus.size() && m < 64; ++m) {
    for (const plat::win::MenuItemInfo& item : menus[m]) {
      if (item.submenu) menus.push_back(plat::win::MenuItems(item.submenu));
      if (!item.submenu && item.id == picked && !(item.flags & MF_OWNERDRAW))
        return Quoted(item.text);
    }
  }
  return "command " + std::to_string(picked);
}

bool PageRunner::OnIdle() {
  // An open menu waits for the person: the next step reaches it; with none left, its picture
  // is kept and Escape closes it.
  if (HWND menu = OpenMenuWindow()) {
    if (next_step_ && next_step_()) return true;
    if (dialogs_.size() < kMaxShownDialogs) KeepDialog(menu);
    Log("menu: shown, closed with Escape");
    plat::win::KeyPress(VK_ESCAPE);
    return true;
  }
  HWND dialog = FrontModalDialog();
  if (!dialog) {
    seen_dialog_ = nullptr;
    if (idle_timer_) KillTimer(nullptr, idle_timer_);
    idle_timer_ = 0;
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  std::string look = DialogLook(dialog);
  if (dialog != seen_dialog_ || (look != seen_look_ && !escape_sent_)) {
    // New, or still changing (a progress dialog over work of its own): the settle time
    // starts again. A timer wakes the dialog's loop, so that the time is seen to pass.
    if (dialog != seen_dialog_) escape_sent_ = false;
    seen_dialog_ = dialog;
    seen_look_ = std::move(look);
    seen_since_ = now;
    if (!idle_timer_) idle_timer_ = SetTimer(nullptr, 0, 50, nullptr);
    return false;
  }
  if (now - seen_since_ < kModalDialogSettle) return false;
  const std::string caption = WindowCaption(dialog);
  if (escape_sent_) {
    // Escape did not close it: it is ended as cancelled.
    Log("modal dialog \"" + caption + "\": Escape did not close it; ended");
    EndDialog(dialog, IDCANCEL);
    seen_dialog_ = nullptr;
    return true;
  }
  if (dialogs_.size() < kMaxShownDialogs) {
    KeepDialog(dialog);
    Log("modal dialog \"" + caption + "\": shown, closed with Escape");
  } else {
    Log("modal dialog \"" + caption + "\": closed with Escape (not pictured: more than " +
        std::to_string(kMaxShownDialogs) + ")");
  }
  plat::win::KeyPress(VK_ESCAPE);
  escape_sent_ = true;
  seen_since_ = now;
  return true;
}

void PageRunner::KeepDialog(HWND dialog) {
  plat::win::PaintWindowTree(dialog);
  ShownDialog shown;
  GetWindowRect(dialog, &shown.place);
  shown.tree = plat::win::DumpWindowTree(dialog);
  if (plat::gdi::Surface* source = plat::win::WindowSurface(dialog)) {
    shown.picture = std::make_shared<plat::gdi::Surface>(shown.place.right - shown.place.left,
                                                         shown.place.bottom - shown.place.top);
    HDC to = shown.picture->CreateDC();
    HDC from = source->CreateDC();
    BitBlt(to, 0, 0, shown.picture->Width(), shown.picture->Height(), from, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, from);
    ReleaseDC(nullptr, to);
  }
  dialogs_.push_back(std::move(shown));
}

std::vector<std::string> PageRunner::DialogTrees() const {
  std::vector<std::string> trees;
  for (const ShownDialog& shown : dialogs_) trees.push_back(shown.tree);
  return trees;
}

void PageRunner::WaitLoads() {
  for (plat::web::CWebBrowser* web : Browsers()) WaitDatasets(web->Page());
}

void PageRunner::WaitDownloads() {
  const std::chrono::milliseconds bound = plat::web::DownloadWait();
  for (const std::u16string& url : plat::web::WaitForDownloads(bound)) {
    if (std::find(late_downloads_.begin(), late_downloads_.end(), url) != late_downloads_.end())
      continue;
    late_downloads_.push_back(url);
    Log("download " + cli::LateDownload(url, bound));
  }
}

void PageRunner::Paint() {
  WaitLoads();
  WaitDownloads();
  std::vector<plat::web::CWebBrowser*> browsers = Browsers();
  for (plat::web::CWebBrowser* web : browsers) {
    HWND window = nullptr;
    if (!web || FAILED(web->get_HWND(&window)) || !window) continue;
    SetPropW(window, kBrowserProp, web);
    auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (proc == &BrowserPaintProc) continue;
    SetPropW(window, kBrowserProcProp, reinterpret_cast<void*>(proc));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BrowserPaintProc));
  }
  plat::win::PaintWindowTree(top_);
  std::vector<HWND> units;
  for (CFrameProvider* frame : Frames()) {
    HWND window = nullptr;
    auto* web = dynamic_cast<plat::web::CWebBrowser*>(frame->Browser());
    if (web && SUCCEEDED(web->get_HWND(&window)) && window && GetParent(window))
      units.push_back(GetParent(window));
  }
  DrawFrameDividers(top_, units);
  PaintOverPage(top_);
  // The modal dialogs the page opened, as they were shown, over the picture at their places.
  plat::gdi::Surface* target = plat::win::WindowSurface(top_);
  RECT top_rect;
  GetWindowRect(top_, &top_rect);
  for (const ShownDialog& shown : dialogs_) {
    if (!target || !shown.picture) continue;
    HDC to = target->CreateDC();
    HDC from = shown.picture->CreateDC();
    BitBlt(to, shown.place.left - top_rect.left, shown.place.top - top_rect.top,
           shown.picture->Width(), shown.picture->Height(), from, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, from);
    ReleaseDC(nullptr, to);
  }
}

std::vector<plat::web::CWebBrowser*> PageRunner::Browsers() const {
  std::vector<plat::web::CWebBrowser*> browsers{host_.p};
  for (CFrameProvider* frame : Frames()) {
    if (auto* web = dynamic_cast<plat::web::CWebBrowser*>(frame->Browser()))
      browsers.push_back(web);
  }
  return browsers;
}

void PageRunner::WaitDatasets(plat::web::Document* page) {
  if (!page) return;
  auto loading = [page] {
    std::vector<std::string> ids;
    for (size_t i = 0; i < page->ElementCount(); ++i) {
      plat::web::Element* element = page->Item(i);
      auto dataset = plat::ComQuery<IDataSetU>(element->Object());
      LONG status = 0;
      if (dataset && SUCCEEDED(dataset->get_Status(&status)) && status == kDataSetStatusLoading)
        ids.push_back(Shown(element->Id()));
    }
    return ids;
  };
  auto ended = [&] {
    plat::win::PumpPending();
    return loading().empty();
  };
  if (plat::MessageLoop::Current()->PumpUntil(ended, kPageLoadTimeout)) return;
  for (const std::string& id : loading()) {
    Log("dataset " + id + " still loading after " +
        std::to_string(kPageLoadTimeout.count() / 1000) + " seconds");
  }
}

plat::web::Element* PageRunner::FindElement(const std::u16string& id,
                                            plat::web::CWebBrowser** browser) {
  std::vector<plat::web::CWebBrowser*> browsers = Browsers();
  // The frames' pages first: the host's page holds only the runtime control.
  std::rotate(browsers.begin(), browsers.begin() + 1, browsers.end());
  for (plat::web::CWebBrowser* web : browsers) {
    plat::web::Document* page = web->Page();
    if (plat::web::Element* element = page ? page->GetElementById(id) : nullptr) {
      *browser = web;
      return element;
    }
  }
  return nullptr;
}

HWND PageRunner::ElementWindow(plat::web::Element* element, plat::web::CWebBrowser* browser) {
  if (HWND own = page_paint::ObjectWindow(*element)) return own;
  HWND page_window = nullptr;
  RECT r;
  if (FAILED(browser->get_HWND(&page_window)) || !page_window ||
      !page_paint::ElementRect(*element, &r)) {
    return nullptr;
  }
  // The deepest window of the page whose place is the element's.
  POINT origin = plat::web::PageScrollOrigin(page_window);
  POINT centre{(r.left + r.right) / 2 - origin.x, (r.top + r.bottom) / 2 - origin.y};
  HWND found = nullptr;
  for (HWND at = page_window;;) {
    POINT p = centre;
    MapWindowPoints(page_window, at, &p, 1);
    HWND child = ChildWindowFromPoint(at, p);
    if (!child || child == at) break;
    found = at = child;
  }
  return found;
}

void PageRunner::PumpInput() {
  // As the browser's loop: every key goes to the top browser first, which offers it to the
  // page's UI-active control and the runtime's key routing before the focus window sees it.
  for (int round = 0; round < 100 && plat::web::PumpPageMessages(host_) > 0; ++round) {
  }
}

int PageRunner::Type(const std::u16string& id, const std::u16string& keys) {
  const std::string what = "type " + Shown(id) + " " + Quoted(keys);
  plat::web::CWebBrowser* browser = nullptr;
  plat::web::Element* element = FindElement(id, &browser);
  if (!element) {
    Log(what + ": no element of that id");
    return 1;
  }
  std::vector<plat::win::TypedKey> typed;
  plat::win::KeyTextError error;
  plat::win::ParseKeyText(keys, &typed, &error);  // read before, when the command line was
  if (OpenMenuWindow()) {
    // A menu is open: the keys go to it, whose loop takes them.
    Log(what);
    plat::win::QueueTypedKeys(typed);
    return 0;
  }
  HWND window = ElementWindow(element, browser);
  if (!window) {
    Log(what + ": the element has no window to type into");
    return 1;
  }
  // Keys typed earlier may have moved the focus inside the element (a tree's item, a grid's
  // cell editor): typing then goes on where it is. Otherwise the OBJECT's control is
  // UI-activated as a click on it would, and the element gets the focus.
  HWND focus = GetFocus();
  if (focus != window && !IsChild(window, focus)) {
    if (auto ole = plat::ComQuery<IOleObject>(element->Object())) {
      HWND page_window = nullptr;
      browser->get_HWND(&page_window);
      RECT r{};
      page_paint::ElementRect(*element, &r);
      ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, element->HasSite() ? &element->Site() : nullptr, 0,
                  page_window, &r);
    }
    element->Focus();
    SetFocus(window);
  }
  // Logged before the keys arrive: a key may open a menu, whose loop runs the next steps.
  Log(what);
  plat::win::QueueTypedKeys(typed);
  PumpInput();
  return 0;
}

int PageRunner::Click(const std::u16string& id, POINT point) {
  const std::string what =
      "click " + Shown(id) + " " + std::to_string(point.x) + "," + std::to_string(point.y);
  plat::web::CWebBrowser* browser = nullptr;
  plat::web::Element* element = FindElement(id, &browser);
  if (!element) {
    Log(what + ": no element of that id");
    return 1;
  }
  RECT r;
  HWND page_window = nullptr;
  if (!page_paint::ElementRect(*element, &r) || FAILED(browser->get_HWND(&page_window)) ||
      !page_window) {
    Log(what + ": the element has no place on the page");
    return 1;
  }
  // While a menu is open the point may lie on the menu, outside the element that opened it.
  const bool menu_open = OpenMenuWindow() != nullptr;
  if (!menu_open &&
      (point.x < 0 || point.y < 0 || point.x >= r.right - r.left || point.y >= r.bottom - r.top)) {
    Log(what + ": outside the element (" + std::to_string(r.right - r.left) + "x" +
        std::to_string(r.bottom - r.top) + ")");
    return 1;
  }
  // The element's place is on the page; the window shows the page from its scroll origin.
  POINT origin = plat::web::PageScrollOrigin(page_window);
  POINT screen{r.left - origin.x + point.x, r.top - origin.y + point.y};
  ClientToScreen(page_window, &screen);
  // Logged before the click arrives: it may open a menu, whose loop runs the next steps.
  Log(what);
  plat::win::Click(screen);
  // An open menu's loop takes the click itself.
  if (!menu_open) PumpInput();
  return 0;
}

int PageRunner::Read(const std::u16string& id, const std::u16string& property) {
  // A value is read once what the page downloads has arrived (a picture, a text, rows).
  WaitDownloads();
  const std::string what = "read " + Shown(id) + "." + Shown(property);
  plat::web::CWebBrowser* browser = nullptr;
  plat::web::Element* element = FindElement(id, &browser);
  if (!element) {
    Log(what + ": no element of that id");
    return 1;
  }
  plat::CComPtr<IDispatch> target = element->Dispatch();
  plat::CComVariant value;
  HRESULT hr = target ? plat::DispatchCallByName(target, property, DISPATCH_PROPERTYGET,
                                                 std::span<const VARIANT>{}, &value)
                      : DISP_E_UNKNOWNNAME;
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) {
    Log(what + ": no such property");
    return 1;
  }
  plat::CComVariant text;
  if (FAILED(hr) || FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) {
    Log(what + ": cannot be read: " + Cause(hr));
    return 1;
  }
  Log(what + " " + Quoted(plat::BstrView(text.bstrVal)));
  return 0;
}

std::vector<std::string> PageRunner::ObjectReport() {
  std::vector<std::string> lines;
  page_paint::ClassNames class_names;
  for (plat::web::CWebBrowser* web : Browsers()) {
    plat::web::Document* page = web->Page();
    for (size_t i = 0; page && i < page->ElementCount(); ++i) {
      plat::web::Element* element = page->Item(i);
      if (!SameNoCase(element->TagName(), u"OBJECT")) continue;
      if (plat::ComQuery<INimbrel>(element->Object())) continue;  // the runtime's own page
      std::string line =
          "object " + plat::utf8::Printable(page_paint::ObjectName(*element, &class_names));
      RECT r;
      if (page_paint::ElementRect(*element, &r)) {
        line += " at " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
      }
      line += element->Object() ? " created" : " not created";
      lines.push_back(line);
      if (auto dataset = plat::ComQuery<IDataSetU>(element->Object())) {
        LONG status = 0, rows = 0;
        dataset->get_Status(&status);
        dataset->get_CountRow(&rows);
        lines.push_back("dataset " + Shown(element->Id()) + " Status " + std::to_string(status) +
                        " CountRow " + std::to_string(rows));
      }
    }
  }
  return lines;
}

std::vector<std::string> PageRunner::ObjectFailures() {
  std::vector<std::string> lines;
  for (plat::web::CWebBrowser* web : Browsers()) {
    plat::web::Document* page = web->Page();
    for (size_t i = 0; page && i < page->ElementCount(); ++i) {
      plat::web::Element* element = page->Item(i);
      if (SameNoCase(element->TagName(), u"OBJECT") && !element->Object()) {
        std::u16string_view url = page->Url();
        url = url.substr(0, url.find(u'?'));
        lines.push_back("[" + Shown(url) + "] the control of " +
                        plat::utf8::Printable(page_paint::ObjectName(*element)) +
                        " cannot be created");
      }
    }
  }
  return lines;
}
