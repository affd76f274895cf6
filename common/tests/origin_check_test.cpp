#include "common/origin_check.h"

#include <gtest/gtest.h>

#include "platform/web/page.h"

namespace {

struct Page {
  explicit Page(std::u16string_view url) {
    document.SetUrl(url);
    site.SetDocument(&document);
  }
  plat::web::Document document;
  plat::web::ClientSite site;
};

TEST(OriginCheck, HeaderKeywordNeedsAllFifteenBytes) {
  EXPECT_TRUE(IsAllowDomainsHeader("@!ALLOW.DOMAINS=a\r\n"));
  EXPECT_TRUE(IsAllowDomainsHeader("@!allow.domains"));
  EXPECT_FALSE(IsAllowDomainsHeader("@!allow.domain"));
  EXPECT_FALSE(IsAllowDomainsHeader(" @!allow.domains"));
}

TEST(OriginCheck, DomainListDecidesForThePage) {
  Page page(u"http://www.shop.example.com/app/page.html");
  struct Case {
    std::string_view chunk;
    HRESULT result;
  };
  constexpr Case kCases[] = {
      {"@!allow.domains\r\ndata", S_FALSE},
      {"@!allow.domains \t= \r\ndata", S_FALSE},
      {"@!allow.domains = other.org; EXAMPLE.com\r\n", S_OK},
      {"@!allow.domains=www.shop.example.com", S_OK},
      {"@!allow.domains=other.org;example.net\ndata example.com", kAllowDomainsNotListed},
      {"@!allow.domains=ex ample.com", S_OK},  // blanks vanish from entries
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.chunk);
    EXPECT_EQ(CheckAllowDomains(&page.site, c.chunk, 949), c.result);
  }
  // Without a page URL a list cannot be evaluated.
  plat::web::ClientSite bare;
  HRESULT hr = CheckAllowDomains(&bare, "@!allow.domains=example.com", 949);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_NE(hr, kAllowDomainsNotListed);
}

TEST(OriginCheck, SchemesMustMatchExactly) {
  struct Case {
    std::u16string_view page, data, message;
    HRESULT result;
  };
  constexpr Case kCases[] = {
      {u"http://a.com/p", u"http://b.org/d", u"", S_OK},
      {u"https://a.com/p", u"http://a.com/d",
       u"QN_COM-1110 : Not allowed Protocal. Host Protocal = (https:), Data Protocal = (http:)",
       E_FAIL},
      {u"HTTP://a.com/p", u"http://a.com/d",
       u"QN_COM-1110 : Not allowed Protocal. Host Protocal = (HTTP:), Data Protocal = (http:)",
       E_FAIL},
      {u"http://a.com/p", u"relative.csv",
       u"QN_COM-1110 : Not allowed Protocal. Host Protocal = (http:), Data Protocal = ()", E_FAIL},
  };
  for (const Case& c : kCases) {
    Page page(c.page);
    std::u16string message;
    EXPECT_EQ(CheckSameProtocol(&page.site, c.data, &message), c.result);
    if (FAILED(c.result)) {
      EXPECT_EQ(message, c.message);
    }
  }
  std::u16string message;
  EXPECT_EQ(CheckSameProtocol(nullptr, u"http://a", &message), E_FAIL);
  EXPECT_EQ(message, u"QN_COM-1110 : Not allowed Protocal. Host Protocal = (");
}

TEST(OriginCheck, SecurityIdsCompareWholeOrigins) {
  Page page(u"http://a.com:8080/p.html");
  std::u16string message;
  EXPECT_EQ(CheckSecurityId(&page.site, u"http://A.COM:8080/data?x", 949, &message), S_OK);
  EXPECT_EQ(CheckSecurityId(&page.site, u"http://a.com/data", 949, &message), E_FAIL);
  EXPECT_EQ(message,
            u"QN_COM-1100 : Security Check Failed. : Security ID Host http:a.com:8080, "
            u"Security ID URL http:a.com");
  EXPECT_EQ(CheckSecurityId(&page.site, u"https://a.com:8080/", 949, &message), E_FAIL);

  EXPECT_TRUE(FAILED(CheckSecurityId(&page.site, u"data.csv", 949, &message)));
  EXPECT_EQ(message, u"QN_COM-1100 : Security Check Failed. : System Error (GetSecurityId)");
  Page no_url(u"");
  EXPECT_TRUE(FAILED(CheckSecurityId(&no_url.site, u"http://a.com/", 949, &message)));
  EXPECT_EQ(message, u"QN_COM-1100 : Security Check Failed. : System Error (Host GetSecurityId)");
  EXPECT_EQ(CheckSecurityId(nullptr, u"http://a.com/", 949, &message), E_FAIL);
  EXPECT_EQ(message, u"QN_COM-1100 : Security Check Failed. : System Error (IServiceProvider)");
}

TEST(OriginCheck, FirstChunkRule) {
  struct Case {
    std::u16string_view page, data;
    std::string_view chunk;
    bool pass;
    size_t skip;
    std::u16string_view message_start;
  };
  constexpr Case kCases[] = {
      // The header opens the data to pages of the same scheme, whatever their host...
      {u"http://www.example.com/", u"http://data.org/x", "@!ALLOW.DOMAINS=a.net;EXAMPLE.COM\r\nrow",
       true, 35, u""},
      {u"http://www.example.com/", u"http://data.org/x", "@!allow.domains\nrow", true, 16, u""},
      {u"http://www.example.com/", u"http://data.org/x", "@!allow.domains=", true, 16, u""},
      // ...but only when its list names the page.
      {u"http://www.other.com/", u"http://data.org/x", "@!allow.domains=example.com\r\nrow", false,
       0, u"QN_COM-1100 : "},
      {u"http://data.org/p", u"http://data.org/x", "@!allow.domains=example.com\r\nrow", true, 29,
       u""},
      {u"https://www.example.com/", u"http://data.org/x", "@!allow.domains=example.com\r\nrow",
       false, 0, u"QN_COM-1110 : "},
      // Without a header the data must be the page's own.
      {u"http://a.com/", u"http://b.com/x", "row", false, 0, u"QN_COM-1100 : "},
      {u"http://a.com/", u"http://a.com/x", "@!allow", true, 0, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.chunk);
    Page page(c.page);
    size_t skip = 99;
    std::u16string message;
    HRESULT hr = CheckFirstChunk(&page.site, c.data, 949, c.chunk, &skip, &message);
    EXPECT_EQ(SUCCEEDED(hr), c.pass);
    if (c.pass) {
      EXPECT_EQ(skip, c.skip);
    } else {
      EXPECT_EQ(message.substr(0, c.message_start.size()), c.message_start);
    }
  }
}

}  // namespace
