// The null-safe string routines: null and empty texts, A-Z-only folding, scanning,
// bracket matching, trimming and quoting.
#include "common/wide_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/bstr.h"

namespace {

std::u16string Show(const WCHAR* p) { return p ? p : u"<null>"; }

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(WideString, LengthsAndCopiesOfNullAndEmpty) {
  EXPECT_EQ(StrLenW(nullptr), 0);
  EXPECT_EQ(StrLenA(nullptr), 0);
  EXPECT_EQ(StrLenW(u"abc"), 3);
  EXPECT_EQ(StrDupW(nullptr), nullptr);
  EXPECT_EQ(StrDupW(u""), nullptr);
  EXPECT_EQ(StrDupA(""), nullptr);
  EXPECT_EQ(AllocStrW(0), nullptr);
  EXPECT_EQ(AllocStrW(-5), nullptr);
  EXPECT_EQ(AllocBytes(0), nullptr);

  long before = plat::LiveTaskMemBlocks();
  LPWSTR w = StrDupW(u"héllo");
  LPSTR a = StrDupA("abc");
  EXPECT_EQ(Show(w), u"héllo");
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 2);
  EXPECT_EQ(FreeMem(w), 0);
  EXPECT_EQ(FreeMem(a), 0);
  EXPECT_EQ(FreeMem(nullptr), 0);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
}

TEST(WideString, CopyAndAppendIntoBuffers) {
  WCHAR buf[16] = u"zzzz";
  EXPECT_EQ(StrCopyW(nullptr, u"abc"), 0);
  EXPECT_EQ(StrCopyW(buf, nullptr), 0);
  EXPECT_EQ(Show(buf), u"");
  EXPECT_EQ(StrCopyW(buf, u"abc"), 3);
  EXPECT_EQ(StrCatW(buf, u"de"), 2);
  EXPECT_EQ(Show(buf), u"abcde");
  EXPECT_EQ(StrCatW(buf, nullptr), 0);
  EXPECT_EQ(StrCatW(nullptr, u"x"), 0);
  EXPECT_EQ(StrNCopyW(buf, u"abcdef", 3), 3);
  EXPECT_EQ(Show(buf), u"abc");
  EXPECT_EQ(StrNCopyW(buf, u"ab", 5), 2);
  EXPECT_EQ(Show(buf), u"ab");
  EXPECT_EQ(StrNCopyW(buf, u"ab", 0), 0);
  EXPECT_EQ(Show(buf), u"");

  char nb[8] = "zz";
  EXPECT_EQ(StrCopyA(nb, "ab"), 2);
  EXPECT_EQ(StrCatA(nb, "c"), 1);
  EXPECT_STREQ(nb, "abc");
}

TEST(WideString, ComparisonsByTable) {
  using W = std::function<int(LPCWSTR, LPCWSTR)>;
  struct Case {
    const char* name;
    W cmp;
    LPCWSTR a;
    LPCWSTR b;
    int sign;
  };
  const W cmp = StrCmpW, icmp = StrICmpW;
  const W ncmp2 = [](LPCWSTR a, LPCWSTR b) { return StrNCmpW(a, b, 2); };
  const W nicmp2 = [](LPCWSTR a, LPCWSTR b) { return StrNICmpW(a, b, 2); };
  const Case kCases[] = {
      {"null equals empty", cmp, nullptr, u"", 0},
      {"null equals null", cmp, nullptr, nullptr, 0},
      {"null before text", cmp, nullptr, u"a", -1},
      {"text after empty", cmp, u"a", u"", 1},
      {"case counts", cmp, u"abc", u"ABC", 1},
      {"prefix first", cmp, u"ab", u"abc", -1},
      {"fold equal", icmp, u"ABC", u"abc", 0},
      {"fold null empty", icmp, nullptr, u"", 0},
      {"no fold beyond Z", icmp, u"\u00C4", u"\u00E4", -1},  // A umlaut stays upper
      {"folds to lower", icmp, u"_", u"A", -1},              // '_' 95 against 'a' 97
      {"n agree", ncmp2, u"abX", u"abY", 0},
      {"n differ", ncmp2, u"aX", u"aY", -1},
      {"n folded", nicmp2, u"ABx", u"aby", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sign(c.cmp(c.a, c.b)), c.sign);
  }
  EXPECT_EQ(StrCmpW(u"ab", u"ad"), u'b' - u'd');  // the difference, not just the sign
  EXPECT_EQ(StrICmpW(u"aB", u"Ad"), u'b' - u'd');
  EXPECT_EQ(StrNCmpW(u"a", u"b", 0), 0);
  EXPECT_EQ(ToLowerAsciiW(u'Q'), u'q');
  EXPECT_EQ(ToLowerAsciiW(u'\u0130'), u'\u0130');
  EXPECT_EQ(ToLowerAsciiA('['), '[');
}

TEST(WideString, NarrowComparisonsUseSignedBytes) {
  EXPECT_EQ(StrICmpA("ABC", "abc"), 0);
  EXPECT_LT(StrICmpA("\x80", "a"), 0);  // 0x80 is -128
  EXPECT_EQ(StrICmpA(nullptr, ""), 0);
  EXPECT_EQ(StrNICmpA("ABx", "aby", 2), 0);
  EXPECT_EQ(StrNCmpPtrA("ab\0x", "ab\0y", 4), 0);  // stops at the NUL
  EXPECT_LT(StrNCmpPtrA("abc", "abd", 3), 0);
  EXPECT_EQ(StrNCmpPtrA("abc", "abd", 2), 0);
  EXPECT_EQ(StrNCmpPtrA(nullptr, nullptr, 3), 0);
  const char* text = "a";
  EXPECT_LT(StrNCmpPtrA(nullptr, text, 1), 0);
  EXPECT_GT(StrNCmpPtrA(text, nullptr, 1), 0);
}

TEST(WideString, IsNumeric) {
  EXPECT_EQ(IsNumericW(u"12.5"), 1);
  EXPECT_EQ(IsNumericW(u" -1 + 2."), 1);
  EXPECT_EQ(IsNumericW(u"1e5"), 0);
  EXPECT_EQ(IsNumericW(u""), 0);
  EXPECT_EQ(IsNumericW(nullptr), 0);
  EXPECT_EQ(IsNumericW(u"\uFF11"), 0);  // full-width digit
}

TEST(WideString, ScanningNarrowLines) {
  const char* text = "abc";
  EXPECT_EQ(NextLineA(text), text + 3);
  const char* two = "ab\r\ncd";
  EXPECT_EQ(FindLineEndA(two), two + 2);
  EXPECT_EQ(NextLineA(two), two + 4);
  const char* cr = "ab\rcd";
  EXPECT_EQ(NextLineA(cr), cr + 3);
  const char* lfcr = "ab\n\rcd";
  EXPECT_EQ(NextLineA(lfcr), lfcr + 3);  // LF CR is two line ends
  EXPECT_EQ(NextLineA(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_STREQ(SkipBlanksA(" \t x "), "x ");
  EXPECT_EQ(Show(SkipBlanksW(u"\t\t y")), u"y");
  EXPECT_EQ(SkipBlanksW(static_cast<const WCHAR*>(nullptr)), nullptr);
}

TEST(WideString, FindCharacters) {
  EXPECT_EQ(StrFindCharW(u"a,b,c", 0, u','), 1);
  EXPECT_EQ(StrFindCharW(u"a,b,c", 2, u','), 3);
  EXPECT_EQ(StrFindCharW(u"a,b,c", 4, u','), -1);
  EXPECT_EQ(StrFindCharW(u"a,b", 50, u','), -1);  // start beyond the end reads nothing more
  EXPECT_EQ(StrFindCharW(nullptr, 0, u','), -1);
  EXPECT_EQ(StrFindCharA("x=y", -3, '='), 1);
  EXPECT_EQ(StrRFindCharW(u"a/b/c", u'/'), 3);
  EXPECT_EQ(StrRFindCharA("abc", '/'), -1);
  EXPECT_EQ(StrRFindCharA(nullptr, '/'), -1);
}

TEST(WideString, FindMatchingBracketByTable) {
  struct Case {
    const char16_t* text;
    int at;
    int closer;
  };
  const Case kCases[] = {
      {u"(a(b)c)d", 0, 6},   {u"(a(b)c)d", 2, 4},
      {u"(a\")\"b)", 0, 6},                     // a bracket inside a quoted run does not count
      {u"(a')\\'')", 0, 7},                     // backslash inside quotes skips the quote after it
      {u"(a])", 0, 3},                          // other kinds do not nest
      {u"{[}]}", 0, 2},      {u"(abc", 0, -1},  // the text ends first
      {u"(\"abc)", 0, -1},                      // an unclosed quote swallows the rest
      {u"[x]", 1, -1},                          // no opener at that place
      {u"[x]", 9, -1},                          // outside the text
      {u"[x]", -1, -1},      {u"\"a\\\"b\"c", 0, 5},  // quote: a backslash skips one character
      {u"\"a'\"'b\"", 0, 6},  // in double quotes a single-quoted run may hold a "
      {u"'a\"b'", 0, 4},      // in single quotes a double quote is ordinary
      {u"\"abc\\", 0, -1},    // a backslash at the end
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Show(c.text).size());
    EXPECT_EQ(FindMatchingBracketW(c.text, c.at), c.closer) << c.at;
  }
  EXPECT_EQ(FindMatchingBracketW(nullptr, 0), -1);
}

TEST(WideString, TrimOrUnquoteByTable) {
  struct Case {
    const char16_t* text;
    bool unquote;
    const char16_t* result;
  };
  const Case kCases[] = {
      {u"  a b \t", false, u"a b"},
      {u"\t\t", false, u""},
      {u" \"q\" ", false, u"\"q\""},
      {u" plain ", true, u"plain"},
      {u"  \"a\\\"b\" tail", true, u"a\"b"},
      {u"x\"a\\\\b\"", true, u"a\\b"},
      {u"\"abc", true, u"abc"},  // no closing quote: to the end
      {u"\"ab\\", true, u"ab"},  // a backslash at the end takes nothing
      {u"\"\"", true, u""},
  };
  for (const auto& c : kCases) {
    std::u16string buf = c.text;
    SCOPED_TRACE(buf.size());
    EXPECT_EQ(Show(TrimOrUnquoteW(buf.data(), c.unquote)), c.result);
  }
  EXPECT_EQ(TrimOrUnquoteW(nullptr, true), nullptr);
}

TEST(WideString, QuoteAndEscape) {
  WCHAR buf[32];
  EXPECT_EQ(QuoteStringW(u"a\"b\\c", buf), 8);
  EXPECT_EQ(Show(buf), u"\"a\\\"b\\\\c\"");
  EXPECT_EQ(QuoteStringW(nullptr, buf), 1);
  EXPECT_EQ(Show(buf), u"\"\"");
  EXPECT_EQ(EscapeQuotesW(u"say \"hi\"", buf), 10);
  EXPECT_EQ(Show(buf), u"say \\\"hi\\\"");
  EXPECT_EQ(QuoteStringW(u"x", nullptr), 0);
  // Quoting and unquoting are inverse.
  const char16_t* original = u"p\\a\"th\"";
  QuoteStringW(original, buf);
  EXPECT_EQ(Show(TrimOrUnquoteW(buf, true)), original);
}

TEST(WideString, FillChar) {
  WCHAR buf[8] = u"zzzzzzz";
  EXPECT_EQ(FillCharW(buf, u'-', 3), 3);
  EXPECT_EQ(Show(buf), u"---");
  EXPECT_EQ(FillCharW(buf, 0, 3), 0);
  EXPECT_EQ(Show(buf), u"");
  buf[0] = u'z';
  EXPECT_EQ(FillCharW(buf, u'-', -2), 0);
  EXPECT_EQ(Show(buf), u"");
}

TEST(WideString, DupRemoveCharReplacesAndFrees) {
  long before = plat::LiveTaskMemBlocks();
  LPWSTR out = StrDupW(u"old");
  EXPECT_EQ(Show(StrDupRemoveCharW(u"a-b--c", u'-', &out)), u"abc");
  EXPECT_EQ(Show(out), u"abc");
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before + 1);  // "old" was freed
  StrDupRemoveCharW(u"", u'-', &out);
  EXPECT_EQ(out, nullptr);
  StrDupRemoveCharW(nullptr, u'-', &out);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
}

TEST(WideString, TailLengthAndLeadingNumber) {
  EXPECT_EQ(TailLengthAfterDelimsW(u"dir/sub\\file.txt", u"/\\"), 8);
  EXPECT_EQ(TailLengthAfterDelimsW(u"file", u"/\\"), 0);
  EXPECT_EQ(TailLengthAfterDelimsW(u"dir/", u"/"), 0);
  EXPECT_EQ(TailLengthAfterDelimsW(nullptr, u"/"), 0);

  EXPECT_EQ(LeadingNumberW(u"123abc"), 123);
  EXPECT_EQ(LeadingNumberW(u"abc"), 0);
  EXPECT_EQ(LeadingNumberW(u" 12"), 0);
  EXPECT_EQ(LeadingNumberW(u"-12"), 0);
  EXPECT_EQ(LeadingNumberW(nullptr), 0);
  EXPECT_EQ(LeadingNumberW(u"2147483647"), INT_MAX);
  EXPECT_EQ(LeadingNumberW(u"99999999999999999999999"), INT_MAX);  // no overflow
  EXPECT_EQ(LeadingNumberW(u"00000000000000000007"), 0);           // only 19 digits are read
}

}  // namespace
