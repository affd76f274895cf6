// The pure readers of the load road: the request URL, column declarations, the text-reply
// reader in any chunk split, envelopes and result lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dataset/io/data_header.h"
#include "dataset/io/envelope.h"
#include "dataset/io/frame_inflate.h"
#include "dataset/io/load_road.h"
#include "dataset/io/reply_frames.h"
#include "dataset/io/server_errors.h"
#include "dataset/io/text_reply.h"
#include "dataset/table/data_table.h"
#include "formats/data_frame.h"
#include "testing/app_server_double.h"

namespace {

TEST(RequestUrl, Table) {
  struct Case {
    std::u16string_view data_id;
    std::u16string_view key;
    std::string_view session;
    std::u16string_view url;
  };
  const Case kCases[] = {
      {u"http://s/Query.do", u"", "", u"http://s/Query.do?X-UIClient=P40/D2,0,1,91"},
      {u"http://s/q.do?a=1&b=2", u"", "", u"http://s/q.do?X-UIClient=P40/D2,0,1,91&a=1&b=2"},
      {u"http://s/q.do?", u"", "", u"http://s/q.do?X-UIClient=P40/D2,0,1,91"},
      {u"http://s/q.do?x-uiclient=p40/d9&a=1", u"", "", u"http://s/q.do?x-uiclient=p40/d9&a=1"},
      {u"?a=1", u"", "", u"?a=1?X-UIClient=P40/D2,0,1,91"},
      {u"http://s/q.do", u"0123456789ABCDEF", "",
       u"http://s/q.do?X-UIClient=P40/D2,0,1,91&X-UUID=0123456789ABCDEF"},
      // An Append starts from the last request URL: its key is replaced, not repeated.
      {u"http://s/q.do?X-UIClient=P40/D2,0,1,91&X-UUID=OLD&a=1", u"NEW", "",
       u"http://s/q.do?X-UIClient=P40/D2,0,1,91&a=1&X-UUID=NEW"},
      // The Base64 session key travels percent-encoded.
      {u"http://s/q.do", u"", "ab+/c=",
       u"http://s/q.do?X-UIClient=P40/"
       u"D2,0,1,91&disposition=encryptdataset&Sessionkey=ab%2B%2Fc%3D"},
  };
  for (const Case& c : kCases) {
    CRequestUrlParts parts{std::u16string(c.data_id), u"2,0,1,91", std::u16string(c.key),
                           std::string(c.session)};
    EXPECT_EQ(BuildRequestUrl(parts), c.url);
  }
}

TEST(DataHeader, DeclarationTable) {
  struct Case {
    std::string_view text;
    bool reset;
    int32_t type, size, decimals, kind;
  };
  const Case kCases[] = {
      {"NAME:str(40)", true, 1, 40, 0, 0},
      {"AGE:int", true, 2, 20, 0, 0},
      {"PRICE:dec(12.2)", true, 3, 12, 2, 0},
      {"BORN:date", true, 4, 8, 0, 0},
      {"ID:int(10):keyvalue", true, 2, 10, 0, 2},
      {"ID:keyvalue:notnull", true, 1, 255, 0, 4},
      {"ID:notnull:keyvalue", true, 1, 255, 0, 4},
      {"LINK:url", true, 5, 2047, 0, 0},
      {"LINK:url(300)", true, 5, 2047, 0, 0},
      {"CODE:char:str", true, 1, 255, 0, 0},
      {"CODE:str:char(5)", true, 8, 5, 0, 0},
      {"CODE:str(9):char", true, 8, 255, 0, 0},
      {"CODE:str(9):char", false, 8, 9, 0, 0},
      {"N:bigint", true, 9, 20, 0, 0},
      {"S:sequence", true, 1, 255, 0, 3},
      {"R:ref:what", true, 1, 255, 0, 5},
      {"", true, 1, 255, 0, 0},
      {"D:dec(7)", true, 3, 7, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    const CColumnDecl d = ParseColumnDecl(c.text, c.reset);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.decimals, c.decimals);
    EXPECT_EQ(d.kind, c.kind);
  }
  EXPECT_EQ(ParseHeaderLine("A:int, B : str(3)", true).size(), 2u);
  EXPECT_EQ(ParseHeaderLine("A:int, B : str(3)", true)[1].id, "B");
}

// Records what the reader reports, as "C:", "H:", "R:" and "E:" lines.
class Recorder : public ITextReplySink {
 public:
  void OnConstantKeys(std::string_view items) override { log.push_back("C:" + std::string(items)); }
  HeaderAnswer OnHeaderLine(std::string_view line) override {
    log.push_back("H:" + std::string(line));
    return line.rfind("usetitle", 0) == 0 ? HeaderAnswer::kSkipNext : HeaderAnswer::kTaken;
  }
  void OnRow(std::string_view line) override { log.push_back("R:" + std::string(line)); }
  void OnResultLine(std::string_view line) override { log.push_back("E:" + std::string(line)); }
  std::vector<std::string> log;
};

std::vector<std::string> ReadWhole(std::string_view text, bool append = false) {
  Recorder r;
  CTextReplyReader reader(append);
  if (reader.Feed(text, r) == CTextReplyReader::State::kMore) reader.Finish(r);
  return r.log;
}

TEST(TextReply, WhatEachLineIs) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ReadWhole("constantkey:SITE=Seoul, TYPE = A\nID:int\n1\n2\n\nSUCC,,,,done\nlater\n"),
            (V{"C:SITE=Seoul, TYPE = A", "H:ID:int", "R:1", "R:2", "E:SUCC,,,,done"}));
  // An empty first line: the second is the result at once.
  EXPECT_EQ(ReadWhole("\nFAIL,a,b,c,no\n"), (V{"E:FAIL,a,b,c,no"}));
  // Quotes keep a line feed in the line; a backslash outside quotes is dropped; CR goes.
  EXPECT_EQ(ReadWhole("H\r\n'a\nb',c\\,d\r\n\"x\\\"y\"\n"),
            (V{"H:H", "R:'a\nb',c,d", "R:\"x\\\"y\""}));
  // The last line without its line feed still counts at the end of the reply.
  EXPECT_EQ(ReadWhole("H\n1\n\nFAIL,,,,cut"), (V{"H:H", "R:1", "E:FAIL,,,,cut"}));
  // Appending: the first line is the header whatever it holds; a title line goes too.
  EXPECT_EQ(ReadWhole("usetitle\nTitle\n1\n", true), (V{"H:usetitle", "R:1"}));
  EXPECT_EQ(ReadWhole("constantkey:A=1\nH\n", true), (V{"H:constantkey:A=1", "R:H"}));
}

TEST(TextReply, AnySplitGivesTheWholeReply) {
  std::string reply = "constantkey:K=v\nID:int,NAME:str(20)\n";
  for (int i = 0; i < 200; ++i) {
    reply += std::to_string(i) + ",'name\n" + std::to_string(i) + "'\n";
  }
  reply += "\nSUCC,,,,ok\n";
  const std::vector<std::string> whole = ReadWhole(reply);
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    Recorder r;
    CTextReplyReader reader(false);
    size_t at = 0;
    while (at < reply.size()) {
      const size_t n = std::min<size_t>(reply.size() - at, 1 + random() % 9);
      reader.Feed(std::string_view(reply).substr(at, n), r);
      at += n;
    }
    reader.Finish(r);
    ASSERT_EQ(r.log.size(), whole.size()) << "round " << round;
    for (size_t k = 0; k < whole.size(); ++k) ASSERT_EQ(r.log[k], whole[k]) << k;
  }
  // A piece that ends right after the empty line before the result line.
  Recorder r;
  CTextReplyReader reader(false);
  const size_t cut = reply.find("\n\nSUCC") + 2;
  reader.Feed(std::string_view(reply).substr(0, cut), r);
  reader.Feed(std::string_view(reply).substr(cut), r);
  EXPECT_EQ(r.log, whole);
}

// The empty, " " and "\t" lines of the first read (the bytes that arrived until the first
// check passed) go by the rule of TrimResultLines: when a "SUCC"/"FAIL" line follows an empty
// line among them (the line still arriving counts), only those before an empty line go;
// otherwise all go. Every later line is read as it ends: a blank line is a row, and an empty
// line means that the next line is the result line. So where the first read ends can change
// the rows; after it, however the rest is split, the reply reads the same.
TEST(TextReply, BlankLinesGoByTheFirstReadAndLaterLinesAsTheyEnd) {
  using V = std::vector<std::string>;
  constexpr size_t kWhole = std::string_view::npos;
  struct Case {
    std::string_view reply;
    bool append;
    size_t first;  // the length of the first read
    V log;
  };
  const Case kCases[] = {
      // The result line at the very end (without its line feed) decides: the empty line after
      // the header stays, and the line after it is the result.
      {"\x05usetitlx\n\nFAIe*Title\n1,x\n\nFAIL,a,b,c,msg", false, kWhole,
       V{"H:\x05usetitlx", "E:FAIe*Title"}},
      // A first read without it: the empty line goes; the next empty line, in a later read,
      // comes before the result line.
      {"\x05usetitlx\n\nFAIe*Title\n1,x\n\nFAIL,a,b,c,msg", false, 22,
       V{"H:\x05usetitlx", "R:FAIe*Title", "R:1,x", "E:FAIL,a,b,c,msg"}},
      // Without a result line after it, the empty line of the first read goes and the lines
      // are rows; in a later read it is followed by the result line, whatever that holds.
      {"ID\n1\n\nnot a result\n", false, kWhole, V{"H:ID", "R:1", "R:not a result"}},
      {"ID\n1\n\nnot a result\n", false, 5, V{"H:ID", "R:1", "E:not a result"}},
      {"ID\n1\n\nnot a result\n\nFAIL,,,,late\n", false, kWhole,
       V{"H:ID", "R:1", "E:not a result"}},
      // The first read ends after the empty line, or in the result line: the empty line stays
      // as its last line, and the result line follows it. Blank lines before it go, and so
      // does an empty line that is not its last.
      {"ID\n1\n\nSUCC,,,,ok\n", false, 6, V{"H:ID", "R:1", "E:SUCC,,,,ok"}},
      {"ID\n1\n\nSUCC,,,,ok\n", false, 8, V{"H:ID", "R:1", "E:SUCC,,,,ok"}},
      {"ID\n1\n\nSUCC,,,,ok\n", false, 10, V{"H:ID", "R:1", "E:SUCC,,,,ok"}},
      {"ID\n1\n \n\nnot a result\n", false, 8, V{"H:ID", "R:1", "E:not a result"}},
      {"ID\n1\n\n \nSUCC,,,,ok\n", false, 8, V{"H:ID", "R:1", "R:SUCC,,,,ok"}},
      // Blank lines in the first read stay as rows before a result, go without one; in a later
      // read they are rows.
      {"ID\n1\n \n\t\n2\n\nSUCC,,,,ok\n", false, kWhole,
       V{"H:ID", "R:1", "R: ", "R:\t", "R:2", "E:SUCC,,,,ok"}},
      {"ID\n1\n \n\t\n2\n\nSUCC,,,,ok\n", false, 5,
       V{"H:ID", "R:1", "R: ", "R:\t", "R:2", "E:SUCC,,,,ok"}},
      {"ID\n1\n \n\t\n2\n\nSUCC,,,,ok\n", false, 7,
       V{"H:ID", "R:1", "R:\t", "R:2", "E:SUCC,,,,ok"}},
      // The last line without its line feed is read at the end, after the first read.
      {"ID\n1\n \n\n2\n\t\n ", false, kWhole, V{"H:ID", "R:1", "R:2", "R: "}},
      // In the first read a run of blank lines before an empty line shrinks to that empty
      // line; later, the first empty line is followed by the result line.
      {"ID\r\n1\r\n \r\n\r\n\t\r\n\r\nSUCC,,,,ok", false, kWhole, V{"H:ID", "R:1", "E:SUCC,,,,ok"}},
      {"ID\n1\n \n\n\t\n\nSUCC\n", false, kWhole, V{"H:ID", "R:1", "E:SUCC"}},
      {"ID\n1\n \n\n\t\n\nSUCC\n", false, 3, V{"H:ID", "R:1", "R: ", "E:\t"}},
      {"\n\nSUCC\n", false, kWhole, V{"E:"}},
      {"\n \nSUCC\n", false, kWhole, V{"H:SUCC"}},
      // A blank first line stays (as the header) only before a result. Constant keys are
      // read from the first line of the first read only.
      {" \nconstantkey:A=1\nH\n1\n", false, kWhole, V{"C:A=1", "H:H", "R:1"}},
      {" \r\nconstantkey:A=1\nH\n1\n", false, 3, V{"H:constantkey:A=1", "R:H", "R:1"}},
      {" \nconstantkey:A=1\nH\n\nSUCC\n", false, kWhole,
       V{"H: ", "R:constantkey:A=1", "R:H", "E:SUCC"}},
      {"constantkey:A=1\n\t\n\nSUCC,,,,k\n", false, kWhole, V{"C:A=1", "E:SUCC,,,,k"}},
      // The title skipped after the header is the empty line; blank lines after it follow the
      // rule of the first read too.
      {"usetitle\n\nSUCC,,,,t\n1\n \n\nFAIL,,,,end\n", false, kWhole,
       V{"H:usetitle", "R:SUCC,,,,t", "R:1", "E:FAIL,,,,end"}},
      {"usetitle\nTitle\n \n1\n\t", true, kWhole, V{"H:usetitle", "R:1", "R:\t"}},
      {"usetitle\nTitle\n \n1\n\t", true, 9, V{"H:usetitle", "R: ", "R:1", "R:\t"}},
      // A quoted line feed is no line end, and the result word inside quotes no result line.
      {"H\n'a\n\nSUCC'\n\nFAIL,,,,q\n", false, kWhole, V{"H:H", "R:'a\n\nSUCC'", "E:FAIL,,,,q"}},
      {"H\n'\n\nSUCC'\n \n", false, kWhole, V{"H:H", "R:'\n\nSUCC'"}},
  };
  std::mt19937 random(11);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.reply)) + " first " +
                 std::to_string(c.first));
    if (c.first == kWhole) {
      EXPECT_EQ(ReadWhole(c.reply, c.append), c.log);
      continue;
    }
    auto read_in = [&](const std::vector<size_t>& sizes) {
      Recorder r;
      CTextReplyReader reader(c.append);
      EXPECT_EQ(reader.Feed(c.reply.substr(0, c.first), r), CTextReplyReader::State::kMore);
      EXPECT_LT(reader.Pending(), c.first);  // the first read's check passed
      size_t at = c.first;
      for (size_t n : sizes) {
        if (reader.Feed(c.reply.substr(at, n), r) != CTextReplyReader::State::kMore) return r.log;
        at += n;
      }
      reader.Finish(r);
      return r.log;
    };
    const size_t rest = c.reply.size() - c.first;
    for (size_t cut = 0; cut <= rest; ++cut) {
      EXPECT_EQ(read_in({cut, rest - cut}), c.log) << "cut at " << cut;
    }
    for (int round = 0; round < 20; ++round) {
      std::vector<size_t> sizes;
      for (size_t at = 0; at < rest; at += sizes.back()) {
        sizes.push_back(std::min<size_t>(rest - at, 1 + random() % 4));
      }
      EXPECT_EQ(read_in(sizes), c.log) << "round " << round;
    }
  }
}

// Until the first check passes the reader holds the bytes; after it, only the line still
// arriving: every row reaches the sink as its line ends, also after a blank value.
TEST(TextReply, ReadsAsItArrives) {
  using V = std::vector<std::string>;
  constexpr auto kMore = CTextReplyReader::State::kMore;
  constexpr auto kEnded = CTextReplyReader::State::kEnded;
  Recorder r;
  CTextReplyReader reader(false);
  EXPECT_EQ(reader.Feed("I", r), kMore);
  EXPECT_EQ(reader.Pending(), 1u);
  EXPECT_EQ(reader.Feed("D\n1\n \n", r), kMore);
  EXPECT_EQ(r.log, (V{"H:ID", "R:1"}));
  EXPECT_EQ(reader.Pending(), 0u);
  for (size_t i = 0; i < 1000; ++i) {
    const std::string row = std::to_string(i);
    ASSERT_EQ(reader.Feed(row + "\n \n\t", r), kMore);
    ASSERT_EQ(r.log.size(), 2 + 3 * i + 2);
    ASSERT_EQ(r.log[r.log.size() - 2], "R:" + row);
    ASSERT_EQ(r.log.back(), "R: ");
    ASSERT_EQ(reader.Pending(), 1u);  // the "\t" still arriving
    ASSERT_EQ(reader.Feed("\n", r), kMore);
    ASSERT_EQ(r.log.back(), "R:\t");
    ASSERT_EQ(reader.Pending(), 0u);
  }
  EXPECT_EQ(reader.Feed("12", r), kMore);
  EXPECT_EQ(reader.Pending(), 2u);
  EXPECT_EQ(reader.Feed("3\n\n", r), kMore);
  EXPECT_EQ(r.log.back(), "R:123");
  EXPECT_EQ(reader.Feed("NOT,,,,a result\nlater\n", r), kEnded);
  EXPECT_EQ(r.log.back(), "E:NOT,,,,a result");
  EXPECT_EQ(reader.Pending(), 0u);
}

TEST(TextReply, FirstCheckHelpers) {
  EXPECT_TRUE(CTextReplyReader::IsSingleBlock("a\n"));
  EXPECT_TRUE(CTextReplyReader::IsSingleBlock("\n\n\n\n"));
  EXPECT_FALSE(CTextReplyReader::IsSingleBlock("a\n\n\n"));
  EXPECT_FALSE(CTextReplyReader::IsSingleBlock("ab\ncd"));
  std::vector<std::string> lines{"a", "", " ", "", "", "SUCC,1,ok", "\t", ""};
  CTextReplyReader::TrimResultLines(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "SUCC,1,ok", ""}));
  std::vector<std::string> plain{"a", "", " ", "b", "\t"};
  CTextReplyReader::TrimResultLines(plain);
  EXPECT_EQ(plain, (std::vector<std::string>{"a", "b"}));
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Envelope, ResultPartAndPart) {
  struct Case {
    std::string_view region;
    std::string_view message;
  };
  const Case kCases[] = {{"SYS:OK:Saved 3 rows", "Saved 3 rows"},
                         {"no colon", "no colon"},
                         {"one:two", "two"},
                         {"a:b:c:d", "c:d"}};
  for (const Case& c : kCases) {
    const std::string block = testkit::EnvelopeBlock(0, c.region, 'G', "body");
    envelope::Result result;
    ASSERT_EQ(envelope::ReadResult(Bytes(block), true, &result), envelope::Error::kNone);
    EXPECT_EQ(result.message, c.message);
    envelope::Part part;
    ASSERT_EQ(envelope::ReadPart(Bytes(block), result, "G", &part), envelope::Error::kNone);
    EXPECT_EQ(part.end, block.size());
    EXPECT_EQ(part.prefixed.size(), 13u + 4u);
  }
  const std::string block = testkit::EnvelopeBlock(-1, "x", 'G', "body");
  envelope::Result result;
  // A byte count that is not L + 11 exactly.
  EXPECT_EQ(envelope::ReadResult(Bytes(block + "z"), true, &result), envelope::Error::kLayout);
  EXPECT_EQ(envelope::ReadResult(Bytes(block.substr(0, block.size() - 1)), true, &result),
            envelope::Error::kLayout);
  ASSERT_EQ(envelope::ReadResult(Bytes(block), true, &result), envelope::Error::kNone);
  EXPECT_EQ(result.code, -1);
  envelope::Part part;
  EXPECT_EQ(envelope::ReadPart(Bytes(block), result, "SFX", &part), envelope::Error::kPartPrefix);
  // A part that claims more bytes than its block holds.
  std::string lying = testkit::EnvelopeBlock(0, "m", 'G', "body");
  lying.replace(lying.size() - 4 - 11, 10, "      9999");
  ASSERT_EQ(envelope::ReadResult(Bytes(lying), true, &result), envelope::Error::kNone);
  EXPECT_EQ(envelope::ReadPart(Bytes(lying), result, "G", &part), envelope::Error::kPartBeyond);
  // No parts.
  std::string none = testkit::EnvelopeBlock(0, "m", 'G', "body", 0);
  ASSERT_EQ(envelope::ReadResult(Bytes(none), true, &result), envelope::Error::kNone);
  EXPECT_EQ(envelope::ReadPart(Bytes(none), result, "G", &part), envelope::Error::kNoParts);
}

TEST(Envelope, BlocksAreCountedWhenComplete) {
  const std::string first = testkit::EnvelopeBlock(0, "a", 'S', "one");
  const std::string second = testkit::EnvelopeBlock(0, "b", 'X', "");
  const std::string reply = first + second;
  EXPECT_TRUE(envelope::IsEnvelopeBlock(Bytes(reply)));
  EXPECT_FALSE(envelope::IsEnvelopeBlock(Bytes(testkit::EnvelopeBlock(0, "a", 'G', "one"))));
  envelope::Error error;
  EXPECT_EQ(envelope::CountBlocks(Bytes(reply), false, &error), 1);
  EXPECT_EQ(envelope::CountBlocks(Bytes(reply), true, &error), 2);  // the last ends the reply
  EXPECT_EQ(envelope::CountBlocks(Bytes(reply + "?"), false, &error), 2);
  EXPECT_EQ(envelope::CountBlocks(Bytes(reply.substr(0, 30)), false, &error), 0);
  EXPECT_EQ(error, envelope::Error::kNone);
  // The block test reads the byte d names: until it is here the kind of a reply waits.
  const std::string named = testkit::EnvelopeBlock(0, "a:b:first", 'S', "one");  // d = 19
  EXPECT_TRUE(envelope::BlockTestWaits(Bytes(named.substr(0, 55))));
  EXPECT_FALSE(envelope::IsEnvelopeBlock(Bytes(named.substr(0, 55))));
  EXPECT_FALSE(envelope::BlockTestWaits(Bytes(named.substr(0, 56))));
  EXPECT_TRUE(envelope::IsEnvelopeBlock(Bytes(named.substr(0, 56))));
  EXPECT_FALSE(envelope::BlockTestWaits(Bytes(testkit::EnvelopeBlock(0, "a", 'G', "one"))));
  // The size a block's head claims is known from its first 12 bytes.
  EXPECT_EQ(envelope::ClaimedBlockSize(Bytes(reply)), first.size());
  EXPECT_EQ(envelope::ClaimedBlockSize(Bytes(reply.substr(0, 12))), first.size());
  EXPECT_EQ(envelope::ClaimedBlockSize(Bytes(reply.substr(0, 11))), 0u);
  EXPECT_EQ(envelope::ClaimedBlockSize(Bytes("x" + reply)), 0u);
  // A block whose length leaves no room for its result part (a fuzzer's find).
  const std::string tiny(
      "\xFF"
      "S      %\xFF\xFF\xFF\0  ",
      15);
  EXPECT_EQ(envelope::CountBlocks(Bytes(tiny), true, &error), 0);
  EXPECT_EQ(error, envelope::Error::kLayout);
  std::string broken = reply;
  broken[first.size() + 11] = 'x';
  EXPECT_EQ(envelope::CountBlocks(Bytes(broken), true, &error), 1);
  EXPECT_EQ(error, envelope::Error::kLayout);
}

// A compressed frame inflated while it arrives, cut anywhere (in its head too: the inflate
// starts once the head is whole), gives the frame reader's payload; what the frame reader
// would refuse is never complete, so that the reader reads it and reports it.
TEST(FrameInflate, AnySplitGivesTheFrameReadersPayload) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::to_string(i * 7919) + ",\xEA\xB0\x80 'q\\'x'\n";
  auto number = [](std::string frame, size_t at, long long n) {
    char field[16];
    std::snprintf(field, sizeof field, "%10lld", n);
    frame.replace(at, 10, field);
    return frame;
  };
  const std::string image = testkit::FrameBytes(1, text, true);
  const size_t stored = image.size() - formats::kFrameHeaderSize;
  std::string damaged = image;
  damaged[formats::kFrameHeaderSize + stored / 2] ^= 0x55;
  std::string trailing = image + "tail";
  trailing = number(trailing, formats::kFramePayloadLengthAt, static_cast<long long>(stored + 4));
  struct Case {
    const char* name;
    std::string frame;
    bool begins, complete;
  };
  const Case kCases[] = {
      {"image", image, true, true},
      {"text frame: one NUL after the data", testkit::FrameBytes(2, text, true), true, true},
      {"stated length above the stream's: zeros after it",
       number(image, formats::kFrameUnpackedAt, static_cast<long long>(text.size() + 100)), true,
       true},
      {"bytes after the stream's end", trailing, true, true},
      {"stated length below the stream's",
       number(image, formats::kFrameUnpackedAt, static_cast<long long>(text.size() - 1)), true,
       false},
      {"damaged stream", damaged, true, false},
      {"stream cut short",
       number(image.substr(0, image.size() - 9), formats::kFramePayloadLengthAt,
              static_cast<long long>(stored - 9)),
       true, false},
      {"stored frame", testkit::FrameBytes(1, text), false, false},
      {"stated length past the ratio bound",
       number(image, formats::kFrameUnpackedAt,
              static_cast<long long>(stored) * formats::kMaxInflateRatio + 65),
       false, false},
      {"stated length 0", number(image, formats::kFrameUnpackedAt, 0), false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    formats::DecodedFrame whole;
    const int64_t end =
        formats::ParseFrame(Bytes(c.frame), formats::FrameReaderProfile::DataSet(), {}, &whole);
    if (c.begins) {
      ASSERT_EQ(end >= 0, c.complete);
    }
    for (size_t cut = 1; cut < c.frame.size(); cut += cut < 300 ? 1 : 13) {
      formats::DecodedFrame head;
      ASSERT_EQ(formats::ParseFrame(Bytes(c.frame.substr(0, std::max<size_t>(cut, 128))),
                                    formats::FrameReaderProfile::DataSet(), {}, &head),
                formats::kFrameShortPayload);
      CFrameInflater inflater;
      ASSERT_EQ(inflater.Begin(head.header, head.start, false), c.begins);
      if (!c.begins) break;
      inflater.Feed(Bytes(c.frame.substr(0, cut)));
      inflater.Feed(Bytes(c.frame));
      ASSERT_EQ(inflater.Complete(), c.complete) << cut;
      if (!c.complete) continue;
      EXPECT_EQ(inflater.End(), static_cast<size_t>(end));
      ASSERT_EQ(inflater.Data().size(), whole.Data().size());
      ASSERT_TRUE(std::equal(inflater.Data().begin(), inflater.Data().end(), whole.Data().begin()))
          << cut;
      // A text payload's NUL after the data is there too.
      if (whole.bytes.size() > whole.length) {
        EXPECT_EQ(inflater.Data().data()[whole.length], 0);
      }
    }
  }
  // Deciphered frames are left to the frame reader.
  formats::DecodedFrame head;
  formats::ParseFrame(Bytes(image.substr(0, 200)), formats::FrameReaderProfile::DataSet(), {},
                      &head);
  CFrameInflater inflater;
  EXPECT_FALSE(inflater.Begin(head.header, head.start, true));
}

TEST(ResultLines, Evaluation) {
  struct Case {
    std::u16string_view text;
    bool fold;
    bool split_ok;
    bool success;
    int error;
    std::u16string_view detail;
    LONG code;
  };
  const Case kCases[] = {
      {u"Type:STRING(10)\nResult,0,SUCC\nAPP,7,Saved\n", false, true, true, 0, u"", 7},
      {u"H\nResult,-1,FAIL\nAPP,1234,Not found\n", false, true, false, 50015,
       u"[APP-1234] Not found", 0},
      {u"H\nOther,1,x\n", false, true, false, 0, u"", 0},
      {u"H\nRESULT,1,x\nA,2,y\n", false, true, false, 0, u"", 0},
      {u"H\nRESULT,1,x\nA,2,y\n", true, true, false, 50015, u"[A-2] y", 0},
      {u"H\nResult,0\n", false, true, false, 50074, u"", 0},
      {u"H\nResult,0,ok", false, false, false, 0, u"", 0},  // no final line feed: 53991
      {u"H\n\nResult,0,ok\n", false, false, false, 0, u"", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    std::vector<std::u16string> lines;
    ASSERT_EQ(SplitResultLines(std::u16string(c.text), &lines), c.split_ok);
    if (!c.split_ok) continue;
    const CResultEvaluation e = EvaluateResultLines(lines, c.fold);
    EXPECT_EQ(e.success, c.success);
    EXPECT_EQ(e.error, c.error);
    EXPECT_EQ(e.detail, c.detail);
    if (c.success) {
      EXPECT_EQ(e.code, c.code);
    }
  }
  std::vector<std::u16string> lines{u"H", u"Result,0,SUCC", u"APP,7,Saved"};
  CDataSetServerErrors errors;
  EXPECT_EQ(errors.Store(lines), kFrameResultLines);
  ASSERT_EQ(errors.Entries().size(), 2u);
  EXPECT_EQ(errors.Entries()[0].type, u"Result");
  EXPECT_EQ(errors.Entries()[1].message, u"Saved");
  EXPECT_EQ(errors.Count(u"APP"), 1);
  EXPECT_EQ(errors.Count(u"app"), 0);  // types compare exactly
  ASSERT_NE(errors.Find(u"APP", 0), nullptr);
  EXPECT_EQ(errors.Find(u"APP", 1), nullptr);
  lines.push_back(u"two,fields");
  EXPECT_EQ(errors.Store(lines), kFrameFewFields);
}

}  // namespace
