#include "dataset/control/host_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "common/wide_string.h"
#include "formats/base64.h"
#include "platform/web/page.h"
#include "testing/temp_dir.h"

namespace {

// Runs a shell command over a file and returns what it printed.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, n);
  ::pclose(pipe);
  return out;
}

TEST(HostCodePage, AmbientCodePageRules) {
  struct Case {
    UINT ambient;
    UINT page;
    bool unicode;
    LONG data;
    bool ok;
  };
  constexpr Case kCases[] = {
      {65001, 65001, true, 65001, true}, {1200, 1200, true, 1200, true},
      {949, 949, false, -1, true},       {51949, 949, false, -1, true},
      {51932, 932, false, -1, true},     {28591, 1252, false, -1, true},
      {50001, 0, false, -1, false},      {12345, 12345, false, -1, true},
  };
  CCodePageHelper helper;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ambient);
    plat::web::ClientSite site;
    site.SetAmbientCodePage(c.ambient);
    HostCodePage fields;
    EXPECT_EQ(ReadHostCodePage(&site, &helper, &fields), c.ok);
    EXPECT_EQ(fields.page_code_page, c.page);
    EXPECT_EQ(fields.unicode_page, c.unicode);
    EXPECT_EQ(fields.data_code_page, c.data);
  }
  // A value of another type, or none, is code page 0.
  plat::web::ClientSite site;
  site.SetAmbientProperty(DISPID_AMBIENT_CODEPAGE, plat::CComVariant(LONG{949}));
  HostCodePage fields;
  EXPECT_TRUE(ReadHostCodePage(&site, &helper, &fields));
  EXPECT_EQ(fields.page_code_page, 0u);
  EXPECT_TRUE(ReadHostCodePage(nullptr, &helper, &fields));
  EXPECT_EQ(fields.page_code_page, 0u);
}

TEST(Base64, AgreesWithTheBase64Command) {
  testkit::TempDir dir;
  std::mt19937 random(7);
  for (int length : {0, 1, 2, 3, 4, 5, 6, 7, 255, 1000}) {
    SCOPED_TRACE(length);
    std::string bytes(static_cast<size_t>(length), '\0');
    for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
    if (length >= 2) bytes[1] = '\x80';  // bytes above 0x7F count as unsigned
    std::string path = dir / "in.bin";
    std::ofstream(path, std::ios::binary) << bytes;
    std::string expected = RunCommand("base64 -w0 " + path);

    CBase64 codec;
    auto text = codec.Encode(reinterpret_cast<const BYTE*>(bytes.data()), length);
    EXPECT_EQ(std::string(text.get()), expected);

    int size = static_cast<int>(expected.size());
    auto decoded = codec.Decode(expected.c_str(), &size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.get()), size), bytes);
    EXPECT_FALSE(codec.HasIllegalCharacter());
  }
  CBase64 codec;
  const BYTE two[] = {0x41, 0xFF};
  EXPECT_STREQ(codec.Encode(two, 2).get(), "Qf8=");
}

TEST(Base64, DecodingSkipsLineEndsAndNotesOtherStrangers) {
  struct Case {
    std::string text;
    std::string bytes;
    bool illegal;
  };
  const Case kCases[] = {
      {"QUJDREVG", "ABCDEF", false},                 // no padding: three bytes per four characters
      {"QUJD\r\nREVG", "ABCDEF", false},             // CR LF changes nothing
      {"QUJD REVG", "ABCDEF", true},                 // a blank is skipped but noted
      {"QUI=QUJD", "AB", false},                     // stops at the first "="
      {"QUJDRA", "ABCD", false},                     // a last group of two gives one byte
      {"QUJDREU", "ABCDE", false},                   // of three, two bytes
      {std::string("QUJD\0REVG", 9), "ABC", false},  // stops at the end of the text
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    CBase64 codec;
    int length = static_cast<int>(c.text.size());
    auto bytes = codec.Decode(c.text.data(), &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), length), c.bytes);
    EXPECT_EQ(codec.HasIllegalCharacter(), c.illegal);
  }
  CBase64 codec;
  int length = 4;  // only as many characters as the length allows
  auto bytes = codec.Decode("QUJDREVG", &length);
  EXPECT_EQ(length, 3);
}

std::vector<std::u16string> Entries(const CStrArray& list) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.GetCount(); ++i) out.emplace_back(list.GetAt(i) ? list.GetAt(i) : u"");
  return out;
}

TEST(DatasetStrings, BracketListsAndSortedLists) {
  CStrArray list;
  EXPECT_EQ(ParseBracketList(u"+[NAME] -[AGE]", list), 2);
  EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"+NAME", u"-AGE"}));
  CStrArray nested;
  EXPECT_EQ(ParseBracketList(u"x[a[b]c] [] [d e]", nested), 2);
  EXPECT_EQ(Entries(nested), (std::vector<std::u16string>{u"a[b]c", u"d e"}));

  CSortedStringList sorted;
  EXPECT_EQ(sorted.InsertUnique(u"m"), 0);
  EXPECT_EQ(sorted.InsertUnique(u"z"), 1);
  EXPECT_EQ(sorted.InsertUnique(u"a"), 0);
  EXPECT_EQ(sorted.InsertUnique(u"n"), 2);
  EXPECT_EQ(sorted.InsertUnique(u"m"), 1);
  EXPECT_EQ(Entries(sorted), (std::vector<std::u16string>{u"a", u"m", u"n", u"z"}));
  sorted.Free();
  EXPECT_EQ(sorted.GetCount(), 0);
}

TEST(DatasetStrings, NarrowRoutines) {
  char buffer[8];
  EXPECT_EQ(StrNCopyA(buffer, "abcdef", 3), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(StrNCopyA(buffer, "ab", 5), 2);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(StrNCopyA(nullptr, "ab", 5), 0);

  EXPECT_EQ(CompareA(nullptr, ""), 0);
  EXPECT_LT(CompareA("", "a"), 0);
  EXPECT_GT(CompareA("b", "a"), 0);
  EXPECT_LT(CompareA("\x80", "a"), 0);  // signed bytes

  char quoted[] = "  x \"a\\\"b\" y";
  EXPECT_STREQ(UnquoteTrimA(quoted, true), "a\"b");
  char blanks[] = " \t a b \t";
  EXPECT_STREQ(UnquoteTrimA(blanks, false), "a b");
}

TEST(DatasetStrings, WideRoutines) {
  int position = 0;
  EXPECT_EQ(FindNoCaseW(u"page.asp?ID=1&Mode=X", u"mode=x", &position), 1);
  EXPECT_EQ(position, 15);  // ends at the last character
  EXPECT_EQ(FindNoCaseW(u"page.asp", u"mode", &position), 0);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(FindNoCaseW(u"ab", u"abc", &position), 0);

  EXPECT_EQ(DigitsOnlyW(u"(02) 123-4567"), u"021234567");
  EXPECT_EQ(DigitsOnlyW(nullptr), u"");

  BSTR number = SysAllocString(u"12.5e1x");
  EXPECT_DOUBLE_EQ(LowBytesToDouble(number), 125.0);
  SysFreeString(number);
  BSTR odd = SysAllocStringByteLen("12345", 5);
  EXPECT_DOUBLE_EQ(LowBytesToDouble(odd), 0.0);
  SysFreeString(odd);
  EXPECT_DOUBLE_EQ(LowBytesToDouble(nullptr), 0.0);
}

}  // namespace
