// The resource handler: resource files, escaping on insert, duplicate rules, collection,
// per-thread tables in own and lent trees.
#include "runtime/base/resource_handler.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "runtime/base/tests/fake_fetcher.h"

namespace {

using testkit::FakeFetcher;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

plat::CComPtr<IResourceHandler> MakeHandler() {
  plat::CComPtr<IResourceHandler> handler;
  EXPECT_EQ(CreateResourceHandler(&handler), S_OK);
  return handler;
}

std::u16string Get(IResourceHandler* h, std::u16string_view key) {
  BSTR value = nullptr;
  plat::CComBSTR k(key);
  if (h->get_Resource(k, &value) != S_OK) return u"<none>";
  plat::CComBSTR owned;
  owned.Attach(value);
  return std::u16string(owned.view());
}

TEST(ResourceFile, Parser) {
  struct Case {
    std::u16string_view text;
    Pairs pairs;
  };
  const Case kCases[] = {
      {u"\"a\" = \"x < y\"", {{u"a", u"x < y"}}},
      {u"\"q\"=\"say \"\"hi\"\"\"", {{u"q", u"say \"hi\""}}},
      {u"\"a\" \"b\"\r\n\"c\"=\"d\"", {{u"c", u"d"}}},  // no "=": skipped, alternation kept
      {u"/* \"x\"=\"y\" */ \"a\"=\"1\";, \"b\"\t=\n\"2\"", {{u"a", u"1"}, {u"b", u"2"}}},
      {u"\"\"=\"1\" \"a\"=\"\" \"c\"=\"3\"", {{u"c", u"3"}}},
      {u"\"a\"=\"1\" \"b\"=\"unterminated", {{u"a", u"1"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(ParseResourceFile(c.text), c.pairs);
  }
}

TEST(ResourceFile, Escaping) {
  EXPECT_EQ(EscapeResourceValue(u"x < y & \"z\" >"), u"x &lt; y &amp; &quot;z&quot; &gt;");
  EXPECT_EQ(EscapeResourceValue(u"a\\<b\\\\c\\"), u"a<b\\c");
}

TEST(ResourceHandler, LoadInsertAndDuplicates) {
  FakeFetcher fetch(std::map<std::u16string, std::u16string>{
      {u"http://h/r.txt", u"\"a\" = \"x < y\"\n\"q\" = \"1\"\"2\"\n\"a\"=\"again\""}});
  auto h = MakeHandler();
  plat::CComBSTR url(u"http://h/r.txt");
  EXPECT_EQ(h->Load(url, VARIANT_FALSE), S_OK);
  EXPECT_EQ(Get(h, u"a"), u"x &lt; y");  // the duplicate stopped the load
  EXPECT_EQ(Get(h, u"q"), u"1&quot;2");
  LONG count = -1;
  EXPECT_EQ(h->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);

  EXPECT_EQ(h->Load(url, VARIANT_TRUE), S_OK);
  EXPECT_EQ(Get(h, u"a"), u"again");

  plat::CComBSTR key(u"a"), value(u"v");
  EXPECT_EQ(h->Insert(key, value, VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(h->Insert(key, value, 1), E_FAIL);  // only VARIANT_TRUE updates
  EXPECT_EQ(h->Insert(key, value, VARIANT_TRUE), S_OK);
  EXPECT_EQ(Get(h, u"a"), u"v");
  EXPECT_EQ(Get(h, u"A"), u"v");  // names compare without regard to case

  // A failed download loads nothing and still answers success.
  plat::CComBSTR missing(u"http://h/none.txt");
  EXPECT_EQ(h->Load(missing, VARIANT_FALSE), S_OK);

  EXPECT_EQ(h->Delete(key), S_OK);
  EXPECT_EQ(h->Delete(key), S_OK);
  EXPECT_EQ(Get(h, u"a"), u"<none>");
}

TEST(ResourceHandler, Collection) {
  auto h = MakeHandler();
  BSTR out = nullptr;
  EXPECT_EQ(h->CollectResource(), S_FALSE);
  EXPECT_EQ(h->get_ItemName(0, &out), E_FAIL);
  ASSERT_EQ(h->CreateResource(100), S_OK);
  for (auto name : {u"one", u"two", u"three"}) {
    plat::CComBSTR k(name), v(std::u16string(name) + u"<");
    ASSERT_EQ(h->Insert(k, v, VARIANT_FALSE), S_OK);
  }
  EXPECT_EQ(h->CollectResource(), S_OK);
  std::map<std::u16string, std::u16string> got;
  for (LONG i = 0; i < 3; ++i) {
    BSTR name = nullptr, value = nullptr;
    ASSERT_EQ(h->get_ItemName(i, &name), S_OK);
    ASSERT_EQ(h->get_ItemValue(i, &value), S_OK);
    got[std::u16string(plat::BstrView(name))] = plat::BstrView(value);
    SysFreeString(name);
    SysFreeString(value);
  }
  EXPECT_EQ(got, (std::map<std::u16string, std::u16string>{
                     {u"one", u"one&lt;"}, {u"two", u"two&lt;"}, {u"three", u"three&lt;"}}));
  EXPECT_EQ(h->get_ItemName(3, &out), E_FAIL);
  EXPECT_EQ(h->get_ItemValue(-1, &out), E_FAIL);
  EXPECT_EQ(h->get_ItemName(0, nullptr), S_OK);

  // Collected items stay readable after the table changes under them.
  plat::CComBSTR one(u"one");
  EXPECT_EQ(h->Delete(one), S_OK);
  EXPECT_EQ(h->ClearResource(), S_OK);
  EXPECT_EQ(h->get_ItemName(2, &out), S_OK);
  SysFreeString(out);
  LONG count = -1;
  EXPECT_EQ(h->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST(ResourceHandler, TablesAndTrees) {
  auto h = MakeHandler();
  LONG count = -1;
  EXPECT_EQ(h->get_Count(&count), S_FALSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(h->ClearResource(), E_FAIL);
  plat::CComBSTR k(u"k"), v(u"v");
  EXPECT_EQ(h->Insert(k, v, VARIANT_FALSE), E_FAIL);

  // A second CreateResource on the same thread fails and leaves the handler empty.
  ASSERT_EQ(h->CreateResource(10), S_OK);
  EXPECT_EQ(h->CreateResource(10), E_FAIL);
  EXPECT_EQ(h->get_Count(&count), S_FALSE);

  // Two threads on one lent tree get tables of their own.
  CPathTree lent;
  lent.SetFreeCallback(ResourceTableFreeValue);
  auto use = [&](const char16_t* value) {
    auto t = MakeHandler();
    VARIANT var;
    VariantInit(&var);
    var.vt = VT_BYREF | VT_UI1;
    var.pbVal = reinterpret_cast<BYTE*>(&lent);
    EXPECT_EQ(t->Attach(var), S_OK);
    EXPECT_EQ(t->CreateResource(10), S_OK);
    plat::CComBSTR key(u"name"), val(value);
    EXPECT_EQ(t->Insert(key, val, VARIANT_FALSE), S_OK);
    EXPECT_EQ(Get(t, u"name"), value);
  };
  std::thread first(use, u"first");
  first.join();
  std::thread second(use, u"second");
  second.join();
  EXPECT_EQ(lent.CountEntries(lent.GetRoot()), 2u);

  // A handler attached on this thread sees an empty table here; ClearResource makes one.
  auto t = MakeHandler();
  VARIANT var;
  VariantInit(&var);
  var.vt = VT_BYREF | VT_UI1;
  var.pbVal = reinterpret_cast<BYTE*>(&lent);
  EXPECT_EQ(t->Attach(var), S_OK);
  EXPECT_EQ(Get(t, u"name"), u"<none>");
  EXPECT_EQ(t->ClearResource(), S_OK);
  EXPECT_EQ(t->Insert(k, v, VARIANT_FALSE), S_OK);
  EXPECT_EQ(t->ReleaseResource(), S_OK);  // a lent tree is only forgotten
  EXPECT_EQ(lent.CountEntries(lent.GetRoot()), 3u);
}

}  // namespace
