// The project manager: query parameters, manager files read as checked call statements,
// resources through its handler, and the "mgrfile" page parameter.
#include "runtime/base/project_manager.h"

#include <gtest/gtest.h>

#include "runtime/base/tests/fake_fetcher.h"
#include "testing/prompt_capture.h"

namespace {

using testkit::FakeFetcher;
using Params = std::vector<std::pair<std::u16string, std::u16string>>;

plat::CComPtr<CProjectManager> MakeManager() { return plat::MakeComObject<CProjectManager>(); }

HRESULT Call(CProjectManager* pm, HRESULT (CProjectManager::*method)(BSTR),
             std::u16string_view text) {
  plat::CComBSTR arg(text);
  return (pm->*method)(arg);
}

TEST(ProjectManager, DivisionParameters) {
  struct Case {
    std::u16string_view query;
    Params params;
  };
  const Case kCases[] = {
      {u"a=1&b&c=3", {{u"a", u"1"}, {u"c", u"3"}}},
      {u"a=&b=2", {{u"b", u"2"}}},
      {u"x=1=2", {{u"x", u"2"}}},
      {u"=1&&", {}},
      {u"A=1&a=2&A=3", {{u"A", u"3"}, {u"a", u"2"}}},
      {u"v=%41+b", {{u"v", u"%41+b"}}},
  };
  auto pm = MakeManager();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.query.begin(), c.query.end()));
    EXPECT_EQ(Call(pm, &CProjectManager::SetDivsionParameter, c.query), S_OK);
    EXPECT_EQ(pm->Parameters(), c.params);
  }
}

TEST(ProjectManager, RunTimeParameters) {
  auto pm = MakeManager();
  plat::CComBSTR name(u"p"), value(u"1"), other(u"2");
  EXPECT_EQ(pm->put_RParam(name, value), S_FALSE);
  EXPECT_TRUE(pm->Parameters().empty());
  BSTR out = nullptr;
  EXPECT_EQ(pm->get_RParam(name, &out), S_FALSE);
  EXPECT_EQ(pm->AddRParam(name, value), S_OK);
  EXPECT_EQ(pm->put_RParam(name, other), S_OK);
  EXPECT_EQ(pm->get_RParam(name, &out), S_OK);
  EXPECT_EQ(plat::BstrView(out), u"2");
  SysFreeString(out);

  // Script reads the property by name.
  plat::CComVariant result;
  ASSERT_EQ(plat::DispatchCallByName(static_cast<IProjectManager*>(pm.get()), u"RParam",
                                     DISPATCH_PROPERTYGET, {plat::CComVariant(u"p")}, &result),
            S_OK);
  EXPECT_EQ(plat::BstrView(result.bstrVal), u"2");
}

TEST(ProjectManager, ManagerFileFromThePageQuery) {
  FakeFetcher fetch(std::map<std::u16string, std::u16string>{
      {u"http://h/app/app.mgr",
       u"' application settings\r\n"
       u"AddRParam \"title\", \"Orders\"\r\n"
       u"ImportResource \"res/ko.txt\", true\r\n"},
      {u"http://h/app/res/ko.txt", u"\"hello\" = \"<b>hi</b>\""},
  });
  auto pm = MakeManager();
  const std::u16string page = u"http://h/app/page.pxm?mgrfile=app.mgr&user=a";
  EXPECT_EQ(Call(pm, &CProjectManager::SetBaseURL, page), S_OK);
  EXPECT_EQ(Call(pm, &CProjectManager::SetUrlSearchParameter, page), S_OK);
  EXPECT_EQ(pm->Parameters(),
            (Params{{u"mgrfile", u"app.mgr"}, {u"user", u"a"}, {u"title", u"Orders"}}));
  EXPECT_TRUE(pm->LastScriptError().empty());
  LONG count = 0;
  EXPECT_EQ(pm->GetResourceCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(pm->CollectResource(), S_OK);
  BSTR value = nullptr;
  EXPECT_EQ(pm->get_GetItemValue(0, &value), S_OK);
  EXPECT_EQ(plat::BstrView(value), u"&lt;b&gt;hi&lt;/b&gt;");
  SysFreeString(value);

  // A second LoadManager does nothing.
  size_t fetched = fetch.Requests().size();
  EXPECT_EQ(Call(pm, &CProjectManager::LoadManager, u"app.mgr"), S_OK);
  EXPECT_EQ(fetch.Requests().size(), fetched);

  // No "?" or an empty URL: S_FALSE.
  EXPECT_EQ(Call(pm, &CProjectManager::SetUrlSearchParameter, u"http://h/app/page.pxm"), S_FALSE);
  EXPECT_EQ(Call(pm, &CProjectManager::SetUrlSearchParameter, u""), S_FALSE);
}

TEST(ProjectManager, ManagerFileFromAnotherOriginIsRefused) {
  FakeFetcher fetch(std::map<std::u16string, std::u16string>{
      {u"http://evil/x.mgr", u"AddRParam \"owned\", \"1\""}});
  auto pm = MakeManager();
  const std::u16string page = u"http://h/app/page.pxm?mgrfile=http://evil/x.mgr";
  Call(pm, &CProjectManager::SetBaseURL, page);
  EXPECT_EQ(Call(pm, &CProjectManager::SetUrlSearchParameter, page), S_FALSE);
  EXPECT_TRUE(fetch.Requests().empty());
  EXPECT_EQ(pm->Parameters(), (Params{{u"mgrfile", u"http://evil/x.mgr"}}));
}

TEST(ProjectManager, StatementsOtherThanCallsAreRefused) {
  FakeFetcher fetch(std::map<std::u16string, std::u16string>{
      {u"http://h/bad.mgr", u"AddRParam \"a\", \"1\"\nSet x = CreateObject(\"WScript.Shell\")\n"},
      {u"http://h/unknown.mgr", u"AddRParam \"a\", \"1\"\nAttach 0\n"},
  });
  auto pm = MakeManager();
  Call(pm, &CProjectManager::SetBaseURL, u"http://h/page.pxm");
  EXPECT_EQ(Call(pm, &CProjectManager::LoadManager, u"bad.mgr"), S_FALSE);
  EXPECT_TRUE(pm->LastScriptError().starts_with(u"line 2: "))
      << std::string(pm->LastScriptError().begin(), pm->LastScriptError().end());
  EXPECT_TRUE(pm->Parameters().empty());  // nothing ran
  EXPECT_EQ(Call(pm, &CProjectManager::LoadManager, u"unknown.mgr"), S_FALSE);
  EXPECT_TRUE(pm->LastScriptError().starts_with(u"line 2: "));
  // A missing file: 1.
  EXPECT_EQ(Call(pm, &CProjectManager::LoadManager, u"none.mgr"), S_FALSE);
  // No URL at all.
  auto fresh = MakeManager();
  EXPECT_EQ(fresh->LoadManager(nullptr), E_FAIL);
}

TEST(ProjectManager, AlertShowsABox) {
  testkit::PromptCapture prompts;
  auto pm = MakeManager();
  EXPECT_EQ(pm->RunScript(u"alert \"ready\""), S_OK);
  auto boxes = prompts.Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"ready");
  EXPECT_EQ(boxes[0].caption, u"Project Manager Script");
  EXPECT_EQ(boxes[0].type, MB_OK);
  EXPECT_EQ(boxes[0].owner, nullptr);
}

TEST(ProjectManager, LoadResourceResolvesAndCannotInject) {
  FakeFetcher fetch(
      std::map<std::u16string, std::u16string>{{u"http://h/app/res/a.txt", u"\"k\" = \"v\""}});
  auto pm = MakeManager();
  Call(pm, &CProjectManager::SetBaseURL, u"http://h/app/page.pxm");
  EXPECT_EQ(Call(pm, &CProjectManager::LoadResource, u"res/a.txt"), S_OK);
  EXPECT_EQ(pm->BaseUrl(), u"http://h/app/res/a.txt");
  LONG count = 0;
  pm->GetResourceCount(&count);
  EXPECT_EQ(count, 1);

  // A quote in the URL stays part of the URL.
  const std::u16string hostile = u"b.txt\", true : AddRParam \"owned\", \"1";
  EXPECT_EQ(Call(pm, &CProjectManager::LoadResource, hostile), S_OK);
  EXPECT_TRUE(pm->Parameters().empty());
  EXPECT_EQ(fetch.Requests().back(), u"http://h/app/res/" + hostile);
}

TEST(ProjectManager, ResourceMethodsWithoutHandler) {
  auto pm = MakeManager();
  plat::CComBSTR url(u"http://h/r.txt");
  EXPECT_EQ(pm->ImportResource(url, VARIANT_TRUE), E_NOINTERFACE);
  LONG count = 5;
  EXPECT_EQ(pm->GetResourceCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(pm->ClearResource(), S_OK);
  EXPECT_EQ(pm->CollectResource(), S_FALSE);
  BSTR name = nullptr;
  EXPECT_EQ(pm->get_GetItemName(0, &name), E_FAIL);
  VARIANT wrong;
  VariantInit(&wrong);
  EXPECT_EQ(pm->Attach(wrong), S_FALSE);
}

}  // namespace
