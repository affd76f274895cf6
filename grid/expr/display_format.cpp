// Display-format patterns, read once from left to right with a state: 0 start, 1 after the
// first "#", 2 after the group separator, 3 in the group digits, 4 after the decimal point,
// 5 in the decimals, 6 number written.
#include "grid/expr/display_format.h"

namespace {

enum class Kind { kNone, kText, kNumber };

}  // namespace

std::u16string FormatNumberPattern(std::u16string_view value, std::u16string_view group,
                                   std::u16string_view point, int group_size, int required,
                                   int optional) {
  const size_t dot = value.find(u'.');
  std::u16string_view integer = value.substr(0, dot);
  std::u16string_view fraction =
      dot == std::u16string_view::npos ? std::u16string_view{} : value.substr(dot + 1);
  std::u16string out;
  out.reserve(value.size() * 2 + point.size());
  if (!integer.empty() && integer[0] == u'-') {
    out.push_back(u'-');
    integer.remove_prefix(1);
  }
  for (size_t i = 0; i < integer.size(); ++i) {
    if (group_size > 0 && i > 0 && (integer.size() - i) % group_size == 0) out += group;
    out += integer[i];
  }
  std::u16string decimals;
  const int total = required + optional;
  for (int i = 0; i < total; ++i) {
    decimals += static_cast<size_t>(i) < fraction.size() ? fraction[i] : u'0';
  }
  while (static_cast<int>(decimals.size()) > required && decimals.back() == u'0') {
    decimals.pop_back();
  }
  if (!decimals.empty()) {
    out += point;
    out += decimals;
  }
  return out;
}

std::u16string FormatDisplayText(std::u16string_view pattern, std::u16string_view value) {
  if (value.empty()) return {};
  Kind kind = Kind::kNone;
  int state = 0;
  std::u16string out, group, point;
  int group_digits = 0, required = 0, optional = 0;
  size_t read = 0;
  auto set_kind = [&](Kind k) {
    if (kind != Kind::kNone && kind != k) return false;
    kind = k;
    return true;
  };
  auto format = [&] {
    out += FormatNumberPattern(value, group, point, group.empty() ? 0 : group_digits, required,
                               optional);
    state = 6;
  };
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    bool ordinary = false;
    if (c == u'!' && i + 1 < pattern.size()) {
      c = pattern[++i];
      ordinary = true;
    }
    if (!ordinary && c == u'X') {
      if (!set_kind(Kind::kText)) return {};
      if (read < value.size()) out += value[read++];
      continue;
    }
    if (!ordinary && c == u'#') {
      if (!set_kind(Kind::kNumber)) return {};
      switch (state) {
        case 0:
          state = 1;
          break;
        case 1:
          state = 3;
          break;
        case 2:
          ++group_digits;
          state = 3;
          break;
        case 3:
          ++group_digits;
          if (group.empty()) format();
          break;
        case 4:
        case 5:
          ++optional;
          state = 5;
          if (i + 1 == pattern.size()) format();
          break;
        default:
          return {};
      }
      continue;
    }
    if (!ordinary && c == u'0') {
      if (!set_kind(Kind::kNumber)) return {};
      switch (state) {
        case 3:
          ++group_digits;
          format();
          break;
        case 4:
        case 5:
          ++required;
          state = 5;
          if (i + 1 == pattern.size()) format();
          break;
        default:
          return {};
      }
      continue;
    }
    switch (state) {
      case 1:
        group = c;
        state = 2;
        break;
      case 3:
        point = c;
        state = 4;
        break;
      case 5:
        format();
        out += c;
        break;
      case 2:
      case 4:
        return {};
      default:
        out += c;
        break;
    }
  }
  if (state != 0 && state != 6) return {};
  return out;
}
