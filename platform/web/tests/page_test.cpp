// The page model: elements in document order, lookup by id, attributes, ambient properties.
#include "platform/web/page.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/html_page.h"
#include "platform/xml/html_parser.h"

namespace {

TEST(PageTest, ElementsById) {
  plat::web::Document page;
  page.AddElement(u"OBJECT", {{u"ID", u"Grid1"}});
  page.AddElement(u"DIV", {{u"id", u"grid1"}});
  page.AddMeta(u"err_lang", u"932");
  ASSERT_EQ(page.ElementCount(), 3u);
  EXPECT_EQ(page.Item(0)->TagName(), u"OBJECT");
  EXPECT_EQ(page.Item(3), nullptr);
  // Ids fold A to Z only; the first element wins.
  EXPECT_EQ(page.GetElementById(u"GRID1"), page.Item(0));
  EXPECT_EQ(page.GetElementById(u""), nullptr);
  EXPECT_EQ(page.GetElementById(u"grid"), nullptr);
  EXPECT_EQ(page.Item(2)->GetAttribute(u"CHARSET"), u"932");
  EXPECT_EQ(page.Item(2)->GetAttribute(u"content"), u"");
  EXPECT_FALSE(page.Item(2)->HasAttribute(u"content"));
  page.Item(2)->SetAttribute(u"Charset", u"949");
  EXPECT_EQ(page.Item(2)->GetAttribute(u"charset"), u"949");
}

// An element stays where it was made while many more are added and some taken off the end;
// one that nothing gave a control, site, field or style answers as having none.
TEST(PageTest, ElementsStayWhereTheyWereMade) {
  plat::web::Document page;
  std::vector<plat::web::Element*> made;
  for (int i = 0; i < 5000; ++i) made.push_back(&page.AddElement(u"DATA"));
  made[0]->SetText(u"first");
  ASSERT_EQ(page.ElementCount(), made.size());
  for (size_t i = 0; i < made.size(); i += 997) EXPECT_EQ(page.Item(i), made[i]);
  page.RemoveElementsFrom(10);
  for (int i = 0; i < 20; ++i) page.AddElement(u"P");
  EXPECT_EQ(page.ElementCount(), 30u);
  EXPECT_EQ(page.Item(9), made[9]);
  EXPECT_EQ(page.Item(0)->Text(), u"first");
  EXPECT_EQ(page.Item(29)->TagName(), u"P");
  const plat::web::Element& plain = *page.Item(1);
  EXPECT_EQ(plain.Object(), nullptr);
  EXPECT_FALSE(plain.HasSite());
  EXPECT_EQ(plain.FieldWindow(), nullptr);
  EXPECT_FALSE(plain.Style().Hidden());
  EXPECT_EQ(plain.SelectedIndex(), -1);
  EXPECT_TRUE(plain.Options().empty());
  page.Item(1)->Style().SetDisplay(u"none");
  EXPECT_TRUE(plain.Style().Hidden());
  EXPECT_EQ(&page.Item(1)->Site(), &page.Item(1)->Site());
  EXPECT_EQ(page.Item(1)->Site().GetElement(), page.Item(1));
}

// The look-ups by id follow the page as it changes: elements added after a look-up, an id
// set, changed or taken over by an earlier element, elements removed. A peer's look-up reads
// an element's id up to a NUL in it; the page's getElementById compares the whole id.
TEST(PageTest, IdLookupsFollowThePage) {
  plat::web::Document page;
  page.AddElement(u"DIV", {{u"id", u"a"}});
  EXPECT_EQ(page.FirstElementWithId(u"A"), page.Item(0));
  EXPECT_EQ(page.FirstElementWithId(u"b"), nullptr);
  plat::web::Element& b = page.AddElement(u"SPAN", {{u"id", u"B"}});
  EXPECT_EQ(page.FirstElementWithId(u"b"), &b);
  b.SetAttribute(u"ID", u"c");
  EXPECT_EQ(page.FirstElementWithId(u"b"), nullptr);
  EXPECT_EQ(page.GetElementById(u"C"), &b);
  page.Item(0)->SetAttribute(u"id", u"c");  // the earlier element now wins
  EXPECT_EQ(page.FirstElementWithId(u"c"), page.Item(0));
  EXPECT_EQ(page.GetElementById(u"c"), page.Item(0));
  const std::u16string with_nul(u"d\0x", 3);
  plat::web::Element& d = page.AddElement(u"P", {{u"id", with_nul}});
  plat::web::Element& e = page.AddElement(u"P", {{u"id", u"d"}});
  EXPECT_EQ(page.FirstElementWithId(u"D"), &d);
  EXPECT_EQ(page.GetElementById(u"D"), &e);
  EXPECT_EQ(page.GetElementById(with_nul), &d);
  EXPECT_EQ(page.FirstElementWithId(with_nul), nullptr);
  page.RemoveElementsFrom(3);
  EXPECT_EQ(page.FirstElementWithId(u"d"), &d);
  EXPECT_EQ(page.GetElementById(u"d"), nullptr);
  page.RemoveElementsFrom(1);
  EXPECT_EQ(page.FirstElementWithId(u"d"), nullptr);
  EXPECT_EQ(page.FirstElementWithId(u"c"), page.Item(0));
  EXPECT_EQ(page.FirstElementWithId(u""), nullptr);
}

// Attributes of every length keep their names and values, in place or rewritten, whatever
// comes before and after them: values past 65535 units, empty names and values, a rewrite
// that grows or shrinks a value between two others.
TEST(PageTest, AttributesKeepEveryLengthAndOrder) {
  const std::u16string long_value(70000, u'x');
  const std::u16string longer_name(65536, u'n');
  struct Case {
    std::u16string name, value;
  };
  const Case cases[] = {{u"id", u"a1"},    {u"value", long_value}, {u"", u"unnamed"},
                        {u"checked", u""}, {longer_name, u"z"},    {u"title", u"last"}};
  plat::web::Document page;
  plat::web::Element& input = page.AddElement(u"INPUT");
  input.ReserveAttributes(2, 4);  // less than the attributes need: they still all fit
  for (const Case& c : cases) input.SetAttribute(c.name, c.value);
  for (const Case& c : cases) {
    EXPECT_TRUE(input.HasAttribute(c.name));
    EXPECT_EQ(input.GetAttribute(c.name), c.value);
  }
  // A rewrite in the middle, longer then shorter, leaves its neighbours whole.
  input.SetAttribute(u"VALUE", long_value + u"yz");
  EXPECT_EQ(input.GetAttribute(u"value"), long_value + u"yz");
  input.SetAttribute(u"Value", u"v");
  for (const Case& c : cases)
    EXPECT_EQ(input.GetAttribute(c.name), c.name == u"value" ? u"v" : c.value);
  EXPECT_EQ(input.Value(), u"v");
  EXPECT_TRUE(input.Checked());  // from the attribute, present though empty
  EXPECT_FALSE(input.HasAttribute(u"valu"));
  EXPECT_FALSE(input.HasAttribute(u"values"));
  EXPECT_EQ(page.GetElementById(u"A1"), &input);
  // An element's form state and style start from nothing and answer as before they are set.
  plat::web::Element& select = page.AddElement(u"SELECT");
  EXPECT_EQ(select.SelectedIndex(), -1);
  EXPECT_TRUE(select.Options().empty());
  EXPECT_EQ(select.Value(), u"");
  EXPECT_FALSE(select.Disabled());
  EXPECT_TRUE(select.Style().Writes().empty());
  EXPECT_EQ(select.Style().Display(), u"");
}

// Texts beyond ASCII read back exactly, and so does every attribute once some text holds a
// lone surrogate, whether that text comes as a new attribute or as a value set again. Names
// fold A to Z only.
TEST(PageTest, AttributesKeepTextsBeyondAsciiAndLoneSurrogates) {
  const std::u16string lone_high(
      u"a\xD800"
      u"b");
  const std::u16string lone_low(u"\xDC00");
  struct Case {
    std::u16string name, value;
  };
  const Case before[] = {{u"title", u"\uD488\uBAA9 & item"},
                         {u"\u00E9t\u00E9", u"\U0001F600"},
                         {u"Style", u"left:1;"}};
  for (int rewrite = 0; rewrite < 2; ++rewrite) {
    SCOPED_TRACE(rewrite);
    plat::web::Document page;
    plat::web::Element& e = page.AddElement(u"P");
    for (const Case& c : before) e.SetAttribute(c.name, c.value);
    std::vector<Case> expected(std::begin(before), std::end(before));
    if (rewrite) {
      e.SetAttribute(u"TITLE", lone_high);
      expected[0].value = lone_high;
    } else {
      e.SetAttribute(lone_low, lone_high);
      expected.push_back({lone_low, lone_high});
    }
    e.SetAttribute(u"id", u"\u4E2D");
    expected.push_back({u"id", u"\u4E2D"});
    for (const Case& c : expected) EXPECT_EQ(e.GetAttribute(c.name), c.value);
    EXPECT_EQ(e.GetAttribute(u"STYLE"), u"left:1;");
    EXPECT_FALSE(e.HasAttribute(u"\u00C9t\u00E9"));  // only A to Z fold
    EXPECT_FALSE(e.HasAttribute(u"\xD800"));
    EXPECT_EQ(page.GetElementById(u"\u4E2D"), &e);
    e.SetAttribute(u"style", u"");
    EXPECT_TRUE(e.HasAttribute(u"style"));
    EXPECT_EQ(e.GetAttribute(u"\u00E9t\u00E9"), u"\U0001F600");
  }
}

// A value shared with a reader stays as it was shared, whatever the element does next (a value
// set again, a new attribute, texts that turn the block into UTF-16, the element going), and the
// element reads its own attributes as before.
TEST(PageTest, ASharedAttributeValueNeverChanges) {
  const std::u16string format = u"<C>id=a title=\"\uD488\uBAA9\"</C>";
  const std::string format_utf8 = "<C>id=a title=\"\xED\x92\x88\xEB\xAA\xA9\"</C>";
  plat::web::Document page;
  page.AddElement(u"OBJECT", {{u"id", u"g"}});
  plat::web::Element& param = page.AddElement(u"PARAM", {{u"name", u"Format"}, {u"value", format}});
  EXPECT_EQ(param.ShareAttribute(u"missing").owner, nullptr);
  const plat::SharedUtf8 shared = param.ShareAttribute(u"VALUE");
  ASSERT_NE(shared.owner, nullptr);
  EXPECT_EQ(shared.text, format_utf8);
  EXPECT_EQ(param.ShareAttribute(u"value").owner, shared.owner);  // one block, shared once
  EXPECT_EQ(param.ShareAttribute(u"name").text, "Format");
  EXPECT_EQ(param.GetAttribute(u"value"), format);
  EXPECT_EQ(param.GetAttribute(u"Name"), u"Format");
  EXPECT_EQ(page.GetElementById(u"g"), page.Item(0));

  param.SetAttribute(u"value", u"<C>id=b</C>");
  EXPECT_EQ(shared.text, format_utf8);
  EXPECT_EQ(param.GetAttribute(u"value"), u"<C>id=b</C>");
  EXPECT_EQ(param.GetAttribute(u"name"), u"Format");
  const plat::SharedUtf8 again = param.ShareAttribute(u"value");
  EXPECT_NE(again.owner, shared.owner);
  param.AddParsedAttribute("title", "t");
  param.SetAttribute(u"lone", u"\xD800");  // the block turns into UTF-16
  EXPECT_EQ(again.text, "<C>id=b</C>");
  EXPECT_EQ(param.GetAttribute(u"title"), u"t");
  EXPECT_EQ(param.ShareAttribute(u"value").owner, nullptr);  // UTF-16 texts are not shared
  EXPECT_EQ(param.GetAttribute(u"value"), u"<C>id=b</C>");

  plat::web::Element& other = page.AddElement(u"PARAM", {{u"value", u"kept"}});
  const plat::SharedUtf8 kept = other.ShareAttribute(u"value");
  page.RemoveElementsFrom(1);  // both PARAMs go; their shared texts stay
  EXPECT_EQ(kept.text, "kept");
  EXPECT_EQ(shared.text, format_utf8);
  plat::web::Element loose(u"PARAM");  // an element without a document does not share
  loose.SetAttribute(u"value", u"v");
  EXPECT_EQ(loose.ShareAttribute(u"value").owner, nullptr);
}

// Attributes read from a page: the first of a name counts (A to Z folded), every text reads
// as the parser's list form reads it (bytes that are not UTF-8 included), and an element whose
// attributes have gone over to UTF-16 still takes more from a page.
TEST(PageTest, AttributesReadFromAPage) {
  const std::string bytes =
      "<p id=\"a\" ID=\"b\" title=\"x\xB0\xA1\" data=\"\xEA\xB0\x80\" checked>t</p>";
  std::vector<plat::xml::HtmlElement> list;
  ASSERT_EQ(plat::xml::ParseHtml(bytes, "utf-8", &list), plat::xml::kHtmlParsed);
  plat::web::Document page;
  ASSERT_EQ(plat::web::ParsePageInto(bytes, "utf-8", &page), plat::xml::kHtmlParsed);
  plat::web::Element* p = page.GetElementById(u"a");
  ASSERT_NE(p, nullptr);
  const plat::xml::HtmlElement* listed = nullptr;
  for (const auto& e : list)
    if (e.tag == u"P") listed = &e;
  ASSERT_NE(listed, nullptr);
  ASSERT_GE(listed->attributes.size(), 4u);
  for (const auto& [name, value] : listed->attributes) {
    if (name != u"ID") EXPECT_EQ(p->GetAttribute(name), value);
  }
  EXPECT_EQ(p->GetAttribute(u"id"), u"a");
  EXPECT_EQ(p->GetAttribute(u"data"), u"\uAC00");
  EXPECT_EQ(p->GetAttribute(u"checked"), u"checked");
  p->SetAttribute(u"lone", u"\xD800");
  p->AddParsedAttribute("Data", "again");
  p->AddParsedAttribute("more", "\xEA\xB0\x80");
  EXPECT_EQ(p->GetAttribute(u"data"), u"\uAC00");
  EXPECT_EQ(p->GetAttribute(u"MORE"), u"\uAC00");
  EXPECT_EQ(p->GetAttribute(u"lone"), u"\xD800");
  p->AddParsedAttribute("id", "c");
  EXPECT_EQ(page.GetElementById(u"a"), p);
}

// The page's colour, the ambient BackColor its controls paint with, comes from its BODY's
// style (as a converted page writes it) or its bgcolor; the style wins, as in a browser.
TEST(PageTest, PageColourFromTheBodysStyleOrBgcolor) {
  struct Case {
    const char* body;
    std::optional<DWORD> colour;  // OLE_COLOR, red in the low byte
  };
  const Case kCases[] = {
      {"<body bgcolor=\"#102030\">", 0x302010},
      {"<body style=\"background-color:#F4F4F4;\">", 0xF4F4F4},
      {"<body style=\"width:640; Background-Color : #0000ff \">", 0xFF0000},
      {"<body style=\"background: url(a.png) #00ff00 no-repeat\">", 0x00FF00},
      {"<body bgcolor=\"#102030\" style=\"background-color:#405060\">", 0x605040},
      {"<body style=\"background-color:#102030;background:#405060\">", 0x605040},
      {"<body bgcolor=\"#102030\" style=\"background-color:none;color:#405060\">", 0x302010},
      {"<body style=\"background-color:#12G456\">", std::nullopt},
      {"<body>", std::nullopt},
      // The forms the page's painting reads are the controls' too: a short form and a name.
      {"<body style=\"background-color:#eee\">", 0xEEEEEE},
      {"<body bgcolor=\"silver\">", 0xC0C0C0},
      {"<body bgcolor=\"102030\">", 0x302010},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    plat::web::Document page;
    ASSERT_EQ(plat::web::ParsePageInto(std::string(c.body) + "text</body>", "utf-8", &page),
              plat::xml::kHtmlParsed);
    EXPECT_EQ(page.BackColor(), c.colour);
  }
}

TEST(PageTest, StyleWritesAreLoggedInOrder) {
  plat::web::Document page;
  plat::web::Element& div = page.AddElement(u"DIV", {{u"id", u"d1"}});
  EXPECT_FALSE(div.Style().Hidden());
  div.Style().SetVisibility(u"hidden");
  EXPECT_TRUE(div.Style().Hidden());
  div.Style().SetDisplay(u"none");
  div.Style().SetVisibility(u"inherit");
  div.Style().SetDisplay(u"");
  EXPECT_FALSE(div.Style().Hidden());
  EXPECT_EQ(div.Style().Writes(),
            (std::vector<std::u16string>{u"visibility=hidden", u"display=none",
                                         u"visibility=inherit", u"display="}));
}

TEST(PageTest, AmbientProperties) {
  plat::web::ClientSite site;
  EXPECT_EQ(site.GetDocument(), nullptr);
  plat::CComVariant value;
  EXPECT_EQ(site.GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &value), DISP_E_MEMBERNOTFOUND);
  site.SetAmbientCodePage(65001);
  site.SetAmbientDisplayName(u"Grid1");
  ASSERT_EQ(site.GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &value), S_OK);
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, 65001u);
  ASSERT_EQ(site.GetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, &value), S_OK);
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(plat::BstrView(value.bstrVal), u"Grid1");
  EXPECT_EQ(site.GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, nullptr), E_POINTER);
}

}  // namespace
