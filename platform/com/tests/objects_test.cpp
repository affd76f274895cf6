#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"
#include "platform/com/unknown.h"

// Test interfaces, declared at global scope as interfaces are.
struct ICounter : IUnknown {
  virtual LONG Add(LONG n) = 0;
};
PLAT_INTERFACE_IID(ICounter, IUnknown, "6A1C2F10-0000-4000-8000-000000000001");

struct ICalc : IDispatch {
  virtual LONG Subtract(LONG a, LONG b) = 0;
};
PLAT_INTERFACE_IID(ICalc, IDispatch, "6A1C2F10-0000-4000-8000-000000000002");

struct ITick : IUnknown {
  virtual void OnTick(int n) = 0;
};
PLAT_INTERFACE_IID(ITick, IUnknown, "6A1C2F10-0000-4000-8000-000000000003");

namespace {

using plat::CComPtr;
using plat::CComVariant;
using plat::DispArgs;
using plat::DispMember;

constexpr IID kEventsIid = plat::GuidFromLiteral("6A1C2F10-0000-4000-8000-000000000004");

// A dual object with a dispatch table and a second, plain interface.
class Calc : public plat::ComObject<plat::DispatchImpl<Calc, ICalc>, ICounter> {
 public:
  LONG Subtract(LONG a, LONG b) override { return a - b; }
  LONG Add(LONG n) override { return total_ += n; }

  static std::span<const DispMember<Calc>> DispMembers() {
    static const DispMember<Calc> kMembers[] = {
        {u"Value", DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
         [](Calc& self, WORD kind, DispArgs& args, VARIANT* result) -> HRESULT {
           if (kind == DISPATCH_PROPERTYPUT) {
             CComVariant v;
             HRESULT hr = args.GetPutValue(VT_I4, &v);
             if (SUCCEEDED(hr)) self.total_ = v.lVal;
             return hr;
           }
           result->vt = VT_I4;
           result->lVal = self.total_;
           return S_OK;
         }},
        {u"Subtract", 7, DISPATCH_METHOD,
         [](Calc& self, WORD, DispArgs& args, VARIANT* result) -> HRESULT {
           LONG a = 0, b = 0;
           HRESULT hr = args.GetI4(0, &a);
           if (SUCCEEDED(hr)) hr = args.GetI4(1, &b);
           if (FAILED(hr)) return hr;
           result->vt = VT_I4;
           result->lVal = self.Subtract(a, b);
           return S_OK;
         }},
        {u"Join", 8, DISPATCH_METHOD,
         [](Calc&, WORD, DispArgs& args, VARIANT* result) -> HRESULT {
           std::u16string a, sep = u",";
           HRESULT hr = args.GetText(0, &a);
           if (FAILED(hr)) return hr;
           if (!args.IsMissing(1) && FAILED(hr = args.GetText(1, &sep))) return hr;
           std::u16string b;
           if (FAILED(hr = args.GetText(2, &b))) return hr;
           result->vt = VT_BSTR;
           result->bstrVal = plat::AllocBstr(a + sep + b);
           return S_OK;
         }},
        {u"Fail", 9, DISPATCH_METHOD,
         [](Calc&, WORD, DispArgs& args, VARIANT*) -> HRESULT {
           return args.Raise(E_FAIL, u"it failed", u"Calc");
         }},
    };
    return kMembers;
  }

 private:
  LONG total_ = 0;
};

TEST(ComObject, QueryInterfaceAndReferencesReachZero) {
  long live = plat::LiveComObjects();
  {
    CComPtr<Calc> calc = plat::MakeComObject<Calc>();
    EXPECT_EQ(plat::LiveComObjects(), live + 1);
    CComPtr<ICounter> counter = plat::ComQuery<ICounter>(static_cast<ICalc*>(calc));
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->Add(5), 5);
    // Every interface reaches the base interfaces it extends, and one IUnknown.
    CComPtr<IDispatch> disp = plat::ComQuery<IDispatch>(counter);
    ASSERT_TRUE(disp);
    CComPtr<IUnknown> u1 = plat::ComQuery<IUnknown>(counter);
    CComPtr<IUnknown> u2 = plat::ComQuery<IUnknown>(disp);
    EXPECT_EQ(u1.get(), u2.get());
    void* none = &none;
    EXPECT_EQ(u1->QueryInterface(kEventsIid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(u1->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
  }
  EXPECT_EQ(plat::LiveComObjects(), live);
}

TEST(Dispatch, ByNameAndDispidWithArgumentOrder) {
  CComPtr<Calc> calc = plat::MakeComObject<Calc>();
  IDispatch* disp = static_cast<ICalc*>(calc);

  DISPID id = 0;
  EXPECT_EQ(plat::GetDispId(disp, u"sUBTRACT", &id), S_OK);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(plat::GetDispId(disp, u"Subtracts", &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);

  // Script passes the first argument last in rgvarg.
  CComVariant result;
  ASSERT_EQ(plat::DispatchCall(disp, 7, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                               {CComVariant(LONG{10}), CComVariant(u"3")}, &result),
            S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 7);

  // Property put goes as the named DISPID_PROPERTYPUT argument; get reads it back.
  ASSERT_EQ(
      plat::DispatchCallByName(disp, u"value", DISPATCH_PROPERTYPUT, {CComVariant(u"42")}, nullptr),
      S_OK);
  result.Clear();
  ASSERT_EQ(plat::DispatchCall(disp, DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.lVal, 42);
  // The default value is what converting the object gives.
  CComVariant object(static_cast<IDispatch*>(disp));
  ASSERT_EQ(object.ChangeType(VT_BSTR), S_OK);
  EXPECT_EQ(plat::BstrView(object.bstrVal), u"42");
  CComVariant again(static_cast<IDispatch*>(disp));
  EXPECT_EQ(VariantChangeType(&again, &again, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);

  // Omitted optional argument (VT_ERROR / DISP_E_PARAMNOTFOUND) in the middle.
  CComVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  CComVariant a(u"a"), b(u"b");
  const VARIANT args[] = {a, missing, b};  // shallow copies; a and b keep the strings
  result.Clear();
  ASSERT_EQ(plat::DispatchCall(disp, 8, DISPATCH_METHOD, args, &result), S_OK);
  EXPECT_EQ(plat::BstrView(result.bstrVal), u"a,b");
}

TEST(Dispatch, ErrorsNameTheFailingArgument) {
  CComPtr<Calc> calc = plat::MakeComObject<Calc>();
  IDispatch* disp = static_cast<ICalc*>(calc);
  struct Case {
    DISPID id;
    WORD flags;
    std::vector<VARIANT> args;
    HRESULT hr;
    UINT arg_error;
  };
  CComVariant text(u"x"), one(LONG{1});
  const Case kCases[] = {
      {99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 77},
      {7, DISPATCH_PROPERTYPUT, {one, one}, DISP_E_MEMBERNOTFOUND, 77},
      // rgvarg is reversed: the second argument sits in slot 0.
      {7, DISPATCH_METHOD, {one, text}, DISP_E_TYPEMISMATCH, 0},
      {7, DISPATCH_METHOD, {text, one}, DISP_E_TYPEMISMATCH, 1},
      {7, DISPATCH_METHOD, {one}, DISP_E_PARAMNOTFOUND, 77},
      {DISPID_VALUE, DISPATCH_PROPERTYPUT, {text}, DISP_E_TYPEMISMATCH, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    std::vector<VARIANT> reversed(c.args.rbegin(), c.args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    bool put = c.flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()),
                      put ? 1u : 0u};
    UINT arg_error = 77;
    CComVariant result;
    EXPECT_EQ(disp->Invoke(c.id, IID_NULL, 0, c.flags, &params, &result, nullptr, &arg_error),
              c.hr);
    EXPECT_EQ(arg_error, c.arg_error);
  }

  // Named arguments other than the put value are refused.
  DISPID named = 5;
  VARIANT arg = one;
  DISPPARAMS params{&arg, &named, 1, 1};
  EXPECT_EQ(disp->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            DISP_E_NONAMEDARGS);

  EXCEPINFO info{};
  EXPECT_EQ(plat::DispatchCall(disp, 9, DISPATCH_METHOD, {}, nullptr, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_FAIL);
  EXPECT_EQ(plat::BstrView(info.bstrDescription), u"it failed");
  EXPECT_EQ(plat::BstrView(info.bstrSource), u"Calc");
  plat::ClearExcepInfo(&info);
}

TEST(Dispatch, OptionalTextArgumentsStayNullWhenLeftOut) {
  // rgvarg is reversed: argument 0 (left out, as script marks it) sits in the last slot.
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  CComVariant number(LONG{5});
  VARIANT slots[] = {number, missing};
  DISPPARAMS params{slots, nullptr, 2, 0};
  DispArgs args(&params, DISPATCH_METHOD, nullptr);
  plat::CComBSTR first, second, third;
  EXPECT_EQ(args.GetOptionalText(0, &first), S_OK);
  EXPECT_EQ(first.m_str, nullptr);
  EXPECT_EQ(args.GetOptionalText(1, &second), S_OK);
  EXPECT_EQ(second.view(), u"5");
  EXPECT_EQ(args.GetOptionalText(2, &third), S_OK);  // past the end
  EXPECT_EQ(third.m_str, nullptr);

  EXPECT_TRUE(plat::StartsWithNoCaseAscii(u"FILE:///x", u"file:"));
  EXPECT_FALSE(plat::StartsWithNoCaseAscii(u"fil", u"file:"));
  EXPECT_FALSE(plat::StartsWithNoCaseAscii(u"http://x", u"file:"));
  EXPECT_TRUE(plat::StartsWithNoCaseAscii(std::string_view("Content-Type: x"), "content-type:"));
  EXPECT_TRUE(plat::EqualNoCaseAscii(std::string_view("HTTP:"), "http:"));
  EXPECT_FALSE(plat::EqualNoCaseAscii(std::string_view("http"), "http:"));
  EXPECT_FALSE(plat::EqualNoCaseAscii(std::string_view("\xC4"), "\xE4"));  // A to Z only
}

// A sink that records ticks and may act on the source during one.
class TickSink : public plat::ComObject<ITick> {
 public:
  TickSink(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void OnTick(int n) override {
    log_->push_back(name_ + std::to_string(n));
    if (action) action();
  }
  std::function<void()> action;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(EventSource, FiringUsesASnapshotSafeAgainstUnadviseDuringBroadcast) {
  long live = plat::LiveComObjects();
  {
    std::vector<std::string> log;
    plat::EventSource<ITick> source;
    auto a = plat::MakeComObject<TickSink>("a", &log);
    auto b = plat::MakeComObject<TickSink>("b", &log);
    auto c = plat::MakeComObject<TickSink>("c", &log);
    auto d = plat::MakeComObject<TickSink>("d", &log);
    DWORD ca = source.Advise(a);
    DWORD cb = source.Advise(b);
    DWORD cc = source.Advise(c);
    EXPECT_TRUE(ca && cb && cc && ca != cb && cb != cc);
    DWORD cd = 0;
    // b unadvises itself and c, drops the last outside reference to itself, and advises d.
    TickSink* raw_b = b;
    bool acted = false;
    raw_b->action = [&] {
      if (acted) return;
      acted = true;
      EXPECT_EQ(source.Unadvise(cb), S_OK);
      EXPECT_EQ(source.Unadvise(cc), S_OK);
      b.Release();
      cd = source.Advise(d);
      log.push_back(raw_b->AddRef() == 2 ? "b alive" : "b dead");  // the snapshot's reference
      raw_b->Release();
    };
    source.Fire([](ITick* sink) { sink->OnTick(1); });
    source.Fire([](ITick* sink) { sink->OnTick(2); });
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "b alive", "a2", "d2"}));
    EXPECT_EQ(source.Unadvise(cb), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(source.size(), 2u);
    EXPECT_NE(cd, 0u);
  }
  EXPECT_EQ(plat::LiveComObjects(), live);
}

// A script-like event sink: records the events of kEventsIid it is invoked with.
class EventRecorder : public plat::ComObject<plat::DispatchImpl<EventRecorder>> {
 public:
  static std::span<const DispMember<EventRecorder>> DispMembers() { return {}; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    std::string line = std::to_string(id) + "(";
    for (UINT i = params->cArgs; i-- > 0;) {
      CComVariant text;
      VariantChangeType(&text, &params->rgvarg[i], 0, VT_BSTR);
      auto v = plat::BstrView(text.bstrVal);
      line += std::string(v.begin(), v.end()) + (i ? "," : "");
    }
    log.push_back(line + ")");
    return S_OK;
  }
  std::vector<std::string> log;

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** object) override {
    if (iid != kEventsIid) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
};

class Source : public plat::ComObject<IConnectionPointContainer> {
 public:
  Source() { events = points_.Add<IDispatch>(kEventsIid, this); }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return points_.Find(iid, point);
  }
  plat::ConnectionPoint<IDispatch>* events;

 private:
  plat::ConnectionPointList points_;
};

TEST(ConnectionPoint, AdviseThroughContainerAndFireByDispid) {
  long live = plat::LiveComObjects();
  {
    auto source = plat::MakeComObject<Source>();
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(source->FindConnectionPoint(IID_IPropertyNotifySink, &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(source->FindConnectionPoint(kEventsIid, &point), S_OK);
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, kEventsIid);

    auto sink = plat::MakeComObject<EventRecorder>();
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink), &cookie), S_OK);
    auto calc = plat::MakeComObject<Calc>();
    DWORD refused = 5;
    EXPECT_EQ(point->Advise(static_cast<ICalc*>(calc), &refused), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(refused, 0u);

    plat::FireDispatchEvent(source->events->sinks(), 3, {CComVariant(LONG{1}), CComVariant(u"x")});
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    plat::FireDispatchEvent(source->events->sinks(), 4, {});
    EXPECT_EQ(sink->log, (std::vector<std::string>{"3(1,x)"}));

    // A point outliving its container no longer hands the container out.
    source.Release();
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(point->GetConnectionPointContainer(&container), E_UNEXPECTED);
  }
  EXPECT_EQ(plat::LiveComObjects(), live);
}

TEST(PropertyBag, NamesIgnoreCaseAndKeepOrder) {
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  CComVariant name(u"grid1"), width(LONG{120}), wider(u"300");
  ASSERT_EQ(bag->Write(u"Name", &name), S_OK);
  ASSERT_EQ(bag->Write(u"Width", &width), S_OK);
  ASSERT_EQ(bag->Write(u"WIDTH", &wider), S_OK);
  ASSERT_EQ(bag->items().size(), 2u);
  EXPECT_EQ(bag->items()[1].first, u"Width");

  CComVariant read;
  ASSERT_EQ(bag->Read(u"NAME", &read, nullptr), S_OK);
  EXPECT_EQ(plat::BstrView(read.bstrVal), u"grid1");
  // A typed read converts.
  CComVariant typed;
  typed.vt = VT_I4;
  ASSERT_EQ(bag->Read(u"width", &typed, nullptr), S_OK);
  EXPECT_EQ(typed.vt, VT_I4);
  EXPECT_EQ(typed.lVal, 300);
  typed.vt = VT_I4;
  EXPECT_EQ(bag->Read(u"name", &typed, nullptr), DISP_E_TYPEMISMATCH);
  CComVariant absent;
  EXPECT_EQ(bag->Read(u"Height", &absent, nullptr), E_INVALIDARG);
  EXPECT_EQ(absent.vt, VT_EMPTY);
  // A value handed over whole is kept; a reference handed over whole is still resolved.
  ASSERT_EQ(bag->Set(u"name", CComVariant(u"grid2")), S_OK);
  LONG target = 7;
  CComVariant ref;
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  ASSERT_EQ(bag->Set(u"Depth", std::move(ref)), S_OK);
  target = 8;
  ASSERT_EQ(bag->items().size(), 3u);
  EXPECT_EQ(bag->items()[0].first, u"Name");
  EXPECT_EQ(plat::BstrView(bag->items()[0].second.bstrVal), u"grid2");
  EXPECT_EQ(bag->items()[2].second.vt, VT_I4);
  EXPECT_EQ(bag->items()[2].second.lVal, 7);
}

// A value's noted source goes with the value: a name the bag lacks takes none, and a value set
// again drops the note, since the source no longer holds that value.
TEST(PropertyBag, SourceOfAValueLastsUntilTheValueChanges) {
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  auto block = std::make_shared<const std::string>("xx<C>id=a</C>");
  const plat::SharedUtf8 source{block, std::string_view(*block).substr(2)};
  bag->SetSource(u"Format", source);
  EXPECT_EQ(bag->Source(u"Format"), nullptr);
  ASSERT_EQ(bag->Set(u"Format", CComVariant(u"<C>id=a</C>")), S_OK);
  bag->SetSource(u"FORMAT", source);
  const plat::SharedUtf8* noted = bag->Source(u"format");
  ASSERT_NE(noted, nullptr);
  EXPECT_EQ(noted->text, "<C>id=a</C>");
  EXPECT_EQ(noted->owner, block);
  ASSERT_EQ(bag->Set(u"Other", CComVariant(u"1")), S_OK);
  EXPECT_NE(bag->Source(u"Format"), nullptr);
  EXPECT_EQ(block.use_count(), 3);  // this test's block, its source and the bag's note
  ASSERT_EQ(bag->Set(u"Format", CComVariant(u"<C>id=b</C>")), S_OK);
  EXPECT_EQ(bag->Source(u"Format"), nullptr);
  EXPECT_EQ(block.use_count(), 2);
}

TEST(ClassRegistry, CreatesByProgIdAndClsid) {
  constexpr CLSID kClsid = plat::GuidFromLiteral("{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}");
  ASSERT_EQ(plat::RegisterComClass({kClsid, u"Test.Calc.1", u"Test.Calc", u"Calc Class",
                                    plat::MakeClassFactory<Calc>()}),
            S_OK);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"test.calc.1", &clsid), S_OK);
  EXPECT_EQ(clsid, kClsid);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Calc", &clsid), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Nothing", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(u"Test.Calc", &clsid), S_OK);
  EXPECT_EQ(CLSIDFromString(u"{0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9}", &clsid), S_OK);
  EXPECT_EQ(clsid, kClsid);
  EXPECT_EQ(CLSIDFromString(u"{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F}", &clsid), CO_E_CLASSSTRING);

  OLECHAR* progid = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kClsid, &progid), S_OK);
  EXPECT_EQ(std::u16string_view(progid), u"Test.Calc.1");
  CoTaskMemFree(progid);

  long live = plat::LiveComObjects();
  {
    CComPtr<ICounter> counter;
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, plat::iid_of<ICounter>(),
                               reinterpret_cast<void**>(&counter)),
              S_OK);
    EXPECT_EQ(counter->Add(2), 2);
    CComPtr<IDispatch> disp;
    ASSERT_EQ(
        plat::CreateInstanceByProgID(u"Test.Calc", IID_IDispatch, reinterpret_cast<void**>(&disp)),
        S_OK);
    void* object = &object;
    EXPECT_EQ(plat::CreateInstanceByProgID(u"Test.Calc", kEventsIid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(kClsid, counter, CLSCTX_ALL, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
  }
  EXPECT_EQ(plat::LiveComObjects(), live);

  ASSERT_EQ(plat::UnregisterComClass(kClsid), S_OK);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(ProgIDFromCLSID(kClsid, &progid), REGDB_E_CLASSNOTREG);
}

TEST(Guid, TextFormsAndGeneration) {
  OLECHAR buf[39];
  EXPECT_EQ(StringFromGUID2(IID_IDispatch, buf, 39), 39);
  EXPECT_EQ(std::u16string_view(buf), u"{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(StringFromGUID2(IID_IDispatch, buf, 38), 0);
  EXPECT_EQ(plat::GuidToText(plat::iid_of<IPersistPropertyBag>()),
            u"{37D84F60-42CB-11CE-8135-00AA004BB851}");
  GUID g{};
  EXPECT_TRUE(plat::GuidFromText(u"b196b284-bab4-101a-b69c-00aa00341d07", &g));
  EXPECT_EQ(g, IID_IConnectionPointContainer);
  EXPECT_FALSE(plat::GuidFromText(u"{B196B284-BAB4-101A-B69C-00AA00341D0G}", &g));
  EXPECT_FALSE(plat::GuidFromText(u"{B196B284-BAB4-101AB69C-00AA00341D07-}", &g));

  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

}  // namespace
