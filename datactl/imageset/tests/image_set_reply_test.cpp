// The image set's reply parser on hand-made replies: the three layouts, the merge of their
// bodies, each malformed case with its message id, and the request URL rewrite.
#include "datactl/imageset/image_set_reply.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "datactl/imageset/tests/reply_builder.h"

namespace {

using imagetest::Bytes;
using imgtest::Frame;
using imgtest::PictureBody;
using imgtest::Record;

std::span<const uint8_t> Span(const Bytes& b) { return {b.b.data(), b.b.size()}; }

ReplyOutcome Parse(const Bytes& reply, CDataBuffer* table, int code_page = -1) {
  bool bad = false;
  const ReplyKind kind = DecideReplyKind(Span(reply), &bad);
  return ParseImageSetReply(kind, Span(reply), code_page, table);
}

std::string NameOf(CDataBuffer& table, int row) {
  table.ReadRow(row);
  return reinterpret_cast<const char*>(table.Column(0).value.data());
}

Bytes Pics(std::initializer_list<const char*> names, uint32_t status = 0) {
  std::vector<imgtest::Picture> p;
  for (const char* n : names) p.push_back({n, 3, {1, 2, 3}});
  return PictureBody(p, status);
}

TEST(ImageSetReply, RequestUrlRewrite) {
  struct Case {
    std::u16string_view data_id, url;
  };
  constexpr Case kCases[] = {
      {u"http://h/p?x=1", u"http://h/p?X-UIClient=P40/I2,0,1,10&x=1"},
      {u"http://h/p", u"http://h/p?X-UIClient=P40/I2,0,1,10"},
      {u"http://h/p?", u"http://h/p?X-UIClient=P40/I2,0,1,10"},
      {u"?x=1", u"?x=1?X-UIClient=P40/I2,0,1,10"},
      // The query already names the client (any A to Z case): kept as it is.
      {u"http://h/p?a=1&x-uiclient=p40/i9", u"http://h/p?a=1&x-uiclient=p40/i9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.data_id.begin(), c.data_id.end()));
    const std::u16string once = RewriteDataUrl(c.data_id, u"2,0,1,10");
    EXPECT_EQ(once, c.url);
    // A second Reset asks the same URL (a leading '?' counts as none, so it grows again).
    if (c.data_id[0] != u'?') {
      EXPECT_EQ(RewriteDataUrl(once, u"2,0,1,10"), once);
    }
  }
}

TEST(ImageSetReply, KindNeedsTheStatusLengthOrAFrameMarker) {
  bool bad = false;
  Bytes twenty;
  twenty.b.assign(20, 0xFF);
  EXPECT_EQ(DecideReplyKind(Span(twenty), &bad), ReplyKind::kUndecided);
  EXPECT_FALSE(bad);
  const Bytes single = Record(0, "ok", Pics({"a"}));
  Bytes head;
  head.b.assign(single.b.begin(), single.b.begin() + 30);
  EXPECT_EQ(DecideReplyKind(Span(head), &bad), ReplyKind::kUndecided);
  EXPECT_TRUE(bad);  // N does not fit the bytes received yet
  EXPECT_EQ(DecideReplyKind(Span(single), &bad), ReplyKind::kSingle);
  EXPECT_EQ(DecideReplyKind(Span(Record(0, "", Pics({"a"}), 'S')), &bad), ReplyKind::kMultiPart);
  Bytes framed = Bytes().Raw("junk").Append(Frame(0, imgtest::Text("x")));
  EXPECT_EQ(DecideReplyKind(Span(framed), &bad), ReplyKind::kFrames);
  EXPECT_EQ(DecideReplyKind(Span(Bytes().Raw("<html>plain text reply</html>")), &bad),
            ReplyKind::kUndecided);
}

TEST(ImageSetReply, SingleReplyLoadsAndKeepsTheStatus) {
  CDataBuffer table;
  const ReplyOutcome ok = Parse(Record(7, "SVR:load:fine", Pics({"a", "b"})), &table);
  EXPECT_TRUE(ok.loaded);
  EXPECT_EQ(ok.error, 0);
  EXPECT_EQ(ok.status_code, 7);
  EXPECT_EQ(ok.status_message, "fine");
  EXPECT_EQ(table.RowCount(), 2);

  // A negative status: silent failure, the code kept, no message.
  CDataBuffer t2;
  const ReplyOutcome neg = Parse(Record(-1, "bad:thing", Pics({"a"})), &t2);
  EXPECT_FALSE(neg.loaded);
  EXPECT_EQ(neg.error, 0);
  EXPECT_EQ(neg.status_code, -1);
  EXPECT_FALSE(neg.status_message);
  EXPECT_EQ(t2.RowCount(), 0);
}

TEST(ImageSetReply, MalformedSingleRepliesGiveTheirIds) {
  const Bytes good = Record(0, "ok", Pics({"a"}));
  struct Case {
    const char* what;
    Bytes reply;
    LONG error;
  };
  Bytes wrong_total = good;
  wrong_total.b.push_back(0);
  Bytes short_status = good;
  const std::string five = imgtest::Digits(5);
  std::copy(five.begin(), five.end(), short_status.b.begin() + 13);
  // A body length beyond the data: refused before the image is read.
  Bytes long_body = good;
  const std::string l = imgtest::Digits(static_cast<long long>(Pics({"a"}).size()) + 100);
  std::copy(l.begin(), l.end(), long_body.b.begin() + 37 + 12);
  Bytes bad_image = good;
  bad_image.b[48 + 12 + 56] ^= 0x40;  // the body's value-area size
  const Case cases[] = {{"total", wrong_total, kImgBadTotal},
                        {"status", short_status, kImgBadStatus},
                        {"body past end", long_body, kImgShortBody},
                        {"image", bad_image, kImgBadStatus}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDataBuffer table;
    EXPECT_EQ(ParseImageSetReply(ReplyKind::kSingle, Span(c.reply), -1, &table).error, c.error);
  }
  // A wrong fixed byte fails silently.
  Bytes no_g = good;
  no_g.b[36 + 12] = 'Q';
  CDataBuffer table;
  const ReplyOutcome silent = ParseImageSetReply(ReplyKind::kSingle, Span(no_g), -1, &table);
  EXPECT_FALSE(silent.loaded);
  EXPECT_EQ(silent.error, 0);
}

TEST(ImageSetReply, MultiPartMergesRowsAndKeepsStatusWords) {
  const Bytes reply = Record(0, "", Pics({"a", "b"}, 3), 'S')
                          .Append(Record(0, "", Pics({"c"}, 3), 'S'))
                          .Append(Record(0, "m:last", Pics({"d", "e"}, 3), 'X'));
  CDataBuffer table;
  const ReplyOutcome out = Parse(reply, &table);
  ASSERT_TRUE(out.loaded) << out.error;
  EXPECT_EQ(out.status_message, "last");
  ASSERT_EQ(table.RowCount(), 5);
  for (int r = 1; r <= 5; ++r) {
    EXPECT_EQ(NameOf(table, r), std::string(1, static_cast<char>('a' + r - 1)));
    EXPECT_EQ(table.ReadRow(r), 3);  // each row keeps its own status word
  }
}

// Parts of several MB each, so that the merged pieces outgrow the heap's blocks: every row
// keeps its own picture bytes across the part boundaries.
TEST(ImageSetReply, LargeMultiPartKeepsEveryRowsBytes) {
  constexpr int kParts = 3, kPerPart = 40, kPicture = 64 << 10;
  Bytes reply;
  for (int p = 0; p < kParts; ++p) {
    std::vector<imgtest::Picture> pictures;
    for (int i = 0; i < kPerPart; ++i) {
      const int n = p * kPerPart + i;
      pictures.push_back({"p" + std::to_string(n), kPicture,
                          std::vector<BYTE>(kPicture, static_cast<BYTE>(n * 7 + 1))});
    }
    reply.Append(Record(0, "", PictureBody(pictures), p + 1 == kParts ? 'X' : 'S'));
  }
  CDataBuffer table;
  const ReplyOutcome out = Parse(reply, &table);
  ASSERT_TRUE(out.loaded) << out.error;
  ASSERT_EQ(table.RowCount(), kParts * kPerPart);
  for (int n = 0; n < kParts * kPerPart; ++n) {
    ASSERT_EQ(NameOf(table, n + 1), "p" + std::to_string(n));
    const auto& image = table.Column(2);
    ASSERT_EQ(image.value_length, kPicture) << n;
    const BYTE want = static_cast<BYTE>(n * 7 + 1);
    EXPECT_EQ(image.value[0], want) << n;
    EXPECT_EQ(image.value[kPicture - 1], want) << n;
  }
}

TEST(ImageSetReply, MalformedMultiPartRepliesGiveTheirIds) {
  const Bytes first = Record(0, "", Pics({"a"}), 'S');
  Bytes other_columns = PictureBody({{"b", 3, {1, 2, 3}}});
  other_columns.b[80 + 48 + 3] = 12;  // NAME's type code differs
  Bytes bad_kind = Record(0, "", Pics({"b"}), 'S');
  bad_kind.b[36 + 10] = 'Q';  // N = 10 with an empty message
  Bytes past_end = first;
  past_end.b.resize(past_end.size() - 10);
  struct Case {
    const char* what;
    Bytes reply;
    LONG error;
  };
  const Case cases[] = {
      {"short record", Bytes(first).Raw(std::string(20, 'x')).Raw("\xFF"), kImgShortRecord},
      {"past end", past_end, kImgRecordPastEnd},
      {"negative", Bytes(first).Append(Record(-5, "", Pics({"b"}), 'X')), kImgNegativeStatus},
      {"kind", Bytes(first).Append(bad_kind), kImgBadPartKind},
      {"layout", Bytes(first).Append(Record(0, "", other_columns, 'X')), kImgShortBody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDataBuffer table;
    EXPECT_EQ(ParseImageSetReply(ReplyKind::kMultiPart, Span(c.reply), -1, &table).error, c.error);
  }
}

TEST(ImageSetReply, FramesNeedALeadingResultFrame) {
  const Bytes body1 = Pics({"a", "b"});
  const Bytes body2 = Pics({"c"});
  const Bytes with_result = Frame(0, imgtest::Text("R"))
                                .Append(Frame(1, body1.b))
                                .Append(Frame(1, body2.b, /*compressed=*/true));
  CDataBuffer table;
  const ReplyOutcome ok = Parse(with_result, &table);
  ASSERT_TRUE(ok.loaded) << ok.error;
  ASSERT_EQ(table.RowCount(), 3);
  EXPECT_EQ(NameOf(table, 3), "c");

  CDataBuffer t2;
  EXPECT_EQ(Parse(Frame(1, body1.b).Append(Frame(1, body2.b)), &t2).error, kImgFrameFirstIsData);
}

TEST(ImageSetReply, MalformedFrameRepliesGiveTheirIds) {
  const Bytes lead = Frame(0, imgtest::Text("R"));
  const Bytes body = Pics({"a"});
  Bytes corrupt = Frame(1, body.b, true);
  corrupt.b[130] ^= 0xFF;  // inside the deflate stream
  Bytes cut = Frame(1, body.b);
  cut.b.resize(cut.size() - 5);
  Bytes bad_type = Frame(2, body.b);
  struct Case {
    const char* what;
    Bytes reply;
    LONG error;
  };
  const Case cases[] = {
      {"inflate", Bytes(lead).Append(corrupt), kImgFrameInflate},
      {"unpacked too long", Bytes(lead).Append(Frame(1, body.b, true, body.size() + 8)),
       kImgShortBody},
      {"incomplete payload", Bytes(lead).Append(cut), kImgFrameIncomplete},
      {"type", Bytes(lead).Append(bad_type), kImgFrameType},
      {"left over", Bytes(lead).Append(Frame(1, body.b)).Raw("0123456789"), kImgFrameLeftOver},
      {"empty line", Bytes(lead).Append(Frame(99, imgtest::Text("a,b,c\n\n"))), kImgTextEmptyLine},
      {"fields", Bytes(lead).Append(Frame(99, imgtest::Text("a,b\n"))), kImgTextFieldCount},
      {"field 2", Bytes(lead).Append(Frame(99, imgtest::Text("a,,c\r\n"))), kImgTextEmptyField2},
      {"field 3", Bytes(lead).Append(Frame(99, imgtest::Text("a,b,\"\"\n"))), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDataBuffer table;
    const ReplyOutcome out = Parse(c.reply, &table);
    EXPECT_EQ(out.error, c.error);
  }
  // A well-formed error table and a result frame alone: nothing merged, OnLoadError only.
  CDataBuffer table;
  const ReplyOutcome none = Parse(
      Bytes(lead).Append(Frame(99, imgtest::Text("Type:STRING(10),Code:STRING(5),Msg:STRING(256)"
                                                 "\r\nResult,\"-1\",FAIL\r\n"))),
      &table);
  EXPECT_EQ(none.error, 0);
  EXPECT_TRUE(none.load_error_without_message);
  // The text without its final line feed, or in a refused code page: silent.
  for (int cp : {-1, 1201}) {
    const Bytes reply =
        Bytes(lead).Append(Frame(99, imgtest::Text(cp == -1 ? "a,b,c" : "a,b,c\n")));
    const ReplyOutcome out = Parse(reply, &table, cp);
    EXPECT_EQ(out.error, 0);
    EXPECT_FALSE(out.load_error_without_message);
    EXPECT_FALSE(out.loaded);
  }
}

}  // namespace
