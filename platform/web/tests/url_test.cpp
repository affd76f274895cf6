#include "platform/web/url.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/utf8.h"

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

TEST(Url, OriginsCompareBySchemeHostAndEffectivePort) {
  struct Case {
    std::u16string_view a, b;
    bool same;
  };
  constexpr Case kCases[] = {
      {u"HTTP://Host:80/a?b", u"http://host/", true}, {u"https://h:443/", u"https://h/x", true},
      {u"http://h:8080/x", u"http://h/x", false},     {u"http://user@h/x", u"http://h/y", true},
      {u"file:///a/b", u"file:///c", true},           {u"http://h/x", u"http://h.evil/x", false},
      {u"http://h/x", u"https://h/x", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a.begin(), c.a.end()) + " vs " +
                 std::string(c.b.begin(), c.b.end()));
    auto a = GetUrlOrigin(c.a);
    auto b = GetUrlOrigin(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a == *b, c.same);
  }
  // A plain path or name has no origin.
  EXPECT_FALSE(GetUrlOrigin(u"app.mgr"));
}

TEST(Url, DriveLettersAreNoScheme) {
  EXPECT_TRUE(plat::web::HasScheme(u"http://h/"));
  EXPECT_TRUE(plat::web::HasScheme(u"a:b"));
  EXPECT_FALSE(plat::web::HasScheme(u"C:/forms/a.pxm"));
  EXPECT_FALSE(plat::web::HasScheme(u"C:\\forms\\a.pxm"));
  EXPECT_FALSE(plat::web::HasScheme(u"/home/u/a.pxm"));
  EXPECT_FALSE(GetUrlOrigin(u"C:/forms/a.pxm"));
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
      // As the project manager, style imports and entities resolve their files.
      {u"http://h/app/page.pxm", u"app.mgr", u"http://h/app/app.mgr"},
      {u"http://h/app/page.pxm?x=1", u"res/a.txt", u"http://h/app/res/a.txt"},
      {u"http://h/app/sub/page.pxm", u"../a.css", u"http://h/app/a.css"},
      {u"http://h/app/page.pxm", u"/root.css", u"http://h/root.css"},
      {u"http://h/app/page.pxm", u"//other/x", u"http://other/x"},
      {u"http://h/app/page.pxm", u"https://e/x", u"https://e/x"},
      {u"http://h/app/page.pxm", u"?q=2", u"http://h/app/page.pxm?q=2"},
      {u"http://h", u"a.txt", u"http://h/a.txt"},
      {u"http://h/a/../../b/./c", u"d", u"http://h/b/d"},
      {u"HTTP://h/a/../b", u"x#f", u"http://h/x#f"},
      {u"http://h/a", u"HTTP://e/x/../y", u"http://e/y"},
      {u"file:///home/u/forms/a.pxm", u"b.css", u"file:///home/u/forms/b.css"},
      {u"file://C:/dir/a.pxm", u"b.css", u"file:///C:/dir/b.css"},
      {u"file:///home/u/forms\\a.pxm", u"..\\b.css", u"file:///home/u/b.css"},
      // A plain path is a local file: references resolve against its folder.
      {u"/home/u/forms/a.pxm", u"b.css", u"/home/u/forms/b.css"},
      {u"page.pxm", u"rel.txt", u"rel.txt"},
      // No base: the reference stays as written, dots and all.
      {u"", u"rel.txt", u"rel.txt"},
      {u"", u"../a\\b.txt", u"../a\\b.txt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.base.begin(), c.base.end()) + " + " +
                 std::string(c.relative.begin(), c.relative.end()));
    EXPECT_EQ(CombineUrl(c.base, c.relative), c.result);
  }
}

TEST(Url, PercentDecodingKeepsBrokenEscapes) {
  struct Case {
    std::string_view encoded, decoded;
    bool any;
  };
  constexpr Case kCases[] = {
      {"a%20b%2Fc", "a b/c", true}, {"%4a%4A", "JJ", true},   {"100%", "100%", false},
      {"%4", "%4", false},          {"%zz%41", "%zzA", true}, {"", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.encoded));
    bool any = !c.any;
    EXPECT_EQ(plat::web::PercentDecode(c.encoded, &any), c.decoded);
    EXPECT_EQ(any, c.any);
  }
}

TEST(Url, FilePaths) {
  EXPECT_EQ(plat::web::FileUrlPath(u"file:///home/u/a%20b.pxm"), "/home/u/a b.pxm");
  EXPECT_EQ(plat::web::FileUrlPath(u"file://localhost/tmp/x"), "/tmp/x");
  EXPECT_EQ(plat::web::FileUrlPath(u"file:///C:/dir/a.pxm"), "/C:/dir/a.pxm");
  EXPECT_EQ(plat::web::FileUrlPath(u"file://remote/x"), std::nullopt);
  EXPECT_EQ(plat::web::FileUrlPath(u"file:///a%00b"), std::nullopt);
  EXPECT_EQ(plat::web::FileUrlPath(u"http://h/x"), std::nullopt);
  // A path's URL reads back as the path, whatever bytes would end or change it as a URL.
  EXPECT_EQ(plat::web::FileUrl("/tmp/my report #1/a b%?.rep"),
            "file:///tmp/my%20report%20%231/a%20b%25%3F.rep");
  for (std::string path : {"/a/b.pxm", "/tmp/my report #1/logo.bmp", "/x/%41?q#f\\y",
                           "/\xed\x95\x9c/\x7f\x01"}) {
    EXPECT_EQ(plat::web::FileUrlPath(plat::utf8::ToUtf16(plat::web::FileUrl(path))), path)
        << path;
  }
  // A path whose URL another page resolves a relative picture against.
  EXPECT_EQ(plat::web::CombineUrl(plat::utf8::ToUtf16(plat::web::FileUrl("/r/my #1/q.rep")),
                                  u"./logo.bmp"),
            u"file:///r/my%20%231/logo.bmp");
}

}  // namespace
