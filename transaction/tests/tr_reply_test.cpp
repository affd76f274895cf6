#include "transaction/tr_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/app_server_double.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string Body(std::string_view name, std::string_view rest) {
  std::string body(name);
  body.push_back('\0');
  body += rest;
  return body;
}

TEST(TrBlockReply, EnvelopeTestCountingAndDecodingOfBlocks) {
  const std::string one = testkit::EnvelopeBlock(0, "svc01:3:saved", 'S', Body("ORDERS", "rows"));
  const std::string two = testkit::EnvelopeBlock(-1, "", 'S', Body("ITEMS", "x"));
  EXPECT_TRUE(TrIsEnvelopeReply(Bytes(one)));
  EXPECT_FALSE(TrIsEnvelopeReply(Bytes(one.substr(0, 36))));
  std::string not_s = one;
  not_s[36 + 23] = 'X';  // L is 23 (ten code digits and the 13-byte message)
  EXPECT_FALSE(TrIsEnvelopeReply(Bytes(not_s)));

  const std::string both = one + two;
  EXPECT_EQ(TrCompleteBlocks(Bytes(both)), (std::vector<size_t>{one.size(), two.size()}));
  // A block is counted only once all its B bytes are there.
  for (size_t cut : {size_t{0}, size_t{12}, one.size() - 1}) {
    EXPECT_TRUE(TrCompleteBlocks(Bytes(both.substr(0, cut))).empty()) << cut;
  }
  EXPECT_EQ(TrCompleteBlocks(Bytes(both.substr(0, both.size() - 1))).size(), 1u);

  TrBlock block;
  ASSERT_TRUE(TrParseBlock(Bytes(both), &block));
  EXPECT_EQ(block.length, one.size());
  EXPECT_EQ(block.code, 0);
  EXPECT_EQ(block.message, "svc01:3:saved");
  ASSERT_EQ(block.datasets.size(), 1u);
  EXPECT_EQ(block.datasets[0].name, "ORDERS");
  // The stored image is the 13-byte prefix and the body.
  EXPECT_EQ(std::string(block.datasets[0].image.begin(), block.datasets[0].image.end()),
            one.substr(one.size() - 13 - 11, 13 + 11));

  ASSERT_TRUE(TrParseBlock(Bytes(two), &block));
  EXPECT_EQ(block.code, -1);
  EXPECT_FALSE(block.message.has_value());
}

TEST(TrBlockReply, DamagedBlocksAreRefusedWithoutReadingPastThem) {
  const std::string good = testkit::EnvelopeBlock(0, "", 'S', Body("DS", "abc"));
  TrBlock block;
  // A name without its terminator inside the body.
  const std::string unterminated = testkit::EnvelopeBlock(0, "", 'S', "DSabc");
  EXPECT_FALSE(TrParseBlock(Bytes(unterminated), &block));
  // A name longer than 255 bytes.
  const std::string long_name =
      testkit::EnvelopeBlock(0, "", 'S', Body(std::string(256, 'n'), ""));
  EXPECT_FALSE(TrParseBlock(Bytes(long_name), &block));
  // More datasets claimed than the block holds.
  const std::string claims_two = testkit::EnvelopeBlock(0, "", 'S', Body("DS", "abc"), 2);
  EXPECT_FALSE(TrParseBlock(Bytes(claims_two), &block));
  // A dataset length past the block's end.
  std::string lying = good;
  const size_t d_at = lying.size() - 6 - 11;  // the ten digits of D
  lying.replace(d_at, 10, "0000099999");
  EXPECT_FALSE(TrParseBlock(Bytes(lying), &block));
  // Every prefix of a good block is either incomplete or refused, never read past.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(TrParseBlock(Bytes(good.substr(0, cut)), &block)) << cut;
  }
}

TEST(TrBlockReply, StatusTextSplitsIntoServiceRowAndMessage) {
  struct Case {
    const char* text;
    const char* service;
    long row;
    const char* message;
  } cases[] = {
      {"svc01:3:saved", "svc01", 3, "saved"},
      {"svc01:3:duplicate key", "svc01", 3, "duplicate key"},
      {"svc01:3:a:b", "svc01", 3, "ab"},
      {"svc01:3", "svc01", 3, "NULL"},
      {"just a message", "", 0, "just a message"},
      {"s:2:'x:y'", "s", 2, "x:y"},
  };
  for (const Case& c : cases) {
    const TrStatusText s = TrSplitStatusText(c.text);
    EXPECT_EQ(s.service, c.service) << c.text;
    EXPECT_EQ(s.row, c.row) << c.text;
    EXPECT_EQ(s.message, c.message) << c.text;
  }
}

TEST(TrTextReply, StatusLineIsTheSecondLineAfterCleanUp) {
  struct Case {
    std::string text;
    bool accepted;
    const char* message;
  } cases[] = {
      {"OK\nSUCC,svc01,0,0,done", true, "done"},
      {"\nSUCC,svc01,0,0,done", true, "done"},         // an empty first line
      {"SUCC,svc01,0,0,done", false, "done"},          // no first line
      {"OK\n\nSUCC,svc01,0,0,done", false, "done"},    // an empty line before the status
      {"OK\n \n\t\nSUCC,svc01,0,0,done", true, "done"},  // blank lines are removed
      {"OK\nsucc,svc01,0,0,done", false, "done"},      // the status word is case-sensitive
      {"OK\nSUCC,svc01,0,done", false, "OK\nSUCC,svc01,0,done"},  // four fields
  };
  for (const Case& c : cases) {
    const TrTextResult r = TrParseTextResult(c.text.data(), c.text.size());
    EXPECT_EQ(r.accepted, c.accepted) << c.text;
    EXPECT_EQ(r.message, c.message) << c.text;
  }
  const std::string fail = "OK\nFAIL,svc01,5,2,too long";
  const TrTextResult r = TrParseTextResult(fail.data(), fail.size());
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.service, "svc01");
  EXPECT_EQ(r.row, 5);
  EXPECT_EQ(r.column, 2);
  EXPECT_EQ(r.message, "too long");
  const TrTextResult none = TrParseTextResult(nullptr, 0);
  EXPECT_FALSE(none.accepted);
  EXPECT_EQ(none.message, "Receive Data is NULL");
}

TEST(TrErrorTable, RowsAndFields) {
  auto rows = TrErrorTableRows(u"Type,Code,Msg\r\nResult,-1,fail\nDB,1017,table not found\n");
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<std::u16string>{u"Type,Code,Msg", u"Result,-1,fail",
                                                u"DB,1017,table not found"}));
  // Quoted text spans lines and keeps its quotes.
  rows = TrErrorTableRows(u"h\nDB,1,\"two\nlines\"\n");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->at(1), u"DB,1,\"two\nlines\"");
  for (std::u16string_view refused : {u"", u"no line feed", u"ends without\nline feed",
                                      u"header\n\nDB,1,x\n"}) {
    EXPECT_FALSE(TrErrorTableRows(refused)) << std::string(refused.begin(), refused.end());
  }
  EXPECT_TRUE(TrErrorTableRows(u"header only\n"));

  EXPECT_EQ(TrSplitFields(u"Result,0,Success"),
            (std::vector<std::u16string>{u"Result", u"0", u"Success"}));
  EXPECT_EQ(TrSplitFields(u"'a,b',\"c\\\"d\",e\\f"),
            (std::vector<std::u16string>{u"a,b", u"c\"d", u"ef"}));
  EXPECT_TRUE(TrSplitFields(u"").empty());
  EXPECT_EQ(TrSplitFields(u"DB,1017").size(), 2u);
}

}  // namespace
