// Display masks of displayformat: numeric patterns (# and 0 with group and decimal
// separators) read by a state machine, and character patterns (X) that place the value's
// characters between fixed ones.
#include <string>

#include "report/engine/rep_expr.h"

namespace {

// States of the numeric pattern: before it, after the first "#", after the group
// separator, in the integer placeholders, after the "0" that closes them, after the decimal
// separator, in the decimal placeholders, after the number.
enum class S { k0, k1, k2, k3, k3Zero, k4, k5, k6 };

bool IsPlaceholder(char16_t c) { return c == u'#' || c == u'0'; }

}  // namespace

std::u16string CRepExpr::FormatNumber(std::u16string_view value, std::u16string_view group,
                                      std::u16string_view decimal, int group_size,
                                      int minimum_decimals, int optional_decimals) {
  const size_t point = value.find(u'.');
  std::u16string integer(value.substr(0, point));
  const std::u16string_view fraction =
      point == std::u16string_view::npos ? std::u16string_view() : value.substr(point + 1);
  if (group_size > 0) {
    const long limit = integer.find(u'-') != std::u16string::npos ? 1 : 0;
    for (long pos = static_cast<long>(integer.size()) - group_size; pos > limit;
         pos -= group_size) {
      integer.insert(static_cast<size_t>(pos), group);
    }
  }
  std::u16string decimals;
  for (int i = 0; i < minimum_decimals + optional_decimals; ++i)
    decimals.push_back(static_cast<size_t>(i) < fraction.size() ? fraction[static_cast<size_t>(i)]
                                                                : u'0');
  while (static_cast<int>(decimals.size()) > minimum_decimals && !decimals.empty() &&
         decimals.back() == u'0')
    decimals.pop_back();
  if (!decimals.empty()) integer += std::u16string(decimal) + decimals;
  return integer;
}

std::u16string CRepExpr::FormatMask(std::u16string_view value, std::u16string_view mask) {
  if (value.empty()) return {};
  std::u16string out, group, decimal;
  int group_size = 0, minimum = 0, optional = 0;
  bool numeric = false, character = false;
  size_t next_char = 0;
  S state = S::k0;
  auto emit = [&] {
    out += FormatNumber(value, group, decimal, group_size, minimum, optional);
    state = S::k6;
  };
  for (size_t i = 0; i < mask.size(); ++i) {
    char16_t c = mask[i];
    bool literal = false;
    if (c == u'!') {
      if (i + 1 >= mask.size()) break;  // nothing to escape: the "!" adds nothing
      c = mask[++i];
      literal = true;
    }
    if (!literal && c == u'X') {
      if (numeric) return {};
      character = true;
      if (next_char < value.size()) out.push_back(value[next_char++]);
      continue;
    }
    const bool placeholder = !literal && IsPlaceholder(c);
    if (placeholder) {
      if (character) return {};
      numeric = true;
    }
    const bool last = i + 1 == mask.size();
    switch (state) {
      case S::k0:
        if (!placeholder) {
          out.push_back(c);
        } else if (c == u'#') {
          state = S::k1;
        } else {
          return {};
        }
        break;
      case S::k1:
        if (!placeholder) {
          group = std::u16string(1, c);
          state = S::k2;
        } else if (c == u'#') {
          state = S::k3;
        } else {
          return {};
        }
        break;
      case S::k2:
        if (c != u'#' || !placeholder) return {};
        ++group_size;
        state = S::k3;
        break;
      case S::k3:
        if (!placeholder) {
          decimal = std::u16string(1, c);
          state = S::k4;
        } else if (c == u'#') {
          if (group.empty()) {
            emit();
          } else {
            ++group_size;
          }
        } else {
          ++group_size;
          state = S::k3Zero;
        }
        break;
      case S::k3Zero:
        // After the "0" that closes the integer digits, an ordinary character followed by a
        // placeholder is the decimal separator ("#,##0.00"); anything else follows the
        // number.
        if (!placeholder && i + 1 < mask.size() && IsPlaceholder(mask[i + 1])) {
          decimal = std::u16string(1, c);
          state = S::k4;
        } else {
          emit();
          if (placeholder) return {};
          out.push_back(c);
        }
        break;
      case S::k4:
        if (!placeholder) return {};
        (c == u'#' ? optional : minimum)++;
        state = S::k5;
        break;
      case S::k5:
        if (placeholder) {
          (c == u'#' ? optional : minimum)++;
          if (last) emit();
        } else {
          emit();
          out.push_back(c);
        }
        break;
      case S::k6:
        if (placeholder) return {};
        out.push_back(c);
        break;
    }
  }
  if (state == S::k3Zero) emit();
  if (state != S::k0 && state != S::k6) return {};
  return out;
}
