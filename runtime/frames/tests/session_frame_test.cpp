// The session frame: the call-text parser, the hidden tool window whose page host browser
// navigates to the session page with "_REDIRECT=FALSE", and calls into the page's script.
#include "runtime/frames/session_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/web/web_browser.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "runtime/frames/tests/browser_fakes.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::u16string> Texts(const std::vector<plat::CComVariant>& args) {
  std::vector<std::u16string> out;
  for (const auto& a : args) out.emplace_back(a.vt == VT_BSTR ? a.bstrVal : u"?");
  return out;
}

TEST(SessionFrame, CallTextSplitsIntoNameAndArguments) {
  struct Case {
    std::u16string text;
    int count;
    std::u16string_view name;
    std::vector<std::u16string> args;
  };
  const std::u16string long_arg(600, u'x');
  const Case kCases[] = {
      {u"f('a', \"b,c\")", 2, u"f", {u"'a'", u"\"b,c\""}},
      {u"f()", 0, u"f", {}},
      {u"(x)", -1, u"", {}},
      {u"Keep Alive( 1 ,\t2 )", 2, u"Keep Alive", {u"1", u"2"}},
      {u"f(a,,b)", 2, u"f", {u"a", u"b"}},
      {u"f('it\\'s', x)", 2, u"f", {u"'it\\'s'", u"x"}},
      {u"f('a\\\\', x)", 2, u"f", {u"'a\\\\'", u"x"}},
      // A quote of the other kind inside a quoted part is text; the part still closes.
      {u"f(\"a'b\", c)", 2, u"f", {u"\"a'b\"", u"c"}},
      {u"go", 0, u"go", {}},
      {u"f(a, b", 1, u"f", {u"a"}},  // the last argument has no end
      {u"f(" + long_arg + u")", 1, u"f", {std::u16string(kSessionArgMaxChars, u'x')}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(k.text));
    std::u16string name;
    std::vector<plat::CComVariant> args;
    EXPECT_EQ(CSessionFrame::ParseCallText(k.text, &name, &args, kSessionScriptMaxArgs), k.count);
    EXPECT_EQ(name, k.name);
    EXPECT_EQ(Texts(args), k.args);
  }
  // More than twenty arguments: the first twenty.
  std::u16string many = u"f(";
  for (int i = 1; i <= 25; ++i)
    many += (i > 1 ? u"," : u"") + plat::utf8::ToUtf16(std::to_string(i));
  many += u")";
  std::u16string name;
  std::vector<plat::CComVariant> args;
  EXPECT_EQ(CSessionFrame::ParseCallText(many, &name, &args, kSessionScriptMaxArgs), 20);
  EXPECT_EQ(Texts(args).back(), u"20");
}

class SessionFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(plat::web::RegisterWebBrowser(), S_OK);
    std::ofstream(dir_ / "session.html") << "<html><body>session</body></html>";
    owner_ = CreateWindowExW(0, u"Static", u"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(owner_); }
  std::u16string Folder() const { return plat::utf8::ToUtf16("file://" + dir_.path() + "/"); }
  bool Loaded(CSessionFrame& session) {
    return loop_.PumpUntil(
        [&] {
          plat::win::PumpPending();
          VARIANT_BOOL busy = VARIANT_TRUE;
          return session.Browser() && session.Browser()->Page() &&
                 SUCCEEDED(session.Browser()->get_Busy(&busy)) && !busy;
        },
        5000ms);
  }

  testkit::TempDir dir_;
  plat::MessageLoop loop_;
  HWND owner_ = nullptr;
};

TEST_F(SessionFrameTest, SessionPageIsAskedNotToRedirect) {
  struct Case {
    std::u16string_view url;
    std::u16string_view suffix;
  };
  constexpr Case kCases[] = {
      {u"session.html", u"session.html?_REDIRECT=FALSE"},
      {u"session.html?user=7", u"session.html?user=7&_REDIRECT=FALSE"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(k.url));
    auto external = plat::MakeComObject<framestest::NamedObject>();
    CSessionFrame session;
    std::u16string base = Folder();
    std::u16string url(k.url);
    ASSERT_EQ(session.CreateSession(owner_, external, base.c_str(), url.c_str(), 0), S_OK);
    ASSERT_TRUE(Loaded(session));
    plat::CComBSTR location;
    session.Browser()->get_LocationURL(&location);
    EXPECT_EQ(location.view(), Folder() + std::u16string(k.suffix));
    // A hidden tool window owned by the caller's window; the page reaches the external object.
    HWND window = session.Window();
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(plat::win::WindowText(window), u"Session Frame");
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(session.Browser()->Page()->External(), static_cast<IDispatch*>(external.get()));
    // One session frame at a time.
    EXPECT_EQ(session.CreateSession(owner_, external, base.c_str(), url.c_str(), 0), S_FALSE);
    session.CloseSession();
    EXPECT_FALSE(IsWindow(window));
  }
}

TEST_F(SessionFrameTest, CallScriptCallsThePageFunctionWithTheTextsOfItsArguments) {
  CSessionFrame session;
  plat::CComVariant none;
  EXPECT_EQ(session.CallScript(u"Keep()", &none), E_FAIL);  // no browser yet

  std::u16string url = Folder() + u"session.html";
  ASSERT_EQ(session.CreateSession(owner_, nullptr, nullptr, url.c_str(), 1), S_OK);
  EXPECT_TRUE(IsWindowVisible(session.Window()));
  ASSERT_TRUE(Loaded(session));
  auto script = plat::MakeComObject<framestest::NamedObject>();
  std::vector<std::vector<std::u16string>> calls;
  script->Set(u"Keep", [&](std::vector<plat::CComVariant>& args, VARIANT* result) {
    calls.push_back(Texts(args));
    if (result) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = 42;
    }
    return S_OK;
  });
  session.Browser()->Page()->SetScript(script);

  plat::CComVariant answer;
  ASSERT_EQ(session.CallScript(u"Keep('a', \"b,c\")", &answer), S_OK);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::u16string>{u"'a'", u"\"b,c\""}));
  EXPECT_EQ(answer.vt, VT_I4);
  EXPECT_EQ(answer.lVal, 42);

  // No name: nothing is called and the answer is the lookup's.
  EXPECT_EQ(session.CallScript(u"(x)", nullptr), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(session.CallScript(u"Missing()", nullptr), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
