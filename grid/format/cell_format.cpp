// The grid's number, mask and date formatters. Numbers are printed with std::to_chars in
// fixed notation, which gives the same digits as "%lf" and "%.*lf", into a buffer that holds
// the longest double (309 integer digits) with kMaxFormatDecimals decimals.
#include "grid/format/cell_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "common/colour.h"
#include "common/split.h"
#include "grid/expr/grid_values.h"
#include "support/fixed_text.h"

namespace {

// "%.*lf" of value; a negative precision prints six decimals, as printf does.
std::string PrintFixed(double value, int precision) {
  if (precision < 0) precision = 6;
  precision = std::min(precision, kMaxFormatDecimals);
  std::array<char, 512> buffer;
  char* end = support::WriteFixed(buffer.data(), buffer.data() + buffer.size(), value,
                                  precision);
  if (!end) return "0";
  return std::string(buffer.data(), end);
}

struct DecimalsRule {
  bool trim = false;
  int32_t n = 0;
};

DecimalsRule SplitCode(int32_t code) {
  DecimalsRule rule;
  rule.trim = (code & kDecimalsTrimBits) == kDecimalsTrimBits;
  rule.n = rule.trim ? static_cast<int32_t>(static_cast<uint32_t>(code) & 0x8000FFFFu) : code;
  return rule;
}

// Steps 6 to 8: fraction cut to n digits (trimmed on request), the integer part grouped by
// threes, then "," and "." swapped for the grid's separators, written once into the result.
std::u16string Finish(std::string_view printed, int n, bool trim, NumberSeparators seps) {
  n = std::min(n, kMaxFormatDecimals);
  const size_t point = printed.find('.');
  const std::string_view integer = printed.substr(0, point);
  std::array<char, kMaxFormatDecimals + 1> fraction;
  size_t fraction_size = 0;
  if (n > 0) {
    if (point != std::string_view::npos) {
      const std::string_view digits = printed.substr(point + 1, static_cast<size_t>(n));
      fraction[0] = '.';
      std::copy(digits.begin(), digits.end(), fraction.begin() + 1);
      std::fill(fraction.begin() + 1 + digits.size(), fraction.begin() + 1 + n, '0');
      fraction_size = static_cast<size_t>(n) + 1;
      if (trim) {
        while (fraction_size > 1 && fraction[fraction_size - 1] == '0') --fraction_size;
        if (fraction_size == 1) fraction_size = 0;
      }
    } else if (!trim) {
      fraction[0] = '.';
      std::fill(fraction.begin() + 1, fraction.begin() + 1 + n, '0');
      fraction_size = static_cast<size_t>(n) + 1;
    }
  }
  const char16_t thousand = seps.thousand ? seps.thousand : u',';
  const char16_t decimal = seps.decimal ? seps.decimal : u'.';
  auto put = [&](std::u16string& out, char c) {
    out += c == ',' ? thousand : c == '.' ? decimal : static_cast<char16_t>(c);
  };
  const size_t digits_start = (!integer.empty() && integer[0] == '-') ? 1 : 0;
  const size_t digits = integer.size() - digits_start;
  std::u16string out;
  out.reserve(integer.size() + digits / 3 + fraction_size + 1);
  for (size_t i = 0; i < digits_start; ++i) put(out, integer[i]);
  for (size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) out += thousand;
    put(out, integer[digits_start + i]);
  }
  if (out.empty()) out = u"0";
  for (size_t i = 0; i < fraction_size; ++i) put(out, fraction[i]);
  return out;
}

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

std::u16string FormatDouble(double value, int32_t code, int mode, NumberSeparators separators) {
  DecimalsRule rule = SplitCode(code);
  if (rule.n < 0) return Widen(PrintFixed(value, 6));
  int32_t n = rule.n;
  if (n >= 100) {
    // Round half away from zero at i decimals. Codes that are not multiples of 100 round
    // at the same i (the integer quotient); i stops at the longest fraction printed.
    int32_t i = std::min(n / 100 - 1, kMaxFormatDecimals);
    double scaled = value;
    for (int32_t k = 0; k < i; ++k) scaled *= 10.0;
    double magnitude = std::fabs(scaled);
    magnitude =
        (magnitude - std::trunc(magnitude) >= 0.5) ? std::ceil(magnitude) : std::floor(magnitude);
    scaled = std::signbit(scaled) ? -magnitude : magnitude;
    for (int32_t k = 0; k < i; ++k) scaled *= 0.1;
    value = scaled;
    n = i;
  }
  if (n == 0) {
    // The integer part, truncated toward zero; magnitudes past 64 bits print all their
    // digits the same way.
    double whole = std::trunc(std::fabs(value));
    std::string text = PrintFixed(whole, 0);
    if (value < 0 && whole != 0) text.insert(0, "-");
    return Finish(text, 0, rule.trim, separators);
  }
  int precision;
  if (mode == kPrecisionExact) {
    precision = n;
  } else if (mode == kPrecisionOneMore && !rule.trim) {
    precision = n + 1;
  } else {
    // The other modes print kPrecisionExact - mode decimals. A mode comes from the page, so
    // it is checked first: one past 128 prints as a negative precision always did (six
    // decimals), and one far below 0 cannot overflow the difference.
    precision = mode > kPrecisionExact ? -1
                : mode < 0             ? kMaxFormatDecimals
                                       : kPrecisionExact - mode;
  }
  if (precision > kMaxFormatDecimals) precision = kMaxFormatDecimals;
  return Finish(PrintFixed(value, precision), n, rule.trim, separators);
}

std::u16string FormatInt64(int64_t value, int32_t code, NumberSeparators separators) {
  DecimalsRule rule = SplitCode(code);
  if (rule.n < 0) return Widen(PrintFixed(static_cast<double>(value), 6));
  int32_t n = rule.n >= 100 ? rule.n / 100 - 1 : rule.n;  // nothing to round
  std::array<char, 24> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  (void)ec;
  return Finish(std::string(buffer.data(), end), n, rule.trim, separators);
}

std::u16string ApplyDisplayMask(std::u16string_view text, std::u16string_view mask,
                                bool part_mask) {
  if (text.empty()) return {};
  if (mask.empty()) return std::u16string(text);
  std::u16string out(mask);
  size_t read = 0;
  for (char16_t& c : out) {
    switch (c) {
      case u'@':
      case u'X':
        c = read < text.size() ? text[read++] : u' ';
        break;
      case u' ':
      case u'_':
        c = u' ';
        break;
      case u'*':
        if (part_mask) {
          if (read < text.size()) {
            ++read;
          } else {
            c = u' ';
          }
        }
        break;
      default:
        break;
    }
  }
  return out;
}

namespace {

constexpr size_t kDateLength = 8;

int DatePart(char16_t letter) {
  switch (letter) {
    case u'Y':
      return 0;
    case u'M':
      return 1;
    case u'D':
      return 2;
    default:
      return -1;
  }
}

}  // namespace

std::u16string ReorderDateText(std::u16string_view text, std::u16string_view pattern,
                               std::u16string_view order, bool drop_literals) {
  if (text.size() != kDateLength || order.size() != kDateLength) return {};
  std::u16string parts[3];
  for (size_t i = 0; i < kDateLength; ++i) {
    int part = DatePart(order[i]);
    if (part >= 0) parts[part] += text[i];
  }
  size_t taken[3] = {0, 0, 0};
  std::u16string out;
  for (char16_t c : pattern) {
    int part = DatePart(c);
    if (part >= 0) {
      if (taken[part] < parts[part].size()) out += parts[part][taken[part]++];
    } else if (!drop_literals) {
      out += c;
    }
  }
  return out;
}

std::u16string NormalizeDateText(std::u16string_view typed, std::u16string_view pattern,
                                 std::u16string_view order) {
  if (typed.size() != kDateLength || order.size() != kDateLength) return {};
  std::u16string parts[3];
  size_t read = 0;
  for (char16_t c : pattern) {
    int part = DatePart(c);
    if (part < 0) continue;
    if (read < typed.size()) parts[part] += typed[read++];
  }
  size_t taken[3] = {0, 0, 0};
  std::u16string out;
  for (char16_t c : order) {
    int part = DatePart(c);
    if (part < 0) continue;
    if (taken[part] < parts[part].size()) out += parts[part][taken[part]++];
  }
  return out;
}

namespace {

constexpr int32_t kMaxSuppressGroup = 9999;

std::u16string_view TrimBlanks(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

}  // namespace

std::vector<SuppressLineRecord> ParseSuppressLines(std::u16string_view text) {
  std::vector<SuppressLineRecord> lines;
  std::u16string copy(text);
  CStrArray items;
  SplitStringW(copy.c_str(), items, u";", 0, true, true, false);
  for (int i = 0; i < items.GetCount(); ++i) {
    std::u16string item = items[i] ? items[i] : u"";
    CStrArray parts;
    SplitStringW(item.c_str(), parts, u",", 0, true, true, false);
    if (parts.GetCount() < 3) break;
    auto text_of = [&](int k) { return std::u16string_view(parts[k] ? parts[k] : u""); };
    SuppressLineRecord record;
    record.group = LeadingInt(text_of(0));
    if (record.group < 1 || record.group > kMaxSuppressGroup) continue;
    record.thickness = LeadingInt(text_of(1));
    if (record.thickness < 1 || record.thickness > 3) record.thickness = 1;
    std::u16string colour(TrimBlanks(text_of(2)));
    record.colour = static_cast<COLORREF>(ParseColorStrict(colour.c_str(), 1));
    lines.push_back(record);
  }
  return lines;
}
