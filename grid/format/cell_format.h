// The grid's text formatters for cell values: numbers by the decimals code (rounding,
// trimming, digit grouping, the grid's separators), display masks, and the reordering of
// eight-character date texts. Painting, the in-cell editor and the exports use them through
// the grid's cell services; they read nothing but their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/types.h"

// Decimals codes: negative means no rule ("%lf"); with bits 16..30 set the fraction's
// trailing zeros are dropped and the decimals are code & 0x8000FFFF; 100 and more rounds to
// code / 100 - 1 decimals; 0..99 shows that many decimals.
constexpr int32_t kDecimalsTrimBits = 0x7FFF0000;
constexpr int32_t kDecimalsNone = -1;
// Precision modes: print exactly the decimals wanted, or one more and cut.
constexpr int kPrecisionExact = 128;
constexpr int kPrecisionOneMore = 127;
// Longest fraction printed: the formatter's working text held 127 characters, and a double
// has no more digits worth printing.
constexpr int kMaxFormatDecimals = 127;

// The separators that replace "," and "." in formatted numbers; 0 keeps the printed one
// (an empty DecimalSeparator or ThousandSeparator changes nothing).
struct NumberSeparators {
  char16_t decimal = u'.';
  char16_t thousand = u',';
};

// The number by the decimals code and precision mode (see above), grouped by threes.
std::u16string FormatDouble(double value, int32_t code, int mode, NumberSeparators separators);
// The same for a 64-bit integer: it never rounds.
std::u16string FormatInt64(int64_t value, int32_t code, NumberSeparators separators);

// The mask applied to the text: "@" and "X" take the next character (a blank when the text
// is used up), a blank and "_" give a blank, "*" stays and, with part_mask, consumes one
// character (a blank when used up); other characters stay. An empty text gives the empty
// text, an empty mask the text unchanged.
std::u16string ApplyDisplayMask(std::u16string_view text, std::u16string_view mask,
                                bool part_mask);

// An 8-character date in the order of `order` (e.g. YYYYMMDD) laid out by the pattern
// (e.g. YYYY/MM/DD); other pattern characters are copied unless drop_literals. Empty when
// the text or the order is not 8 characters long.
std::u16string ReorderDateText(std::u16string_view text, std::u16string_view pattern,
                               std::u16string_view order, bool drop_literals);
// The reverse: text typed in the pattern's order back into `order`.
std::u16string NormalizeDateText(std::u16string_view typed, std::u16string_view pattern,
                                 std::u16string_view order);

// One entry of SuppressLineExpr: under the last merged cell of a suppress group, a bar.
struct SuppressLineRecord {
  int32_t group = 0;      // the suppress number, 1..9999
  int32_t thickness = 1;  // 1..3 pixels
  COLORREF colour = 0;
};
// The SuppressLineExpr text as records: items split at ";", parts at ","; parsing stops at
// an item of fewer than three parts, and an item whose group is outside 1..9999 is skipped.
std::vector<SuppressLineRecord> ParseSuppressLines(std::u16string_view text);
