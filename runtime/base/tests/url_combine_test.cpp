// URL combination and origins, as the project manager and style imports resolve URLs.
#include "runtime/base/url_combine.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlCombine, ResolvesAgainstTheBase) {
  struct Case {
    std::u16string_view base, url, expected;
  };
  const Case kCases[] = {
      {u"http://h/app/page.pxm", u"app.mgr", u"http://h/app/app.mgr"},
      {u"http://h/app/page.pxm?x=1", u"res/a.txt", u"http://h/app/res/a.txt"},
      {u"http://h/app/sub/page.pxm", u"../a.css", u"http://h/app/a.css"},
      {u"http://h/app/page.pxm", u"/root.css", u"http://h/root.css"},
      {u"http://h/app/page.pxm", u"//other/x", u"http://other/x"},
      {u"http://h/app/page.pxm", u"https://e/x", u"https://e/x"},
      {u"http://h/app/page.pxm", u"?q=2", u"http://h/app/page.pxm?q=2"},
      {u"http://h", u"a.txt", u"http://h/a.txt"},
      {u"http://h/a/../../b/./c", u"d", u"http://h/b/d"},
      {u"file:///home/u/forms/a.pxm", u"b.css", u"file:///home/u/forms/b.css"},
      {u"file://C:/dir/a.pxm", u"b.css", u"file://C:/dir/b.css"},
      {u"file:///home/u/forms\\a.pxm", u"..\\b.css", u"file:///home/u/b.css"},
      {u"", u"rel.txt", u"rel.txt"},
      {u"page.pxm", u"rel.txt", u"rel.txt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
    EXPECT_EQ(CombineUrl(c.base, c.url), c.expected);
  }
}

TEST(UrlCombine, Origins) {
  EXPECT_EQ(UrlOrigin(u"HTTP://Host:80/a?b"), u"http://host");
  EXPECT_EQ(UrlOrigin(u"https://h:443/"), u"https://h");
  EXPECT_EQ(UrlOrigin(u"http://h:8080/x"), u"http://h:8080");
  EXPECT_EQ(UrlOrigin(u"http://user@h/x"), u"http://h");
  EXPECT_EQ(UrlOrigin(u"file:///a/b"), u"file://");
  EXPECT_EQ(UrlOrigin(u"app.mgr"), u"");
  EXPECT_NE(UrlOrigin(u"http://h/x"), UrlOrigin(u"http://h.evil/x"));
}

}  // namespace
