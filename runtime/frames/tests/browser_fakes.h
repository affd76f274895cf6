// Test doubles of the browser a frame hosts and of the pages it shows: objects reached by
// member name, a browser that records its navigations and fires its navigation events to the
// provider, and page windows whose script object records the calls made into it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/object_with_site.h"
#include "platform/com/ole_control.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "runtime/frames/frame_provider.h"

namespace framestest {

// An object whose members are functions by name; ids are given in the order names are asked.
class NamedObject : public plat::ComObject<IDispatch> {
 public:
  using Member = std::function<HRESULT(std::vector<plat::CComVariant>& args, VARIANT* result)>;
  void Set(const std::u16string& name, Member member) { members_[name] = std::move(member); }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || !members_.count(names[0])) return DISP_E_UNKNOWNNAME;
    for (size_t i = 0; i < order_.size(); ++i) {
      if (order_[i] == names[0]) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    }
    order_.push_back(names[0]);
    ids[0] = static_cast<DISPID>(order_.size());
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    if (id < 1 || static_cast<size_t>(id) > order_.size()) return DISP_E_MEMBERNOTFOUND;
    std::vector<plat::CComVariant> args;
    for (UINT i = params ? params->cArgs : 0; i-- > 0;) args.emplace_back(params->rgvarg[i]);
    return members_[order_[static_cast<size_t>(id - 1)]](args, result);
  }

 private:
  std::map<std::u16string, Member> members_;
  std::vector<std::u16string> order_;
};

inline void ReturnObject(VARIANT* result, IDispatch* object) {
  if (!result) return;
  VariantInit(result);
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
  object->AddRef();
}

// A page window: window.document.Script records every call by name.
struct FakePage {
  FakePage() {
    window = plat::MakeComObject<NamedObject>();
    document = plat::MakeComObject<NamedObject>();
    script = plat::MakeComObject<NamedObject>();
    window->Set(u"document", [this](auto&, VARIANT* r) {
      ReturnObject(r, document.p);
      return S_OK;
    });
    document->Set(u"Script", [this](auto&, VARIANT* r) {
      ReturnObject(r, script.p);
      return S_OK;
    });
    for (const char16_t* name : {u"execScript", u"_self_register"}) {
      script->Set(name, [this, name](std::vector<plat::CComVariant>& args, VARIANT*) {
        calls.push_back({name, args});
        return S_OK;
      });
    }
  }
  struct Call {
    std::u16string name;
    std::vector<plat::CComVariant> args;
  };
  plat::CComPtr<NamedObject> window, document, script;
  std::vector<Call> calls;
};

// The browser: Navigate2 fires BeforeNavigate2 to its sink and, when not cancelled, "loads"
// the page (the test's loader) and fires DocumentComplete.
class FakeBrowser : public plat::ComObject<IDispatch, IConnectionPointContainer, IObjectWithSite,
                                           IConnectionPoint> {
 public:
  static inline std::vector<FakeBrowser*> live;
  static inline std::function<void(FakeBrowser&, const std::u16string&)> loader;

  FakeBrowser() {
    live.push_back(this);
    document_ = plat::MakeComObject<NamedObject>();
    document_->Set(u"write", [this](std::vector<plat::CComVariant>& args, VARIANT*) {
      if (!args.empty() && args[0].vt == VT_BSTR) written.emplace_back(args[0].bstrVal);
      return S_OK;
    });
  }
  ~FakeBrowser() override { std::erase(live, this); }

  std::vector<std::u16string> navigations;  // every Navigate2 asked for
  std::vector<std::u16string> loaded;       // those that were not cancelled
  std::vector<std::u16string> written;
  plat::CComPtr<IDispatch> sink;
  plat::CComPtr<IUnknown> site;

  // Fires BeforeNavigate2 as the browser does; answers the Cancel flag.
  bool FireBefore(const std::u16string& url) {
    if (!sink) return false;
    VARIANT_BOOL cancel = 0;
    VARIANT args[7];
    for (VARIANT& a : args) VariantInit(&a);
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;
    plat::CComVariant url_arg{std::u16string_view(url)};
    args[5] = url_arg;
    DISPPARAMS params{args, nullptr, 7, 0};
    sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                 nullptr);
    return cancel != 0;
  }
  void FireComplete() {
    if (!sink) return;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    sink->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                 nullptr);
  }

  // IDispatch: Navigate2, Stop, Document.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    std::u16string n = names[0];
    if (n == u"Navigate2") ids[0] = 1;
    else if (n == u"Stop") ids[0] = 2;
    else if (n == u"Document") ids[0] = 3;
    else return DISP_E_UNKNOWNNAME;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    if (id == 3) {
      ReturnObject(result, document_.p);
      return S_OK;
    }
    if (id != 1) return S_OK;
    std::u16string url = params->rgvarg[params->cArgs - 1].bstrVal;
    navigations.push_back(url);
    if (FireBefore(url)) return S_OK;
    loaded.push_back(url);
    if (loader) loader(*this, url);
    FireComplete();
    return S_OK;
  }
  // IConnectionPointContainer / IConnectionPoint: one sink.
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (iid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
    *point = this;
    AddRef();
    return S_OK;
  }
  HRESULT GetConnectionInterface(IID* iid) override {
    *iid = DIID_DWebBrowserEvents2;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** c) override {
    *c = this;
    AddRef();
    return S_OK;
  }
  HRESULT Advise(IUnknown* s, DWORD* cookie) override {
    sink = plat::ComQuery<IDispatch>(s);
    *cookie = 1;
    return S_OK;
  }
  HRESULT Unadvise(DWORD) override {
    sink.Release();
    return S_OK;
  }
  // IObjectWithSite: the provider, which pages reach as window.external.
  HRESULT SetSite(IUnknown* s) override {
    site = s;
    return S_OK;
  }
  HRESULT GetSite(REFIID iid, void** out) override {
    return site ? site->QueryInterface(iid, out) : E_FAIL;
  }

  // The browser's accelerator handling, when a test gives it one (a separate object).
  plat::CComPtr<IOleInPlaceActiveObject> accelerator;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (accelerator && iid == plat::iid_of<IOleInPlaceActiveObject>()) {
      return accelerator->QueryInterface(iid, out);
    }
    return plat::ComObject<IDispatch, IConnectionPointContainer, IObjectWithSite,
                           IConnectionPoint>::QueryInterface(iid, out);
  }

 private:
  plat::CComPtr<NamedObject> document_;
};

// Accelerator handling that counts the keys offered and answers `answer`.
class FakeAccelerator : public plat::ComObject<IOleInPlaceActiveObject> {
 public:
  HRESULT answer = S_FALSE;
  int offered = 0;
  HRESULT GetWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*) override {
    ++offered;
    return answer;
  }
  HRESULT OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT ResizeBorder(LPCRECT, IUnknown*, BOOL) override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }
};

}  // namespace framestest
