// The standard control implementations over a small control: the interface map, the
// property map persisted through stream, storage and property bag, drawing through the
// view object, extents, quick activation with property-notify sinks, errors and safety.
#include "platform/com/control_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/bstr.h"

struct ISample : IDispatch {};
PLAT_INTERFACE_IID(ISample, IDispatch, "6A1C2F10-0000-4000-8000-0000000000A1");

namespace {

using plat::CComPtr;
using plat::CComVariant;
using plat::ControlProperty;
using plat::DispArgs;
using plat::DispMember;

constexpr CLSID kSampleClsid = plat::GuidFromLiteral("6A1C2F10-0000-4000-8000-0000000000A2");
constexpr IID kSampleEvents = plat::GuidFromLiteral("6A1C2F10-0000-4000-8000-0000000000A3");
constexpr CLSID kSamplePage = plat::GuidFromLiteral("6A1C2F10-0000-4000-8000-0000000000A4");

class Sample : public plat::ComObject<plat::DispatchImpl<Sample, ISample>,
                                      IConnectionPointContainer, plat::ControlBase> {
 public:
  Sample() {
    SetExtentPixels(28, 28);
    events_ = points_.Add<IDispatch>(kSampleEvents, this);
  }

  static std::span<const DispMember<Sample>> DispMembers() {
    static const DispMember<Sample> kMembers[] = {
        {u"Name", 1, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
         [](Sample& self, WORD kind, DispArgs& args, VARIANT* result) -> HRESULT {
           if (kind == DISPATCH_PROPERTYPUT) {
             CComVariant v;
             HRESULT hr = args.GetPutValue(VT_BSTR, &v);
             if (SUCCEEDED(hr)) self.name = v.bstrVal ? std::u16string(v.bstrVal) : u"";
             return hr;
           }
           result->vt = VT_BSTR;
           result->bstrVal = SysAllocString(self.name.c_str());
           return S_OK;
         }},
        {u"Count", 2, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
         [](Sample& self, WORD kind, DispArgs& args, VARIANT* result) -> HRESULT {
           if (kind == DISPATCH_PROPERTYPUT) {
             CComVariant v;
             HRESULT hr = args.GetPutValue(VT_I4, &v);
             if (SUCCEEDED(hr)) {
               if (!self.FireOnRequestEdit(2)) return S_FALSE;
               self.count = v.lVal;
               self.FireOnChanged(2);
             }
             return hr;
           }
           result->vt = VT_I4;
           result->lVal = self.count;
           return S_OK;
         }},
        {u"Flag", 3, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
         [](Sample& self, WORD kind, DispArgs& args, VARIANT* result) -> HRESULT {
           if (kind == DISPATCH_PROPERTYPUT) {
             bool b = false;
             HRESULT hr = args.GetBool(0, &b);
             if (FAILED(hr)) {
               CComVariant v;
               hr = args.GetPutValue(VT_BOOL, &v);
               b = SUCCEEDED(hr) && v.boolVal;
             }
             self.flag = b;
             return hr;
           }
           result->vt = VT_BOOL;
           result->boolVal = self.flag ? VARIANT_TRUE : VARIANT_FALSE;
           return S_OK;
         }},
    };
    return kMembers;
  }

  std::span<const ControlProperty> PropertyMap() override {
    static const ControlProperty kMap[] = {
        {u"_cx", 0, VT_UI4, ControlProperty::Kind::kExtentX},
        {u"_cy", 0, VT_UI4, ControlProperty::Kind::kExtentY},
        {u"Name", 1, VT_BSTR},
        {u"Count", 2, VT_I4},
        {u"Flag", 3, VT_BOOL},
    };
    return kMap;
  }
  IDispatch* PropertyDispatch() override { return static_cast<ISample*>(this); }
  const CLSID& ControlClsid() override { return kSampleClsid; }
  IID DefaultEventsIid() override { return kSampleEvents; }
  std::vector<CLSID> PropertyPageClsids() override { return {kSamplePage}; }
  bool SupportsErrorInfo(REFIID iid) override { return iid == plat::iid_of<ISample>(); }
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override {
    draws.push_back({dc, bounds.left, bounds.top, bounds.right, bounds.bottom});
    return S_OK;
  }
  HRESULT OnPropertiesLoaded() override {
    ++loads;
    return S_OK;
  }

  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (SUCCEEDED(FindControlConnectionPoint(iid, point))) return S_OK;
    return points_.Find(iid, point);
  }

  struct DrawCall {
    HDC dc;
    LONG left, top, right, bottom;
  };
  std::u16string name;
  LONG count = 0;
  bool flag = false;
  int loads = 0;
  std::vector<DrawCall> draws;
  plat::ConnectionPoint<IDispatch>* events_ = nullptr;

 private:
  plat::ConnectionPointList points_;
};

class NotifySink : public plat::ComObject<IPropertyNotifySink> {
 public:
  HRESULT OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  HRESULT OnRequestEdit(DISPID id) override {
    requested.push_back(id);
    return refuse ? S_FALSE : S_OK;
  }
  std::vector<DISPID> changed;
  std::vector<DISPID> requested;
  bool refuse = false;
};

class EventSink : public plat::ComObject<plat::DispatchImpl<EventSink, IDispatch>> {
 public:
  static std::span<const DispMember<EventSink>> DispMembers() { return {}; }
  HRESULT QueryOtherInterface(REFIID riid, void** object) override {
    if (riid != kSampleEvents) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
};

template <class I>
bool Answers(IUnknown* object) {
  return static_cast<bool>(plat::ComQuery<I>(object));
}

TEST(ControlBaseTest, AnswersTheStandardInterfacesWithOneIdentity) {
  auto control = plat::MakeComObject<Sample>();
  IUnknown* unknown = static_cast<ISample*>(control.get());
  EXPECT_TRUE(Answers<IViewObjectEx>(unknown));
  EXPECT_TRUE(Answers<IViewObject2>(unknown));
  EXPECT_TRUE(Answers<IViewObject>(unknown));
  EXPECT_TRUE(Answers<IOleInPlaceObjectWindowless>(unknown));
  EXPECT_TRUE(Answers<IOleInPlaceObject>(unknown));
  EXPECT_TRUE(Answers<IOleWindow>(unknown));
  EXPECT_TRUE(Answers<IOleInPlaceActiveObject>(unknown));
  EXPECT_TRUE(Answers<IOleControl>(unknown));
  EXPECT_TRUE(Answers<IOleObject>(unknown));
  EXPECT_TRUE(Answers<IPersistStreamInit>(unknown));
  EXPECT_TRUE(Answers<IPersist>(unknown));
  EXPECT_TRUE(Answers<IPersistStorage>(unknown));
  EXPECT_TRUE(Answers<IPersistPropertyBag>(unknown));
  EXPECT_TRUE(Answers<ISupportErrorInfo>(unknown));
  EXPECT_TRUE(Answers<IQuickActivate>(unknown));
  EXPECT_TRUE(Answers<ISpecifyPropertyPages>(unknown));
  EXPECT_TRUE(Answers<IDataObject>(unknown));
  EXPECT_TRUE(Answers<IProvideClassInfo>(unknown));
  EXPECT_TRUE(Answers<IProvideClassInfo2>(unknown));
  EXPECT_TRUE(Answers<IObjectSafety>(unknown));
  // Every interface leads back to the same IUnknown.
  auto view = plat::ComQuery<IViewObjectEx>(unknown);
  EXPECT_EQ(plat::ComQuery<IUnknown>(view.get()).get(), unknown);
  auto persist = plat::ComQuery<IPersistStorage>(unknown);
  EXPECT_EQ(plat::ComQuery<IUnknown>(persist.get()).get(), unknown);
  CLSID clsid;
  EXPECT_EQ(plat::ComQuery<IPersist>(unknown)->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kSampleClsid);
}

TEST(ControlBaseTest, ExtentIsInHimetricAndDrawingGoesToTheControl) {
  auto control = plat::MakeComObject<Sample>();
  auto ole = plat::ComQuery<IOleObject>(static_cast<ISample*>(control.get()));
  SIZEL size;
  ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size, (SIZEL{741, 741}));  // 28 pixels at 96 dpi, rounded half up
  EXPECT_EQ(ole->GetExtent(DVASPECT_ICON, &size), DV_E_DVASPECT);
  EXPECT_EQ(plat::HimetricToPixels(741), 28);
  SIZEL bigger{2540, 1270};
  ole->SetExtent(DVASPECT_CONTENT, &bigger);
  EXPECT_EQ(plat::ComQuery<IPersistStreamInit>(ole.get())->IsDirty(), S_OK);

  auto view = plat::ComQuery<IViewObject>(ole.get());
  auto dc = reinterpret_cast<HDC>(uintptr_t{0x1234});
  RECTL bounds{1, 2, 29, 30};
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr,
                       nullptr, 0),
            S_OK);
  ASSERT_EQ(control->draws.size(), 1u);
  EXPECT_EQ(control->draws[0].dc, dc);
  EXPECT_EQ(control->draws[0].right, 29);
  // Without bounds, only an active control draws (where it stands).
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, nullptr, nullptr,
                       nullptr, 0),
            E_INVALIDARG);
  EXPECT_EQ(view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr,
                       nullptr, 0),
            DV_E_DVASPECT);
  EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  EXPECT_TRUE(control->InPlaceActive());
  HWND window = nullptr;
  EXPECT_EQ(plat::ComQuery<IOleWindow>(ole.get())->GetWindow(&window), E_FAIL);  // windowless
}

TEST(ControlBaseTest, StreamAndStorageRoundTripThePropertyMap) {
  auto control = plat::MakeComObject<Sample>();
  control->name = u"kim";
  control->count = -5;
  control->flag = true;
  auto persist = plat::ComQuery<IPersistStreamInit>(static_cast<ISample*>(control.get()));
  CComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
  ULONGLONG size = 0;
  stream->GetSize(&size);
  // version, then _cx, _cy (VT_UI4), Name (VT_BSTR "kim"), Count (VT_I4), Flag (VT_BOOL).
  const std::vector<BYTE> golden = {
      0x00, 0x00, 0x01, 0x00,                          // version 0x00010000
      0x13, 0x00, 0xE5, 0x02, 0x00, 0x00,              // VT_UI4 741
      0x13, 0x00, 0xE5, 0x02, 0x00, 0x00,              // VT_UI4 741
      0x08, 0x00, 0x08, 0x00, 0x00, 0x00,              // VT_BSTR, 8 bytes
      'k', 0, 'i', 0, 'm', 0, 0, 0,                    // "kim" and its zero
      0x03, 0x00, 0xFB, 0xFF, 0xFF, 0xFF,              // VT_I4 -5
      0x0B, 0x00, 0xFF, 0xFF};                         // VT_BOOL TRUE
  ASSERT_EQ(size, golden.size());
  std::vector<BYTE> bytes(golden.size());
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
  EXPECT_EQ(bytes, golden);

  auto copy = plat::MakeComObject<Sample>();
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(plat::ComQuery<IPersistStreamInit>(static_cast<ISample*>(copy.get()))->Load(stream), S_OK);
  EXPECT_EQ(copy->name, u"kim");
  EXPECT_EQ(copy->count, -5);
  EXPECT_TRUE(copy->flag);
  EXPECT_EQ(copy->loads, 1);

  // A damaged stream is refused at every cut, and a type that differs from the map.
  for (size_t cut = 0; cut < golden.size(); ++cut) {
    SCOPED_TRACE(cut);
    CComPtr<IStream> part;
    CreateStreamOnHGlobal(nullptr, TRUE, &part);
    part->Write(golden.data(), static_cast<ULONG>(cut), nullptr);
    part->Seek(0, STREAM_SEEK_SET, nullptr);
    auto fresh = plat::MakeComObject<Sample>();
    EXPECT_TRUE(FAILED(plat::ComQuery<IPersistStreamInit>(static_cast<ISample*>(fresh.get()))->Load(part)));
    EXPECT_EQ(fresh->loads, 0);
  }
  std::vector<BYTE> wrong = golden;
  wrong[30] = 0x02;  // Count as VT_I2
  CComPtr<IStream> bad;
  CreateStreamOnHGlobal(nullptr, TRUE, &bad);
  bad->Write(wrong.data(), static_cast<ULONG>(wrong.size()), nullptr);
  bad->Seek(0, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(plat::ComQuery<IPersistStreamInit>(static_cast<ISample*>(copy.get()))->Load(bad),
            STG_E_READFAULT);

  CComPtr<IStorage> storage = plat::CreateMemoryStorage();
  auto storage_persist = plat::ComQuery<IPersistStorage>(static_cast<ISample*>(control.get()));
  ASSERT_EQ(storage_persist->Save(storage, TRUE), S_OK);
  auto third = plat::MakeComObject<Sample>();
  ASSERT_EQ(plat::ComQuery<IPersistStorage>(static_cast<ISample*>(third.get()))->Load(storage), S_OK);
  EXPECT_EQ(third->name, u"kim");
}

TEST(ControlBaseTest, PropertyBagLoadConvertsAndKeepsDefaultsOfMissingNames) {
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  bag->Set(u"count", CComVariant(u"42"));  // a PARAM's text, any case
  bag->Set(u"Flag", CComVariant(u"-1"));
  auto control = plat::MakeComObject<Sample>();
  control->name = u"default";
  auto persist = plat::ComQuery<IPersistPropertyBag>(static_cast<ISample*>(control.get()));
  ASSERT_EQ(persist->Load(bag, nullptr), S_OK);
  EXPECT_EQ(control->count, 42);
  EXPECT_TRUE(control->flag);
  EXPECT_EQ(control->name, u"default");
  auto out = plat::MakeComObject<plat::PropertyBag>();
  ASSERT_EQ(persist->Save(out, TRUE, TRUE), S_OK);
  ASSERT_NE(out->Find(u"_cx"), nullptr);
  EXPECT_EQ(out->Find(u"_cx")->vt, VT_UI4);
  EXPECT_EQ(out->Find(u"Count")->lVal, 42);
  EXPECT_EQ(persist->Load(nullptr, nullptr), E_POINTER);
}

TEST(ControlBaseTest, QuickActivateConnectsSinksAndRequestEditCanRefuse) {
  auto control = plat::MakeComObject<Sample>();
  auto notify = plat::MakeComObject<NotifySink>();
  auto events = plat::MakeComObject<EventSink>();
  QACONTAINER container;
  container.pPropertyNotifySink = notify;
  container.pUnkEventSink = static_cast<IDispatch*>(events.get());
  QACONTROL result;
  auto quick = plat::ComQuery<IQuickActivate>(static_cast<ISample*>(control.get()));
  ASSERT_EQ(quick->QuickActivate(&container, &result), S_OK);
  EXPECT_NE(result.dwPropNotifyCookie, 0u);
  EXPECT_NE(result.dwEventCookie, 0u);
  EXPECT_EQ(control->events_->sinks().size(), 1u);
  EXPECT_EQ(result.dwMiscStatus & OLEMISC_SETCLIENTSITEFIRST, OLEMISC_SETCLIENTSITEFIRST);

  IDispatch* dispatch = static_cast<ISample*>(control.get());
  EXPECT_EQ(plat::DispatchCall(dispatch, 2, DISPATCH_PROPERTYPUT, {CComVariant(LONG{7})}, nullptr), S_OK);
  EXPECT_EQ(notify->requested, std::vector<DISPID>{2});
  EXPECT_EQ(notify->changed, std::vector<DISPID>{2});
  notify->refuse = true;
  EXPECT_EQ(plat::DispatchCall(dispatch, 2, DISPATCH_PROPERTYPUT, {CComVariant(LONG{9})}, nullptr), S_FALSE);
  EXPECT_EQ(control->count, 7);
  // Frozen events ask nobody and tell nobody.
  auto ole_control = plat::ComQuery<IOleControl>(dispatch);
  ole_control->FreezeEvents(TRUE);
  EXPECT_EQ(plat::DispatchCall(dispatch, 2, DISPATCH_PROPERTYPUT, {CComVariant(LONG{9})}, nullptr), S_OK);
  EXPECT_EQ(notify->changed.size(), 1u);
  ole_control->FreezeEvents(FALSE);

  // The notify point is found through the control's container too.
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(plat::ComQuery<IConnectionPointContainer>(dispatch)->FindConnectionPoint(
                plat::iid_of<IPropertyNotifySink>(), &point),
            S_OK);
  EXPECT_EQ(point->Unadvise(result.dwPropNotifyCookie), S_OK);
  control->events_->sinks().UnadviseAll();
}

TEST(ControlBaseTest, PagesClassInfoSafetyAndErrorInfo) {
  auto control = plat::MakeComObject<Sample>();
  IUnknown* unknown = static_cast<ISample*>(control.get());
  CAUUID pages;
  ASSERT_EQ(plat::ComQuery<ISpecifyPropertyPages>(unknown)->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], kSamplePage);
  CoTaskMemFree(pages.pElems);

  GUID events;
  EXPECT_EQ(plat::ComQuery<IProvideClassInfo2>(unknown)->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  EXPECT_EQ(events, kSampleEvents);

  auto safety = plat::ComQuery<IObjectSafety>(unknown);
  DWORD supported = 0, enabled = 0;
  ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 3, 3), S_OK);
  EXPECT_EQ(control->SafetyOptions(), 3u);
  EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 4, 4), E_FAIL);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(plat::iid_of<IStorage>(), &supported, &enabled),
            E_NOINTERFACE);

  auto errors = plat::ComQuery<ISupportErrorInfo>(unknown);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(plat::iid_of<ISample>()), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  EXPECT_EQ(plat::ReportError(plat::iid_of<ISample>(), u"Sample", u"bad value", E_INVALIDARG),
            E_INVALIDARG);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_EQ(std::u16string(text), u"bad value");
  SysFreeString(text);
  CComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);  // taken by the first call

  FORMATETC format;
  STGMEDIUM medium;
  EXPECT_EQ(plat::ComQuery<IDataObject>(unknown)->GetData(&format, &medium), DV_E_FORMATETC);
}

// A container's site that records what the control tells it, in order.
class RecordingSite : public plat::ComObject<IOleClientSite, IOleInPlaceSite, IOleControlSite,
                                             IOleInPlaceFrame> {
 public:
  std::vector<std::string> log;
  HRESULT can_activate = S_OK;

  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetMoniker(DWORD, DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetContainer(IUnknown**) override { return E_NOINTERFACE; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  HRESULT GetWindow(HWND* window) override {
    *window = reinterpret_cast<HWND>(uintptr_t{0x77});
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT CanInPlaceActivate() override { return Log("CanInPlaceActivate", can_activate); }
  HRESULT OnInPlaceActivate() override { return Log("OnInPlaceActivate"); }
  HRESULT OnUIActivate() override { return Log("OnUIActivate"); }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                           RECT* position, RECT* clip, OLEINPLACEFRAMEINFO*) override {
    AddRef();
    *frame = this;
    *document = nullptr;
    const RECTL place{5, 6, 50, 26};
    std::memcpy(static_cast<void*>(position), &place, sizeof place);
    std::memcpy(static_cast<void*>(clip), &place, sizeof place);
    return Log("GetWindowContext");
  }
  HRESULT Scroll(SIZEL) override { return S_OK; }
  HRESULT OnUIDeactivate(BOOL) override { return Log("OnUIDeactivate"); }
  HRESULT OnInPlaceDeactivate() override { return Log("OnInPlaceDeactivate"); }
  HRESULT DiscardUndoState() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return S_OK; }
  HRESULT OnPosRectChange(LPCRECT) override { return Log("OnPosRectChange"); }
  HRESULT OnControlInfoChanged() override { return S_OK; }
  HRESULT LockInPlaceActive(BOOL) override { return S_OK; }
  HRESULT GetExtendedControl(IDispatch**) override { return E_NOTIMPL; }
  HRESULT TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  HRESULT OnFocus(BOOL got) override { return Log(got ? "OnFocus(1)" : "OnFocus(0)"); }
  HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }
  HRESULT GetBorder(RECT*) override { return E_NOTIMPL; }
  HRESULT RequestBorderSpace(LPCRECT) override { return E_NOTIMPL; }
  HRESULT SetBorderSpace(LPCRECT) override { return E_NOTIMPL; }
  HRESULT SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
    return Log(object ? "SetActiveObject(control)" : "SetActiveObject(null)");
  }
  HRESULT InsertMenus(void*, void*) override { return E_NOTIMPL; }
  HRESULT SetMenu(void*, void*, HWND) override { return S_OK; }
  HRESULT RemoveMenus(void*) override { return E_NOTIMPL; }
  HRESULT SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }
  HRESULT TranslateAccelerator(MSG*, WORD) override { return S_FALSE; }

 private:
  HRESULT Log(const char* what, HRESULT hr = S_OK) {
    log.emplace_back(what);
    return hr;
  }
};

TEST(ControlBaseTest, ActivationTellsTheInPlaceSiteInOrder) {
  auto control = plat::MakeComObject<Sample>();
  auto site = plat::MakeComObject<RecordingSite>();
  auto ole = plat::ComQuery<IOleObject>(static_cast<ISample*>(control.get()));
  IOleClientSite* client = site.get();
  ASSERT_EQ(ole->SetClientSite(client), S_OK);
  using Log = std::vector<std::string>;

  // In place: the site allows it, hears of it and gives the place (no place was passed).
  ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, client, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(site->log, (Log{"CanInPlaceActivate", "OnInPlaceActivate", "GetWindowContext"}));
  EXPECT_EQ(control->Position().left, 5);
  EXPECT_EQ(control->Position().bottom, 26);
  EXPECT_FALSE(control->UIActive());
  site->log.clear();

  // UI activation, then the focus (which tells the site only: the control is UI-active).
  ASSERT_EQ(ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, client, 0, nullptr, nullptr), S_OK);
  control->ControlFocusChanged(true);
  EXPECT_EQ(site->log, (Log{"OnUIActivate", "SetActiveObject(control)", "OnFocus(1)"}));
  EXPECT_TRUE(control->UIActive());
  site->log.clear();

  EXPECT_EQ(control->RequestNewPlace(RECTL{0, 0, 10, 10}), S_OK);
  // Deactivation: UI first, then in place; the frame lets go of the control.
  ASSERT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(site->log, (Log{"OnPosRectChange", "SetActiveObject(null)", "OnUIDeactivate",
                            "OnInPlaceDeactivate"}));
  EXPECT_EQ(control->RequestNewPlace(RECTL{0, 0, 10, 10}), E_UNEXPECTED);
  site->log.clear();

  // A focus gained while in place but not UI-active makes the control UI-active.
  ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, client, 0, nullptr, nullptr), S_OK);
  site->log.clear();
  control->ControlFocusChanged(true);
  EXPECT_EQ(site->log, (Log{"OnUIActivate", "SetActiveObject(control)", "OnFocus(1)"}));
  ole->Close(OLECLOSE_NOSAVE);

  // A site that refuses in-place activation keeps the control inactive.
  site->can_activate = S_FALSE;
  EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, client, 0, nullptr, nullptr), E_FAIL);
  EXPECT_FALSE(control->InPlaceActive());
  ole->SetClientSite(nullptr);
}

}  // namespace
