// PlexStyle sheets and the active style object: selectors, blocks, @import, collecting with
// inheritance and precedence, and the object's argument order and string form.
#include "runtime/convert/plex_style.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/text/code_page.h"
#include "runtime/convert/active_style.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComVariant;
using Props = std::map<std::u16string, std::u16string>;

struct Sel {
  std::u16string_view element;
  std::u16string_view class_name = {};
  std::u16string_view id = {};
  std::u16string_view ref = {};
};

// Imports the sheet, selects the path (outermost first) and collects, in collected order.
std::vector<std::pair<std::u16string, std::u16string>> CollectFor(std::u16string_view sheet,
                                                                  std::initializer_list<Sel> path) {
  CPlexStyleStore store;
  EXPECT_EQ(store.Init(), 0);
  store.Import(u"", sheet, kStyleImportText);
  for (const auto& s : path) store.Select(s.element, s.class_name, s.id, s.ref);
  int n = store.Collect();
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (int i = 0; i < n; ++i) {
    plat::CComBSTR name, value;
    EXPECT_EQ(store.GetData(i, &name, &value), 1);
    out.emplace_back(std::u16string(name.view()), std::u16string(value.view()));
  }
  return out;
}

Props AsMap(const std::vector<std::pair<std::u16string, std::u16string>>& list) {
  return Props(list.begin(), list.end());
}

TEST(PlexStyle, SelectorsAndBlocks) {
  struct Case {
    const char* what;
    std::u16string_view sheet;
    Sel select;
    Props expected;
  };
  const Case kCases[] = {
      {"element.class", u"lugrid.main { a: 1; }", {u"lugrid", u"main"}, {{u"a", u"1"}}},
      {"element .class", u"lugrid .main { a: 1; }", {u"lugrid", u"main"}, {{u"a", u"1"}}},
      {"line break inside", u"lugrid\r\n.main { a: 1; }", {u"lugrid", u"main"}, {{u"a", u"1"}}},
      {"comma group, first", u"x, lugrid.main { a: 1; }", {u"x"}, {{u"a", u"1"}}},
      {"comma group, second", u"x, lugrid.main { a: 1; }", {u"lugrid", u"main"}, {{u"a", u"1"}}},
      {"comma group not on parent", u"x, lugrid.main { a: 1; }", {u"lugrid"}, {}},
      {"trailing blank kept", u"e { color: red ; }", {u"e"}, {{u"color", u"red "}}},
      {"braces kept", u"e { v: {a}; }", {u"e"}, {{u"v", u"{a}"}}},
      {"braces do not protect ;", u"e { x: {a; b}; y: 2; }", {u"e"}, {{u"x", u"{a"}, {u"y", u"2"}}},
      {"quotes protect ;", u"e { q: 'a;b'; }", {u"e"}, {{u"q", u"'a;b'"}}},
      {"comments", u"/* c */ e /* d */ { a: /* x */1; /* y */ }", {u"e"}, {{u"a", u"1"}}},
      {"name case ignored", u"E { a: 1; }", {u"e"}, {{u"a", u"1"}}},
      {"id", u"#g1 { a: 1; }", {u"x", u"", u"g1"}, {{u"a", u"1"}}},
      {"reference", u"~r { a: 1; }", {u"x", u"", u"", u"r"}, {{u"a", u"1"}}},
      {"later value replaces", u"e { a: 1; } e { a: 2; }", {u"e"}, {{u"a", u"2"}}},
      {"empty value dropped", u"e { a: ; b:2; }", {u"e"}, {{u"b", u"2"}}},
      {"unterminated block", u"e { a: 1; b: 2", {u"e"}, {{u"a", u"1"}}},
      {"bracket level", u"form [ .c { a: 1; } ]", {u"x", u"c"}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AsMap(CollectFor(c.sheet, {c.select})), c.expected);
  }
}

TEST(PlexStyle, BracketLevelNestsUnderKeptParts) {
  // Inside "form [ ... ]" the rule .c lies under form: it matches a class-c element selected
  // below a form element.
  auto got = CollectFor(u"form [ .c { a: 1; } ]", {{u"form"}, {u"x", u"c"}});
  EXPECT_EQ(AsMap(got), (Props{{u"a", u"1"}}));
}

TEST(PlexStyle, InheritanceAndPrecedence) {
  // font-size is inheritable, color is not.
  auto got = CollectFor(u"form { font-size: 9pt; color: red; }", {{u"form"}, {u"lugrid"}});
  EXPECT_EQ(AsMap(got), (Props{{u"font-size", u"9pt"}}));

  // An id beats a class at the same depth, whichever is visited first.
  EXPECT_EQ(AsMap(CollectFor(u"#g { c: id; } .k { c: class; }", {{u"e", u"k", u"g"}})),
            (Props{{u"c", u"id"}}));
  EXPECT_EQ(AsMap(CollectFor(u".k { c: class; } #g { c: id; }", {{u"e", u"k", u"g"}})),
            (Props{{u"c", u"id"}}));

  // A deeper element match does not beat a shallower id match; a deeper id does.
  EXPECT_EQ(AsMap(CollectFor(u"#g { c: id; } #g e { c: deep; }", {{u"e", u"", u"g"}})),
            (Props{{u"c", u"id"}}));
  EXPECT_EQ(AsMap(CollectFor(u"e { c: el; } e #g { c: deep; }", {{u"e", u"", u"g"}})),
            (Props{{u"c", u"deep"}}));
  // Matches are visited in selection order, so an ancestor's path may be seen first.
  EXPECT_EQ(AsMap(CollectFor(u"#g { c: id; } form e { c: deep; }", {{u"form"}, {u"e", u"", u"g"}})),
            (Props{{u"c", u"deep"}}));
}

TEST(PlexStyle, CollectedOrderIsFirstSeen) {
  auto got = CollectFor(u"e { b: 1; a: 2; } .k { a: 3; }", {{u"e", u"k"}});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::pair<std::u16string, std::u16string>{u"b", u"1"}));
  EXPECT_EQ(got[1], (std::pair<std::u16string, std::u16string>{u"a", u"3"}));
}

TEST(PlexStyle, ChildElementNames) {
  auto grid = CollectFor(u"lugrid selectioncolor focuseditcol { color: blue; }", {{u"lugrid"}});
  EXPECT_EQ(AsMap(grid), (Props{{u"$C_selectioncolor", u"selectioncolor"}}));
  auto sel = CollectFor(u"lugrid selectioncolor focuseditcol { color: blue; }",
                        {{u"lugrid"}, {u"selectioncolor"}});
  EXPECT_EQ(AsMap(sel), (Props{{u"$C_focuseditcol", u"focuseditcol"}}));
  auto leaf = CollectFor(u"lugrid selectioncolor focuseditcol { color: blue; }",
                         {{u"lugrid"}, {u"selectioncolor"}, {u"focuseditcol"}});
  EXPECT_EQ(AsMap(leaf), (Props{{u"color", u"blue"}}));
}

TEST(PlexStyle, SelectionStackAndCounts) {
  CPlexStyleStore store;
  ASSERT_EQ(store.Init(), 0);
  EXPECT_EQ(store.Unselect(), 1);
  store.Import(u"", u"form { font-size: 9pt; color: red; } e { a: 1; }", kStyleImportText);
  store.Select(u"form", u"", u"", u"");
  EXPECT_EQ(store.CountRaw(), 2);
  store.Select(u"e", u"", u"", u"");
  EXPECT_EQ(store.CountRaw(), 2);  // a, and font-size inherited from form
  EXPECT_EQ(store.Collect(), 2);
  EXPECT_EQ(store.GetData(2, nullptr, nullptr), 0);
  EXPECT_EQ(store.GetData(-1, nullptr, nullptr), 0);
  EXPECT_EQ(store.Unselect(), 0);
  EXPECT_EQ(store.Unselect(), 0);
  EXPECT_EQ(store.Unselect(), 1);
  EXPECT_EQ(store.Collect(), 0);
}

// Selections that differ only in names no rule uses share one walk; a sheet imported later
// is seen at once, also by a selection that was walked before.
TEST(PlexStyle, WalksOfSelectionsAlikeFollowTheSheets) {
  CPlexStyleStore store;
  ASSERT_EQ(store.Init(), 0);
  store.Import(u"", u"e { a: 1; } #g2 { b: 2; } f e { d: 4; }", kStyleImportText);
  auto collected = [&] {
    Props out;
    const int n = store.Collect();
    for (int i = 0; i < n; ++i) {
      std::u16string_view name, value;
      uint64_t hash = 0;
      EXPECT_TRUE(store.DataView(i, &name, &value, &hash));
      EXPECT_EQ(hash, PathHash(name));
      out.emplace(name, value);
    }
    return out;
  };
  store.Select(u"form", u"", u"", u"");
  const struct {
    std::u16string_view id;
    Props expected;
    int raw;
  } cases[] = {
      {u"g1", {{u"a", u"1"}}, 1},
      {u"g2", {{u"a", u"1"}, {u"b", u"2"}}, 2},
      {u"g3", {{u"a", u"1"}}, 1},
      {u"g1", {{u"a", u"1"}}, 1},
  };
  for (const auto& c : cases) {
    store.Select(u"e", u"", c.id, u"");
    EXPECT_EQ(store.CountRaw(), c.raw);
    EXPECT_EQ(collected(), c.expected);
    store.Unselect();
  }
  store.Select(u"e", u"", u"g3", u"");
  store.Import(u"", u"#g3 { c: 3; }", kStyleImportText);
  EXPECT_EQ(collected(), (Props{{u"a", u"1"}, {u"c", u"3"}}));
  store.Unselect();
  store.Unselect();
  // Another depth is another walk: "f e" reaches d.
  store.Select(u"f", u"", u"", u"");
  store.Select(u"e", u"", u"g1", u"");
  EXPECT_EQ(collected(), (Props{{u"a", u"1"}, {u"d", u"4"}}));
}

TEST(PlexStyle, ImportByUrl) {
  testkit::TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
  };
  write("a.txt", "a { x: 1; }");
  write("b.txt", "@import url('a.txt');\nb { y: 2; }");
  write("self.txt", "@import url(\"self.txt\"); s { z: 3; }");
  std::u16string base = plat::text::ToUtf16("file://" + dir.path() + "/page.pxm", CP_UTF8);

  struct Case {
    const char* what;
    std::u16string_view sheet;
    Sel select;
    Props expected;
  };
  const Case kCases[] = {
      {"quoted and closed", u"@import url('a.txt');", {u"a"}, {{u"x", u"1"}}},
      {"keywords case ignored", u"@ IMPORT Url(\"a.txt\");", {u"a"}, {{u"x", u"1"}}},
      {"no quotes", u"@import url(a.txt);", {u"a"}, {}},
      {"no semicolon", u"@import url('a.txt')", {u"a"}, {}},
      {"nested import", u"@import url('b.txt');", {u"a"}, {{u"x", u"1"}}},
      {"import loop ends", u"@import url('self.txt');", {u"s"}, {{u"z", u"3"}}},
      {"missing sheet", u"@import url('none.txt'); e { a: 1; }", {u"e"}, {{u"a", u"1"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CPlexStyleStore store;
    ASSERT_EQ(store.Init(), 0);
    EXPECT_EQ(store.Import(base, c.sheet, kStyleImportText), 0);
    store.Select(c.select.element, c.select.class_name, c.select.id, c.select.ref);
    store.Collect();
    Props got;
    for (int i = 0;; ++i) {
      plat::CComBSTR n, v;
      if (store.GetData(i, &n, &v) != 1) break;
      got[std::u16string(n.view())] = std::u16string(v.view());
    }
    EXPECT_EQ(got, c.expected);
  }

  // Kind 0 resolves against the base and fetches; a failed fetch is silent but recorded.
  CPlexStyleStore store;
  ASSERT_EQ(store.Init(), 0);
  EXPECT_EQ(store.Import(base, u"none.txt", kStyleImportUrl), 0);
  EXPECT_FALSE(store.LastImportError().empty());
  EXPECT_EQ(store.Import(base, u"a.txt", kStyleImportUrl), 0);
  EXPECT_TRUE(store.LastImportError().empty());
  store.Select(u"a", u"", u"", u"");
  EXPECT_EQ(store.Collect(), 1);
}

TEST(PlexStyle, HostileSheetsStayBounded) {
  CPlexStyleStore store;
  ASSERT_EQ(store.Init(), 0);
  // A selector of many thousand parts, unbalanced brackets and an over-long word.
  std::u16string sheet;
  for (int i = 0; i < 5000; ++i) sheet += u"e ";
  sheet += u"{ a: 1; }";
  sheet += std::u16string(2000, u'[') + u"x { b: 2; }" + std::u16string(3000, u']');
  store.Import(u"", sheet, kStyleImportText);
  // A deep selection over a deep rule: the walk is bounded.
  for (int i = 0; i < 300; ++i) store.Select(u"e", u"", u"", u"");
  EXPECT_GE(store.Collect(), 0);

  // Over-long words and values are cut.
  CPlexStyleStore cut;
  ASSERT_EQ(cut.Init(), 0);
  cut.Import(
      u"",
      std::u16string(10000, u'w') + u" { c: 1; } v { c: " + std::u16string(10000, u'v') + u"; }",
      kStyleImportText);
  cut.Select(std::u16string(10000, u'w'), u"", u"", u"");
  EXPECT_EQ(cut.Collect(), 0);
  cut.Unselect();
  cut.Select(u"v", u"", u"", u"");
  ASSERT_EQ(cut.Collect(), 1);
  plat::CComBSTR n, v;
  ASSERT_EQ(cut.GetData(0, &n, &v), 1);
  EXPECT_EQ(v.Length(), kStyleFieldMax);
}

// ---- The active style object ------------------------------------------------------------

plat::CComPtr<IPlexoActiveStyle> MakeStyle() {
  plat::CComPtr<IPlexoActiveStyle> style;
  EXPECT_EQ(RegisterPlexoActiveStyle(), S_OK);
  EXPECT_EQ(plat::CreateInstanceByProgID(kPlexoActiveStyleProgId, plat::iid_of<IPlexoActiveStyle>(),
                                         reinterpret_cast<void**>(&style)),
            S_OK);
  return style;
}

TEST(ActiveStyle, StringFormAndArgumentOrder) {
  auto style = MakeStyle();
  ASSERT_TRUE(style);
  plat::CComBSTR base(u""), sheet(u"e { n1: v1; n2: v2; } #G { i: id; } .B { c: class; }");
  EXPECT_EQ(style->ImportPlexStyleString(base, sheet), S_OK);

  plat::CComBSTR e(u"e"), g(u"G"), b(u"B"), empty(u"");
  // Element E, id G, class B: the second argument is the id, the third the class.
  EXPECT_EQ(style->SelectPlexStyle(e, g, b, empty), S_OK);
  plat::CComBSTR colon(u":"), semi(u";");
  BSTR out = nullptr;
  EXPECT_EQ(style->GetStyleDataString(colon, semi, &out), S_OK);
  plat::CComBSTR text;
  text.Attach(out);
  EXPECT_EQ(text.view(), u"n1:v1;n2:v2;c:class;i:id;");

  INT count = -1;
  EXPECT_EQ(style->GetStyleRealDataCount(&count), S_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(style->CollectStyleData(&count), S_OK);
  EXPECT_EQ(count, 4);
  BSTR name = nullptr, value = nullptr;
  EXPECT_EQ(style->GetStyleData(0, &name, &value), S_OK);
  EXPECT_EQ(plat::BstrView(name), u"n1");
  EXPECT_EQ(plat::BstrView(value), u"v1");
  SysFreeString(name);
  SysFreeString(value);
  EXPECT_EQ(style->GetStyleData(4, &name, &value), S_FALSE);

  // Null separators add nothing.
  EXPECT_EQ(style->GetStyleDataString(nullptr, nullptr, &out), S_OK);
  text.Attach(out);
  EXPECT_EQ(text.view(), u"n1v1n2v2cclassiid");

  EXPECT_EQ(style->UnselectPlexStyle(), S_OK);
  EXPECT_EQ(style->UnselectPlexStyle(), S_FALSE);
  EXPECT_EQ(style->CollectStyleData(&count), S_FALSE);
  EXPECT_EQ(count, 0);
  out = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(style->GetStyleDataString(colon, semi, &out), S_FALSE);
  EXPECT_EQ(out, nullptr);
  count = 77;
  EXPECT_EQ(style->GetStyleRealDataCount(&count), S_FALSE);
  EXPECT_EQ(count, 77);
}

TEST(ActiveStyle, ScriptCallsByName) {
  auto style = MakeStyle();
  ASSERT_TRUE(style);
  CComVariant result;
  ASSERT_EQ(plat::DispatchCallByName(style, u"ImportPlexStyleString", DISPATCH_METHOD,
                                     {CComVariant(u""), CComVariant(u"e { a: 1; }")}, nullptr),
            S_OK);
  ASSERT_EQ(plat::DispatchCallByName(
                style, u"SelectPlexStyle", DISPATCH_METHOD,
                {CComVariant(u"e"), CComVariant(u""), CComVariant(u""), CComVariant(u"")}, nullptr),
            S_OK);
  ASSERT_EQ(plat::DispatchCallByName(style, u"GetStyleDataString", DISPATCH_METHOD,
                                     {CComVariant(u"="), CComVariant(u" ")}, &result),
            S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(plat::BstrView(result.bstrVal), u"a=1 ");
}

}  // namespace
