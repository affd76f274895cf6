// The quote-aware splitters: tokens, null entries, quotes, escapes and line ends.
#include "common/split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/bstr.h"

namespace {

constexpr const char16_t* kNone = nullptr;  // an entry stored as null

std::vector<std::u16string> Entries(const CStrArray& a) {
  std::vector<std::u16string> out;
  for (int i = 0; i < a.GetCount(); ++i) out.push_back(a[i] ? a[i] : u"<none>");
  return out;
}

std::vector<std::u16string> Expected(std::initializer_list<const char16_t*> tokens) {
  std::vector<std::u16string> out;
  for (auto* t : tokens) out.push_back(t ? t : u"<none>");
  return out;
}

enum Flags : unsigned { kQuotes = 1, kDrop = 2, kStrip = 4, kKeep = 8 };

struct Case {
  const char16_t* text;
  const char16_t* delims;
  char16_t escape;
  unsigned flags;
  std::initializer_list<const char16_t*> tokens;
};

TEST(SplitStringExW, TokensByTable) {
  const Case kCases[] = {
      // An empty field between two delimiters is a null entry; a trailing one is not added.
      {u"a,,b", u",", 0, kDrop, {u"a", kNone, u"b"}},
      {u"a,b,", u",", 0, kDrop, {u"a", u"b"}},
      {u",a", u",", 0, kDrop, {kNone, u"a"}},
      // Quotes keep delimiters inside one token; strip removes the quote characters.
      {u"x\"a,b\",y", u",", 0, kQuotes | kDrop | kStrip, {u"xa,b", u"y"}},
      {u"x\"a,b\",y", u",", 0, kQuotes | kDrop, {u"x\"a,b\"", u"y"}},
      {u"'a,\"b',c", u",", 0, kQuotes | kDrop | kStrip, {u"a,\"b", u"c"}},
      {u"\"a,b", u",", 0, kQuotes | kDrop | kStrip, {u"a,b"}},   // unclosed quote
      {u"x\"a,b\",y", u",", 0, kDrop, {u"x\"a", u"b\"", u"y"}},  // quotes not honoured
      // Kept delimiters start the next token (the sort-expression form).
      {u"-a + b", u"+-", u' ', 0, {kNone, u"-a", u"+b"}},
      {u"a;", u";", 0, 0, {u"a", u";"}},
      // The escape character is dropped outside quotes.
      {u" a b , c ", u",", u' ', kQuotes | kDrop | kStrip, {u"ab", u"c"}},
      {u"a\\,b", u",", u'\\', kQuotes | kDrop | kStrip, {u"a", u"b"}},
      {u"\"a b\",c", u",", u' ', kQuotes | kDrop | kStrip, {u"ab", u"c"}},
      {u"\"a \",c", u",", u' ', kQuotes | kDrop | kStrip, {u"a\",c"}},  // escaped closer
      // Inside quotes it takes the next character; it stays unless stripped and not kept.
      {u"\"a\\\"b\",c", u",", u'\\', kQuotes | kDrop | kStrip, {u"a\"b", u"c"}},
      {u"\"a\\\"b\",c", u",", u'\\', kQuotes | kDrop | kStrip | kKeep, {u"a\\\"b", u"c"}},
      {u"\"a\\\"b\",c", u",", u'\\', kQuotes | kDrop, {u"\"a\\\"b\"", u"c"}},
      {u"\"a\\\"b\",c", u",", u'\\', kQuotes | kDrop | kKeep, {u"\"a\\\"b\"", u"c"}},
      {u"\"ab\\", u",", u'\\', kQuotes | kDrop | kStrip, {u"ab"}},  // escape at the end
      // CR is dropped when LF is a delimiter, and kept otherwise.
      {u"l1\r\nl2\r\n", u"\n", 0, kDrop, {u"l1", u"l2"}},
      {u"a\rb,c", u",", 0, kDrop, {u"a\rb", u"c"}},
      // Lines keep their quotes and escapes for a second split.
      {u"\"x\\\"\ny\"\nz\n", u"\n", u'\\', kQuotes | kDrop, {u"\"x\\\"\ny\"", u"z"}},
      // 0xFFFF as escape character means none.
      {u"a\xFFFF,b", u",", 0xFFFF, kDrop, {u"a\xFFFF", u"b"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    CStrArray a;
    int n = SplitStringExW(c.text, a, c.delims, c.escape, c.flags & kQuotes, c.flags & kDrop,
                           c.flags & kStrip, c.flags & kKeep);
    EXPECT_EQ(n, a.GetCount());
    EXPECT_EQ(Entries(a), Expected(c.tokens));
  }
}

TEST(SplitStringW, EscapeHasNoEffectInsideQuotes) {
  CStrArray a;
  SplitStringW(u"\"a\\\"b\",c", a, u",", u'\\', true, true, true);
  // The backslash is ordinary, so the second quote closes and the third opens a new run.
  EXPECT_EQ(Entries(a), Expected({u"a\\b,c"}));
  CStrArray b;
  SplitStringW(u" a , b ", b, u",", u' ', true, true, true);
  EXPECT_EQ(Entries(b), Expected({u"a", u"b"}));
}

TEST(SplitStringA, BlankAsEscapeRemovesBlanks) {
  CStrArray a;
  EXPECT_EQ(SplitStringA("Kim ; Lee", a, ";", ' ', true, true, true), 2);
  ASSERT_EQ(a.GetCount(), 2);
  EXPECT_STREQ(a.GetAtA(0), "Kim");
  EXPECT_STREQ(a.GetAtA(1), "Lee");
  CStrArray b;
  SplitStringA("'a\\'b',,c", b, ",", '\\', true, true, true);
  ASSERT_EQ(b.GetCount(), 3);
  EXPECT_STREQ(b.GetAtA(0), "a'b");
  EXPECT_EQ(b.GetAtA(1), nullptr);
  EXPECT_STREQ(b.GetAtA(2), "c");
}

TEST(SplitStringExW, AppendsAndAcceptsNull) {
  CStrArray a;
  a.Add(u"first");
  EXPECT_EQ(SplitStringExW(u"x,y", a, u",", 0, true, true, true), 3);
  EXPECT_EQ(SplitStringExW(nullptr, a, u",", 0, true, true, true), 3);
  EXPECT_EQ(SplitStringExW(u"", a, u",", 0, true, true, true), 3);
  EXPECT_EQ(SplitStringExW(u"p,q", a, nullptr, 0, true, true, true), 4);
  EXPECT_EQ(Entries(a), Expected({u"first", u"x", u"y", u"p,q"}));
}

TEST(SplitStringExW, TokensLongerThanTheClassicWorkBuffer) {
  // Page and server text reach the splitters; a token of any length must come out whole.
  std::u16string big(100000, u'x');
  std::u16string text = u"a,\"" + big + u"\"," + big;
  CStrArray a;
  ASSERT_EQ(SplitStringExW(text.c_str(), a, u",", u'\\', true, true, true), 3);
  EXPECT_EQ(std::u16string(a[1]), big);
  EXPECT_EQ(std::u16string(a[2]), big);
}

TEST(SplitStringExW, FreesItsWorkBuffer) {
  long before = plat::LiveTaskMemBlocks();
  {
    CStrArray a;
    SplitStringExW(u"a,b,,c", a, u",", 0, true, true, true);
    EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 1 + 3);  // block and three strings
  }
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
}

}  // namespace
