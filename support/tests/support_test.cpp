#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ascii.h"
#include "support/byte_cursor.h"
#include "support/checked.h"
#include "support/endian.h"
#include "support/name_index.h"
#include "support/owners.h"

namespace support {
namespace {

TEST(Ascii, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EqualNoCaseAscii(u"Content-Length", u"content-LENGTH"));
  EXPECT_FALSE(EqualNoCaseAscii(u"\u00C4", u"\u00E4"));  // non-ASCII letters stay distinct
  EXPECT_FALSE(EqualNoCaseAscii(std::string_view("[") , std::string_view("{")));
  EXPECT_TRUE(StartsWithNoCaseAscii("HTTP/1.1 200", "http/"));
  EXPECT_FALSE(StartsWithNoCaseAscii("HT", "http"));
  EXPECT_LT(CompareNoCaseAscii<char>("abc", "ABD"), 0);
  EXPECT_EQ(CompareNoCaseAscii<char16_t>(u"Abc", u"aBC"), 0);
  EXPECT_GT(CompareNoCaseAscii<char>("abcd", "ABC"), 0);
  EXPECT_EQ(HexValue('f'), 15);
  EXPECT_EQ(HexValue(u'G'), -1);
  EXPECT_TRUE(IsCSpace('\v'));
  EXPECT_FALSE(IsSpace('\v'));
}

// A name is found under any A-Z case as the first row in table order that the caller accepts;
// rows of its length and first letter that differ elsewhere, or only beyond A-Z folding, are
// not it.
TEST(FoldedNameIndex, FindsTheFirstAcceptedRowUnderAnyCase) {
  struct Row {
    const char16_t* name;
    int id;
  };
  static constexpr Row kRows[] = {{u"width", 1}, {u"Wrap", 2},     {u"wrap", 3},
                                  {u"word", 4},  {u"LeftLine", 5}, {u"a[b", 6}};
  const FoldedNameIndex<Row> index(kRows);
  struct Case {
    std::u16string_view name;
    int id;  // 0: none
  };
  const Case cases[] = {{u"width", 1},    {u"WiDtH", 1},    {u"wrap", 2},       {u"WRAP", 2},
                        {u"word", 4},     {u"wore", 0},     {u"widt", 0},       {u"widths", 0},
                        {u"leftline", 5}, {u"LEFTLINE", 5}, {u"leftlinE", 5},   {u"leftlime", 0},
                        {u"A[B", 6},      {u"a{b", 0},      {u"w\u0131dth", 0}, {u"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    const Row* row = index.Find(c.name);
    EXPECT_EQ(row ? row->id : 0, c.id);
  }
  const Row* later = index.Find(u"WRAP", [](const Row& row) { return row.id != 2; });
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->id, 3);
  EXPECT_EQ(index.Find(u"word", [](const Row&) { return false; }), nullptr);
}

// A byte or code unit beyond ASCII is found wherever it stands: in a whole word or the tail.
TEST(Ascii, FindsNonAsciiAnywhere) {
  EXPECT_TRUE(IsAscii(std::string_view()));
  EXPECT_TRUE(IsAscii(std::string_view("seventeen letters\x7f")));
  for (size_t at = 0; at < 19; ++at) {
    std::string text(19, 'a');
    text[at] = '\x80';
    EXPECT_FALSE(IsAscii(text)) << at;
    std::u16string wide(19, u'a');
    wide[at] = at % 2 ? u'\u0080' : u'\u0100';
    EXPECT_FALSE(IsAscii(wide)) << at;
  }
  EXPECT_TRUE(IsAscii(std::u16string_view(u"nine char\u007f")));
}

TEST(Endian, StoresAndLoadsBothOrders) {
  std::vector<uint8_t> out;
  AppendLE32(out, 0x11223344);
  AppendBE32(out, 0x11223344);
  AppendLE16(out, 0xA1B2);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x11, 0x22, 0x33, 0x44, 0xB2, 0xA1}));
  EXPECT_EQ(LoadLE32(out.data()), 0x11223344u);
  EXPECT_EQ(LoadBE32(out.data() + 4), 0x11223344u);
  uint8_t b[8];
  StoreLE64(b, 0x0102030405060708ull);
  EXPECT_EQ(LoadLE64(b), 0x0102030405060708ull);
  StoreBE64(b, 0x0102030405060708ull);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(LoadBE64(b), 0x0102030405060708ull);
}

TEST(ByteCursor, NeverReadsPastTheEndAndKeepsItsPlaceOnFailure) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  ByteCursor cur(bytes, sizeof bytes);
  uint16_t v16 = 0;
  ASSERT_TRUE(cur.ReadLE16(&v16));
  EXPECT_EQ(v16, 0x0201);
  uint32_t v32 = 7;
  EXPECT_FALSE(cur.ReadLE32(&v32));  // only three bytes left
  EXPECT_EQ(v32, 7u);
  EXPECT_EQ(cur.Position(), 2u);
  std::span<const uint8_t> taken;
  EXPECT_FALSE(cur.Take(SIZE_MAX, &taken));  // a huge length does not wrap
  EXPECT_FALSE(cur.Skip(4));
  ASSERT_TRUE(cur.Take(3, &taken));
  EXPECT_EQ(taken[2], 5);
  EXPECT_TRUE(cur.AtEnd());
  uint8_t b;
  EXPECT_FALSE(cur.ReadU8(&b));
  EXPECT_FALSE(cur.Seek(6));
  EXPECT_TRUE(cur.Seek(5));
}

TEST(Checked, RefusesWrapAround) {
  uint32_t u = 0;
  EXPECT_TRUE(CheckedAdd<uint32_t>(0xFFFFFFFE, 1, &u));
  EXPECT_FALSE(CheckedAdd<uint32_t>(0xFFFFFFFF, 1, &u));
  size_t s = 0;
  EXPECT_FALSE(CheckedMul<size_t>(SIZE_MAX / 2 + 1, 2, &s));
  EXPECT_TRUE(FitsWithin(3, 2, 5));
  EXPECT_FALSE(FitsWithin(3, 3, 5));
  EXPECT_FALSE(FitsWithin(6, 0, 5));
  EXPECT_FALSE(FitsWithin(1, SIZE_MAX, 5));
  int16_t n = 0;
  EXPECT_FALSE(CheckedCast<int16_t>(40000, &n));
  EXPECT_TRUE(CheckedCast<int16_t>(-5, &n));
  EXPECT_EQ(n, -5);
}

TEST(Owners, DescriptorClosesOnceAndMovesOwnership) {
  int raw = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(raw, 0);
  {
    UniqueFd a(raw);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a.Valid());
    EXPECT_EQ(b.Get(), raw);
  }
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);  // closed by the owner
  UniqueMalloc<char> p(static_cast<char*>(std::malloc(16)));
  EXPECT_NE(p.get(), nullptr);
}

}  // namespace
}  // namespace support
