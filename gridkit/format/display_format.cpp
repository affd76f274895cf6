// The display-format picture machine (display_format.h), read once from left to right:
// S0 start, S1 after the first "#", S2 after the group separator, S3 in the group digits,
// S4 after the decimal point, S5 in the decimals, S6 number written.
#include "gridkit/format/display_format.h"

#include <optional>

namespace gridkit {

namespace {

enum class State { kS0, kS1, kS2, kS3, kS4, kS5, kS6 };
enum class Mode { kNone, kMask, kNumber };

struct Picture {
  Picture(const DisplayFormatRules& r, std::u16string_view v) : rules(r), value(v) {}

  const DisplayFormatRules& rules;
  std::u16string_view value;
  std::u16string out;
  std::optional<char16_t> group_separator;
  std::optional<char16_t> decimal_separator;
  size_t group_size = 0;
  size_t zero_decimals = 0;
  size_t hash_decimals = 0;
  Mode mode = Mode::kNone;
  size_t position = 0;
  State state = State::kS0;

  // Writes the number from the value text: grouped integer part, then the kept decimals.
  // Nothing is rounded: decimals beyond those kept are dropped.
  void WriteNumber(bool with_decimals) {
    size_t point = value.find(u'.');
    std::u16string integer(value.substr(0, point));
    std::u16string_view fraction =
        point == std::u16string_view::npos ? std::u16string_view() : value.substr(point + 1);
    if (group_size > 0 && group_separator) {
      const bool sign = rules.sign_anywhere ? integer.find(u'-') != std::u16string::npos
                                            : !integer.empty() && integer[0] == u'-';
      const size_t min_position = sign ? 1 : 0;
      size_t length = integer.size();
      for (size_t k = 1; k * group_size < length; ++k) {
        size_t at = length - k * group_size;
        if (at <= min_position) break;
        integer.insert(at, 1, *group_separator);
      }
    }
    out += integer;
    if (!with_decimals) return;
    size_t count = zero_decimals + hash_decimals;
    std::u16string decimals(fraction.substr(0, count));
    decimals.resize(count, u'0');
    while (decimals.size() > zero_decimals && decimals.back() == u'0') decimals.pop_back();
    if (!decimals.empty() && decimal_separator) {
      out += *decimal_separator;
      out += decimals;
    }
  }

  // One picture character; false when the picture fails.
  bool Step(char16_t ch, bool ordinary, bool last) {
    if (!ordinary && ch == u'X') {
      if (mode == Mode::kNumber) return false;
      mode = Mode::kMask;
      if (position < value.size()) out += value[position++];
      return true;
    }
    if (!ordinary && ch == u'#') {
      if (mode == Mode::kMask) return false;
      mode = Mode::kNumber;
      switch (state) {
        case State::kS0:
          state = State::kS1;
          return true;
        case State::kS1:
          state = State::kS3;
          return true;
        case State::kS2:
          ++group_size;
          state = State::kS3;
          return true;
        case State::kS3:
          if (!group_separator) {
            WriteNumber(false);
            ++group_size;
            state = State::kS6;
          } else {
            ++group_size;
          }
          return true;
        case State::kS4:
        case State::kS5:
          ++hash_decimals;
          state = State::kS5;
          if (last) {
            WriteNumber(true);
            state = State::kS6;
          }
          return true;
        case State::kS6:
          return false;
      }
    }
    if (!ordinary && ch == u'0') {
      if (mode == Mode::kMask) return false;
      mode = Mode::kNumber;
      switch (state) {
        case State::kS3:
          ++group_size;
          WriteNumber(false);
          state = State::kS6;
          return true;
        case State::kS4:
        case State::kS5:
          ++zero_decimals;
          state = State::kS5;
          if (last) {
            WriteNumber(true);
            state = State::kS6;
          }
          return true;
        default:
          return false;
      }
    }
    switch (state) {
      case State::kS1:
        group_separator = ch;
        state = State::kS2;
        return true;
      case State::kS3:
        decimal_separator = ch;
        state = State::kS4;
        return true;
      case State::kS5:
        WriteNumber(true);
        out += ch;
        state = State::kS6;
        return true;
      case State::kS2:
      case State::kS4:
        return false;
      case State::kS0:
      case State::kS6:
        out += ch;
        return true;
    }
    return false;
  }
};

}  // namespace

std::u16string ApplyDisplayFormat(std::u16string_view value_text, std::u16string_view picture,
                                  const DisplayFormatRules& rules) {
  if (value_text.empty()) return {};
  Picture p(rules, value_text);
  p.out.reserve(value_text.size() + picture.size() + value_text.size() / 3);
  for (size_t i = 0; i < picture.size(); ++i) {
    char16_t ch = picture[i];
    bool ordinary = false;
    if (ch == u'!' && i + 1 == picture.size()) {
      if (rules.drop_trailing_escape) break;
    } else if (ch == u'!') {
      ch = picture[++i];
      ordinary = true;
    }
    if (!p.Step(ch, ordinary, i + 1 == picture.size())) return {};
  }
  if (p.state != State::kS0 && p.state != State::kS6) return {};
  return p.out;
}

}  // namespace gridkit
