#include "platform/web/url.h"

#include <gtest/gtest.h>

namespace {

using plat::web::CombineUrl;
using plat::web::GetUrlOrigin;

TEST(Url, OriginsOfUrls) {
  struct Case {
    std::u16string_view url;
    bool ok;
    std::u16string_view scheme, host;
    int port;
  };
  constexpr Case kCases[] = {
      {u"http://WWW.Example.com/a", true, u"http", u"www.example.com", 80},
      {u"HTTPS://a.b:8443/x?y", true, u"https", u"a.b", 8443},
      {u"http://user:pw@host:81", true, u"http", u"host", 81},
      {u"http://[::1]:8080/", true, u"http", u"[::1]", 8080},
      {u"file:///home/u/a.pxm", true, u"file", u"", 0},
      {u"file:///C:/dir/a.pxm", true, u"file", u"", 0},
      {u"file://C:\\dir\\a.pxm", true, u"file", u"", 0},
      {u"http:///nohost", false, u"", u"", 0},
      {u"http://h:0/", false, u"", u"", 0},
      {u"http://h:99999/", false, u"", u"", 0},
      {u"/relative/path", false, u"", u"", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
    auto origin = GetUrlOrigin(c.url);
    ASSERT_EQ(origin.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(origin->scheme, c.scheme);
    EXPECT_EQ(origin->host, c.host);
    EXPECT_EQ(origin->port, c.port);
  }
}

TEST(Url, SecurityIdsAreBinaryWithTheZoneLast) {
  std::vector<BYTE> id;
  ASSERT_EQ(plat::web::GetSecurityId(u"http://Host.com/a/b", &id), S_OK);
  std::vector<BYTE> expected = {'h', 't', 't', 'p', ':', 'h', 'o', 's', 't',
                                '.', 'c', 'o', 'm', 3,   0,   0,   0};
  EXPECT_EQ(id, expected);
  ASSERT_EQ(plat::web::GetSecurityId(u"https://host.com:8443/", &id), S_OK);
  EXPECT_EQ(std::string(id.begin(), id.end() - 4), "https:host.com:8443");
  ASSERT_EQ(plat::web::GetSecurityId(u"file:///tmp/x", &id), S_OK);
  EXPECT_EQ(id, (std::vector<BYTE>{'f', 'i', 'l', 'e', ':', 0, 0, 0, 0}));
  EXPECT_EQ(plat::web::GetSecurityId(u"nothing", &id), E_INVALIDARG);
  EXPECT_TRUE(id.empty());
}

TEST(Url, DomainsDropLabelsLeftOfTheLastTwo) {
  struct Case {
    std::u16string_view url, domain;
  };
  constexpr Case kCases[] = {{u"http://www.shop.example.com/", u"example.com"},
                             {u"http://example.com/", u"example.com"},
                             {u"http://intranet/", u"intranet"},
                             {u"http://10.1.2.3:8080/", u"10.1.2.3"}};
  for (const Case& c : kCases) {
    std::u16string domain;
    ASSERT_EQ(plat::web::GetUrlDomain(c.url, &domain), S_OK);
    EXPECT_EQ(domain, c.domain);
  }
  std::u16string domain;
  EXPECT_EQ(plat::web::GetUrlDomain(u"file:///x", &domain), E_INVALIDARG);
}

TEST(Url, RelativeReferencesResolveAgainstTheBase) {
  struct Case {
    std::u16string_view base, relative, result;
  };
  constexpr Case kCases[] = {
      {u"http://a/b/c/d;p?q", u"g", u"http://a/b/c/g"},
      {u"http://a/b/c/d;p?q", u"./g/", u"http://a/b/c/g/"},
      {u"http://a/b/c/d;p?q", u"/g", u"http://a/g"},
      {u"http://a/b/c/d;p?q", u"//g/x", u"http://g/x"},
      {u"http://a/b/c/d;p?q", u"?y", u"http://a/b/c/d;p?y"},
      {u"http://a/b/c/d;p?q", u"../../g", u"http://a/g"},
      {u"http://a/b/c/d;p?q", u"../../../../g", u"http://a/g"},
      {u"http://a/b/c/d;p?q", u"https://x/y", u"https://x/y"},
      {u"http://a", u"data.asp?id=1", u"http://a/data.asp?id=1"},
      {u"file:///home/u/page.html", u"data/x.csv", u"file:///home/u/data/x.csv"},
  };
  for (const Case& c : kCases) EXPECT_EQ(CombineUrl(c.base, c.relative), c.result);
}

TEST(Url, FilePaths) {
  EXPECT_EQ(plat::web::FileUrlPath(u"file:///home/u/a%20b.pxm"), "/home/u/a b.pxm");
  EXPECT_EQ(plat::web::FileUrlPath(u"file://localhost/tmp/x"), "/tmp/x");
  EXPECT_EQ(plat::web::FileUrlPath(u"file:///C:/dir/a.pxm"), "/C:/dir/a.pxm");
  EXPECT_EQ(plat::web::FileUrlPath(u"file://remote/x"), std::nullopt);
  EXPECT_EQ(plat::web::FileUrlPath(u"file:///a%00b"), std::nullopt);
  EXPECT_EQ(plat::web::FileUrlPath(u"http://h/x"), std::nullopt);
}

}  // namespace
