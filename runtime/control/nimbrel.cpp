// The runtime control: its properties, its window and the window's set-up and teardown.
#include "runtime/control/nimbrel.h"

#include <atomic>

#include "platform/com/class_registry.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/sys/prompt.h"
#include "platform/sys/thread.h"
#include "platform/web/page.h"
#include "platform/win/message_queue.h"
#include "platform/win/object_window.h"
#include "platform/win/window.h"
#include "runtime/base/path_tree.h"
#include "runtime/base/sys_helper.h"
#include "runtime/control/window_hook.h"
#include "runtime/frames/frame_registry.h"
#include "runtime/http/http_wire.h"

namespace {

using Self = CNimbrel;
namespace d = plat::disp;

constexpr char16_t kCreateFailedText[] = u"Failed Create Nimbrel\r\n";
constexpr char16_t kManagerFailedText[] = u"Failed CreateNimbrel Ptree";
// AttachWindow's answer when the control's window is registered already.
constexpr int kAlreadyAttached = 8;

// Process-wide values: live controls, and the browser generation read by the first control.
std::atomic<int> g_live_controls{0};
std::atomic<int> g_browser_major{0};

std::u16string_view View(BSTR text) { return plat::BstrView(text); }

HRESULT CopyText(const plat::CComBSTR& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.Copy();
  return S_OK;
}

// A property of an object read by name as an object; null when any step fails.
plat::CComPtr<IDispatch> ObjectProperty(IDispatch* from, std::u16string_view name) {
  plat::CComPtr<IDispatch> out;
  if (!from) return out;
  plat::CComVariant v;
  if (FAILED(plat::DispatchCallByName(from, name, DISPATCH_PROPERTYGET, {}, &v))) return out;
  if (v.vt == VT_DISPATCH) out = v.pdispVal;
  return out;
}

// A property of an object read by name as text; empty when it cannot be read.
std::u16string TextProperty(IDispatch* from, std::u16string_view name) {
  plat::CComVariant v;
  if (!from || FAILED(plat::DispatchCallByName(from, name, DISPATCH_PROPERTYGET, {}, &v)) ||
      FAILED(VariantChangeType(&v, &v, 0, VT_BSTR)) || !v.bstrVal) {
    return {};
  }
  return std::u16string(View(v.bstrVal));
}

void RegisterWindowClass() {
  plat::win::RegisterObjectWindowClass<&CNimbrel::OnMessage, INimbrel>(kNimbrelWindowClass,
                                                                       nullptr);
}

}  // namespace

// ---- Construction and destruction -------------------------------------------------------

CNimbrel::CNimbrel() : events_(points_.Add<IDispatch>(DIID__INimbrelEvents, this)) {
  ++g_live_controls;
  // What the framework does right after construction: the browser generation, read once
  // for the process and kept by every control.
  browser_major_ = CSysHelper::GetIeMajorVersion();
  g_browser_major = browser_major_;
  RegisterWindowClass();
}

CNimbrel::~CNimbrel() {
  if (registered_thread_ && browser_major_ > 6) {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    if (std::shared_ptr<CPathTree> tree = GetSharedRegistry()) {
      std::u16string path = std::u16string(u"/") + kNimbrelThreadNode;
      tree->RemoveByPath(path.c_str(), RegistryHexName(registered_thread_).c_str());
    }
  }
  if (counted_) --g_live_controls;
  counted_ = false;
  if (client_area_mode_ && hwnd_ && IsWindow(hwnd_)) {
    DestroyWindow(hwnd_);  // its WM_DESTROY runs the teardown
  }
  Teardown();
  // Windows made for this control that outlive it (a client area's window made after the
  // set-up) would call into a freed object: they go with it.
  for (HWND window : std::vector<HWND>(windows_)) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (IsWindow(window)) DestroyWindow(window);
  }
  outer_window_.Release();
}

int CNimbrel::LiveControls() { return g_live_controls.load(); }
HHOOK CNimbrel::WindowHook() { return RuntimeHook(); }

std::span<const plat::DispMember<CNimbrel>> CNimbrel::DispMembers() {
  static const plat::DispMember<Self> kMembers[] = {
      {u"src", DISPID_NIMBREL_src, d::kProp, d::Prop<&Self::get_src, &Self::put_src>},
      {u"port", DISPID_NIMBREL_port, d::kProp, d::Prop<&Self::get_port, &Self::put_port>},
      {u"TransMap", DISPID_NIMBREL_TransMap, d::kProp,
       d::Prop<&Self::get_TransMap, &Self::put_TransMap>},
      {u"BrokerType", DISPID_NIMBREL_BrokerType, d::kProp,
       d::Prop<&Self::get_BrokerType, &Self::put_BrokerType>},
      {u"Provider", DISPID_NIMBREL_Provider, d::kGet, d::Get<&Self::ScriptProvider>},
      {u"OuterWindow", DISPID_NIMBREL_OuterWindow, d::kProp,
       d::Prop<&Self::ScriptOuterWindow, &Self::put_OuterWindow>},
      {u"CreateClientArea", DISPID_NIMBREL_CreateClientArea, d::kMethod,
       d::Method<&Self::ScriptCreateClientArea, d::OptionalArgs>},
      {u"CloseClientArea", DISPID_NIMBREL_CloseClientArea, d::kMethod,
       d::Method<&Self::CloseClientArea>},
  };
  return kMembers;
}

HRESULT CNimbrel::ScriptProvider(VARIANT* out) {
  IDispatch* provider = nullptr;
  HRESULT hr = get_Provider(&provider);
  return DispatchResult(hr, provider, out);
}

HRESULT CNimbrel::ScriptOuterWindow(VARIANT* out) {
  IDispatch* window = nullptr;
  HRESULT hr = get_OuterWindow(&window);
  return DispatchResult(hr, window, out);
}

HRESULT CNimbrel::ScriptCreateClientArea(BSTR url, BSTR title, VARIANT parent) {
  return CreateClientArea(url, title, &parent);
}

std::span<const plat::ControlProperty> CNimbrel::PropertyMap() {
  using Kind = plat::ControlProperty::Kind;
  static const plat::ControlProperty kMap[] = {
      {u"_cx", 0, VT_UI4, Kind::kExtentX},
      {u"_cy", 0, VT_UI4, Kind::kExtentY},
      {u"src", DISPID_NIMBREL_src, VT_BSTR},
      {u"port", DISPID_NIMBREL_port, VT_I4},
      {u"TransMap", DISPID_NIMBREL_TransMap, VT_BSTR},
      {u"BrokerType", DISPID_NIMBREL_BrokerType, VT_BSTR},
  };
  return kMap;
}

HRESULT CNimbrel::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (SUCCEEDED(FindControlConnectionPoint(iid, point))) return S_OK;
  return points_.Find(iid, point);
}

// ---- Properties -----------------------------------------------------------------------------

HRESULT CNimbrel::get_src(BSTR* pVal) { return CopyText(src_, pVal); }

HRESULT CNimbrel::put_src(BSTR newVal) {
  src_ = plat::CComBSTR(View(newVal));
  if (!newVal) src_.Attach(nullptr);
  return S_OK;
}

HRESULT CNimbrel::get_port(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = BrokerPort();
  return S_OK;
}

HRESULT CNimbrel::put_port(LONG newVal) {
  SetBrokerPort(static_cast<int>(newVal));
  return S_OK;
}

HRESULT CNimbrel::get_TransMap(BSTR* pVal) { return CopyText(transmap_, pVal); }

HRESULT CNimbrel::put_TransMap(BSTR newVal) {
  transmap_ = plat::CComBSTR(View(newVal));
  if (!newVal) transmap_.Attach(nullptr);
  return S_OK;
}

HRESULT CNimbrel::get_BrokerType(BSTR* pVal) { return CopyText(broker_type_, pVal); }

HRESULT CNimbrel::put_BrokerType(BSTR newVal) {
  broker_type_ = plat::CComBSTR(View(newVal));
  if (!newVal) broker_type_.Attach(nullptr);
  SelectBrokerHost(View(newVal));
  return S_OK;
}

HRESULT CNimbrel::get_Provider(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!provider_) return E_NOINTERFACE;
  return provider_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CNimbrel::put_OuterWindow(IDispatch* newVal) {
  plat::CComPtr<IDispatch> window;
  if (newVal) newVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&window.p));
  if (manager_) {
    manager_->SetOuterWindow(window.p);
  } else {
    outer_window_ = window;
  }
  return S_OK;
}

HRESULT CNimbrel::get_OuterWindow(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  IDispatch* window = manager_ ? manager_->OuterWindow() : outer_window_.p;
  if (window) window->AddRef();
  *pVal = window;
  return S_OK;
}

// ---- Client area ----------------------------------------------------------------------------

HRESULT CNimbrel::CreateClientArea(BSTR bstrURL, BSTR bstrTitle, VARIANT* varByRef) {
  HWND parent = nullptr;
  if (varByRef && varByRef->vt == VT_BYREF) {
    parent = static_cast<HWND>(varByRef->byref);
  } else if (varByRef && varByRef->vt == VT_DISPATCH && varByRef->pdispVal) {
    // The object lends its client site: the control is then sited where that object is.
    if (auto ole = plat::ComQuery<IOleObject>(varByRef->pdispVal)) {
      plat::CComPtr<IOleClientSite> site;
      if (SUCCEEDED(ole->GetClientSite(&site.p)) && site) SetClientSite(site);
    }
  }
  put_src(bstrURL);
  client_area_.reset();
  auto area = std::make_unique<CClientArea>();
  if (!area->CreateAreaWindow(kNimbrelWindowClass, parent, bstrTitle, this)) return E_FAIL;
  client_area_ = std::move(area);
  client_area_mode_ = true;
  return S_OK;
}

HRESULT CNimbrel::CloseClientArea() {
  client_area_.reset();
  SetClientSite(nullptr);
  if (hwnd_) SendMessageW(hwnd_, WM_CLOSE, 0, 0);
  return S_OK;
}

// ---- The control's window -------------------------------------------------------------------

HWND CNimbrel::CreateControlWindow(HWND parent, LPCRECT position) {
  RECT r = position ? *position : RECT{0, 0, 0, 0};
  HWND hwnd =
      CreateWindowExW(0, kNimbrelWindowClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r.left,
                      r.top, r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, this);
  return hwnd;
}

void CNimbrel::MoveControlWindow(const RECTL& position) {
  if (hwnd_ && IsWindow(hwnd_)) {
    MoveWindow(hwnd_, position.left, position.top, position.right - position.left,
               position.bottom - position.top, TRUE);
  }
}

void CNimbrel::DestroyControlWindow() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

LRESULT CNimbrel::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_NCCREATE:
      windows_.push_back(hwnd);
      *handled = false;
      return 0;
    case WM_NCDESTROY:
      std::erase(windows_, hwnd);
      *handled = false;
      return 0;
    case WM_CREATE:
      return OnCreate(hwnd);
    case WM_DESTROY:
      if (hwnd == hwnd_) Teardown();
      *handled = false;
      return 0;
    case WM_SIZE:
      if (hwnd == hwnd_) OnSize();
      *handled = false;
      return 0;
    case WM_MOUSEACTIVATE:
      OnMouseActivate();
      return lParam;  // the message's own lParam goes back as the answer
    case kFrameCloseMessage:
      if (manager_) manager_->CloseFrameWindow(reinterpret_cast<HWND>(lParam));
      return 0;
    case kFrameEventMessage:
      // The message's lParam is the event's subject (a frame's name) or 0: the provider's
      // event dispatcher takes both, where _EventProxy would read it as a number from script.
      return provider_object_
                 ? provider_object_->FireFrameEvent(static_cast<LONG>(wParam), lParam, 0)
                 : 0;
    case kNimbrelQuietMessage1:
    case kNimbrelQuietMessage2:
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

LRESULT CNimbrel::OnCreate(HWND hwnd) {
  if (setup_done_) return 0;  // a second WM_CREATE (a client area's window) does nothing
  setup_result_ = SetUp(hwnd);
  return SUCCEEDED(setup_result_) ? 0 : -1;
}

HRESULT CNimbrel::SetUp(HWND hwnd) {
  hwnd_ = hwnd;
  // 1. A child window without a caption, clipping its siblings.
  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  style = (style & ~static_cast<LONG>(WS_CAPTION | WS_CLIPCHILDREN)) |
          static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS);
  SetWindowLongW(hwnd, GWL_STYLE, style);
  // 2, 3. The root frame provider.
  plat::CComPtr<IFrameProvider> provider;
  HRESULT hr =
      CoCreateInstance(CLSID_FrameProvider, nullptr, CLSCTX_INPROC_SERVER,
                       plat::iid_of<IFrameProvider>(), reinterpret_cast<void**>(&provider));
  if (FAILED(hr) || !provider) {
    MessageBoxW(hwnd, kCreateFailedText, u"", MB_OK);
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  provider_ = provider;
  provider_object_ = dynamic_cast<CFrameProvider*>(provider.p);
  if (provider_object_) provider_object_->SetLiveControlCount(g_live_controls.load());
  // 4. The frame manager, registered under the control's window.
  manager_ = std::make_unique<CFrameManager>();
  int attached = manager_->AttachWindow(hwnd, provider_);
  if (attached != 0 && attached != kAlreadyAttached) {
    MessageBoxW(hwnd, kManagerFailedText, u"", MB_OK);
    manager_.reset();
    provider_->_ResouceFree();
    provider_.Release();
    provider_object_ = nullptr;
    return E_FAIL;
  }
  // 5. The thread, registered for the content filter of later browser generations.
  if (browser_major_ > 6) {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    if (std::shared_ptr<CPathTree> tree = GetSharedRegistry()) {
      std::u16string path = std::u16string(u"/") + kNimbrelThreadNode;
      DWORD thread = GetCurrentThreadId();
      int r = tree->InsertByPath(path.c_str(), RegistryHexName(thread).c_str(), nullptr, 0, 0);
      if (r == kPathOk || r == kPathEntryExists) registered_thread_ = thread;
    }
  }
  // 6. An outer window set before the set-up moves into the manager.
  if (outer_window_) {
    manager_->SetOuterWindow(outer_window_);
    outer_window_.Release();
  }
  // 7, 8. The host page's location and the base URL.
  plat::CComPtr<IDispatch> page_window;
  ReadHostPage(&page_window.p);
  // 9. The process-wide mapping table (its failures are shown and do not stop the set-up).
  manager_->LoadPlexMap(transmap_.m_str, base_url_.c_str());
  // 10. The provider's connection.
  ConnectProvider(page_window);
  // 11. The window hook, one per process.
  hook_ = InstallRuntimeHook();
  // 12. The provider's window is the manager's main window and first in its order.
  HWND main = provider_object_ ? provider_object_->FrameWindowHandle() : hwnd;
  if (!main) main = hwnd;
  manager_->SetMainWindow(main);
  if (manager_->GetTopWindow() != main) manager_->PushWindow(main, manager_->RegistryNode());
  // 13. Script hears that the runtime is there.
  plat::FireDispatchEvent(events_->sinks(), DISPID_NIMBREL_OnCreateComplete,
                          std::span<const VARIANT>());
  setup_done_ = true;
  return S_OK;
}

void CNimbrel::ReadHostPage(IDispatch** page_window) {
  base_url_.clear();
  page_location_.Attach(nullptr);
  IOleClientSite* site = ClientSite();
  plat::CComPtr<IDispatch> document;
  if (plat::web::ClientSite* page = plat::web::ClientSite::FromSite(site);
      page && page->GetDocument()) {
    document = page->GetDocument()->Dispatch();
  } else if (site) {
    plat::CComPtr<IUnknown> container;
    if (SUCCEEDED(site->GetContainer(&container.p)) && container) {
      document = plat::ComQuery<IDispatch>(container.p);
    }
  }
  if (!document) return;
  plat::CComPtr<IDispatch> window = ObjectProperty(document, u"parentWindow");
  if (window) {
    put_OuterWindow(window);
    *page_window = window.Detach();
  }
  plat::CComPtr<IDispatch> location = ObjectProperty(document, u"location");
  if (!location) location = ObjectProperty(*page_window, u"location");
  if (!location) return;
  std::u16string href = TextProperty(location, u"href");
  page_location_ = plat::CComBSTR(href);
  std::u16string protocol = TextProperty(location, u"protocol");
  std::u16string port = TextProperty(location, u"port");
  std::u16string hostname = TextProperty(location, u"hostname");
  std::u16string pathname = TextProperty(location, u"pathname");
  base_url_ = protocol + u"//" + hostname + (port.empty() ? u"" : u":" + port) + pathname;
}

void CNimbrel::ConnectProvider(IDispatch* page_window) {
  provider_->Initialize(reinterpret_cast<unsigned char*>(manager_.get()), hwnd_);
  if (plat::CComPtr<IDispatch> parent = ObjectProperty(page_window, u"parent")) {
    provider_->_SetStartRoot(parent);
  }
  provider_->AttachProvider();
  if (provider_object_) {
    // A form document this runtime's frames show unconverted stays an empty page rather
    // than starting another runtime inside the frame.
    if (auto* web = dynamic_cast<plat::web::CWebBrowser*>(provider_object_->Browser())) {
      web->SetFullPageHandlers(false);
    }
  }
  if (page_location_) provider_->put_BaseLocation(page_location_);
  provider_->put_srcUrl(src_);
  PostMessageW(hwnd_, WM_SETFOCUS, 0, 0);
}

void CNimbrel::OnSize() {
  if (!provider_) return;
  RECT r{0, 0, 0, 0};
  if (client_area_ && client_area_->GetAreaRect(&r)) {
    WINDOWPLACEMENT placement;
    GetWindowPlacement(hwnd_, &placement);
    placement.rcNormalPosition = r;
    SetWindowPlacement(hwnd_, &placement);
  } else {
    GetWindowRect(hwnd_, &r);
  }
  plat::DispatchCallByName(
      provider_, u"_OnSizeFrame", DISPATCH_METHOD,
      {plat::CComVariant(LONG{r.left}), plat::CComVariant(LONG{r.top}),
       plat::CComVariant(LONG{r.right - r.left}), plat::CComVariant(LONG{r.bottom - r.top})},
      nullptr);
}

void CNimbrel::OnMouseActivate() {
  if (!provider_object_ || !manager_) return;
  HWND window = provider_object_->FrameWindowHandle();
  SendMessageW(window, WM_SETFOCUS, 0, 0);
  manager_->ActivateWindow(window);
}

void CNimbrel::Teardown() {
  client_area_.reset();
  if (g_live_controls.load() <= 0) RemoveRuntimeHook();
  manager_.reset();
  if (provider_) {
    provider_->_ResouceFree();
    provider_.Release();
  }
  provider_object_ = nullptr;
  src_.Attach(nullptr);
  transmap_.Attach(nullptr);
}
