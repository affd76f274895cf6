// The page call reader: a tokenizer that knows comments, texts, numbers and brackets, and a
// statement splitter that ends a statement at ";" or at the "}" that closes a top-level
// block (a function body, a try block), or at a line break after a call's ")". Each
// statement is then matched against the one shape that is kept.
#include "platform/script/page_calls.h"

#include <cmath>
#include <cstdlib>

#include "support/ascii.h"

namespace plat::script {

namespace {

struct Token {
  enum Kind { kEnd, kName, kNumber, kText, kPunct, kBad } kind = kEnd;
  std::u16string text;  // name, text value, or the punctuation character
  double number = 0;
  int line = 1;
  bool line_before = false;  // a line break stands between this token and the one before
};

bool IsNameStart(char16_t c) { return support::IsAlpha(c) || c == u'_' || c == u'$' || c >= 0x80; }
bool IsNamePart(char16_t c) { return IsNameStart(c) || support::IsDigit(c); }

class Tokenizer {
 public:
  explicit Tokenizer(std::u16string_view text) : text_(text) {}

  Token Next() {
    bool line_before = SkipSpace();
    Token t;
    t.line = line_;
    t.line_before = line_before;
    if (pos_ >= text_.size()) return t;
    char16_t c = text_[pos_];
    if (IsNameStart(c)) {
      t.kind = Token::kName;
      while (pos_ < text_.size() && IsNamePart(text_[pos_])) t.text.push_back(text_[pos_++]);
    } else if (support::IsDigit(c) || (c == u'.' && support::IsDigit(Peek(1)))) {
      ReadNumber(&t);
    } else if (c == u'\'' || c == u'"') {
      ReadText(&t);
    } else {
      t.kind = Token::kPunct;
      t.text.push_back(c);
      ++pos_;
    }
    return t;
  }

 private:
  char16_t Peek(size_t ahead) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : 0;
  }

  // Skips blanks, line breaks and comments; answers whether a line break was among them.
  bool SkipSpace() {
    bool line_break = false;
    while (pos_ < text_.size()) {
      char16_t c = text_[pos_];
      if (c == u'\n') {
        ++line_;
        line_break = true;
        ++pos_;
      } else if (c == u' ' || c == u'\t' || c == u'\r' || c == 0xFEFF || c == 0xA0) {
        ++pos_;
      } else if (c == u'/' && Peek(1) == u'/') {
        while (pos_ < text_.size() && text_[pos_] != u'\n') ++pos_;
      } else if (c == u'/' && Peek(1) == u'*') {
        pos_ += 2;
        while (pos_ < text_.size() && !(text_[pos_] == u'*' && Peek(1) == u'/')) {
          if (text_[pos_] == u'\n') {
            ++line_;
            line_break = true;
          }
          ++pos_;
        }
        pos_ = pos_ < text_.size() ? pos_ + 2 : pos_;
      } else if (c == u'<' && text_.substr(pos_, 4) == u"<!--") {
        pos_ += 4;  // the old hiding of script from browsers without script
      } else if (c == u'-' && text_.substr(pos_, 3) == u"-->") {
        pos_ += 3;
      } else {
        break;
      }
    }
    return line_break;
  }

  void ReadNumber(Token* t) {
    size_t start = pos_;
    while (pos_ < text_.size() && (support::IsDigit(text_[pos_]) || text_[pos_] == u'.' ||
                                   text_[pos_] == u'e' || text_[pos_] == u'E' ||
                                   ((text_[pos_] == u'+' || text_[pos_] == u'-') &&
                                    (text_[pos_ - 1] == u'e' || text_[pos_ - 1] == u'E')))) {
      ++pos_;
    }
    std::string digits(text_.begin() + static_cast<std::ptrdiff_t>(start),
                       text_.begin() + static_cast<std::ptrdiff_t>(pos_));
    char* end = nullptr;
    t->number = std::strtod(digits.c_str(), &end);
    t->kind = end && *end == 0 && std::isfinite(t->number) ? Token::kNumber : Token::kBad;
    if (pos_ < text_.size() && IsNamePart(text_[pos_])) t->kind = Token::kBad;  // 0x1F, 1px
  }

  static int HexValue(char16_t c) {
    if (support::IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // \xHH and \uHHHH: the value, or -1 when the digits are not there.
  int ReadHex(int digits) {
    int value = 0;
    for (int i = 0; i < digits; ++i) {
      int d = HexValue(Peek(static_cast<size_t>(i)));
      if (d < 0) return -1;
      value = value * 16 + d;
    }
    pos_ += static_cast<size_t>(digits);
    return value;
  }

  void ReadText(Token* t) {
    const char16_t quote = text_[pos_++];
    t->kind = Token::kText;
    while (true) {
      if (pos_ >= text_.size() || text_[pos_] == u'\n') {
        t->kind = Token::kBad;  // unterminated: the statement is not kept
        return;
      }
      char16_t c = text_[pos_++];
      if (c == quote) return;
      if (c == u'\\' && pos_ < text_.size()) {
        char16_t e = text_[pos_++];
        int value = e;
        switch (e) {
          case u'n':
            value = u'\n';
            break;
          case u'r':
            value = u'\r';
            break;
          case u't':
            value = u'\t';
            break;
          case u'b':
            value = u'\b';
            break;
          case u'f':
            value = u'\f';
            break;
          case u'v':
            value = u'\v';
            break;
          case u'0':
            value = 0;
            break;
          case u'x':
            value = ReadHex(2);
            break;
          case u'u':
            value = ReadHex(4);
            break;
          case u'\n':
            ++line_;
            continue;  // a continued line
          default:
            break;
        }
        if (value < 0) t->kind = Token::kBad;
        c = static_cast<char16_t>(value < 0 ? 0 : value);
      }
      if (t->text.size() >= kMaxPageCallText) {
        t->kind = Token::kBad;  // kept reading to its end, but not kept
        continue;
      }
      t->text.push_back(c);
    }
  }

  std::u16string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

bool IsPunct(const Token& t, char16_t c) {
  return t.kind == Token::kPunct && t.text.size() == 1 && t.text[0] == c;
}

bool Literal(const std::vector<Token>& s, size_t* i, CComVariant* out) {
  bool negative = false;
  if (*i < s.size() && (IsPunct(s[*i], u'-') || IsPunct(s[*i], u'+'))) {
    negative = IsPunct(s[*i], u'-');
    ++*i;
  }
  if (*i >= s.size()) return false;
  const Token& t = s[(*i)++];
  if (t.kind == Token::kNumber) {
    double v = negative ? -t.number : t.number;
    if (v == std::floor(v) && v >= -2147483648.0 && v <= 2147483647.0) {
      *out = CComVariant(static_cast<LONG>(v));
    } else {
      out->vt = VT_R8;
      out->dblVal = v;
    }
    return true;
  }
  if (negative) return false;
  if (t.kind == Token::kText) {
    *out = CComVariant(std::u16string_view(t.text));
    return true;
  }
  if (t.kind != Token::kName) return false;
  if (t.text == u"true" || t.text == u"false") {
    out->vt = VT_BOOL;
    out->boolVal = t.text == u"true" ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
  }
  if (t.text == u"null") {
    out->vt = VT_NULL;
    return true;
  }
  return false;
}

// Matches one statement: [var] [NAME =] OBJECT.MEMBER(LITERALS) [;].
bool MatchCall(const std::vector<Token>& s, PageCall* call) {
  size_t i = 0;
  auto name_at = [&](size_t k) { return k < s.size() && s[k].kind == Token::kName; };
  if (name_at(i) && s[i].text == u"var" && name_at(i + 1) && i + 2 < s.size() &&
      IsPunct(s[i + 2], u'=')) {
    ++i;
  }
  if (name_at(i) && i + 1 < s.size() && IsPunct(s[i + 1], u'=')) {
    call->result = s[i].text;
    i += 2;
  }
  if (!name_at(i) || i + 3 >= s.size() || !IsPunct(s[i + 1], u'.') || !name_at(i + 2) ||
      !IsPunct(s[i + 3], u'(')) {
    return false;
  }
  call->line = s[0].line;
  call->object = s[i].text;
  call->member = s[i + 2].text;
  i += 4;
  if (i < s.size() && IsPunct(s[i], u')')) {
    ++i;
  } else {
    while (true) {
      CComVariant arg;
      if (!Literal(s, &i, &arg)) return false;
      if (call->args.size() >= kMaxPageCallArgs) return false;
      call->args.push_back(std::move(arg));
      if (i < s.size() && IsPunct(s[i], u',')) {
        ++i;
        continue;
      }
      if (i < s.size() && IsPunct(s[i], u')')) {
        ++i;
        break;
      }
      return false;
    }
  }
  if (i < s.size() && IsPunct(s[i], u';')) ++i;
  return i == s.size();
}

}  // namespace

PageCalls ReadPageCalls(std::u16string_view text) {
  // The longest statement that can be a kept call; longer ones are only counted, so memory
  // stays small whatever the text holds.
  constexpr size_t kMaxCallTokens = 8 + 3 * kMaxPageCallArgs;
  PageCalls out;
  Tokenizer tokens(text);
  std::vector<Token> statement;
  bool overlong = false;
  bool last_closes_call = false;
  int depth = 0;
  auto finish = [&] {
    if (statement.empty() && !overlong) return;
    bool only_semicolon = statement.size() == 1 && IsPunct(statement[0], u';') && !overlong;
    PageCall call;
    if (!only_semicolon) {
      if (!overlong && out.calls.size() < kMaxPageCalls && MatchCall(statement, &call)) {
        out.calls.push_back(std::move(call));
      } else {
        ++out.skipped;
      }
    }
    statement.clear();
    overlong = false;
  };
  for (Token t = tokens.Next(); t.kind != Token::kEnd; t = tokens.Next()) {
    // A line break after a top-level call's ")" ends it when the next line starts anew.
    if (depth == 0 && t.line_before && last_closes_call && t.kind == Token::kName) finish();
    last_closes_call = IsPunct(t, u')');
    if (statement.size() < kMaxCallTokens) {
      statement.push_back(t);
    } else {
      overlong = true;
    }
    if (t.kind != Token::kPunct) continue;
    char16_t c = t.text[0];
    if (c == u'(' || c == u'[' || c == u'{') {
      ++depth;
    } else if (c == u')' || c == u']' || c == u'}') {
      if (depth > 0) --depth;
      if (c == u'}' && depth == 0) finish();
    } else if (c == u';' && depth == 0) {
      finish();
    }
  }
  finish();
  return out;
}

}  // namespace plat::script
