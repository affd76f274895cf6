#include "platform/text/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/sys/last_error.h"
#include "platform/sys/settings.h"

namespace {

std::u16string Widen(UINT cp, std::string_view bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string text(static_cast<size_t>(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()),
                                  text.data(), n),
              n);
  }
  return text;
}

std::string Narrow(UINT cp, std::u16string_view text, DWORD flags = 0,
                   const char* default_char = nullptr, BOOL* used = nullptr) {
  int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              default_char, used);
  std::string bytes(static_cast<size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()),
                                  bytes.data(), n, default_char, used),
              n);
  }
  return bytes;
}

struct RoundTrip {
  UINT cp;
  std::string_view bytes;
  std::u16string_view text;
};

constexpr RoundTrip kRoundTrips[] = {
    {949, "\xC7\xD1\xB1\xDB", u"\uD55C\uAE00"},                // Korean
    {949, "a\xA2\xE6z", u"a\u20ACz"},                          // euro sign of 949
    {932, "\x83\x65\x83\x58\x83\x67", u"\u30C6\u30B9\u30C8"},  // katakana
    {932, "\xB1\x5C\x7E", u"\uFF71\\~"},                       // half-width kana, ASCII kept
    {936, "\xC4\xE3\xBA\xC3", u"\u4F60\u597D"},                // simplified Chinese
    {936, "\x80", u"\u20AC"},                                  // single-byte euro of 936
    {950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},                // traditional Chinese
    {1252, "\x80\x9F\xE9", u"\u20AC\u0178\u00E9"},             // 0x80 is the euro sign
    {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // undefined bytes
    {CP_UTF8, "\xED\x95\x9C\xF0\x9F\x98\x80", u"\uD55C\U0001F600"},
    {CP_UTF16LE, std::string_view("\x5C\xD5\x41\x00", 4), u"\uD55CA"},
    {CP_UTF16BE, std::string_view("\xD5\x5C\x00\x41", 4), u"\uD55CA"},
    {CP_ACP, "\xC7\xD1", u"\uD55C"},  // default ANSI page is 949
};

TEST(CodePage, RoundTripsEachCodePage) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp);
    EXPECT_EQ(Widen(c.cp, c.bytes), c.text);
    EXPECT_EQ(Narrow(c.cp, c.text), c.bytes);
    EXPECT_EQ(plat::text::ToUtf16(c.bytes, c.cp), c.text);
    EXPECT_EQ(plat::text::FromUtf16(c.text, c.cp), c.bytes);
  }
}

// Bytes below 0x80 are their own characters in most pages; in UTF-7 and ISO-2022-JP the same
// bytes may spell other characters.
TEST(CodePage, AsciiBytesAreThemselvesOnlyWherePagesSaySo) {
  const std::string_view ascii("a\\~\x01 z\x7F", 7);
  const std::u16string wide(ascii.begin(), ascii.end());
  struct Case {
    UINT cp;
    std::string_view bytes;
    std::u16string_view text;
  };
  const Case cases[] = {
      {949, ascii, wide},       {932, ascii, wide},   {936, ascii, wide},   {950, ascii, wide},
      {1250, ascii, wide},      {28591, ascii, wide}, {28592, ascii, wide}, {51932, ascii, wide},
      {51949, ascii, wide},     {CP_ACP, ascii, wide},
      {CP_UTF7, "a+AEE-b", u"aAb"},
      {50222, "x\x1B$B\x30\x21\x1B(By", u"x\u4E9Cy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp);
    EXPECT_EQ(Widen(c.cp, c.bytes), c.text);
    EXPECT_EQ(plat::text::ToUtf16(c.bytes, c.cp), c.text);
    // ASCII narrows to the same bytes (as iconv gives them); UTF-7 shifts its '+'.
    if (c.bytes == ascii) EXPECT_EQ(Narrow(c.cp, c.text), c.bytes);
  }
  EXPECT_EQ(Narrow(CP_UTF7, u"a+b"), "a+-b");
}

TEST(CodePage, Utf7DecodesAndRoundTrips) {
  EXPECT_EQ(Widen(CP_UTF7, "A+1VyuAA-."), u"A\uD55C\uAE00.");
  std::u16string text = u"x\uD55C\uAE00 y+1";
  EXPECT_EQ(Widen(CP_UTF7, Narrow(CP_UTF7, text)), text);
  // A lone surrogate becomes '?' without losing the bits of the character before it.
  EXPECT_EQ(Widen(CP_UTF7, Narrow(CP_UTF7, u"\uD55C\xD800x")), u"\uD55C?x");
  // Written into a buffer of exactly the sized length, though iconv asks for room for a
  // further shift sequence before the '@'.
  EXPECT_EQ(Narrow(CP_UTF7, u"A\uD6E0\uFFFDy@V."), "A+1uD//Q-y+AEA-V.");
}

TEST(CodePage, AnsiCodePageIsTheSetting) {
  EXPECT_EQ(GetACP(), 949u);
  plat::settings::ScopedSetting acp("ansi_code_page", "932");
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(Widen(CP_ACP, "\x82\xA0"), u"\u3042");
  EXPECT_TRUE(IsDBCSLeadByteEx(CP_ACP, 0xE0));
  EXPECT_FALSE(IsDBCSLeadByteEx(CP_ACP, 0xA1));
}

TEST(CodePage, SizingCountsTheNulOnlyWhenTerminatedInput) {
  const char* korean = "\xC7\xD1\xB1\xDB";
  EXPECT_EQ(MultiByteToWideChar(949, 0, korean, -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(949, 0, korean, 4, nullptr, 0), 2);

  WCHAR wide[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(MultiByteToWideChar(949, 0, korean, -1, wide, 4), 3);
  EXPECT_EQ(std::u16string_view(wide, 4), std::u16string_view(u"\uD55C\uAE00\0#", 4));
  EXPECT_EQ(MultiByteToWideChar(949, 0, korean, 4, wide, 2), 2);  // exact size, no NUL

  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(949, 0, korean, -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char narrow[5] = {};
  EXPECT_EQ(WideCharToMultiByte(949, 0, u"\uD55C\uAE00", -1, nullptr, 0, nullptr, nullptr), 5);
  EXPECT_EQ(WideCharToMultiByte(949, 0, u"\uD55C\uAE00", -1, narrow, 5, nullptr, nullptr), 5);
  EXPECT_STREQ(narrow, korean);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(949, 0, u"\uD55C\uAE00", 2, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The same for a text of ASCII alone, which needs no converter.
  BOOL used = TRUE;
  EXPECT_EQ(WideCharToMultiByte(949, 0, u"abc", -1, nullptr, 0, nullptr, &used), 4);
  EXPECT_EQ(WideCharToMultiByte(949, 0, u"abc", -1, narrow, 5, nullptr, &used), 4);
  EXPECT_STREQ(narrow, "abc");
  EXPECT_FALSE(used);
  EXPECT_EQ(WideCharToMultiByte(949, 0, u"abc", 3, narrow, 3, nullptr, nullptr), 3);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(949, 0, u"abc", -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePage, BadArgumentsFailWithTheirError) {
  WCHAR wide[4];
  struct Case {
    const char* name;
    UINT cp;
    DWORD flags;
    const char* src;
    int src_len;
    WCHAR* dst;
    int dst_len;
    LONG error;
  };
  const Case cases[] = {
      {"unknown code page", 12345, 0, "a", 1, wide, 4, ERROR_INVALID_PARAMETER},
      {"empty input", 949, 0, "a", 0, wide, 4, ERROR_INVALID_PARAMETER},
      {"null input", 949, 0, nullptr, 1, wide, 4, ERROR_INVALID_PARAMETER},
      {"negative length", 949, 0, "a", -2, wide, 4, ERROR_INVALID_PARAMETER},
      {"null output", 949, 0, "a", 1, nullptr, 4, ERROR_INVALID_PARAMETER},
      {"unknown flag", 949, 0x1000, "a", 1, wide, 4, ERROR_INVALID_FLAGS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.src, c.src_len, c.dst, c.dst_len), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
  }
  BOOL used = FALSE;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(IsValidCodePage(12345));
  EXPECT_TRUE(IsValidCodePage(950));
}

TEST(CodePage, InvalidBytesBecomeReplacementOrFail) {
  struct Case {
    UINT cp;
    std::string_view bytes;
    std::u16string_view text;
  };
  constexpr Case kCases[] = {
      {949, "A\xC7", u"A\uFFFD"},  // lead byte at the very end
      {949, std::string_view("\xC7\0", 2), std::u16string_view(u"\uFFFD\0", 2)},  // NUL ends
      {949, "\xC7\"x", u"\uFFFD\"x"},  // ASCII after a lead survives
      {949,
       "\xFF"
       "A",
       u"\uFFFDA"},  // byte outside the code page
      {932, "\x82", u"\uFFFD"},
      {950, "a\xA4", u"a\uFFFD"},
      {CP_UTF8, "a\xE4\xB8z", u"a\uFFFDz"},                           // one per maximal subpart
      {CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},                         // overlong form
      {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},               // encoded surrogate
      {CP_UTF16BE, std::string_view("\x00\x41\x00", 3), u"A\uFFFD"},  // odd byte left
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp << " length " << c.bytes.size());
    EXPECT_EQ(Widen(c.cp, c.bytes), c.text);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                  static_cast<int>(c.bytes.size()), nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(CodePage, UnmappableCharactersBecomeTheDefaultCharacter) {
  struct Case {
    UINT cp;
    std::u16string_view text;
    const char* default_char;
    DWORD flags;
    std::string_view bytes;
    BOOL used;
  };
  constexpr Case kCases[] = {
      {949, u"A\u0E01B", nullptr, 0, "A?B", TRUE},    // Thai has no place in 949
      {949, u"A\u00E9", "*", 0, "A*", TRUE},          // caller's default character
      {949, u"A\U0001F600", nullptr, 0, "A?", TRUE},  // a surrogate pair is one character
      {949,
       u"A\xD800"
       u"B",
       nullptr, 0, "A?B", TRUE},  // lone surrogate
      {949, u"\uD55C", nullptr, 0, "\xC7\xD1", FALSE},
      {1252, u"\u4E2D\u20AC", nullptr, 0, "?\x80", TRUE},
      {932, u"\u00A5", nullptr, 0, "\x5C", FALSE},  // best fit: yen sign to 0x5C
      {932, u"\u00A5", nullptr, WC_NO_BEST_FIT_CHARS, "?", TRUE},
      {932, u"\u3042\u00A5", nullptr, WC_NO_BEST_FIT_CHARS, "\x82\xA0?", TRUE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp << " flags " << c.flags);
    BOOL sized = -1;
    int n = WideCharToMultiByte(c.cp, c.flags, c.text.data(), static_cast<int>(c.text.size()),
                                nullptr, 0, c.default_char, &sized);
    EXPECT_EQ(sized, c.used);  // the sizing call reports it too
    BOOL used = -1;
    EXPECT_EQ(Narrow(c.cp, c.text, c.flags, c.default_char, &used), c.bytes);
    EXPECT_EQ(n, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(used, c.used);
  }
}

TEST(CodePage, Utf8WritesLoneSurrogatesAsReplacement) {
  EXPECT_EQ(Narrow(CP_UTF8, u"a\xDC00z"), "a\xEF\xBF\xBDz");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xDC00", 2, nullptr, 0, nullptr,
                                nullptr),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, LeadByteRanges) {
  struct Case {
    UINT cp;
    BYTE byte;
    BOOL lead;
  };
  constexpr Case kCases[] = {
      {949, 0x80, FALSE},  {949, 0x81, TRUE},      {949, 0xFE, TRUE},  {949, 0xFF, FALSE},
      {932, 0x9F, TRUE},   {932, 0xA0, FALSE},     {932, 0xDF, FALSE}, {932, 0xE0, TRUE},
      {932, 0xFC, TRUE},   {932, 0xFD, FALSE},     {936, 0x81, TRUE},  {950, 0xFE, TRUE},
      {1252, 0x81, FALSE}, {CP_UTF8, 0xC3, FALSE}, {949, 'A', FALSE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.cp << " byte " << int{c.byte});
    EXPECT_EQ(IsDBCSLeadByteEx(c.cp, c.byte), c.lead);
  }
}

TEST(CodePage, ConversionsFromManyThreadsDoNotInterfere) {
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      const RoundTrip& c = kRoundTrips[t % 7];
      for (int i = 0; i < 300; ++i) {
        if (plat::text::ToUtf16(c.bytes, c.cp) != c.text ||
            plat::text::FromUtf16(c.text, c.cp) != c.bytes) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(CodePage, LocaleIsTheSetting) {
  EXPECT_EQ(GetSystemDefaultLCID(), 1042u);
  plat::settings::ScopedSetting locale("system_locale", "1041");
  EXPECT_EQ(GetSystemDefaultLCID(), 1041u);
  EXPECT_EQ(GetUserDefaultLCID(), 1041u);
}

}  // namespace

// Found by fuzzing: a run of bad double-byte text that iconv rejects only after taking in
// its last byte must not be read past its end, with or without MB_ERR_INVALID_CHARS.
TEST(CodePage, BadRunEndingTheInputIsNotReadPastItsEnd) {
  // An exact-size heap block, so that a read past the end is caught.
  std::vector<char> bytes = {'\x80', '\xfe', '\xfe'};
  bytes.insert(bytes.end(), 69, '\xa2');
  bytes.push_back('\xe8');
  bytes.shrink_to_fit();
  const int len = static_cast<int>(bytes.size());
  EXPECT_EQ(MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, bytes.data(), len, nullptr, 0), 0);
  int need = MultiByteToWideChar(949, 0, bytes.data(), len, nullptr, 0);
  ASSERT_GT(need, 0);
  std::u16string wide(static_cast<size_t>(need), u'\0');
  EXPECT_EQ(MultiByteToWideChar(949, 0, bytes.data(), len, wide.data(), need), need);
  EXPECT_NE(wide.find(u'\xFFFD'), std::u16string::npos);
}
