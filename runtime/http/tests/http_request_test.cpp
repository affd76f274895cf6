// The broker's request parser: "?cmd=" parameters, header lines, the Referer rules and the
// body, including requests that are cut, malformed or binary.
#include <gtest/gtest.h>

#include "platform/sys/settings.h"
#include "runtime/http/http_client.h"

namespace {

struct LineCase {
  std::string_view text;
  int rc;
  int kind;
  int wnd;
  int flag;
  const char* url;  // nullptr: none
};

const LineCase kLineCases[] = {
    {"GET /?cmd=DEFAULT_SCRIPT; HTTP/1.1\r\n\r\n", 20, 5, 0, 0, nullptr},
    {"GET /?cmd=PLEXO;wnd=12;url=http://h/a.pxm?x=1;y=2 HTTP/1.1\r\n\r\n", 0, 1, 12, 1,
     "http://h/a.pxm?x=1;y=2"},
    {"GET /?CMD=NOCTRL;Wnd=7;URL=U HTTP/1.1\r\n\r\n", 0, 4, 7, 1, "U"},
    // Leading parts of kinds and keys select them; an empty kind is PLEXO.
    {"GET /?cmd=SC;w=3;u=/x HTTP/1.1\r\n\r\n", 0, 2, 3, 1, "/x"},
    {"GET /?cmd=;wnd=3;url=U HTTP/1.1\r\n\r\n", 0, 1, 3, 1, "U"},
    {"GET /?cmd=plexo;wnd=3;url=U HTTP/1.1\r\n\r\n", 0, 0, 3, 0, "U"},  // kinds keep their case
    {"GET /?cmd=PLEXOX;wnd=3;url=U HTTP/1.1\r\n\r\n", 0, 0, 3, 0, "U"},
    // A frame without a kind, or a kind without a frame: no frame page; "/" stays off.
    {"GET /?cmd=XYZ;wnd=12;url=/http://h/a HTTP/1.1\r\n\r\n", 0, 0, 12, 0, "http://h/a"},
    {"GET /?cmd=HTML;url=U HTTP/1.1\r\n\r\n", 0, 3, 0, 0, "U"},
    // A cmd or wnd value not closed by ";" is ignored.
    {"GET /?cmd=PLEXO;wnd=12 HTTP/1.1\r\n\r\n", 20, 1, 0, 0, nullptr},
    {"GET /page?cmd=HTML;unknown=1;wnd=2;url=U HTTP/1.1\r\n\r\n", 0, 3, 2, 1, "U"},
    {"GET /http:/x HTTP/1.1\r\n\r\n", 0, 0, 0, 0, "http:/x"},
    {"GET /http://h/a.pxm HTTP/1.1\r\n\r\n", 0, 0, 0, 0, "http://h/a.pxm"},
    {"GET / HTTP/1.1\r\n\r\n", 0, 0, 0, 0, ""},
    {"GET /?cmd=PLEXO;wnd=99999999999999999999;url=U HTTP/1.1\r\n\r\n", 0, 1, 2147483647, 1, "U"},
    // Malformed and binary request lines end in "no target", never in a crash.
    {"", 20, 0, 0, 0, nullptr},
    {"GET", 20, 0, 0, 0, nullptr},
    {"\x01\x02\xff\xfe", 20, 0, 0, 0, nullptr},
    {std::string_view("GET /a\0b HTTP/1.1\r\n\r\n", 21), 0, 0, 0, 0, "a"},
};

TEST(HttpRequest, RequestLineTable) {
  for (const auto& c : kLineCases) {
    SCOPED_TRACE(std::string(c.text));
    CBrokerRequest r;
    EXPECT_EQ(CHttpClient::ParseRequest(c.text, r), c.rc);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.wnd, c.wnd);
    EXPECT_EQ(r.parameter_flag, c.flag);
    ASSERT_EQ(r.url.has_value(), c.url != nullptr);
    if (c.url) {
      EXPECT_EQ(*r.url, c.url);
    }
  }
}

TEST(HttpRequest, MethodVersionAndHeaders) {
  CBrokerRequest r;
  ASSERT_EQ(CHttpClient::ParseRequest("POST /http://h/s HTTP/1.1\r\n"
                                      "Host: 127.0.0.1:50001\r\n"
                                      "NoColonLine\r\n"
                                      ": empty name\r\n"
                                      "Empty:\r\n"
                                      "Bare: lf\n"
                                      "X-Tight:value\r\n"
                                      "An-Overlong-Header-Name-Of-30c: v\r\n"
                                      "An-Exactly-29-Chars-Long-Name: w\r\n"
                                      "\r\n",
                                      r),
            0);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.version, "HTTP/1.1");
  ASSERT_EQ(r.headers.size(), 3u);
  EXPECT_EQ(r.headers[0].name, "Host");
  EXPECT_EQ(r.headers[0].value, " 127.0.0.1:50001");
  EXPECT_EQ(r.headers[1].name, "X-Tight");
  EXPECT_EQ(r.headers[1].value, "value");
  EXPECT_EQ(r.headers[2].name, "An-Exactly-29-Chars-Long-Name");

  ASSERT_EQ(CHttpClient::ParseRequest("AVERYLONGMETHOD / HTTP/1.1-and-more\r\n\r\n", r), 0);
  EXPECT_EQ(r.method, "AVERYLONG");
  EXPECT_EQ(r.version, "HTTP/1.1-");
}

TEST(HttpRequest, BodyFollowsTheHead) {
  using namespace std::literals;
  struct Case {
    std::string_view text;
    bool has_body;
    std::string_view body;
  };
  const Case kCases[] = {
      {"POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloEXTRA"sv, true, "hello"sv},
      {"POST /x HTTP/1.1\r\ncontent-length: 5\r\n\r\nhello"sv, false, {}},
      // More announced than arrived: only what arrived.
      {"POST /x HTTP/1.1\r\nContent-Length: 100000\r\n\r\nabc"sv, true, "abc"sv},
      {"POST /x HTTP/1.1\r\nContent-Length: -4\r\n\r\nabc"sv, false, {}},
      // The head never ended: no body.
      {"POST /x HTTP/1.1\r\nContent-Length: 3\r\nabc"sv, false, {}},
      // Bytes after a NUL in the body are body bytes.
      {"POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\na\0b"sv, true, "a\0b"sv},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    CBrokerRequest r;
    ASSERT_EQ(CHttpClient::ParseRequest(c.text, r), 0);
    ASSERT_EQ(r.body.has_value(), c.has_body);
    EXPECT_EQ(r.body_length, static_cast<int>(c.body.size()));
    if (c.has_body) {
      EXPECT_EQ(*r.body, c.body);
    }
  }
}

struct RefererCase {
  const char* line;
  const char* referer;
  int kind;
  int wnd;
  int flag;
  const char* url;
};

const RefererCase kRefererCases[] = {
    // A site-absolute resource of a page the broker serves goes to the page's origin.
    {"GET /images/a.gif HTTP/1.1", " http://127.0.0.1:50001/http://h:8080/app/page.pxm", 0, 0, 0,
     "http://h:8080/images/a.gif"},
    {"GET /images/a.gif HTTP/1.1", " http://127.0.0.1:50001/http://h:80/app/page.pxm", 0, 0, 0,
     "http://h/images/a.gif"},
    // The broker prefix is matched without regard to case.
    {"GET /img.gif HTTP/1.1", " HTTP://127.0.0.1:50001/http://h/app/page.pxm", 0, 0, 0,
     "http://h/img.gif"},
    // A url item last in the Referer's query is the base of a relative resource.
    {"GET /x.gif HTTP/1.1", " http://127.0.0.1:50001/?cmd=HTML;url=http://h/dir/", 3, 0, 0,
     "http://h/dir/x.gif"},
    // Referer kind and frame never make a frame page.
    {"GET /?cmd=XYZ;wnd=5;url=/http://h/p.pxm HTTP/1.1",
     " http://127.0.0.1:50001/?cmd=PLEXO;wnd=9;url=x", 3, 9, 0, "http://h/p.pxm"},
    // An absolute target is left alone.
    {"GET /http://o/a.gif HTTP/1.1", " http://127.0.0.1:50001/http://h/app/page.pxm", 0, 0, 0,
     "http://o/a.gif"},
    {"GET /file:///tmp/a HTTP/1.1", " http://127.0.0.1:50001/http://h/app/page.pxm", 0, 0, 0,
     "file:///tmp/a"},
    // Keys of the Referer keep their case; a Referer that is not the broker's is the base.
    {"GET /y HTTP/1.1", " http://h/p?CMD=1;WND=3", 0, 0, 0, "http://h/y"},
};

TEST(HttpRequest, RefererRules) {
  for (const auto& c : kRefererCases) {
    SCOPED_TRACE(std::string(c.line) + " / Referer:" + c.referer);
    std::string text = std::string(c.line) + "\r\nReferer:" + c.referer + "\r\n\r\n";
    CBrokerRequest r;
    EXPECT_EQ(CHttpClient::ParseRequest(text, r), 0);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.wnd, c.wnd);
    EXPECT_EQ(r.parameter_flag, c.flag);
    ASSERT_TRUE(r.url);
    EXPECT_EQ(*r.url, c.url);
  }
}

TEST(HttpRequest, RefererUsesTheBrokerAddressSettings) {
  plat::settings::ScopedSetting host("broker_host", "10.0.0.5");
  plat::settings::ScopedSetting port("broker_port", "6000");
  CBrokerRequest r;
  ASSERT_EQ(
      CHttpClient::ParseRequest(
          "GET /i.gif HTTP/1.1\r\nReferer: http://10.0.0.5:6000/http://h/app/p.pxm\r\n\r\n", r),
      0);
  EXPECT_EQ(*r.url, "http://h/i.gif");
}

}  // namespace
