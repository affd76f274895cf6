// Local tables: row blocks byte for byte, loading rows back, reading request images
// (including malformed ones) and the reply frames, read back by the data frame reader and
// the dataset's image parser.
#include "datactl/localdb/local_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "formats/buffer_image.h"
#include "formats/data_frame.h"
#include "testing/image_bytes.h"
#include "transaction/tr_reply.h"

using imagetest::Bytes;

namespace {

std::vector<uint8_t> HostWords(std::vector<uint32_t> words, std::string_view values) {
  std::vector<uint8_t> out(words.size() * 4);
  std::memcpy(out.data(), words.data(), out.size());
  out.insert(out.end(), values.begin(), values.end());
  return out;
}

std::string PayloadOf(const std::vector<uint8_t>& reply, size_t frame_at, int64_t* next) {
  formats::DecodedFrame frame;
  *next = formats::ParseFrame(std::span(reply).subspan(frame_at),
                              formats::FrameReaderProfile::Transaction(), {}, &frame);
  return std::string(frame.Data().begin(), frame.Data().end());
}

}  // namespace

TEST(LocalTable, RowBlocksAreTheImageRowLayout) {
  CLocalDataTable empty(u"E");
  ASSERT_TRUE(empty.SaveRow(kRowNormal, 0));
  EXPECT_EQ(empty.RowBlock(0), HostWords({1}, ""));

  CLocalDataTable t(u"T");
  t.AddColumn(u"S", kLocalString, 5, 0);
  t.AddColumn(u"I", kLocalInt, 4, 0);
  t.AddColumn(u"BIG", 13, 8, 0);  // a dataset type without local values
  t.AddColumn(u"D", kLocalDecimal, 17, 2);
  t.GetColumn(0)->SetText(u"abcdef");  // longer than 5: the first 4 stay
  t.GetColumn(1)->SetInt(1);
  t.GetColumn(3)->SetReal(1.5);
  ASSERT_TRUE(t.SaveRow(kRowInsert, 0));
  EXPECT_EQ(t.RowBlock(0),
            HostWords({2, 0, 5, 0, 9}, std::string("abcd\0\0\0\0\x01" "1.500000\0", 18)));
  t.GetColumn(0)->SetText(u"abcde");
  EXPECT_EQ(t.GetColumn(0)->text_value(), u"abcde");
  EXPECT_EQ(t.RowStatus(0), kRowInsert);
  EXPECT_EQ(t.RowStatus(1), -1);

  // Loading reads each value to its own end, whatever the column without values between.
  ASSERT_TRUE(t.LoadRow(0, 0));
  EXPECT_EQ(t.GetColumn(0)->GetText(), u"abcd");
  EXPECT_EQ(t.GetColumn(1)->int_value(), 1);
  EXPECT_DOUBLE_EQ(t.GetColumn(3)->real_value(), 1.5);
  // A long text goes through a row whole.
  CLocalDataTable wide(u"W");
  wide.AddColumn(u"L", kLocalLong, 0, 0);
  wide.GetColumn(0)->SetText(std::u16string(5000, u'x'));
  ASSERT_TRUE(wide.SaveRow(kRowInsert, 0) && wide.LoadRow(0, 0));
  EXPECT_EQ(wide.GetColumn(0)->GetText().size(), 5000u);
  EXPECT_FALSE(t.LoadRow(1, 0));
  EXPECT_EQ(t.error_code(), kTableNoRow);
  EXPECT_EQ(t.error_msg(), u"해당하는 Row가 존재하지 않습니다.");
  EXPECT_EQ(t.FindColumn(u"big"), 2);
  EXPECT_EQ(t.FindColumn(u"none"), -1);
  EXPECT_EQ(t.error_code(), kTableNoColumn);
}

TEST(LocalTable, NamesAndCodes) {
  EXPECT_EQ(TypeNameToCode(u"decimal"), kLocalDecimal);
  EXPECT_EQ(TypeNameToCode(u"STRING"), kLocalString);
  EXPECT_EQ(TypeNameToCode(u"whatever"), kLocalString);
  EXPECT_EQ(TypeCodeToName(13), u"");
  EXPECT_EQ(RowStatusToCode(u"delete"), kRowDelete);
  EXPECT_EQ(RowStatusToCode(u"x"), kRowNormal);
  EXPECT_EQ(RowStatusName(3), u"UPDATE");
  CLocalField v;
  v.Define(u"v", kLocalInt, 4, 0);
  v.SetInt(7);
  EXPECT_EQ(v.GetText(), u"7");
  v.SetText(u"12");  // the text holder only: the integer is what an INT shows
  EXPECT_EQ(v.GetText(), u"7");
}

TEST(LocalTable, ReadsImagesAndWritesThemBackByteForByte) {
  const std::vector<imagetest::Column> columns = {{"NAME", 0, 1, 0, 6, 0},
                                                  {"QTY", 0, 2, 0, 4, 0},
                                                  {"BIG", 0, 13, 0, 8, 0}};
  const Bytes r1 = imagetest::Row(2, {Bytes().Text("pen"), Bytes().BE32(3), Bytes()});
  const Bytes r2 = imagetest::Row(4, {Bytes().Text("ink"), Bytes().BE32(0xFFFFFFFF), Bytes()});
  Bytes images = imagetest::Prefixed(imagetest::Body("dsOrder", columns, {r1}));
  images.Append(imagetest::Prefixed(imagetest::Body("skip", columns, {r1}), 'S'));
  images.Append(imagetest::Prefixed(imagetest::Body("dsOrder", {}, {})));
  images.Append(imagetest::Prefixed(imagetest::Body("other", columns, {r1, r2})));

  CLocalTableList list;
  ASSERT_TRUE(list.ReadImages(images.b, 4));
  ASSERT_EQ(list.Count(), 3);  // two tables named dsOrder (the second stays empty), "other"
  CLocalDataTable* other = list.FindTable(u"other");
  ASSERT_TRUE(other);
  ASSERT_EQ(other->RowCount(), 2);
  EXPECT_EQ(other->RowStatus(1), 4);
  ASSERT_TRUE(other->LoadRow(1, 0));
  EXPECT_EQ(other->GetColumn(0)->GetText(), u"ink");
  EXPECT_EQ(other->GetColumn(1)->int_value(), -1);

  // The frame's payload is the image body again, with the header's marker word at 44.
  std::u16string message;
  std::vector<uint8_t> reply;
  ASSERT_TRUE(list.BuildReply({u"other", u"out"}, u"UserMsg", 0, &message, &reply));
  int64_t next = 0;
  const std::string payload = PayloadOf(reply, 0, &next);
  Bytes expected = imagetest::Body("out", columns, {r1, r2});
  std::memset(expected.b.data() + 44, 0xFF, 4);
  EXPECT_EQ(imagetest::Hex(std::vector<BYTE>(payload.begin(), payload.end())),
            imagetest::Hex(expected.b));
  EXPECT_EQ(reply[static_cast<size_t>(next)], 0);  // the separator after a table frame

  CDataBuffer dataset;
  ASSERT_EQ(dataset.ParseBody(reinterpret_cast<const BYTE*>(payload.data()),
                              static_cast<int32_t>(payload.size())),
            2);
  EXPECT_EQ(dataset.Name(), "out");
  ASSERT_EQ(dataset.ReadRow(1), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(dataset.Column(0).value.data()), "pen");
}

TEST(LocalTable, MalformedImagesAreRefusedWhole) {
  const std::vector<imagetest::Column> one = {{"A", 0, 1, 0, 4, 0}};
  const Bytes row = imagetest::Row(2, {Bytes().Text("x")});
  const Bytes good = imagetest::Body("t", one, {row});
  auto with = [&](size_t at, uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b.b[at + i] = static_cast<BYTE>(v >> (24 - 8 * i));
    return imagetest::Prefixed(b);
  };
  const size_t index = 80 + 64;
  Bytes lying_prefix = imagetest::Prefixed(good);
  lying_prefix.b[11] = '9';  // a body longer than the bytes present
  Bytes bad_digit = imagetest::Prefixed(good);
  bad_digit.b[5] = 'x';
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"short prefix", Bytes().Raw("\xFFG12")},
      {"lying prefix length", lying_prefix},
      {"bad digit", bad_digit},
      {"too many columns", with(72, 0x01000000)},
      {"too many rows", with(64, 0x00100000)},
      {"row past the area", with(index, 2)},
      {"row shorter than its words", with(index + 4, 4)},
      {"rows overlapping beyond the area", with(64, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLocalTableList list;
    EXPECT_FALSE(list.ReadImages(c.bytes.b, 1));
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.At(i)->RowCount(), 0);
  }
  CLocalTableList list;
  EXPECT_FALSE(list.ReadImages(imagetest::Prefixed(good).b, 2));  // fewer images than named
  EXPECT_EQ(list.Count(), 1);
}

TEST(LocalTable, ResultFrameBytes) {
  struct Case {
    int32_t code;
    std::u16string message;
    std::string row;
    std::u16string after;
  };
  const Case cases[] = {
      {0, u"", "\"UserMsg\",\"0\",\"Success\"", u"Success"},
      {30204, u"Packet", "\"UserMsg\",\"30204\",\"Packet\"", u"Packet"},
      {-5, u"x", "\"UserMsg\",\"-5\",\"Fail\"", u"Fail"},
      {1, u"say \"no\"\r\nnow \\", "\"UserMsg\",\"1\",\"say \\\"no\\\"  now \\\\\"",
       u"say \"no\"\r\nnow \\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CLocalTableList list;
    std::u16string message = c.message;
    std::vector<uint8_t> reply;
    ASSERT_TRUE(list.BuildReply({}, u"UserMsg", c.code, &message, &reply));
    EXPECT_EQ(message, c.after);
    const std::string result = c.code == 0 ? "Result,\"0\",SUCC" : "Result,\"-1\",FAIL";
    const std::string payload =
        "Type:STRING(10),Code:STRING(5),Msg:STRING(256)\r\n" + result + "\r\n" + c.row + "\r\n";
    std::string header(128, ' ');
    header[0] = '\xFE';
    header.replace(1, 35, "VEeLTtRAaQUuARn02:002.005.000.00199");
    header.replace(36, 40, std::string("QN_DATA") + std::string(33, '\0'));
    header.replace(76, 2, "FF");
    char length[11];
    std::snprintf(length, sizeof length, "%10zu", payload.size());
    header.replace(118, 10, length);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), header + payload);
  }
}

TEST(LocalTable, ReplyFramesTablesInOrderAndNamesMissingOnes) {
  CLocalTableList list;
  CLocalDataTable* a = list.AddTable(u"A");
  a->AddColumn(u"C1", kLocalString, 3, 0);
  a->AddColumn(u"C2", kLocalInt, 20, 0);
  list.AddTable(u"B");
  list.AddTable(u"C");
  std::u16string message;
  std::vector<uint8_t> reply;
  ASSERT_TRUE(list.BuildReply({u"A", u"a1", u"B", u"b1", u"C", u"c1", u"odd"}, u"UserMsg", 0,
                              &message, &reply));
  std::vector<std::string> names;
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    formats::DecodedFrame frame;
    const int64_t next = formats::ParseFrame(std::span(reply).subspan(at),
                                             formats::FrameReaderProfile::Transaction(), {}, &frame);
    ASSERT_GT(next, 0);
    names.push_back(frame.header.name);
    if (i == 0) {
      // No rows: 80 + 64C bytes, V and R zero.
      ASSERT_EQ(frame.length, 80u + 64u * 2);
      for (size_t k = 56; k < 72; ++k) EXPECT_EQ(frame.Data()[k], 0);
    }
    at += static_cast<size_t>(next) + (i < 3 ? 1 : 0);
  }
  EXPECT_EQ(at, reply.size());
  EXPECT_EQ(names, (std::vector<std::string>{"a1", "b1", "c1", "QN_DATA"}));

  EXPECT_FALSE(list.BuildReply({u"missing", u"x"}, u"UserMsg", 0, &message, &reply));
  EXPECT_EQ(list.error_code(), kListNoTable);
  EXPECT_EQ(list.error_msg(), u"해당하는 데이터를 찿을수없습니다. [missing]");
  EXPECT_TRUE(reply.empty());
}

TEST(LocalTable, TheTransactionControlReadsTheErrorRowBack) {
  // Quotes, commas, backslashes and line breaks in a message keep the row one row of three
  // fields for the transaction control's error table reader.
  const std::u16string messages[] = {u"plain", u"say \"no\", now", u"a\\b", u"two\r\nlines"};
  for (const std::u16string& text : messages) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    CLocalTableList list;
    std::u16string message = text;
    std::vector<uint8_t> reply;
    ASSERT_TRUE(list.BuildReply({}, u"UserMsg", 30204, &message, &reply));
    int64_t next = 0;
    const std::string payload = PayloadOf(reply, 0, &next);
    const auto rows = TrErrorTableRows(std::u16string(payload.begin(), payload.end()));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    const std::vector<std::u16string> fields = TrSplitFields((*rows)[2]);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], u"UserMsg");
    EXPECT_EQ(fields[1], u"30204");
    std::u16string expected = text;
    for (char16_t& c : expected) {
      if (c == u'\r' || c == u'\n') c = u' ';
    }
    EXPECT_EQ(fields[2], expected);
  }
}
