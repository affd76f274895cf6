#include "runtime/base/str_conv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/sys/settings.h"
#include "platform/text/code_page.h"

namespace {

// "한글" in code page 949 and in UTF-8; "中文" (two characters of three UTF-8 bytes each).
const char kHangul949[] = "\xC7\xD1\xB1\xDB";
const char kHangulUtf8[] = "\xED\x95\x9C\xEA\xB8\x80";
const char kChineseUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87";

struct TaskMemFree {
  void operator()(void* p) const { CoTaskMemFree(p); }
};
using WidePtr = std::unique_ptr<WCHAR, TaskMemFree>;
using NarrowPtr = std::unique_ptr<char, TaskMemFree>;

TEST(StrConv, DetectBom) {
  struct Case {
    std::vector<unsigned char> bytes;
    int kind;
  };
  const Case cases[] = {
      {{0xEF, 0xBB, 0xBF}, CStrConv::kBomUtf8},
      {{0xEF, 0xBB, 0xBF, 0x41}, 2},
      {{0xEF, 0xBB, 0x00}, CStrConv::kBomNone},
      {{0xEF, 0xBB}, 0},
      {{0xFF, 0xFE, 0x41}, CStrConv::kBomUtf16Le},
      {{0xFE, 0xFF, 0x00}, CStrConv::kBomUtf16Be},
      {{0xFF, 0xFE}, 0},
      {{'<', '?', 'x'}, CStrConv::kBomOther},
      {{0xEF, 0x00, 0xBF}, CStrConv::kBomOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(CStrConv::DetectBom(c.bytes.data(), static_cast<int>(c.bytes.size())), c.kind);
  }
  EXPECT_EQ(CStrConv::DetectBom(nullptr, 3), 0);
}

TEST(StrConv, IsUtf8) {
  struct Case {
    std::string bytes;
    int utf8;
  };
  const Case cases[] = {
      {"plain ascii", 0},           // no multi-byte sequence
      {"\xC3\xA9", 1},              // one two-byte sequence
      {"caf\xC3\xA9!", 1},          //
      {"\xC3\x41", 0},              // lead byte without a continuation
      {kChineseUtf8, 1},            // three-byte sequences
      {"\xE4\xB8", 0},              // cut off by the end
      {"\xF0\x9F\x98\x80", 1},      // four bytes: a character beyond the first plane
      {"\xF0\x9F\x98", 0},          //
      {"\xF8\x88\x80\x80\x80", 0},  // never a UTF-8 lead byte
      {"\x80", 0},                  // lone continuation byte
      {"\xC3\xA9\xFF", 0},          // a good sequence does not excuse a bad one
      {kHangul949, 0},              // code page 949 text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(CStrConv::IsUtf8(c.bytes.data(), static_cast<int>(c.bytes.size())), c.utf8);
  }
  EXPECT_EQ(CStrConv::IsUtf8("\xC3\xA9", 0), 0);
  EXPECT_EQ(CStrConv::IsUtf8("\xC3\xA9", -1), 0);
  EXPECT_EQ(CStrConv::IsUtf8(nullptr, 2), 0);
}

TEST(StrConv, RoundTripsThroughACodePage) {
  CStrConv conv;
  conv.SetCodePage(949, 0);
  WidePtr wide(conv.ToWideSz(kHangul949));
  ASSERT_TRUE(wide);
  EXPECT_EQ(std::u16string(wide.get()), u"한글");
  NarrowPtr narrow(conv.ToNarrowSz(wide.get()));
  ASSERT_TRUE(narrow);
  EXPECT_STREQ(narrow.get(), kHangul949);

  // A byte count stops the conversion there; zero gives an empty text, not null.
  WidePtr first(conv.ToWide(kHangul949, 2));
  EXPECT_EQ(std::u16string(first.get()), u"한");
  WidePtr empty(conv.ToWide(kHangul949, 0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.get()[0], u'\0');
  NarrowPtr one(conv.ToNarrow(u"글자", 1));
  EXPECT_STREQ(one.get(), "\xB1\xDB");

  EXPECT_EQ(conv.ToWideSz(nullptr), nullptr);
  EXPECT_EQ(conv.ToNarrowSz(nullptr), nullptr);
  EXPECT_EQ(conv.ToWideOwned(nullptr), nullptr);
  EXPECT_EQ(CStrConv::DupWide(nullptr), nullptr);
  EXPECT_EQ(CStrConv::DupNarrow(nullptr), nullptr);
}

TEST(StrConv, NarrowTextIsSizedToFitEveryCodePage) {
  // Three UTF-8 bytes per character, also when the ANSI code page is UTF-8: nothing is
  // lost to a fixed two-bytes-per-character estimate.
  plat::settings::ScopedSetting acp("ansi_code_page", "65001");
  CStrConv conv;
  for (UINT cp : {CP_UTF8, CP_ACP}) {
    SCOPED_TRACE(cp);
    conv.SetCodePage(cp, 0);
    NarrowPtr narrow(conv.ToNarrowSz(u"中文"));
    EXPECT_STREQ(narrow.get(), kChineseUtf8);
    EXPECT_STREQ(conv.ToNarrowOwned(u"中文"), kChineseUtf8);
    EXPECT_STREQ(conv.ToNarrowOwned(u"中文", 1), "\xE4\xB8\xAD");
    EXPECT_EQ(std::u16string(conv.ToWideOwned(kChineseUtf8)), u"中文");
  }
}

TEST(StrConv, CallerBuffersAreFilledWholeOrLeftEmpty) {
  CStrConv conv;
  conv.SetCodePage(CP_UTF8, 0);
  char narrow[8];
  EXPECT_EQ(conv.ToNarrowBuf(u"中文", narrow, sizeof narrow), 6);
  EXPECT_STREQ(narrow, kChineseUtf8);
  EXPECT_EQ(conv.ToNarrowBuf(u"中文", narrow, 6), 0);  // no room for the terminator
  EXPECT_STREQ(narrow, "");
  EXPECT_EQ(conv.ToNarrowBuf(nullptr, narrow, sizeof narrow), 0);
  EXPECT_STREQ(narrow, "");

  WCHAR wide[3];
  EXPECT_EQ(conv.ToWideBuf(kChineseUtf8, wide, 3), 2);
  EXPECT_EQ(std::u16string(wide), u"中文");
  EXPECT_EQ(conv.ToWideBuf(kChineseUtf8, wide, 2), 0);
  EXPECT_EQ(wide[0], u'\0');
  EXPECT_EQ(conv.ToWideBuf("", wide, 3), 0);
  EXPECT_EQ(wide[0], u'\0');
  EXPECT_EQ(conv.ToWideBuf("x", nullptr, 3), 0);
}

TEST(StrConv, Utf8ToAnsiLeavesTheConverterAlone) {
  CStrConv conv;
  conv.SetCodePage(1252, 0x400);
  char* out = nullptr;
  EXPECT_EQ(conv.Utf8ToAnsiSz(kHangulUtf8, &out), 4);  // ANSI code page 949 by default
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, kHangul949);
  CoTaskMemFree(out);
  EXPECT_EQ(conv.Utf8ToAnsi(kHangulUtf8, 3, &out), 2);
  EXPECT_STREQ(out, "\xC7\xD1");
  CoTaskMemFree(out);
  EXPECT_EQ(conv.CodePage(), 1252u);
  EXPECT_EQ(conv.Flags(), 0x400u);
  EXPECT_EQ(conv.Utf8ToAnsiSz(nullptr, &out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST(StrConv, MemoryRules) {
  long before = plat::LiveTaskMemBlocks();
  {
    CStrConv conv;
    conv.SetCodePage(949, 0);
    conv.ToWideOwned(kHangul949);
    conv.ToNarrowOwned(u"abc", 2);
    EXPECT_GT(plat::LiveTaskMemBlocks(), before);  // kept until the converter goes
    WCHAR* mine = conv.ToWideSz("x");
    char* copy = CStrConv::DupNarrow("text");
    WCHAR* wcopy = CStrConv::DupWide(u"text");
    EXPECT_STREQ(copy, "text");
    EXPECT_EQ(std::u16string(wcopy), u"text");
    CoTaskMemFree(mine);
    CoTaskMemFree(copy);
    CoTaskMemFree(wcopy);
  }
  EXPECT_EQ(plat::LiveTaskMemBlocks(), before);
}

}  // namespace
