// The encoding headers of requests and replies, read both from narrow and wide header text.
#include "common/reply_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReplyEncoding, CodePageFollowsEncodingAndMark) {
  struct Case {
    std::string_view encoding, bom;
    LONG code_page;
  };
  constexpr Case kCases[] = {
      {"UTF-8", "", 65001}, {"UTF-16", "FFFE", 1200}, {"UTF-16", "FEFF", 1201},
      {"UTF-16", "", 1201}, {"UTF-7", "x", 65000},    {"latin1", "FFFE", -1},
      {"utf-8", "", -1},  // names are compared exactly, as the server writes them
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.encoding) + "/" + std::string(c.bom));
    EXPECT_EQ(ReplyCodePage(c.encoding, c.bom), c.code_page);
    const std::u16string wide_encoding(c.encoding.begin(), c.encoding.end());
    const std::u16string wide_bom(c.bom.begin(), c.bom.end());
    EXPECT_EQ(ReplyCodePage(wide_encoding, wide_bom), c.code_page);
  }
  // A value outside ASCII names nothing; a UTF-16 mark outside ASCII reads big-endian.
  EXPECT_EQ(ReplyCodePage(u"UTF-8\u00e9", u""), -1);
  EXPECT_EQ(ReplyCodePage(u"UTF-16", u"FFF\u00c9"), 1201);
}

TEST(ReplyEncoding, RequestNamesRoundTrip) {
  for (LONG cp : {65000, 1200, 1201, 65001}) {
    const CReplyEncodingName* e = ReplyEncodingOf(cp);
    ASSERT_NE(e, nullptr) << cp;
    EXPECT_EQ(ReplyCodePage(e->encoding, e->bom), cp);
  }
  EXPECT_EQ(ReplyEncodingOf(949), nullptr);
  EXPECT_EQ(ReplyEncodingOf(-1), nullptr);
}

}  // namespace
