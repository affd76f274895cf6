// The provider's frame lookup by path and name, its dynamic members, its extension store and
// the session frame of the root frame.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/web_browser.h"
#include "runtime/frames/tests/provider_fixture.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using framestest::FakePage;
using framestest::ProviderTest;

class ProviderLookupTest : public ProviderTest {
 protected:
  // The provider that Provider(path) answers from `from`, null when none; *hr its result.
  IFrameProvider* Lookup(CFrameProvider* from, std::u16string_view path, HRESULT* hr = nullptr) {
    plat::CComBSTR text(path);
    plat::CComPtr<IDispatch> found;
    HRESULT r = from->get_Provider(text, &found.p);
    if (hr) *hr = r;
    return plat::ComQuery<IFrameProvider>(found.p).p;
  }
};

TEST_F(ProviderLookupTest, PathsAndNamesLeadToTheirFrames) {
  CFrameProvider* a = Create(root_, u"a");
  CFrameProvider* c = Create(root_, u"c");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(c, nullptr);
  CFrameProvider* b = Create(a, u"b");
  ASSERT_NE(b, nullptr);
  IFrameProvider* const root = root_.p;
  struct Case {
    CFrameProvider* from;
    std::u16string_view path;
    IFrameProvider* found;
  };
  const Case kCases[] = {
      {a, u"/", root},
      {b, u"/", root},
      {a, u"..", root},
      {root_, u"..", root},
      {b, u"..", a},
      {a, u"b", b},
      {root_, u"a/b", b},
      {a, u"../c", c},
      {a, u"./b", b},
      {c, u"/a/b", b},
      {b, u"../../c", c},
      {a, u"b/", b},
      {root_, u"a/x", nullptr},
      {root_, u"x/b", nullptr},
      {c, u"b", nullptr},  // no global lookup
      {a, u"", nullptr},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(k.path));
    HRESULT hr = E_FAIL;
    EXPECT_EQ(Lookup(k.from, k.path, &hr), k.found);
    EXPECT_EQ(hr, k.found ? S_OK : S_FALSE);
  }
  // A plain name falls back to the process's frame index when EnableGlobalID is on; a path
  // never does.
  ASSERT_EQ(c->put_EnableGlobalID(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Lookup(c, u"b"), b);
  EXPECT_EQ(Lookup(c, u"./b"), nullptr);
  // A null id is refused; one of 64 characters shows the size box.
  plat::CComPtr<IDispatch> none;
  EXPECT_EQ(a->get_Provider(nullptr, &none.p), E_INVALIDARG);
  HRESULT hr = S_OK;
  EXPECT_EQ(Lookup(a, std::u16string(64, u'x'), &hr), nullptr);
  EXPECT_EQ(hr, S_FALSE);
  ASSERT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(prompts_.Records()[0].caption, u"Provider-FrameID SizeOver");
}

TEST_F(ProviderLookupTest, DynamicMembersReachChildFramesAndPageFunctions) {
  CFrameProvider* child = Create(root_, u"child");
  ASSERT_NE(child, nullptr);
  // The child's page window, with a function myFunc.
  FakePage page;
  std::vector<plat::CComVariant> received;
  page.window->Set(u"myFunc", [&](std::vector<plat::CComVariant>& args, VARIANT*) {
    received = args;
    return S_OK;
  });
  plat::CComPtr<IDispatch> bound;
  ASSERT_EQ(child->GetFrame(plat::CComVariant(static_cast<IDispatch*>(page.window.p)), &bound.p),
            S_OK);

  // root.child is the child's provider.
  plat::CComVariant member;
  ASSERT_EQ(plat::DispatchCallByName(static_cast<IFrameProvider*>(root_.p), u"child",
                                     DISPATCH_PROPERTYGET, {}, &member),
            S_OK);
  ASSERT_EQ(member.vt, VT_DISPATCH);
  EXPECT_EQ(plat::ComQuery<IFrameProvider>(member.pdispVal).p, static_cast<IFrameProvider*>(child));
  // frame.myFunc(1) calls the page's function with 1.
  ASSERT_EQ(plat::DispatchCallByName(static_cast<IFrameProvider*>(child), u"myFunc",
                                     DISPATCH_METHOD, {plat::CComVariant(LONG{1})}, nullptr),
            S_OK);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].vt, VT_I4);
  EXPECT_EQ(received[0].lVal, 1);

  // A dynamic id serves one call; an Invoke without a result does not fault.
  IDispatch* root = static_cast<IFrameProvider*>(root_.p);
  std::u16string name = u"child";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  ASSERT_EQ(root->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_GE(id, 3000);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(root->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
            S_OK);
  plat::CComVariant again;
  EXPECT_TRUE(
      FAILED(root->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &again, nullptr, nullptr)));

  // Names the script never calls keep their entries: the thirty-first is refused.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(root->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(root->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // Unknown names stay unknown.
  std::u16string unknown = u"nothing";
  LPOLESTR other[] = {unknown.data()};
  EXPECT_EQ(child->GetIDsOfNames(IID_NULL, other, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(ProviderLookupTest, LongFrameNamesGetNoDynamicMember) {
  const std::u16string long_id(30, u'n');
  ASSERT_NE(Create(root_, long_id), nullptr);
  ASSERT_NE(Create(root_, long_id.substr(0, 29)), nullptr);
  std::u16string name = long_id;
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  IDispatch* root = static_cast<IFrameProvider*>(root_.p);
  EXPECT_EQ(root->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  std::u16string fits = long_id.substr(0, 29);
  LPOLESTR fitting[] = {fits.data()};
  EXPECT_EQ(root->GetIDsOfNames(IID_NULL, fitting, 1, 0, &id), S_OK);
}

TEST_F(ProviderLookupTest, ExtensionStoreKeepsDataByKeyUntilCleared) {
  auto put = [&](std::u16string_view name, const plat::CComVariant& param,
                 const plat::CComVariant& value) {
    return root_->put_ExtProp(plat::CComBSTR(name), param, value);
  };
  auto get = [&](std::u16string_view name, const plat::CComVariant& param, VARIANT* out) {
    return root_->get_ExtProp(plat::CComBSTR(name), param, out);
  };
  const plat::CComVariant key(u"k");
  ASSERT_EQ(put(u"Data", key, plat::CComVariant(u"first")), S_OK);
  ASSERT_EQ(put(u"data", key, plat::CComVariant(LONG{2})), S_OK);  // replaces
  plat::CComVariant out;
  ASSERT_EQ(get(u"DATA", key, &out), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 2);
  plat::CComVariant absent(u"stale");
  EXPECT_EQ(get(u"Data", plat::CComVariant(u"other"), &absent), S_FALSE);
  EXPECT_EQ(absent.vt, VT_EMPTY);
  // Anything but a non-empty text key does nothing.
  EXPECT_EQ(put(u"Data", plat::CComVariant(u""), plat::CComVariant(LONG{9})), S_OK);
  EXPECT_EQ(put(u"Data", plat::CComVariant(LONG{1}), plat::CComVariant(LONG{9})), S_OK);
  EXPECT_EQ(put(u"Other", key, plat::CComVariant(LONG{9})), S_OK);
  EXPECT_EQ(root_->put_ExtProp(nullptr, key, plat::CComVariant()), E_INVALIDARG);
  // ClearData with true empties the store.
  plat::CComVariant yes;
  yes.vt = VT_BOOL;
  yes.boolVal = VARIANT_TRUE;
  ASSERT_EQ(put(u"ClearData", plat::CComVariant(), yes), S_OK);
  plat::CComVariant after(u"untouched");
  EXPECT_EQ(get(u"Data", key, &after), S_OK);  // no store: nothing read
  EXPECT_EQ(after.vt, VT_BSTR);
  // Through script.
  ASSERT_EQ(plat::DispatchCall(static_cast<IFrameProvider*>(root_.p), DISPID_FP_ExtProp,
                               DISPATCH_PROPERTYPUT,
                               {plat::CComVariant(u"Data"), key, plat::CComVariant(u"v")}, nullptr),
            S_OK);
  plat::CComVariant read;
  ASSERT_EQ(plat::DispatchCall(static_cast<IFrameProvider*>(root_.p), DISPID_FP_ExtProp,
                               DISPATCH_PROPERTYGET, {plat::CComVariant(u"Data"), key}, &read),
            S_OK);
  EXPECT_EQ(read.vt, VT_BSTR);
}

TEST_F(ProviderLookupTest, SessionFrameBelongsToTheRootAndAnyFrameCallsIt) {
  CFrameProvider* child = Create(root_, u"child");
  ASSERT_NE(child, nullptr);
  plat::CComBSTR url(u"session.html"), hidden(u"hidden");
  EXPECT_EQ(child->CreateSessionProvider(url, hidden), E_ACCESSDENIED);
  EXPECT_EQ(root_->CreateSessionProvider(nullptr, hidden), E_INVALIDARG);
  plat::CComVariant result;
  EXPECT_EQ(root_->CallSessionScript(plat::CComBSTR(u"Keep()"), &result), E_PENDING);

  // The real page host shows the session page.
  ASSERT_EQ(plat::web::RegisterWebBrowser(), S_OK);
  testkit::TempDir dir;
  std::ofstream(dir / "session.html") << "<html><body>session</body></html>";
  plat::CComBSTR base(plat::utf8::ToUtf16("file://" + dir.path() + "/"));
  ASSERT_EQ(root_->put_BaseLocation(base), S_OK);
  ASSERT_EQ(root_->CreateSessionProvider(url, plat::CComBSTR(u"SHOW SESSION DIALOG")), S_OK);
  EXPECT_EQ(root_->CreateSessionProvider(url, hidden), NTE_EXISTS);
  CSessionFrame* session = root_->SessionFrame();
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(IsWindowVisible(session->Window()));
  plat::MessageLoop loop;
  ASSERT_TRUE(loop.PumpUntil(
      [&] {
        plat::win::PumpPending();
        VARIANT_BOOL busy = VARIANT_TRUE;
        return session->Browser()->Page() && SUCCEEDED(session->Browser()->get_Busy(&busy)) &&
               !busy;
      },
      5000ms));
  // The session page reaches the root provider as window.external.
  EXPECT_EQ(session->Browser()->Page()->External(),
            static_cast<IDispatch*>(static_cast<IFrameProvider*>(root_.p)));
  auto script = plat::MakeComObject<framestest::NamedObject>();
  std::vector<std::u16string> calls;
  script->Set(u"Keep", [&](std::vector<plat::CComVariant>& args, VARIANT* r) {
    calls.push_back(args.empty() ? u"" : std::u16string(args[0].bstrVal));
    if (r) {
      VariantInit(r);
      r->vt = VT_BSTR;
      r->bstrVal = SysAllocString(u"alive");
    }
    return S_OK;
  });
  session->Browser()->Page()->SetScript(script);

  // A child frame's call goes to the root's session frame; its answer comes back.
  plat::CComVariant answer;
  ASSERT_EQ(child->CallSessionScript(plat::CComBSTR(u"Keep('x')"), &answer), S_OK);
  EXPECT_EQ(answer.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(answer.bstrVal), u"alive");
  plat::CComVariant null_text;
  null_text.vt = VT_BSTR;
  null_text.bstrVal = nullptr;
  ASSERT_EQ(root_->CallSessionScript(plat::CComBSTR(u"Keep('y')"), &null_text), S_OK);
  EXPECT_EQ(null_text.vt, VT_BSTR);  // the answer is dropped
  EXPECT_EQ(calls, (std::vector<std::u16string>{u"'x'", u"'y'"}));
  EXPECT_EQ(root_->CallSessionScript(nullptr, &answer), E_INVALIDARG);

  HWND window = session->Window();
  root_->_ResouceFree();  // the teardown closes the session frame
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(root_->SessionFrame(), nullptr);
}

}  // namespace
