// URL routines of the runtime's HTTP client: taking URLs apart, the runtime's own relative
// path resolution, file-name stripping and percent-decoding.
#include <gtest/gtest.h>

#include "platform/sys/registry.h"
#include "platform/sys/settings.h"
#include "runtime/http/http_client.h"

namespace {

struct UrlCase {
  const char* base;  // nullptr: no base
  const char* url;
  int rc;
  const char* scheme;
  const char* host;
  int port;
  const char* path;
  const char* query;  // nullptr: none
};

constexpr UrlCase kUrlCases[] = {
    {nullptr, "http://h:8080/a/b?x=1", 0, "http:", "h", 8080, "/a/b", "x=1"},
    {nullptr, "http://h/a/", 0, "http:", "h", 0, "/a", nullptr},
    {nullptr, "http://h/a/?q", 0, "http:", "h", 0, "/a/", "q"},
    {nullptr, "http://h", 0, "http:", "h", 0, "/", nullptr},
    {nullptr, "http://h/", 0, "http:", "h", 0, "/", nullptr},
    {nullptr, "http://h:81", 0, "http:", "h", 81, "/", nullptr},
    {nullptr, "HTTP://H:80/X", 0, "HTTP:", "H", 80, "/X", nullptr},
    {nullptr, "file://C:/dir/f.pxm", 0, "file:", "C", 0, "/dir/f.pxm", nullptr},
    {nullptr, "file:///home/u/a.pxm", 0, "file:", "", 0, "/home/u/a.pxm", nullptr},
    {nullptr, "file://localhost/home/u/a.pxm", 0, "file:", "", 0, "/home/u/a.pxm", nullptr},
    {nullptr, "x/y.pxm", 0, "", "", 0, "x/y.pxm", nullptr},
    {nullptr, "/a/b:c", 0, "", "", 0, "/a/b:c", nullptr},
    {nullptr, "a/b://c", 0, "", "", 0, "a/b://c", nullptr},
    {nullptr, "", 19, "", "", 0, "", nullptr},
    {"http://h/app/page.pxm", "x/y.pxm", 0, "http:", "h", 0, "/app/x/y.pxm", nullptr},
    {"http://h/app/page.pxm", "../y.pxm", 0, "http:", "h", 0, "/y.pxm", nullptr},
    {"http://h/app/page.pxm", "./y.pxm", 0, "http:", "h", 0, "/app/y.pxm", nullptr},
    {"http://h/app/page.pxm", "/abs/y.pxm?v=2", 0, "http:", "h", 0, "/abs/y.pxm", "v=2"},
    {"http://h/app/page.pxm", "http://o/z", 0, "http:", "o", 0, "/z", nullptr},
    {"http://h:81/app/page.pxm", "y.pxm", 0, "http:", "h", 81, "/app/y.pxm", nullptr},
    // The base's only segment was its file name: the result is still an absolute path.
    {"http://h/page.pxm", "y.pxm", 0, "http:", "h", 0, "/y.pxm", nullptr},
    {"http://h/app/dir/", "y.pxm", 0, "http:", "h", 0, "/app/dir/y.pxm", nullptr},
};

TEST(HttpUrl, ParseUrlTable) {
  for (const auto& c : kUrlCases) {
    SCOPED_TRACE(std::string(c.base ? c.base : "-") + " + " + c.url);
    CHttpClient client;
    if (c.base) {
      ASSERT_EQ(client.SetBaseUrl(c.base), 0);
    }
    CUrlParts parts;
    EXPECT_EQ(client.ParseUrl(c.url, parts), c.rc);
    EXPECT_EQ(parts.scheme, c.scheme);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.query.has_value(), c.query != nullptr);
    if (c.query && parts.query) {
      EXPECT_EQ(*parts.query, c.query);
    }
  }
}

TEST(HttpUrl, SetBaseUrlStoresTheDirectory) {
  CHttpClient client;
  ASSERT_EQ(client.SetBaseUrl("http://h:81/app/page.pxm"), 0);
  ASSERT_TRUE(client.Base());
  EXPECT_EQ(client.Base()->path, "/app");
  EXPECT_EQ(client.Base()->port, 81);
  // A second, relative base resolves against the first.
  ASSERT_EQ(client.SetBaseUrl("sub/other.pxm"), 0);
  EXPECT_EQ(client.Base()->host, "h");
  EXPECT_EQ(client.Base()->path, "/app/sub");
  EXPECT_EQ(client.SetBaseUrl(""), 19);
}

TEST(HttpUrl, StripFileNameAndResolvePath) {
  struct Case {
    const char* in;
    const char* out;
  };
  constexpr Case kStrip[] = {{"/app/page.pxm", "/app"},
                             {"/app/dir", "/app/dir"},
                             {"\\a\\b\\c.x", "/a/b"},
                             {"\\a\\b", "/a/b"},
                             {"/a.b/c", "/a.b/c"},
                             {"page.pxm", "page.pxm"},
                             {"", ""}};
  for (const auto& c : kStrip) {
    std::string path = c.in;
    CHttpClient::StripFileName(path);
    EXPECT_EQ(path, c.out) << c.in;
  }

  struct Resolve {
    const char* base;
    const char* path;
    const char* out;
  };
  constexpr Resolve kResolve[] = {
      {"/app", "x/y.pxm", "/app/x/y.pxm"},
      {"/app/", "y.pxm", "/app/y.pxm"},
      {"/app", "../y.pxm", "/y.pxm"},
      {"/a/b", "../../y", "/y"},
      {"/app", "./y.pxm", "/app/y.pxm"},
      {"/app", "/abs", "/abs"},
      {"", "rel", "rel"},
      {"/app", "", "/app/"},
      {"/app", "..x/y", "/y"},  // a segment that begins with ".." counts as ".."
  };
  for (const auto& c : kResolve) {
    std::string path = c.path;
    CHttpClient::ResolvePath(c.base, path);
    EXPECT_EQ(path, c.out) << c.base << " + " << c.path;
  }
}

TEST(HttpUrl, DecodeUrlPath) {
  plat::settings::ScopedSetting acp("ansi_code_page", "949");
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case kCases[] = {
      {"a%20b", "a b"},
      {"a+b", "a+b"},
      {"%2f%2F", "//"},
      {"100%", "100%"},  // a "%" without two hex digits stays
      {"%4", "%4"},
      {"%zz1", "%zz1"},
      {"%ED%95%9C", "\xC7\xD1"},         // UTF-8 for U+D55C becomes code page 949
      {"%C3%28", "\xC3("},               // not UTF-8: bytes kept
      {"\xED\x95\x9C", "\xED\x95\x9C"},  // nothing decoded: no conversion
  };
  for (const auto& c : kCases) {
    std::string out;
    EXPECT_EQ(CHttpClient::DecodeUrlPath(c.in, out), static_cast<int>(c.out.size())) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(HttpUrl, FilePathOfFileUrls) {
  CHttpClient client;
  struct Case {
    const char* url;
    const char* file;
  };
  constexpr Case kCases[] = {{"file:///home/u/a.pxm", "/home/u/a.pxm"},
                             {"file://C:/dir/a.pxm", "C:/dir/a.pxm"},
                             {"file:///home/u/%ED%95%9C.pxm", "/home/u/\xED\x95\x9C.pxm"}};
  for (const auto& c : kCases) {
    CUrlParts parts;
    ASSERT_EQ(client.ParseUrl(c.url, parts), 0);
    EXPECT_EQ(CHttpClient::FilePathOf(parts), c.file) << c.url;
  }
}

TEST(HttpUrl, ContentTypeByExtension) {
  EXPECT_EQ(CHttpClient::GetContentType("/x/a.pxm"), "application/x-plexos-xml");
  EXPECT_EQ(CHttpClient::GetContentType("/x/a.PXD"), "application/x-plexos-deflate");
  EXPECT_EQ(CHttpClient::GetContentType("/x/map.ktm"), "application/x-korvane-transmap");
  EXPECT_EQ(CHttpClient::GetContentType("/x/index.htm"), "text/html");
  EXPECT_EQ(CHttpClient::GetContentType("/x/a.unregistered-ext"), std::nullopt);
  EXPECT_EQ(CHttpClient::GetContentType("/x/noextension"), std::nullopt);
  // A type registered under the extension's class key comes first.
  ASSERT_EQ(plat::registry::WriteString(HKEY_CLASSES_ROOT, u".h5type", u"Content Type",
                                        u"application/x-h5-test"),
            0);
  EXPECT_EQ(CHttpClient::GetContentType("/x/a.h5type"), "application/x-h5-test");
  // Only the last 14 characters are searched for the extension.
  EXPECT_EQ(CHttpClient::GetContentType("/x/a.htm/abcdefghijklmn"), std::nullopt);
}

}  // namespace
