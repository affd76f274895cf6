// The frame provider: connection, browser hosting, navigation, page binding, events and the
// creation and closing of frames and dialog frames.
#include "runtime/frames/frame_provider.h"

#include <cstring>

#include "platform/com/class_registry.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/com/object_with_site.h"
#include "platform/sys/prompt.h"
#include "platform/sys/thread.h"
#include "platform/web/url.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "runtime/base/sys_helper.h"
#include "runtime/frames/frame_events.h"
#include "runtime/frames/frame_manager.h"
#include "runtime/frames/navigation.h"

namespace {

using Self = CFrameProvider;
namespace d = plat::disp;

constexpr std::u16string_view kAboutBlank = u"about:blank";
constexpr WCHAR kShowPath[] = u"/WINFORMAT/Show";
constexpr WCHAR kStylePath[] = u"/WINFORMAT/Style";
constexpr WCHAR kFramePath[] = u"/WINFORMAT/Frame";
constexpr WCHAR kEventPath[] = u"/WINFORMAT/Event";
constexpr int kFrameIdLimit = 64;
constexpr int kEventNameLimit = 16;
constexpr UINT kShowDefault = 5;  // SHOW
constexpr LONG kDialogDefaultWidth = 400;
constexpr LONG kDialogDefaultHeight = 300;
constexpr std::u16string_view kRegisterOpener =
    u"function _self_register(opener_window) {opener = opener_window;}";

// Handler slots by event value: OnClose 1, OnCreate 2, OnDoc 4, OnError 3, OnWinStat 8.
int SlotOf(LONG value) {
  switch (value) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 3: return 3;
    case 8: return 4;
    default: return -1;
  }
}

struct EventRoute {
  LONG handler_value;         // the event value of the handler it goes to
  const char16_t* state;      // the second argument, or null (only the name)
};
// By event type; types without a route do nothing.
bool RouteOf(LONG type, EventRoute* route) {
  switch (type) {
    case kFrameEventClose: *route = {1, nullptr}; return true;
    case kFrameEventCreate: *route = {2, nullptr}; return true;
    case kFrameEventError: *route = {3, u""}; return true;
    case kFrameEventRegistered: *route = {4, u"registered"}; return true;
    case kFrameEventDocEnd: *route = {4, u"end"}; return true;
    case kFrameEventDocBegin: *route = {4, u"begin"}; return true;
    case kFrameEventMinimize: *route = {8, u"minimize"}; return true;
    case kFrameEventMaximize: *route = {8, u"maximize"}; return true;
    case kFrameEventActivate: *route = {8, u"activate"}; return true;
    case kFrameEventDeactivate: *route = {8, u"deactivate"}; return true;
    case kFrameEventDocking: *route = {8, u"docking"}; return true;
    case kFrameEventRestore: *route = {8, u"restore"}; return true;
    case kFrameEventSize: *route = {8, u"size"}; return true;
    default: return false;
  }
}

std::u16string_view View(BSTR text) {
  return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// A property of an object reached by name; null when any step fails.
plat::CComPtr<IDispatch> GetObjectProperty(IDispatch* from, std::u16string_view name) {
  plat::CComPtr<IDispatch> out;
  if (!from) return out;
  plat::CComVariant v;
  if (FAILED(plat::DispatchCallByName(from, name, DISPATCH_PROPERTYGET, {}, &v))) return out;
  if (v.vt == VT_DISPATCH) out = v.pdispVal;
  return out;
}

// The script object of a page window: window.document.Script.
plat::CComPtr<IDispatch> PageScript(IDispatch* window) {
  return GetObjectProperty(GetObjectProperty(window, u"document").p, u"Script");
}

// Calls a function of the page's script by name; what it answers is not looked at.
void CallPageFunction(IDispatch* script, std::u16string_view name,
                      std::initializer_list<plat::CComVariant> args) {
  if (!script) return;
  DISPID id = 0;
  if (FAILED(plat::GetDispId(script, name, &id))) return;
  plat::DispatchCall(script, id, DISPATCH_METHOD, args, nullptr);
}

const VARIANT* Deref(const VARIANT* v) {
  while (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  return v;
}

}  // namespace

// ---- Object ---------------------------------------------------------------------------------

CFrameProvider::CFrameProvider() {
  RegisterFrameTemplates();
  FrameNavigationState();  // the content filter reads the frames' navigation state
}

CFrameProvider::~CFrameProvider() {
  _ResouceFree();
  browser_.Release();
}

std::span<const plat::DispMember<CFrameProvider>> CFrameProvider::DispMembers() {
  static const plat::DispMember<Self> kMembers[] = {
      {u"AttachProvider", DISPID_FP_AttachProvider, d::kMethod, d::Method<&Self::AttachProvider>},
      {u"CreateFrame", DISPID_FP_CreateFrame, d::kMethod,
       d::Method<&Self::ScriptCreateFrame, d::OptionalArgs>},
      {u"opener", DISPID_FP_opener, d::kGet, d::Get<&Self::ScriptOpener>},
      {u"window", DISPID_FP_window, d::kGet, d::Get<&Self::ScriptWindow>},
      {u"BaseLocation", DISPID_FP_BaseLocation, d::kProp,
       d::Prop<&Self::get_BaseLocation, &Self::put_BaseLocation>},
      {u"srcUrl", DISPID_FP_srcUrl, d::kProp, d::Prop<&Self::get_srcUrl, &Self::put_srcUrl>},
      {u"FrameID", DISPID_FP_FrameID, d::kGet, d::Get<&Self::get_FrameID>},
      {u"FrameShow", DISPID_FP_FrameShow, d::kMethod, d::Method<&Self::ScriptFrameShow, d::OptionalArgs>},
      {u"Title", DISPID_FP_Title, d::kProp, d::Prop<&Self::get_Title, &Self::put_Title>},
      {u"CloseFrame", DISPID_FP_CloseFrame, d::kMethod, d::Method<&Self::CloseFrame>},
      {u"SetEvent", DISPID_FP_SetEvent, d::kMethod, d::Method<&Self::SetEvent, d::OptionalArgs>},
      {u"CloseFrameAll", DISPID_FP_CloseFrameAll, d::kMethod, d::Method<&Self::CloseFrameAll>},
      {u"FrameModify", DISPID_FP_FrameModify, d::kMethod,
       d::Method<&Self::ScriptFrameModify, d::OptionalArgs>},
      {u"EventChainEnable", DISPID_FP_EventChainEnable, d::kProp,
       d::Prop<&Self::get_EventChainEnable, &Self::put_EventChainEnable, true>},
      {u"NavigateLock", DISPID_FP_NavigateLock, d::kProp,
       d::Prop<&Self::get_NavigateLock, &Self::put_NavigateLock, true>},
      {u"MsgBox", DISPID_FP_MsgBox, d::kMethod, d::Method<&Self::MsgBox, d::OptionalArgs>},
      {u"GetFrame", DISPID_FP_GetFrame, d::kMethod, d::Get<&Self::ScriptGetFrame, false, d::OptionalArgs>},
      {u"SizeEventEnable", DISPID_FP_SizeEventEnable, d::kProp,
       d::Prop<&Self::get_SizeEventEnable, &Self::put_SizeEventEnable, true>},
      {u"_EventProxy", DISPID_FP_EventProxy, d::kMethod, d::Method<&Self::_EventProxy>},
      {u"_SetStartRoot", DISPID_FP_SetStartRoot, d::kMethod, d::Method<&Self::_SetStartRoot>},
      {u"OuterWindow", DISPID_FP_OuterWindow, d::kProp,
       d::Prop<&Self::ScriptOuterWindow, &Self::put_OuterWindow>},
      {u"StopLoad", DISPID_FP_StopLoad, d::kMethod, d::Method<&Self::StopLoad>},
      {u"CreateDialogFrame", DISPID_FP_CreateDialogFrame, d::kMethod,
       d::Method<&Self::ScriptCreateDialogFrame, d::OptionalArgs>},
      {u"CloseMasterFrame", DISPID_FP_CloseMasterFrame, d::kMethod,
       d::Method<&Self::CloseMasterFrame>},
      {u"FHWND", DISPID_FP_FHWND, d::kGet, d::Get<&Self::get_FHWND>},
      {u"CreateDialogFrame2", DISPID_FP_CreateDialogFrame2, d::kGet,
       d::Get<&Self::ScriptCreateDialogFrame2, false, d::OptionalArgs>},
      {u"SetReturnValue", DISPID_FP_SetReturnValue, d::kMethod,
       d::Method<&Self::SetReturnValue, d::OptionalArgs>},
      // Frame lookup and provider services.
      {u"Provider", DISPID_FP_Provider, d::kGet,
       d::Get<&Self::ScriptProvider, false, d::OptionalArgs>},
      {u"EnableGlobalID", DISPID_FP_EnableGlobalID, d::kProp,
       d::Prop<&Self::get_EnableGlobalID, &Self::put_EnableGlobalID, true>},
      {u"CreateSessionProvider", DISPID_FP_CreateSessionProvider, d::kMethod,
       d::Method<&Self::CreateSessionProvider, d::OptionalArgs>},
      {u"CallSessionScript", DISPID_FP_CallSessionScript, d::kMethod,
       d::Get<&Self::ScriptCallSessionScript, false, d::OptionalArgs>},
      {u"ExtProp", DISPID_FP_ExtProp, d::kProp,
       d::Prop<&Self::get_ExtProp, &Self::put_ExtProp, false, d::OptionalArgs>},
      {u"IEControlView", DISPID_FP_IEControlView, d::kProp,
       d::Prop<&Self::get_IEControlView, &Self::put_IEControlView, true, d::OptionalArgs>},
      // Placement, docking and arrangement.
      {u"ChildWndCollection", DISPID_FP_ChildWndCollection, d::kMethod,
       d::Method<&Self::ChildWndCollection>},
      {u"item", DISPID_FP_item, d::kGet, d::Get<&Self::ScriptItem>},
      {u"DeleteCollection", DISPID_FP_DeleteCollection, d::kMethod,
       d::Method<&Self::DeleteCollection>},
      {u"CollectionLength", DISPID_FP_CollectionLength, d::kGet,
       d::Get<&Self::get_CollectionLength>},
      {u"ShowMaxCaption", DISPID_FP_ShowMaxCaption, d::kProp,
       d::Prop<&Self::get_ShowMaxCaption, &Self::put_ShowMaxCaption, true>},
      {u"ActiveFrame", DISPID_FP_ActiveFrame, d::kGet, d::Get<&Self::ScriptActiveFrame>},
      {u"SortFrame", DISPID_FP_SortFrame, d::kMethod, d::Method<&Self::SortFrame, d::OptionalArgs>},
      {u"XPos", DISPID_FP_XPos, d::kProp, d::Prop<&Self::get_XPos, &Self::ScriptPutXPos>},
      {u"YPos", DISPID_FP_YPos, d::kProp, d::Prop<&Self::get_YPos, &Self::ScriptPutYPos>},
      {u"Width", DISPID_FP_Width, d::kProp, d::Prop<&Self::get_Width, &Self::ScriptPutWidth>},
      {u"Height", DISPID_FP_Height, d::kProp, d::Prop<&Self::get_Height, &Self::ScriptPutHeight>},
      {u"_OnSizeFrame", DISPID_FP_OnSizeFrame, d::kMethod, d::Method<&Self::_OnSizeFrame>},
      {u"_ModifyDocking", DISPID_FP_ModifyDocking, d::kMethod, d::Method<&Self::_ModifyDocking>},
      {u"DockingLeft", DISPID_FP_DockingLeft, d::kMethod, d::Method<&Self::DockingLeft>},
      {u"DockingRight", DISPID_FP_DockingRight, d::kMethod, d::Method<&Self::DockingRight>},
      {u"DockingTop", DISPID_FP_DockingTop, d::kMethod, d::Method<&Self::DockingTop>},
      {u"DockingBottom", DISPID_FP_DockingBottom, d::kMethod, d::Method<&Self::DockingBottom>},
      {u"DockingSizeTop", DISPID_FP_DockingSizeTop, d::kProp,
       d::Prop<&Self::get_DockingSizeTop, &Self::put_DockingSizeTop>},
      {u"DockingSizeBottom", DISPID_FP_DockingSizeBottom, d::kProp,
       d::Prop<&Self::get_DockingSizeBottom, &Self::put_DockingSizeBottom>},
      {u"DockingSizeLeft", DISPID_FP_DockingSizeLeft, d::kProp,
       d::Prop<&Self::get_DockingSizeLeft, &Self::put_DockingSizeLeft>},
      {u"DockingSizeRight", DISPID_FP_DockingSizeRight, d::kProp,
       d::Prop<&Self::get_DockingSizeRight, &Self::put_DockingSizeRight>},
      {u"FrameLock", DISPID_FP_FrameLock, d::kProp,
       d::Prop<&Self::get_FrameLock, &Self::put_FrameLock, true>},
      {u"WindowResize", DISPID_FP_WindowResize, d::kMethod, d::Method<&Self::WindowResize>},
      {u"SetPlacement", DISPID_FP_SetPlacement, d::kMethod, d::Method<&Self::SetPlacement>},
      {u"SortFrameEx", DISPID_FP_SortFrameEx, d::kMethod,
       d::Method<&Self::SortFrameEx, d::OptionalArgs>},
      {u"ZIndex", DISPID_FP_ZIndex, d::kGet, d::Get<&Self::get_ZIndex>},
      // Key maps and tab groups.
      {u"AddTabGroup", DISPID_FP_AddTabGroup, d::kMethod,
       d::Method<&Self::AddTabGroup, d::OptionalArgs>},
      {u"DelTabGroup", DISPID_FP_DelTabGroup, d::kMethod,
       d::Method<&Self::DelTabGroup, d::OptionalArgs>},
      {u"ClearTabGroup", DISPID_FP_ClearTabGroup, d::kMethod, d::Method<&Self::ClearTabGroup>},
      {u"TabIndex", DISPID_FP_TabIndex, d::kProp,
       d::Prop<&Self::get_TabIndex, &Self::put_TabIndex, false, d::OptionalArgs>},
      {u"ClearTabIndex", DISPID_FP_ClearTabIndex, d::kMethod, d::Method<&Self::ClearTabIndex>},
      {u"ActiveTabGroup", DISPID_FP_ActiveTabGroup, d::kProp,
       d::Prop<&Self::get_ActiveTabGroup, &Self::put_ActiveTabGroup, false, d::OptionalArgs>},
      {u"AddKeyMap", DISPID_FP_AddKeyMap, d::kMethod, d::Method<&Self::AddKeyMap, d::OptionalArgs>},
      {u"DelKeyMap", DISPID_FP_DelKeyMap, d::kMethod, d::Method<&Self::DelKeyMap, d::OptionalArgs>},
      {u"ClearKeyMap", DISPID_FP_ClearKeyMap, d::kMethod, d::Method<&Self::ClearKeyMap>},
      {u"AddGlobalKeyMap", DISPID_FP_AddGlobalKeyMap, d::kMethod,
       d::Method<&Self::AddGlobalKeyMap, d::OptionalArgs>},
      {u"DelGlobalKeyMap", DISPID_FP_DelGlobalKeyMap, d::kMethod,
       d::Method<&Self::DelGlobalKeyMap, d::OptionalArgs>},
      {u"ClearGlobalKeyMap", DISPID_FP_ClearGlobalKeyMap, d::kMethod,
       d::Method<&Self::ClearGlobalKeyMap>},
      {u"TabKeyForwardDefine", DISPID_FP_TabKeyForwardDefine, d::kMethod,
       d::Method<&Self::TabKeyForwardDefine, d::OptionalArgs>},
      {u"TabKeyBackwardDefine", DISPID_FP_TabKeyBackwardDefine, d::kMethod,
       d::Method<&Self::TabKeyBackwardDefine, d::OptionalArgs>},
      // Framesets.
      {u"CreateFrameset", DISPID_FP_CreateFrameset, d::kGet,
       d::Get<&Self::ScriptCreateFrameset, false, d::OptionalArgs>},
      {u"size", DISPID_FP_size, d::kProp, d::Prop<&Self::get_size, &Self::put_size>},
      {u"FramesetInterface", DISPID_FP_FramesetInterface, d::kGet,
       d::Get<&Self::ScriptFramesetInterface>},
      {u"_IsFramesetWindow", DISPID_FP_IsFramesetWindow, d::kMethod,
       d::Method<&Self::_IsFramesetWindow>},
      // Caption buttons, title icon and public data.
      {u"SetInnerData", DISPID_FP_SetInnerData, d::kMethod,
       d::Method<&Self::SetInnerData, d::OptionalArgs>},
      {u"DeleteInnerData", DISPID_FP_DeleteInnerData, d::kMethod,
       d::Method<&Self::DeleteInnerData, d::OptionalArgs>},
      {u"SetTitleIcon", DISPID_FP_SetTitleIcon, d::kMethod,
       d::Method<&Self::SetTitleIcon, d::OptionalArgs>},
      {u"SetImgAction", DISPID_FP_SetImgAction, d::kMethod,
       d::Method<&Self::ScriptSetImgAction, d::OptionalArgs>},
  };
  return kMembers;
}

HRESULT CFrameProvider::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_error) {
  if (HRESULT hr = S_OK;
      InvokeDynamic(id, riid, lcid, flags, params, result, excepinfo, arg_error, &hr)) {
    return hr;
  }
  switch (id) {
    case DISPID_BEFORENAVIGATE2:
      OnBeforeNavigate(params);
      return S_OK;
    case DISPID_DOCUMENTCOMPLETE:
      OnDocumentComplete();
      return S_OK;
    case DISPID_WINDOWCLOSING:
      Close();
      return S_OK;
    default:
      break;
  }
  return plat::DispatchImpl<CFrameProvider, IFrameProvider>::Invoke(id, riid, lcid, flags, params,
                                                                   result, excepinfo, arg_error);
}

HRESULT CFrameProvider::QueryOtherInterface(REFIID riid, void** object) {
  // The browser's events arrive at the provider's IDispatch.
  if (riid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
  *object = static_cast<IDispatch*>(static_cast<IFrameProvider*>(this));
  return S_OK;
}

HRESULT RegisterFrameProvider() {
  return plat::RegisterComClassOf<CFrameProvider>(CLSID_FrameProvider, kFrameProviderProgId,
                                                  u"Korvane.MDIHandler", u"MDIHandler Class");
}

// ---- Script entries: arguments that script left out arrive as no argument ----------------

namespace {
VARIANT* Given(VARIANT& v) {
  return v.vt == VT_EMPTY || (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND) ? nullptr : &v;
}
}  // namespace

HRESULT CFrameProvider::ScriptCreateFrame(BSTR id, BSTR src, BSTR title, VARIANT x, VARIANT y,
                                          VARIANT cx, VARIANT cy, VARIANT type, VARIANT style,
                                          VARIANT show, SHORT chain) {
  return CreateFrame(id, src, title, Given(x), Given(y), Given(cx), Given(cy), Given(type),
                     Given(style), Given(show), chain);
}

HRESULT DispatchResult(HRESULT hr, IDispatch* object, VARIANT* out) {
  if (!out) {
    if (object) object->Release();
    return E_POINTER;
  }
  VariantInit(out);
  if (object) {
    out->vt = VT_DISPATCH;
    out->pdispVal = object;
  }
  return hr;
}

HRESULT CFrameProvider::ScriptOpener(VARIANT* out) {
  IDispatch* d = nullptr;
  HRESULT hr = get_opener(&d);
  return DispatchResult(hr, d, out);
}

HRESULT CFrameProvider::ScriptWindow(VARIANT* out) {
  IDispatch* d = nullptr;
  HRESULT hr = get_window(&d);
  return DispatchResult(hr, d, out);
}

HRESULT CFrameProvider::ScriptOuterWindow(VARIANT* out) {
  IDispatch* d = nullptr;
  HRESULT hr = get_OuterWindow(&d);
  return DispatchResult(hr, d, out);
}

HRESULT CFrameProvider::ScriptGetFrame(VARIANT window, VARIANT* out) {
  IDispatch* d = nullptr;
  HRESULT hr = GetFrame(window, &d);
  return DispatchResult(hr, d, out);
}

HRESULT CFrameProvider::ScriptFrameShow(VARIANT show) { return FrameShow(Given(show)); }

HRESULT CFrameProvider::ScriptFrameModify(VARIANT remove, VARIANT add) {
  return FrameModify(Given(remove), Given(add));
}

HRESULT CFrameProvider::ScriptCreateDialogFrame(BSTR id, BSTR src, BSTR title, VARIANT x,
                                                VARIANT y, VARIANT cx, VARIANT cy, VARIANT type) {
  return CreateDialogFrame(id, src, title, Given(x), Given(y), Given(cx), Given(cy), Given(type));
}

HRESULT CFrameProvider::ScriptCreateDialogFrame2(BSTR id, BSTR src, BSTR title, VARIANT x,
                                                 VARIANT y, VARIANT cx, VARIANT cy, VARIANT type,
                                                 VARIANT* result) {
  return get_CreateDialogFrame2(id, src, title, Given(x), Given(y), Given(cx), Given(cy),
                                Given(type), result);
}

// ---- Connection -----------------------------------------------------------------------------

HRESULT CFrameProvider::Initialize(unsigned char* pEnvManager, HWND hWnd) {
  manager_ = reinterpret_cast<CFrameManager*>(pEnvManager);
  host_hwnd_ = hWnd;
  return S_OK;
}

HRESULT CFrameProvider::AttachProvider() {
  if (!frame_hwnd_) frame_hwnd_ = host_hwnd_;
  UnadviseBrowser();
  browser_.Release();
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, 0, IID_IDispatch,
                              reinterpret_cast<void**>(&browser_))) ||
      !browser_) {
    return kBrowserNotCreated;
  }
  // The browser lives in the frame window; its site is this provider, which its pages
  // reach as window.external.
  if (!IsWindow(frame_hwnd_)) return kBrowserNotAttached;
  if (auto* web = dynamic_cast<plat::web::CWebBrowser*>(browser_.p)) {
    web->SetHostWindow(frame_hwnd_);
    web->SetExternal(static_cast<IFrameProvider*>(this));
  } else if (auto with_site = plat::ComQuery<IObjectWithSite>(browser_.p)) {
    with_site->SetSite(static_cast<IFrameProvider*>(this));
  }
  if (auto container = plat::ComQuery<IConnectionPointContainer>(browser_.p)) {
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &browser_events_.p)) &&
        browser_events_ &&
        FAILED(browser_events_->Advise(static_cast<IFrameProvider*>(this), &event_cookie_))) {
      browser_events_.Release();  // no browser events: no navigation check
    }
  }
  return 0;
}

void CFrameProvider::FitBrowser() {
  auto* web = dynamic_cast<plat::web::CWebBrowser*>(browser_.p);
  HWND window = nullptr;
  if (!web || FAILED(web->get_HWND(&window)) || !IsWindow(window) || !IsWindow(frame_hwnd_)) return;
  RECT client{};
  GetClientRect(frame_hwnd_, &client);
  MoveWindow(window, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
}

void CFrameProvider::UnadviseBrowser() {
  if (browser_events_ && event_cookie_) browser_events_->Unadvise(event_cookie_);
  event_cookie_ = 0;
  browser_events_.Release();
}

HRESULT CFrameProvider::_ResouceFree() {
  if (freed_) return S_OK;
  freed_ = true;
  FreeLookupServices();
  ClearTabIndex();
  ClearKeyMap();
  if (frameset_) {
    frameset_->DetachOwner();  // script may hold it longer than this frame lives
    frameset_.Release();
  }
  if (frame_window_) {
    if (manager_) {
      manager_->RemoveWindow(frame_hwnd_);
      manager_->ActivateTop();
    }
    frame_window_.reset();
  }
  base_location_.Attach(nullptr);
  UnadviseBrowser();
  // The browser's pages let go of this provider as their window.external.
  if (auto* web = dynamic_cast<plat::web::CWebBrowser*>(browser_.p)) {
    web->SetExternal(nullptr);
  } else if (auto with_site = plat::ComQuery<IObjectWithSite>(browser_.p)) {
    with_site->SetSite(nullptr);
  }
  outer_window_.Release();
  DeleteCollection();
  for (IDispatch*& h : handlers_) {
    if (h) h->Release();
    h = nullptr;
  }
  start_root_.Release();
  // The buttons' actions are the page's functions: they go with the page.
  caption_buttons_.Clear();
  title_icon_.Release();
  return S_OK;
}

// ---- Navigation -----------------------------------------------------------------------------

HRESULT CFrameProvider::put_BaseLocation(BSTR value) {
  base_location_.Attach(nullptr);
  if (value) base_location_ = plat::CComBSTR(View(value));
  return S_OK;
}

HRESULT CFrameProvider::get_BaseLocation(BSTR* out) {
  if (!out || !base_location_) return S_FALSE;
  *out = SysAllocStringLen(base_location_, SysStringLen(base_location_));
  return S_OK;
}

HRESULT CFrameProvider::get_srcUrl(BSTR* out) {
  if (out && src_url_) *out = SysAllocStringLen(src_url_, SysStringLen(src_url_));
  return S_OK;
}

HRESULT CFrameProvider::get_FrameID(BSTR* out) {
  if (!out) return E_POINTER;
  *out = frame_id_ ? SysAllocStringLen(frame_id_, SysStringLen(frame_id_)) : nullptr;
  return S_OK;
}

void CFrameProvider::Navigate(std::u16string_view url) {
  plat::CComVariant zero(static_cast<LONG>(0));
  plat::DispatchCallByName(browser_, u"Navigate2", DISPATCH_METHOD,
                           {plat::CComVariant(url), zero, zero, zero, zero}, nullptr);
}

HRESULT CFrameProvider::put_srcUrl(BSTR value) {
  if (!browser_) return S_FALSE;
  src_url_.Attach(nullptr);
  std::u16string_view url = View(value);
  if (!url.empty() && url != kAboutBlank) {
    src_url_ = plat::CComBSTR(url);
    std::u16string combined =
        base_location_ ? plat::web::CombineUrl(View(base_location_), url) : std::u16string(url);
    if (combined.empty()) return E_INVALIDARG;
    base_location_ = plat::CComBSTR(combined);
    std::u16string marked = MarkedFrameUrl(combined, ThreadMarker(GetCurrentThreadId()));
    if (marked.empty()) {
      renavigations_ = 0;
      return S_FALSE;  // already requested by this thread's frames
    }
    Navigate(marked);
    return S_OK;
  }
  src_url_ = plat::CComBSTR(kAboutBlank);
  plat::CComVariant zero(static_cast<LONG>(0));
  if (SUCCEEDED(plat::DispatchCallByName(browser_, u"Navigate2", DISPATCH_METHOD,
                                         {plat::CComVariant(kAboutBlank), zero, zero, zero, zero},
                                         nullptr))) {
    WriteEmptyPage();
  }
  return S_OK;
}

void CFrameProvider::WriteEmptyPage() {
  plat::CComPtr<IDispatch> document = GetObjectProperty(browser_, u"Document");
  if (!document) return;
  plat::DispatchCallByName(document, u"write", DISPATCH_METHOD,
                           {plat::CComVariant(std::u16string_view(kEmptyFramePage))}, nullptr);
}

HRESULT CFrameProvider::StopLoad() {
  if (browser_) plat::DispatchCallByName(browser_, u"Stop", DISPATCH_METHOD, {}, nullptr);
  return S_OK;
}

HRESULT CFrameProvider::get_NavigateLock(VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = navigate_lock_;
  return S_OK;
}

HRESULT CFrameProvider::put_NavigateLock(VARIANT_BOOL value) {
  navigate_lock_ = value;
  if (!value) document_complete_ = 0;
  return S_OK;
}

void CFrameProvider::OnBeforeNavigate(DISPPARAMS* params) {
  FrameNavigationState().Begin(GetCurrentThreadId());
  if (!params || params->cArgs < 2) return;
  const VARIANT* url_arg = Deref(&params->rgvarg[params->cArgs - 2]);
  VARIANT* cancel_arg = &params->rgvarg[0];
  VARIANT_BOOL* cancel = cancel_arg->vt == (VT_BYREF | VT_BOOL) ? cancel_arg->pboolVal : nullptr;
  std::u16string url = url_arg && url_arg->vt == VT_BSTR ? std::u16string(View(url_arg->bstrVal))
                                                          : std::u16string();
  if (url != kAboutBlank) {
    switch (CheckNavigation(url, ThreadMarker(GetCurrentThreadId()), live_controls_,
                            &renavigations_)) {
      case NavigationVerdict::kIgnore:
        return;
      case NavigationVerdict::kRenavigate: {
        plat::CComBSTR again(url);
        put_srcUrl(again);
        if (cancel) *cancel = VARIANT_TRUE;
        return;
      }
      case NavigationVerdict::kProceed:
        break;
    }
  }
  ReleasePageWindow();
  if (navigate_lock_ && document_complete_ == 1 && cancel) *cancel = VARIANT_TRUE;
}

void CFrameProvider::ReleasePageWindow() {
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  WindowEntry* entry = FindWindowEntry(frame_hwnd_);
  WindowNodeRecord* record = entry ? NodeRecord(entry->node) : nullptr;
  if (!record || !record->reference) return;
  plat::CComPtr<IDispatch> page = plat::ComQuery<IDispatch>(record->reference);
  // The page being left loses its opener.
  CallPageFunction(PageScript(page.p).p, u"_self_register", {plat::CComVariant(static_cast<LONG>(0))});
  IUnknown* old = record->reference;
  record->reference = nullptr;
  old->Release();
}

void CFrameProvider::OnDocumentComplete() {
  FrameNavigationState().Complete(CSysHelper::GetIeMajorVersion());
  document_complete_ = 1;
  if (IsWindow(frame_hwnd_)) SendMessageW(frame_hwnd_, kFrameEventMessage, kFrameEventDocEnd, 0);
}

// ---- Page binding ---------------------------------------------------------------------------

HRESULT CFrameProvider::GetFrame(VARIANT htmlWindow, IDispatch** retVal) {
  std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
  WindowEntry* entry = FindWindowEntry(frame_hwnd_);
  if (!entry || !retVal) return E_FAIL;
  *retVal = static_cast<IFrameProvider*>(this);
  AddRef();
  const VARIANT* v = Deref(&htmlWindow);
  if (!v || v->vt != VT_DISPATCH || !v->pdispVal) return S_OK;
  IDispatch* page = v->pdispVal;
  if (WindowNodeRecord* record = NodeRecord(entry->node)) {
    page->AddRef();
    if (record->reference) record->reference->Release();
    record->reference = page;
  }
  // The opener: the page window of the parent frame, else the page that opened the runtime.
  plat::CComPtr<IDispatch> opener;
  if (WindowNodeRecord* parent = NodeRecord(CPathTree::ParentOf(entry->node));
      parent && parent->reference) {
    opener = plat::ComQuery<IDispatch>(parent->reference);
  }
  if (!opener) opener = start_root_;
  plat::CComPtr<IDispatch> script = PageScript(page);
  if (script && opener) {
    CallPageFunction(script.p, u"execScript", {plat::CComVariant(kRegisterOpener)});
    plat::CComVariant opener_arg(static_cast<IDispatch*>(opener.p));
    CallPageFunction(script.p, u"_self_register", {opener_arg});
  }
  return S_OK;
}

HRESULT CFrameProvider::get_window(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!browser_) return S_FALSE;
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    WindowEntry* entry = FindWindowEntry(frame_hwnd_);
    WindowNodeRecord* record = entry ? NodeRecord(entry->node) : nullptr;
    if (record && record->reference) {
      return record->reference->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    }
  }
  plat::CComPtr<IDispatch> window =
      GetObjectProperty(GetObjectProperty(browser_, u"Document").p, u"parentWindow");
  if (!window) return S_FALSE;
  *out = window.Detach();
  return S_OK;
}

HRESULT CFrameProvider::get_opener(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IFrameProvider* parent = GetWindowObject(host_hwnd_);
  if (!parent) return S_FALSE;
  return parent->get_window(out);
}

HRESULT CFrameProvider::_SetStartRoot(IDispatch* window) {
  start_root_.Release();
  if (!window) return E_NOINTERFACE;
  return window->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&start_root_));
}

HRESULT CFrameProvider::get_OuterWindow(IDispatch** out) {
  if (!out) return E_POINTER;
  IDispatch* w = outer_window_ ? outer_window_.p : (manager_ ? manager_->OuterWindow() : nullptr);
  if (w) w->AddRef();
  *out = w;
  return S_OK;
}

HRESULT CFrameProvider::put_OuterWindow(IDispatch* value) {
  outer_window_.Release();
  if (!value) return E_NOINTERFACE;
  return value->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&outer_window_));
}

HRESULT CFrameProvider::get_FHWND(LONG* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LONG>(reinterpret_cast<uintptr_t>(frame_hwnd_));
  return S_OK;
}

HRESULT CFrameProvider::MsgBox(BSTR msg) {
  if (!msg) return E_INVALIDARG;
  HWND owner = manager_ ? manager_->ControlWindow() : nullptr;
  MessageBoxW(owner, msg, u"Provider", MB_OK);
  return S_OK;
}

// ---- Events ---------------------------------------------------------------------------------

IDispatch** CFrameProvider::HandlerSlot(LONG value) {
  int slot = SlotOf(value);
  return slot < 0 ? nullptr : &handlers_[slot];
}

HRESULT CFrameProvider::SetEvent(BSTR eventName, IDispatch* eventFunc) {
  if (!eventName) return E_INVALIDARG;
  if (CheckNameLength(eventName, kEventNameLimit, u"SetEvent-EventName")) return S_FALSE;
  uint32_t value = 0;
  if (ParseKeywordList(kEventPath, View(eventName), &value) != 0) return S_OK;
  IDispatch** slot = HandlerSlot(static_cast<LONG>(value));
  if (!slot) return S_OK;  // a combination such as 6 or 9 names no handler
  if (eventFunc) eventFunc->AddRef();
  if (*slot) (*slot)->Release();
  *slot = eventFunc;
  return S_OK;
}

HRESULT CFrameProvider::get_EventChainEnable(VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = event_chain_enable_;
  return S_OK;
}

HRESULT CFrameProvider::put_EventChainEnable(VARIANT_BOOL value) {
  event_chain_enable_ = value;
  return S_OK;
}

HRESULT CFrameProvider::get_SizeEventEnable(VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = size_event_enable_;
  return S_OK;
}

HRESULT CFrameProvider::put_SizeEventEnable(VARIANT_BOOL value) {
  size_event_enable_ = value;
  return S_OK;
}

HRESULT CFrameProvider::_EventProxy(LONG eventCmd, ULONG, ULONG wParam) {
  // A number from script is no object: the subject is this frame, and a navigation request
  // without its URL does nothing.
  if (eventCmd == kFrameEventNavigate) return S_OK;
  return FireFrameEvent(eventCmd, 0, static_cast<LONG>(wParam));
}

LONG CFrameProvider::FireFrameEvent(LONG type, LPARAM object, LONG index) {
  if (type == kFrameEventKeyboard) return RouteKey(reinterpret_cast<const MSG*>(object));
  if (type == kFrameEventNavigate) {
    BSTR url = reinterpret_cast<BSTR>(object);
    put_srcUrl(url);
    SysFreeString(url);
    return 0;
  }
  EventRoute route;
  if (!RouteOf(type, &route)) return 0;
  std::u16string name = object ? std::u16string(reinterpret_cast<const WCHAR*>(object))
                        : frame_id_ ? std::u16string(View(frame_id_))
                                    : std::u16string(u"No name");
  std::u16string state = type == kFrameEventError ? std::u16string(FrameResultText(index))
                         : route.state            ? std::u16string(route.state)
                                                  : std::u16string();
  IDispatch* handler = *HandlerSlot(route.handler_value);
  int r;
  if (route.state) {
    const plat::CComVariant args[] = {plat::CComVariant(std::u16string_view(name)),
                                      plat::CComVariant(std::u16string_view(state))};
    r = CallScriptHandler(handler, args);
  } else {
    const plat::CComVariant args[] = {plat::CComVariant(std::u16string_view(name))};
    r = CallScriptHandler(handler, args);
  }
  // Unhandled events go up to the frame that owns the host window. The root provider (no
  // frame id) never chains: its host, the runtime control, hands events back to it.
  if (r == kResultNoInterface && host_hwnd_ && event_chain_enable_ && frame_id_) {
    return static_cast<LONG>(SendMessageW(host_hwnd_, kFrameEventMessage, static_cast<WPARAM>(type),
                                          reinterpret_cast<LPARAM>(name.c_str())));
  }
  return 0;
}

void CFrameProvider::FireError(int index) { FireFrameEvent(kFrameEventError, 0, index); }

// ---- Frames ---------------------------------------------------------------------------------

uint32_t CFrameProvider::KeywordMask(const WCHAR* path, const VARIANT* value,
                                     uint32_t fallback) const {
  const VARIANT* v = Deref(value);
  if (!v || v->vt != VT_BSTR) return fallback;
  uint32_t mask = 0;
  ParseKeywordList(path, View(v->bstrVal), &mask);
  return mask;
}

HRESULT CFrameProvider::CreateFrame(BSTR bstrID, BSTR bstrSRC, BSTR bstrTitle, VARIANT* _X,
                                    VARIANT* _Y, VARIANT* _vCX, VARIANT* _vCY,
                                    VARIANT* varFrameType, VARIANT* varFrameStyle,
                                    VARIANT* varFrameShow, VARIANT_BOOL bEventChain) {
  if (!bstrID || !bstrSRC || !bstrTitle) return E_INVALIDARG;
  if (CheckNameLength(bstrID, kFrameIdLimit, u"CreateFrame-FrameID")) return S_OK;
  if (!frame_hwnd_) frame_hwnd_ = host_hwnd_;
  if (HasChildFrame(frame_hwnd_, bstrID)) {
    FireError(kResultDuplicateFrameId);
    return E_INVALIDARG;
  }
  plat::CComPtr<IFrameProvider> child;
  if (FAILED(CoCreateInstance(CLSID_FrameProvider, nullptr, 0, plat::iid_of<IFrameProvider>(),
                              reinterpret_cast<void**>(&child))) ||
      !child) {
    FireError(kResultProviderCreate);
    return S_OK;
  }
  child->Initialize(reinterpret_cast<unsigned char*>(manager_), frame_hwnd_);
  child->put_EventChainEnable(bEventChain);
  // A frame type that names no known keyword is a WINDOW; unknown Show texts hide (0).
  uint32_t type = KeywordMask(kFramePath, varFrameType, kFrameTypeWindow);
  if (type == 0) type = kFrameTypeWindow;
  uint32_t style = KeywordMask(kStylePath, varFrameStyle, 0);
  uint32_t show = KeywordMask(kShowPath, varFrameShow, kShowDefault);
  HRESULT hr = child->_OpenWindow(bstrID, bstrTitle, _X, _Y, _vCX, _vCY, type, style, show);
  if (FAILED(hr)) return hr;
  if (base_location_) child->put_BaseLocation(base_location_);
  plat::CComBSTR blank(kAboutBlank);
  child->put_srcUrl(SysStringLen(bstrSRC) ? bstrSRC : blank.m_str);
  return S_OK;
}

HRESULT CFrameProvider::_OpenWindow(BSTR bstrID, BSTR bstrTitle, VARIANT* _X, VARIANT* _Y,
                                    VARIANT* _vCX, VARIANT* _vCY, ULONG nFrameType,
                                    ULONG nFrameStyle, ULONG nFrameShow) {
  if (!bstrID || !bstrTitle) return E_INVALIDARG;
  frame_window_ = std::make_unique<CFrameWindow>(manager_, this, nFrameType);
  frame_hwnd_ = frame_window_->Create(host_hwnd_);
  frame_id_ = plat::CComBSTR(View(bstrID));
  AttachProvider();
  ReadPlacementValue(placement_, kRecordX, _X);
  ReadPlacementValue(placement_, kRecordY, _Y);
  ReadPlacementValue(placement_, kRecordWidth, _vCX);
  ReadPlacementValue(placement_, kRecordHeight, _vCY);
  if (frame_hwnd_) {
    LONG x = ResolvePlacementValue(placement_, host_hwnd_, frame_hwnd_, kPlacementX);
    LONG y = ResolvePlacementValue(placement_, host_hwnd_, frame_hwnd_, kPlacementY);
    LONG cx = ResolvePlacementValue(placement_, host_hwnd_, frame_hwnd_, kPlacementWidth);
    LONG cy = ResolvePlacementValue(placement_, host_hwnd_, frame_hwnd_, kPlacementHeight);
    SetWindowTextW(frame_hwnd_, frame_id_);
    LONG old_style = GetWindowLongW(frame_hwnd_, GWL_STYLE);
    LONG new_style = old_style | static_cast<LONG>(nFrameStyle);
    if (new_style != old_style) SetWindowLongW(frame_hwnd_, GWL_STYLE, new_style);
    MoveWindow(frame_hwnd_, x, y, cx, cy, TRUE);
    ShowWindow(frame_hwnd_, static_cast<int>(nFrameShow));
  }
  show_command_ = nFrameShow;
  // The registry holds a reference on the frame until it removes it. A frame that got no
  // window is not registered and keeps no such reference (it would never be released).
  AddRef();
  if (!manager_ || manager_->RegisterFrameWindow(frame_id_, this, frame_hwnd_, nullptr) != 0) {
    Release();
  } else {
    placement_.tracking = 1;
  }
  put_Title(bstrTitle);
  if (frame_hwnd_) SendMessageW(frame_hwnd_, kFrameEventMessage, kFrameEventCreate, 0);
  return S_OK;
}

HRESULT CFrameProvider::put_Title(BSTR value) {
  if (!value) return E_INVALIDARG;
  if (!IsWindow(frame_hwnd_)) return S_OK;
  if (frame_window_) {
    SetWindowTextW(frame_hwnd_, value);
    Redraw();
  }
  return S_OK;
}

HRESULT CFrameProvider::get_Title(BSTR* out) {
  if (!out) return E_POINTER;
  if (frame_window_ && IsWindow(frame_hwnd_)) {
    *out = SysAllocString(plat::win::WindowText(frame_hwnd_).c_str());
  }
  return S_OK;
}

void CFrameProvider::Redraw() {
  SetWindowPos(frame_hwnd_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

HRESULT CFrameProvider::FrameModify(VARIANT* removeStyle, VARIANT* addStyle) {
  if (!IsWindow(frame_hwnd_)) return E_FAIL;
  uint32_t remove = KeywordMask(kStylePath, removeStyle, 0);
  uint32_t add = KeywordMask(kStylePath, addStyle, 0);
  LONG old_style = GetWindowLongW(frame_hwnd_, GWL_STYLE);
  LONG new_style = static_cast<LONG>(add | (static_cast<uint32_t>(old_style) & ~remove));
  if (new_style != old_style) SetWindowLongW(frame_hwnd_, GWL_STYLE, new_style);
  Redraw();
  return S_OK;
}

HRESULT CFrameProvider::FrameShow(VARIANT* varFrameShow) {
  UINT command = KeywordMask(kShowPath, varFrameShow, kShowDefault);
  if (!frame_window_) return S_OK;
  if (command == 9) {
    SendNotifyMessageW(frame_hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
  } else if (command == 6) {
    SendNotifyMessageW(frame_hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else {
    ShowWindow(frame_hwnd_, static_cast<int>(command));
  }
  show_command_ = command;
  SendMessageW(frame_hwnd_, WM_MOUSEACTIVATE, 0, 0);
  return S_OK;
}

void CFrameProvider::Close() {
  if (!frame_window_ || !frame_hwnd_) return;
  if (frame_window_->Modal()) {
    SendMessageW(frame_hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  SendMessageW(frame_hwnd_, kFrameEventMessage, kFrameEventClose, 0);
  if (manager_) {
    PostMessageW(manager_->ControlWindow(), kFrameCloseMessage, 0,
                 reinterpret_cast<LPARAM>(frame_hwnd_));
  }
}

HRESULT CFrameProvider::CloseFrame() {
  if (!frame_id_) return S_OK;  // the root provider stays
  Close();
  return S_OK;
}

HRESULT CFrameProvider::CloseFrameAll() {
  std::vector<HWND> children;
  {
    std::lock_guard<std::recursive_mutex> lock(SharedRegistryMutex());
    std::shared_ptr<CPathTree> tree = GetSharedRegistry();
    WindowEntry* entry = FindWindowEntry(frame_hwnd_);
    if (!tree || !entry) return S_OK;
    struct Collect {
      CPathTree* tree;
      std::vector<HWND>* out;
    } collect{tree.get(), &children};
    tree->EnumChildren(
        entry->node,
        [](const WCHAR*, void* data, uint32_t, uint32_t type, uint32_t, uint32_t, void* user) {
          if (!(type & kPathChildNode)) return 0;
          auto* c = static_cast<Collect*>(user);
          if (WindowNodeRecord* r = NodeRecord(static_cast<PathTreeNode*>(data))) {
            c->out->push_back(r->window);
          }
          return 0;
        },
        &collect);
  }
  for (HWND child : children) {
    SendMessageW(child, kFrameEventMessage, kFrameEventClose, 0);
    if (manager_) {
      PostMessageW(manager_->ControlWindow(), kFrameCloseMessage, 0,
                   reinterpret_cast<LPARAM>(child));
    }
  }
  return S_OK;
}

HRESULT CFrameProvider::CloseMasterFrame() {
  if (!manager_) return S_OK;
  HWND control = manager_->ControlWindow();
  SendMessageW(control, kFrameEventMessage, kFrameEventClose, 0);
  PostMessageW(control, kFrameCloseMessage, 0, reinterpret_cast<LPARAM>(control));
  return S_OK;
}

// ---- Dialog frames --------------------------------------------------------------------------

HRESULT CFrameProvider::SetReturnValue(VARIANT varReturn) {
  return_value_.Clear();
  if (HRESULT hr = VariantCopy(&return_value_, Deref(&varReturn)); FAILED(hr)) {
    return_value_.vt = VT_ERROR;
    return_value_.scode = hr;
  }
  return S_OK;
}

HRESULT CFrameProvider::CreateDialogFrame(BSTR bstrID, BSTR bstrSRC, BSTR bstrTitle, VARIANT* _X,
                                          VARIANT* _Y, VARIANT* _vCX, VARIANT* _vCY,
                                          VARIANT* varFrameType) {
  plat::CComVariant ignored;
  return get_CreateDialogFrame2(bstrID, bstrSRC, bstrTitle, _X, _Y, _vCX, _vCY, varFrameType,
                                &ignored);
}

HRESULT CFrameProvider::get_CreateDialogFrame2(BSTR bstrID, BSTR bstrSRC, BSTR bstrTitle,
                                               VARIANT* _X, VARIANT* _Y, VARIANT* _vCX,
                                               VARIANT* _vCY, VARIANT* varFrameType,
                                               VARIANT* pValReturn) {
  if (!bstrID || !bstrSRC || !bstrTitle) return E_INVALIDARG;
  // Sizes given as a text without a string take the dialog's defaults.
  auto fill = [](VARIANT* v, LONG value, plat::CComVariant* store) -> VARIANT* {
    if (v && v->vt == VT_BSTR && !v->bstrVal) {
      *store = plat::CComVariant(value);
      return store;
    }
    return v;
  };
  plat::CComVariant sx, sy, scx, scy;
  VARIANT* x = fill(_X, 0, &sx);
  VARIANT* y = fill(_Y, 0, &sy);
  VARIANT* cx = fill(_vCX, kDialogDefaultWidth, &scx);
  VARIANT* cy = fill(_vCY, kDialogDefaultHeight, &scy);
  if (HasChildFrame(frame_hwnd_, bstrID)) {
    FireError(kResultDuplicateFrameId);
    return E_INVALIDARG;
  }
  plat::CComPtr<CFrameProvider> dialog = plat::MakeComObject<CFrameProvider>();
  if (!dialog) {
    FireError(kResultProviderCreate);
    return E_OUTOFMEMORY;
  }
  dialog->Initialize(reinterpret_cast<unsigned char*>(manager_), frame_hwnd_);
  if (base_location_) dialog->put_BaseLocation(base_location_);
  dialog->RunDialog(bstrID, bstrSRC, bstrTitle, x, y, cx, cy, varFrameType, pValReturn);
  dialog->Close();
  return S_OK;
}

HRESULT CFrameProvider::RunDialog(BSTR id, BSTR src, BSTR title, VARIANT* x, VARIANT* y,
                                  VARIANT* cx, VARIANT* cy, VARIANT* frame_type,
                                  VARIANT* result) {
  ULONG type = kFrameTypeDialog;
  if (const VARIANT* t = Deref(frame_type); t && t->vt == VT_BSTR) {
    std::u16string_view text = View(t->bstrVal);
    auto equal = [&](std::u16string_view word) {
      if (text.size() != word.size()) return false;
      for (size_t i = 0; i < word.size(); ++i) {
        char16_t c = text[i] >= u'A' && text[i] <= u'Z' ? text[i] + 32 : text[i];
        if (c != word[i]) return false;
      }
      return true;
    };
    if (equal(u"window")) type = kFrameTypeDialogWindow;
    if (equal(u"sunken")) type = kFrameTypeDialogSunken;
  }
  frame_window_ = std::make_unique<CFrameWindow>(manager_, this, type);
  if (CheckNameLength(id, kFrameIdLimit, u"CreateDialogFrame-FrameID")) return S_FALSE;
  frame_id_ = plat::CComBSTR(View(id));
  frame_window_->SetModal(true);
  ReadPlacementValue(placement_, kRecordX, x);
  ReadPlacementValue(placement_, kRecordY, y);
  ReadPlacementValue(placement_, kRecordWidth, cx);
  ReadPlacementValue(placement_, kRecordHeight, cy);
  dialog_src_ = plat::CComBSTR(View(src));
  dialog_title_ = plat::CComBSTR(SysStringLen(title) ? View(title) : View(id));
  INT_PTR run = frame_window_->RunModal(host_hwnd_);
  if (run == -1) return E_FAIL;
  if (result) {
    VariantClear(result);
    *result = return_value_;
    return_value_.vt = VT_EMPTY;  // moved out
  }
  return S_OK;
}

HRESULT CFrameProvider::SetUpDialog(HWND dialog) {
  if (!dialog) return E_FAIL;
  frame_hwnd_ = dialog;
  LONG x = ResolvePlacementValue(placement_, host_hwnd_, dialog, kPlacementX);
  LONG y = ResolvePlacementValue(placement_, host_hwnd_, dialog, kPlacementY);
  LONG cx = ResolvePlacementValue(placement_, host_hwnd_, dialog, kPlacementWidth);
  LONG cy = ResolvePlacementValue(placement_, host_hwnd_, dialog, kPlacementHeight);
  RECT host{0, 0, 0, 0};
  GetWindowRect(host_hwnd_, &host);
  MoveWindow(dialog, host.left + x, host.top + y, cx, cy, TRUE);
  if (int r = AttachProvider(); r != 0) return r;
  put_Title(dialog_title_);
  AddRef();  // released when the registry removes the frame
  if (!manager_ || manager_->RegisterFrameWindow(frame_id_, this, dialog, host_hwnd_) != 0) {
    Release();
    return E_FAIL;
  }
  put_srcUrl(dialog_src_);
  SendMessageW(dialog, kFrameEventMessage, kFrameEventCreate, 0);
  return S_OK;
}
