// The page model: elements in document order, lookup by id, attributes, ambient properties.
#include "platform/web/page.h"

#include <gtest/gtest.h>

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
