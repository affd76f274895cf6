#include "platform/sys/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, IllFormedInputBecomesOneReplacementPerMaximalSubpart) {
  struct Case {
    std::string_view bytes;
    std::u16string_view text;
    bool ok;
  };
  constexpr Case kCases[] = {
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600", true},
      {"\xF0\x9F\x98", u"\uFFFD", false},                        // truncated at the end
      {"\xF0\x9F\x98z", u"\uFFFDz", false},                      // truncated before ASCII
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},  // above U+10FFFF
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},            // overlong
      {"\x80\xBF", u"\uFFFD\uFFFD", false},                      // stray continuation bytes
      {"\xFE\xFF", u"\uFFFD\uFFFD", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "length " << c.bytes.size());
    std::u16string out = u"<";
    EXPECT_EQ(plat::utf8::Decode(c.bytes, out), c.ok);
    EXPECT_EQ(out, u"<" + std::u16string(c.text));  // appended, never replaced
  }
}

TEST(Utf8, LoneSurrogatesAreWrittenAsReplacement) {
  struct Case {
    std::u16string_view text;
    std::string_view bytes;
    bool ok;
  };
  constexpr Case kCases[] = {
      {u"\U0001F600", "\xF0\x9F\x98\x80", true},
      {u"ab\u00E9cd\u4E2Dz",
       "ab\xC3\xA9"
       "cd\xE4\xB8\xAD"
       "z",
       true},                                // runs of ASCII between
      {u"a\xD83D", "a\xEF\xBF\xBD", false},  // high surrogate at the end
      {u"\xDE00"
       u"a",
       "\xEF\xBF\xBD"
       "a",
       false},  // low surrogate first
  };
  for (const Case& c : kCases) {
    std::string out;
    EXPECT_EQ(plat::utf8::Encode(c.text, out), c.ok);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(plat::utf8::EncodedSize(c.text), c.bytes.size());
    if (c.ok) {
      EXPECT_EQ(plat::utf8::ToUtf16(plat::utf8::FromUtf16(c.text)), c.text);
    }
  }
}

// Short texts go through a buffer of 64 units, long ones sixteen ASCII units at a time and in
// pieces of a few thousand units: a character after any number of ASCII units, and a surrogate
// pair across any such edge, come out whole, through Encode and through EncodeTo alike.
TEST(Utf8, CharactersAfterAnyRunOfAsciiAndAcrossPieceEdgesComeOutWhole) {
  for (size_t ascii : {0, 1, 7, 15, 16, 17, 31, 32, 33, 42, 43, 4094, 4095, 4096, 4097, 8191}) {
    for (size_t tail : {0, 1, 16, 40}) {
      const std::u16string text = std::u16string(ascii, u'a') + u"\u00E9\U0001F600\u4E2D" +
                                  std::u16string(tail, u'b') + u"\U0001F600";
      const std::string bytes = std::string(ascii, 'a') + "\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8\xAD" +
                                std::string(tail, 'b') + "\xF0\x9F\x98\x80";
      std::string out = "x";
      EXPECT_TRUE(plat::utf8::Encode(text, out));
      EXPECT_EQ(out, "x" + bytes) << ascii << " " << tail;
      // Room for exactly the encoded size is enough.
      ASSERT_EQ(plat::utf8::EncodedSize(text), bytes.size());
      std::string room(bytes.size(), '\0');
      bool ok = true;
      const char* end = plat::utf8::EncodeTo(text, room.data(), &ok);
      EXPECT_TRUE(ok);
      EXPECT_EQ(std::string_view(room.data(), static_cast<size_t>(end - room.data())), bytes);
    }
  }
  // A pair cut by the end of a piece of a longer text stays a pair.
  const std::u16string pair_at_edge = std::u16string(4095, u'a') + u"\U0001F600" + u"z";
  std::string out;
  EXPECT_TRUE(plat::utf8::Encode(pair_at_edge, out));
  EXPECT_EQ(out, std::string(4095, 'a') + "\xF0\x9F\x98\x80z");
}

// Long texts are read sixteen ASCII bytes at a time: a sequence, whole or broken, after any
// number of ASCII bytes reads as it does alone, through Decode and DecodeTo alike.
TEST(Utf8, SequencesAfterAnyRunOfAsciiDecodeAsAlone) {
  for (size_t ascii : {0, 1, 15, 16, 17, 31, 32, 33, 100}) {
    const std::string bytes = std::string(ascii, 'a') + "\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8" +
                              std::string(17, 'b') + "\xFF";
    const std::u16string text = std::u16string(ascii, u'a') + u"\u00E9\U0001F600\uFFFD" +
                                std::u16string(17, u'b') + u"\uFFFD";
    std::u16string out = u"x";
    EXPECT_FALSE(plat::utf8::Decode(bytes, out));
    EXPECT_EQ(out, u"x" + text) << ascii;
    std::u16string room(bytes.size(), u'\0');
    bool ok = true;
    const char16_t* end = plat::utf8::DecodeTo(bytes, room.data(), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(std::u16string_view(room.data(), static_cast<size_t>(end - room.data())), text);
  }
}

}  // namespace

TEST(Utf8, PrintableEscapesControlsIllFormedBytesQuotesAndBackslashes) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"GET /a.pxm HTTP/1.1", "GET /a.pxm HTTP/1.1"},
      {"\x1b[31mred\x07", "\\x1B[31mred\\x07"},
      {"a\tb\r\nc\x7f", "a\\x09b\\x0D\\x0Ac\\x7F"},
      {"nul\0"sv, "nul\\x00"},
      // A TLS hello's first bytes.
      {"\x16\x03\x01\x02\x00\x01"sv, "\\x16\\x03\\x01\\x02\\x00\\x01"},
      // Characters stay; C1 controls (here CSI) are escaped byte by byte.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},
      // Ill-formed: a lone continuation, an overlong form, a surrogate, a cut sequence.
      {"\x80x\xc0\xafy\xed\xa0\x80z\xe2\x82", "\\x80x\\xC0\\xAFy\\xED\\xA0\\x80z\\xE2\\x82"},
      // A quote cannot end the quoted request line of a log entry early (which would forge the
      // fields after it), and a backslash of the input cannot pass for an escape.
      {"GET /a\" 200 1 1ms x HTTP/1.1", "GET /a\\x22 200 1 1ms x HTTP/1.1"},
      {"GET /\\x1B HTTP/1.1", "GET /\\x5Cx1B HTTP/1.1"},
      {"'\\\"", "'\\x5C\\x22"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::utf8::Printable(c.in), c.out) << c.in;
}
