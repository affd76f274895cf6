// The helpers of the report's and transaction control's build: the searches and matchers by
// their examples, the narrow twins, the size warning, the browser version and the dispatch
// error texts.
#include "common/text/text_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text/disp_error.h"
#include "platform/sys/settings.h"
#include "testing/prompt_capture.h"

namespace {

TEST(TextUtils, SearchesAndBracketsByExample) {
  EXPECT_EQ(StrIStrW(u"xxABC", u"abc"), 2);
  EXPECT_EQ(StrIStrW(u"abc", u"abc"), 0);
  EXPECT_EQ(StrIStrW(u"abc", u""), -1);
  EXPECT_EQ(StrIStrA(nullptr, "a"), -1);
  EXPECT_EQ(StrIStrA("xyzab", "ZAB"), 2);

  struct Find {
    const char* pattern;
    int found, position;
  };
  constexpr Find kFinds[] = {{"c", 1, 3}, {"bc", 1, 2}, {"abcd", 0, -1}, {"B", 1, 2}, {"", 1, 1}};
  for (const Find& f : kFinds) {
    SCOPED_TRACE(f.pattern);
    int position = 0;
    EXPECT_EQ(StrIFindA("abc", f.pattern, &position), f.found);
    EXPECT_EQ(position, f.position);
    std::u16string wide(f.pattern, f.pattern + std::char_traits<char>::length(f.pattern));
    EXPECT_EQ(StrIFindW(u"abc", wide.c_str(), &position), f.found);
    EXPECT_EQ(position, f.position);
  }

  struct Bracket {
    const char* text;
    int position, closer;
  };
  constexpr Bracket kBrackets[] = {
      {"(a(b)c)", 0, 4},     // the first closer: nesting is not counted
      {"(a')'b)", 0, 6},     // a closer inside an inner quote is skipped
      {"\"a\\\"b\"", 0, 5},  // an escaped quote does not close
      {"[abc", 0, -1},       // no closer
      {"abc", 1, -1},        // no opener
      {"(a\\", 0, -1},       // the end right after a backslash
  };
  for (const Bracket& b : kBrackets) {
    SCOPED_TRACE(b.text);
    EXPECT_EQ(FindMatchingBracketA(b.text, b.position), b.closer);
  }
  EXPECT_EQ(FindMatchingBracketA(nullptr, 0), -1);
}

TEST(TextUtils, NarrowTwins) {
  char text[32] = "  \tab c \t";
  EXPECT_STREQ(TrimA(text), "ab c");
  char blanks[8] = "   ";
  EXPECT_STREQ(TrimA(blanks), "");
  char empty[4] = "";
  EXPECT_STREQ(TrimRightA(empty), "");
  char left[8] = " \tx ";
  EXPECT_STREQ(TrimLeftA(left), "x ");
  char quoted[32] = "  key=\"a\\\"b\" rest";
  EXPECT_STREQ(TrimOrUnquoteA(quoted, true), "a\"b");
  char upper[8] = "AbC1";
  EXPECT_STREQ(ToLowerA(upper), "abc1");

  char out[32];
  EXPECT_EQ(QuoteStringA("a\"b\\", out), 7);
  EXPECT_STREQ(out, "\"a\\\"b\\\\\"");
  EXPECT_EQ(QuoteStringA(nullptr, out), 1);
  EXPECT_STREQ(out, "\"\"");
  EXPECT_EQ(StrNCopyA(out, "abcdef", 3), 3);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(StrNCopyA(out, nullptr, 3), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(FillCharA(out, 'x', 3), 3);
  EXPECT_STREQ(out, "xxx");
  EXPECT_EQ(FillCharA(out, '\0', 3), 0);
  EXPECT_STREQ(out, "");

  EXPECT_EQ(StrCmpA(nullptr, ""), 0);
  EXPECT_LT(StrCmpA(nullptr, "a"), 0);
  EXPECT_GT(StrCmpA("a", "\x80"), 0);  // signed bytes: 0x80 sorts before "a"
  EXPECT_EQ(StrNCmpA("abcX", "abcY", 3), 0);
  EXPECT_EQ(IsNumericA(" -1.5+"), 1);
  EXPECT_EQ(IsNumericA("1e5"), 0);
  EXPECT_EQ(IsNumericA(""), 0);

  const char lines[] = "one\ntwo\nthree";
  EXPECT_EQ(FindLastLineA(lines, 13), lines + 7);
  EXPECT_EQ(FindLastLineA(lines, 0), lines);
  const char abc[] = "abc";
  EXPECT_EQ(StrChrA(abc, 'c'), abc + 2);
  EXPECT_EQ(StrChrA("abc", '\0'), nullptr);
  EXPECT_EQ(StrChrW(u"abc", u'z'), nullptr);
  EXPECT_EQ(IsFieldEndA(';') + IsFieldEndW(u'\r') + IsLineEndA('\n') + IsLineEndW(u'x'), 3);

  LPSTR removed = nullptr;
  StrDupRemoveCharA("a-b-c", '-', &removed);
  EXPECT_STREQ(removed, "abc");
  StrDupRemoveCharA("", '-', &removed);
  EXPECT_EQ(removed, nullptr);
  WCHAR* digits = KeepDigitsW(u"a1b2-3");
  EXPECT_EQ(std::u16string(digits), u"123");
  delete[] digits;
}

TEST(TextUtils, SizeWarning) {
  testkit::PromptCapture prompts;
  EXPECT_EQ(CheckMaxSize(256, 256, u"SrvErrCount"), 0);
  EXPECT_EQ(CheckMaxSize(300, 256, u"SrvErrCount"), 1);
  ASSERT_EQ(prompts.Records().size(), 1u);
  EXPECT_EQ(prompts.Records()[0].text, u"SrvErrCount SIZE가 256 이상이 될 수 없습니다.");
  EXPECT_EQ(prompts.Records()[0].caption, u"SrvErrCount SizeOver");
}

TEST(TextUtils, BrowserMajorVersion) {
  EXPECT_EQ(GetIEMajorVersion(), 9);  // the registry stand-in's default "9.11.0.0"
  plat::settings::ScopedSetting version("browser_version", "11.0.9600");
  EXPECT_EQ(GetIEMajorVersion(), 11);
}

TEST(DispError, TextsByResult) {
  struct Case {
    uint32_t result;
    std::u16string_view start;
  };
  constexpr Case kCases[] = {
      {0x80020003, u"The requested member does not exist"},
      {0x8002000F, u"A required parameter was omitted."},
      {0x80020006, u"Unknown Error!"},  // DISP_E_UNKNOWNNAME has no text of its own
      {0x80004005, u"Unknown Error!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.result);
    long id = 0;
    std::u16string detail;
    DispErrorText([&](long i, std::u16string_view d) { id = i, detail = d; },
                  static_cast<HRESULT>(c.result));
    EXPECT_EQ(id, 50044);
    EXPECT_EQ(detail.substr(0, c.start.size()), c.start);
  }
  const std::u16string count = DispErrorMessage(static_cast<HRESULT>(0x8002000E));
  EXPECT_EQ(count.substr(count.size() - 3), u"\n  ");
}

}  // namespace
