// The page side of plexo-host: the windows, the root frame, the frames' load-time calls and
// the painting of pages with their controls.
#include "apps/page_runner.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "datactl/binder/binder_control.h"
#include "datactl/imageset/image_set_control.h"
#include "datactl/localdb/local_db_control.h"
#include "datactl/resourcemng/resource_mng_control.h"
#include "datactl/rss/rss_adaptor.h"
#include "datactl/security/security_control.h"
#include "dataset/control/dataset_control.h"
#include "listctl/combo/combo_control.h"
#include "platform/com/class_registry.h"
#include "platform/com/ole_control.h"
#include "platform/gdi/dc.h"
#include "platform/script/page_calls.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/sys/utf8.h"
#include "platform/web/web_browser.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "runtime/control/nimbrel.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/frame_provider.h"
#include "transaction/tr_control.h"

namespace {

constexpr char16_t kTopClass[] = u"PlexoHostWindow";
constexpr char16_t kBrowserProp[] = u"PlexoHostBrowser";
constexpr long kMaxPlace = 1L << 20;
// The frame events the log records, by the names SetEvent takes.
constexpr const char16_t* kFrameEvents[] = {u"OnCreate", u"OnDoc", u"OnClose", u"OnError",
                                            u"OnWinStat"};
// Members that would wait for a user (a modal dialog frame) are not run headless.
constexpr std::u16string_view kModalMembers[] = {u"CreateDialogFrame", u"CreateDialogFrame2",
                                                 u"MsgBox"};

std::string Utf8(std::u16string_view text) { return plat::utf8::FromUtf16(text); }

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

std::string Describe(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR:
      return std::string("'") + Utf8(plat::BstrView(v.bstrVal)) + "'";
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

std::string FrameName(CFrameProvider* frame) {
  plat::CComBSTR id;
  frame->get_FrameID(&id.m_str);
  return id ? Utf8(id.view()) : std::string("(root)");
}

// A frame event handler that writes one log line per event.
class EventLogger : public plat::ComObject<IDispatch> {
 public:
  EventLogger(std::string event, std::vector<std::string>* log)
      : event_(std::move(event)), log_(log) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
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

// An element's place on its page: the style's left, top, width and height, else its
// attributes of those names.
bool ElementRect(const plat::web::Element& element, RECT* rect) {
  std::u16string style = element.GetAttribute(u"style");
  auto value = [&](std::u16string_view name, long* out) {
    size_t at = 0;
    while ((at = style.find(name, at)) != std::u16string::npos) {
      bool starts = at == 0 || style[at - 1] == u';' || style[at - 1] == u' ';
      size_t colon = at + name.size();
      while (colon < style.size() && style[colon] == u' ') ++colon;
      if (starts && colon < style.size() && style[colon] == u':') {
        std::string digits = Utf8(style.substr(colon + 1, 12));
        *out = std::strtol(digits.c_str(), nullptr, 10);
        return true;
      }
      at += name.size();
    }
    std::string attribute = Utf8(element.GetAttribute(name));
    if (attribute.empty()) return false;
    *out = std::strtol(attribute.c_str(), nullptr, 10);
    return true;
  };
  long left = 0, top = 0, width = 0, height = 0;
  if (!value(u"width", &width) || !value(u"height", &height) || width <= 0 || height <= 0)
    return false;
  value(u"left", &left);
  value(u"top", &top);
  // Pages are outside input: places beyond any window are cut to a bound.
  auto bound = [](long v) { return static_cast<LONG>(std::clamp(v, -kMaxPlace, kMaxPlace)); };
  *rect = RECT{bound(left), bound(top), bound(left + bound(width)), bound(top + bound(height))};
  return true;
}

// The browser window's painting: a page shows on white, each control that draws itself in
// its place.
LRESULT BrowserPaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) return DefWindowProcW(hwnd, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  auto* browser = static_cast<plat::web::CWebBrowser*>(GetPropW(hwnd, kBrowserProp));
  plat::web::Document* page = browser ? browser->Page() : nullptr;
  for (size_t i = 0; page && i < page->ElementCount(); ++i) {
    plat::web::Element* element = page->Item(i);
    RECT r;
    if (!element->Object() || !ElementRect(*element, &r)) continue;
    auto view = plat::ComQuery<IViewObject>(element->Object());
    if (!view) continue;
    RECTL bounds{r.left, r.top, r.right, r.bottom};
    int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
    RestoreDC(dc, saved);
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
  RegisterLuComboU();
}

PageRunner::PageRunner(int width, int height, std::vector<std::string>* log) : log_(log) {
  RegisterClass(kTopClass, DefWindowProcW, COLOR_APPWORKSPACE);
  top_ = CreateWindowExW(0, kTopClass, u"plexo-host", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                         nullptr, nullptr, nullptr, nullptr);
  host_ = plat::MakeComObject<plat::web::CWebBrowser>();
  host_->SetHostWindow(top_);
}

PageRunner::~PageRunner() {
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

bool PageRunner::Open(const std::u16string& url, std::string* why) {
  prompts_seen_ = plat::PromptService::Records().size();
  Log("open " + Utf8(url));
  plat::CComVariant target(url);
  HRESULT started = host_->Navigate2(&target, nullptr, nullptr, nullptr, nullptr);
  // The runtime control comes with the page; its frame events go to the log from then on.
  bool attached = false;
  auto loaded = [&] {
    plat::win::PumpPending();
    CNimbrel* control = Control();
    if (control && control->RootProvider() && !attached) {
      attached = true;
      for (const char16_t* event : kFrameEvents) {
        plat::CComPtr<IDispatch> logger = plat::MakeComObject<EventLogger>(Utf8(event), log_);
        control->RootProvider()->SetEvent(plat::CComBSTR(event), logger);
        loggers_.push_back(logger);
      }
    }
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
    std::string line = Utf8(boxes[i].caption) + ": " + Utf8(boxes[i].text);
    Log("message box " + line);
    if (shown.empty()) shown = line;
  }
  prompts_seen_ = boxes.size();
  if (FAILED(started)) {
    *why = "the page host refused it (" + Hex(started) + ")";
    return false;
  }
  if (!done) {
    *why = "no answer within " + std::to_string(kPageLoadTimeout.count() / 1000) + " seconds";
    return false;
  }
  // The host's own download, then the root frame's (the document itself under the runtime).
  std::vector<plat::web::CWebBrowser*> browsers{host_.p};
  CNimbrel* control = Control();
  if (control && control->RootProvider()) {
    if (auto* web = dynamic_cast<plat::web::CWebBrowser*>(control->RootProvider()->Browser()))
      browsers.push_back(web);
  }
  for (plat::web::CWebBrowser* web : browsers) {
    if (FAILED(web->LastNavigationResult())) {
      *why = "the download failed (" + Hex(web->LastNavigationResult()) + ")";
      if (!shown.empty()) *why += ": " + shown;
      return false;
    }
  }
  if (control && FAILED(control->SetUpResult())) {
    *why = "the runtime control did not set up (" + Hex(control->SetUpResult()) + ")";
    return false;
  }
  if (!shown.empty()) {
    *why = shown;
    return false;
  }
  if (!control) Log("no runtime control on the page: it is shown as it is");
  return true;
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
  Log("frame " + name + ": page " + Utf8(page->Url()));
  std::map<std::u16string, plat::CComPtr<IDispatch>> objects;
  objects[u"frame"] = static_cast<IDispatch*>(static_cast<IFrameProvider*>(frame));
  size_t skipped = 0;
  for (size_t i = 0; i < page->ElementCount(); ++i) {
    plat::web::Element* element = page->Item(i);
    if (!SameNoCase(element->TagName(), u"SCRIPT")) continue;
    plat::script::PageCalls calls = plat::script::ReadPageCalls(element->Text());
    skipped += calls.skipped;
    for (const plat::script::PageCall& call : calls.calls) {
      std::string text = Utf8(call.object) + "." + Utf8(call.member) + "(";
      for (size_t a = 0; a < call.args.size(); ++a)
        text += (a ? ", " : "") + Describe(call.args[a]);
      text += ")";
      auto target = objects.find(call.object);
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
      Log("call " + name + ": " + text + " -> " + Hex(hr));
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
    Log("message box " + Utf8(boxes[i].caption) + ": " + Utf8(boxes[i].text));
  }
  prompts_seen_ = boxes.size();
}

void PageRunner::Paint() {
  std::vector<plat::web::CWebBrowser*> browsers{host_.p};
  for (CFrameProvider* frame : Frames()) {
    browsers.push_back(dynamic_cast<plat::web::CWebBrowser*>(frame->Browser()));
  }
  for (plat::web::CWebBrowser* web : browsers) {
    HWND window = nullptr;
    if (!web || FAILED(web->get_HWND(&window)) || !window) continue;
    SetPropW(window, kBrowserProp, web);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BrowserPaintProc));
  }
  plat::win::PaintWindowTree(top_);
}
