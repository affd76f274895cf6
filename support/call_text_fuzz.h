// Structure-aware inputs for the fuzz targets of expression languages with calls: the bytes
// are read as choices that build an expression text. A call takes a function name from the
// language's list and zero to more arguments than any function takes (some of them empty); an
// argument is again a call (to a bounded depth), an atom (a number, a text, a name in the
// language's own syntax), two arguments joined by an operator, a group in parentheses or a
// negated argument. Once the bytes run out every choice is 0, so every input ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace support {

struct CallLanguage {
  std::vector<std::u16string_view> functions;
  std::vector<std::u16string_view> atoms;
  std::vector<std::u16string_view> operators;  // binary, written with blanks around
  std::u16string_view negation = u"-";
  std::u16string_view open = u"(";
  std::u16string_view close = u")";
  std::u16string_view separator = u",";
  size_t max_args = 8;  // more than any function of the language takes
  int max_depth = 6;
};

class CallTextBuilder {
 public:
  CallTextBuilder(const CallLanguage& language, const uint8_t* data, size_t size)
      : lang_(language), data_(data), size_(size) {}

  // The whole text: one or more expressions joined by operators.
  std::u16string Build() {
    std::u16string out;
    Expression(&out, 0);
    while (pos_ < size_ && Next() % 4 == 0 && !lang_.operators.empty()) {
      Operator(&out);
      Expression(&out, 0);
    }
    return out;
  }

 private:
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

  template <typename T>
  std::u16string_view Pick(const std::vector<T>& list) {
    return list.empty() ? std::u16string_view() : std::u16string_view(list[Next() % list.size()]);
  }

  void Operator(std::u16string* out) {
    *out += u' ';
    *out += Pick(lang_.operators);
    *out += u' ';
  }

  void Call(std::u16string* out, int depth) {
    const uint8_t spelling = Next();
    std::u16string_view name = Pick(lang_.functions);
    // Names are also tried in other case and cut short (some languages take a prefix).
    std::u16string written(name);
    if (spelling & 1)
      for (char16_t& c : written)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) c = static_cast<char16_t>(c ^ 0x20);
    if ((spelling & 6) == 6 && written.size() > 4) written.resize(4);
    *out += written;
    *out += lang_.open;
    const size_t count = Next() % (lang_.max_args + 1);
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) *out += lang_.separator;
      if (Next() % 8 == 0) continue;  // an empty argument
      Expression(out, depth + 1);
    }
    if (Next() % 16 != 0) *out += lang_.close;  // now and then the list is left open
  }

  void Expression(std::u16string* out, int depth) {
    const uint8_t kind = Next();
    if (depth >= lang_.max_depth) {
      *out += Pick(lang_.atoms);
      return;
    }
    switch (kind % 6) {
      case 0:
      case 1:
        Call(out, depth);
        break;
      case 2:
        *out += Pick(lang_.atoms);
        break;
      case 3:
        Expression(out, depth + 1);
        Operator(out);
        Expression(out, depth + 1);
        break;
      case 4:
        *out += lang_.open;
        Expression(out, depth + 1);
        *out += lang_.close;
        break;
      default:
        *out += lang_.negation;
        Expression(out, depth + 1);
        break;
    }
  }

  const CallLanguage& lang_;
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace support
