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
      {u"ab\u00E9cd\u4E2Dz", "ab\xC3\xA9" "cd\xE4\xB8\xAD" "z", true},  // runs of ASCII between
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
    if (c.ok) {
      EXPECT_EQ(plat::utf8::ToUtf16(plat::utf8::FromUtf16(c.text)), c.text);
    }
  }
}

}  // namespace
