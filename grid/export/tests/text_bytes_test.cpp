// The text export's byte writer against plain forms of it: the ASCII copy against a copy
// character by character into a string, at every place around the block's growth and over a
// long run that crosses every growth step, and the short number texts against the variant's
// conversion to text.
#include "grid/export/text_bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "platform/com/variant.h"
#include "platform/sys/utf8.h"

namespace {

using gridexport::AppendAscii;
using gridexport::ByteBlock;

// The plain form: the text's characters as bytes when all are ASCII, else nothing.
bool PlainAscii(std::string* out, std::u16string_view text) {
  for (char16_t ch : text) {
    if (ch >= 0x80) return false;
  }
  for (char16_t ch : text) *out += static_cast<char>(ch);
  return true;
}

// A text in a heap block of exactly its length and its zero: a read past the zero is one the
// sanitizer reports.
struct ExactText {
  explicit ExactText(std::u16string_view text) : chars(new char16_t[text.size() + 1]) {
    std::memcpy(chars.get(), text.data(), text.size() * sizeof(char16_t));
    chars[text.size()] = 0;
  }
  std::unique_ptr<char16_t[]> chars;
};

// Every ASCII character but the zero, in turn.
std::u16string Letters(size_t length) {
  std::u16string text(length, u' ');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(1 + i % 127);
  return text;
}

// Every length across the sixteen-character steps, ASCII or with one character beyond it at
// either end or either side of a step of four, eight or sixteen, written when the block has each
// count of bytes left from none to more than the text needs: the bytes before stay and the text's
// bytes follow them, or nothing is kept.
TEST(TextBytes, AsciiCopyAtEveryPlaceAroundGrowth) {
  constexpr size_t kLead = 40;  // bytes in the block before the text
  std::vector<size_t> lengths = {100, 131};
  for (size_t length = 0; length <= 50; ++length) lengths.push_back(length);
  for (size_t length : lengths) {
    std::vector<std::u16string> texts = {Letters(length)};
    for (size_t at : {size_t{0}, size_t{3}, size_t{7}, size_t{8}, size_t{15}, size_t{16},
                      size_t{31}, size_t{32}, length - 1}) {
      if (at >= length) continue;
      texts.push_back(Letters(length));
      texts.back()[at] = at % 2 ? u'\u0080' : u'\uAC00';
    }
    for (const std::u16string& text : texts) {
      const ExactText exact(text);
      for (size_t left = 0; left <= length + 1; ++left) {
        ByteBlock block;
        char* const at = block.Extend(kLead + left);
        for (size_t i = 0; i < kLead; ++i) at[i] = static_cast<char>('a' + i % 26);
        block.Keep(at + kLead);
        std::string want(block.View());
        const bool plain = PlainAscii(&want, text);
        ASSERT_EQ(AppendAscii(&block, exact.chars.get()), plain) << length << " " << left;
        ASSERT_EQ(block.View(), want) << "length " << length << ", " << left << " bytes left";
      }
    }
  }
}

// A long run of random cells and delimiters into one block against the same run written
// plainly: the block grows through every step up to the megabyte at which the export flushes
// it, is flushed, and is written into again in the room it kept.
TEST(TextBytes, AsciiCopyOverALongRun) {
  std::mt19937 random(7);
  ByteBlock block;
  std::string want;
  bool flushed = false;
  while (!flushed || block.size() < (size_t{1} << 17)) {
    std::u16string text = Letters(random() % 140);
    if (random() % 8 == 0 && !text.empty()) text[random() % text.size()] = u'\u00E9';
    const ExactText exact(text);
    const bool plain = PlainAscii(&want, text);
    ASSERT_EQ(AppendAscii(&block, exact.chars.get()), plain);
    const std::string_view delimiter = random() % 2 ? "\t" : "\r\n";
    block.Append(delimiter);
    want += delimiter;
    if (!flushed && block.size() >= (size_t{1} << 20)) {
      ASSERT_EQ(block.View(), want);
      block.Clear();
      want.clear();
      flushed = true;
    }
  }
  EXPECT_EQ(block.View(), want);
  EXPECT_GE(block.room(), size_t{1} << 20);
}

// The digits written straight into the block are those of the variant's conversion to text,
// for amounts of up to four decimals, whole numbers and doubles of any bits; the others are
// left to the conversion.
TEST(TextBytes, ShortNumberTextsEqualTheConversion) {
  std::mt19937_64 random(11);
  int written = 0;
  constexpr int kCount = 40000;
  for (int i = 0; i < kCount; ++i) {
    double value = 0;
    switch (i % 4) {
      case 0:
        value = static_cast<double>(static_cast<int64_t>(random() % 2000000000000000) -
                                    1000000000000000) /
                10000;
        break;
      case 1:
        value = static_cast<double>(static_cast<int64_t>(random()) >> (random() % 64));
        break;
      case 2:
        value = std::bit_cast<double>(random());
        break;
      default:
        value =
            static_cast<double>(random() % 100000000) / static_cast<double>(1 + random() % 1000);
        break;
    }
    char bytes[32];
    char16_t wide[32];
    const char* end = gridexport::ShortDoubleText(value, bytes);
    const char16_t* wide_end = gridexport::ShortDoubleText(value, wide);
    ASSERT_EQ(end == nullptr, wide_end == nullptr);
    if (!end) continue;
    ++written;
    const std::string want = plat::utf8::FromUtf16(plat::NumberToText(value));
    ASSERT_EQ(std::string(bytes, static_cast<size_t>(end - bytes)), want) << value;
    ASSERT_EQ(std::u16string(wide, static_cast<size_t>(wide_end - wide)), plat::utf8::ToUtf16(want))
        << value;
  }
  EXPECT_GT(written, kCount / 3);
}

}  // namespace
