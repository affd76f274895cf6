// The statement reader: a cursor over the text that knows lines, continuations and
// comments, and a small recursive descent over call statements with literal arguments.
#include "platform/script/statement_reader.h"
#include "support/ascii.h"

#include <string>

#include "platform/com/dispatch.h"

namespace plat::script {

namespace {

constexpr bool IsLetter(char16_t c) { return support::IsAlpha(c); }
using support::IsBlank;
using support::IsDigit;
bool IsNewline(char16_t c) { return c == u'\r' || c == u'\n'; }

std::u16string Number(int n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

class Reader {
 public:
  explicit Reader(std::u16string_view text) : text_(text) {}

  bool ReadAll(std::vector<Statement>* out) {
    while (true) {
      SkipBlanks();
      if (AtEnd()) return true;
      char16_t c = Peek();
      if (IsNewline(c)) {
        TakeNewline();
        continue;
      }
      if (c == u':') {
        ++pos_;
        continue;
      }
      if (c == u'\'') {
        SkipComment();
        continue;
      }
      Statement s;
      if (!ReadStatement(&s)) return false;
      if (!s.name.empty()) out->push_back(std::move(s));
    }
  }

  ScriptError error;

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char16_t Peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : 0;
  }
  void TakeNewline() {
    if (Peek() == u'\r' && Peek(1) == u'\n') ++pos_;
    ++pos_;
    ++line_;
  }
  void SkipComment() {
    while (!AtEnd() && !IsNewline(Peek())) ++pos_;
  }
  // Blanks, and "_" at the end of a line, which carries the statement on to the next line.
  void SkipBlanks() {
    while (!AtEnd()) {
      char16_t c = Peek();
      if (IsBlank(c)) {
        ++pos_;
        continue;
      }
      if (c == u'_' && (pos_ == 0 || !IsIdentChar(text_[pos_ - 1]))) {
        size_t p = pos_ + 1;
        while (p < text_.size() && IsBlank(text_[p])) ++p;
        if (p >= text_.size() || IsNewline(text_[p])) {
          pos_ = p;
          if (!AtEnd()) TakeNewline();
          continue;
        }
      }
      return;
    }
  }
  static bool IsIdentChar(char16_t c) { return IsLetter(c) || IsDigit(c) || c == u'_'; }
  bool AtStatementEnd() {
    SkipBlanks();
    char16_t c = Peek();
    return AtEnd() || IsNewline(c) || c == u':' || c == u'\'';
  }
  bool Fail(std::u16string message) {
    error.line = line_;
    error.message = std::move(message);
    return false;
  }
  std::u16string ReadIdentifier() {
    std::u16string id;
    if (!IsLetter(Peek())) return id;
    while (!AtEnd() && IsIdentChar(Peek())) id += text_[pos_++];
    return id;
  }

  bool ReadStatement(Statement* s) {
    s->line = line_;
    std::u16string word = ReadIdentifier();
    if (word.empty()) return Fail(u"a statement must start with a name");
    if (EqualNoCaseAscii(word, u"rem") && (AtEnd() || IsBlank(Peek()) || IsNewline(Peek()))) {
      SkipComment();
      return true;
    }
    bool call = EqualNoCaseAscii(word, u"call");
    if (call) {
      SkipBlanks();
      word = ReadIdentifier();
      if (word.empty()) return Fail(u"Call must name a method");
    }
    if (Peek() == u'.') {
      ++pos_;
      s->object = std::move(word);
      word = ReadIdentifier();
      if (word.empty()) return Fail(u"a method name must follow \".\"");
    }
    s->name = std::move(word);
    if (Peek() == u'.') return Fail(u"only one qualifier is allowed");
    if (AtStatementEnd()) return true;
    if (Peek() == u'=') return Fail(u"assignments are not allowed");
    bool parens = Peek() == u'(';
    if (!parens && call) return Fail(u"Call needs its arguments in parentheses");
    if (parens) {
      ++pos_;
      SkipBlanks();
      if (Peek() == u')') {
        ++pos_;
      } else {
        if (!ReadArguments(s, true)) return false;
      }
    } else if (!ReadArguments(s, false)) {
      return false;
    }
    if (!AtStatementEnd()) return Fail(u"unexpected text after the arguments");
    return true;
  }

  bool ReadArguments(Statement* s, bool parens) {
    while (true) {
      CComVariant value;
      if (!ReadExpression(&value)) return false;
      s->args.push_back(std::move(value));
      SkipBlanks();
      if (Peek() == u',') {
        ++pos_;
        continue;
      }
      if (parens) {
        if (Peek() != u')') return Fail(u"\")\" expected");
        ++pos_;
      }
      return true;
    }
  }

  // A literal, or literals joined by "&" (which makes text).
  bool ReadExpression(CComVariant* out) {
    if (!ReadLiteral(out)) return false;
    SkipBlanks();
    if (Peek() != u'&') return true;
    std::u16string joined;
    if (!AppendText(*out, &joined)) return false;
    while (Peek() == u'&') {
      ++pos_;
      CComVariant next;
      if (!ReadLiteral(&next) || !AppendText(next, &joined)) return false;
      SkipBlanks();
    }
    *out = CComVariant(std::u16string_view(joined));
    return true;
  }

  bool AppendText(const CComVariant& value, std::u16string* to) {
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &value, VARIANT_ALPHABOOL, VT_BSTR))) {
      return Fail(u"a value that cannot be joined as text");
    }
    *to += BstrView(text.bstrVal);
    return true;
  }

  bool ReadLiteral(CComVariant* out) {
    SkipBlanks();
    char16_t c = Peek();
    if (c == u'"') return ReadString(out);
    if (IsDigit(c) || c == u'-' || c == u'+' || c == u'.') return ReadNumber(out);
    if (IsLetter(c)) {
      size_t start = pos_;
      std::u16string word = ReadIdentifier();
      if (EqualNoCaseAscii(word, u"true")) {
        *out = CComVariant(true);
        return true;
      }
      if (EqualNoCaseAscii(word, u"false")) {
        *out = CComVariant(false);
        return true;
      }
      pos_ = start;
      return Fail(u"only literal values are allowed as arguments, not \"" + word + u"\"");
    }
    return Fail(u"a literal value expected");
  }

  bool ReadString(CComVariant* out) {
    ++pos_;
    std::u16string s;
    while (true) {
      if (AtEnd() || IsNewline(Peek())) return Fail(u"unterminated string");
      char16_t c = text_[pos_++];
      if (c == u'"') {
        if (Peek() != u'"') break;
        ++pos_;
      }
      s += c;
    }
    *out = CComVariant(std::u16string_view(s));
    return true;
  }

  bool ReadNumber(CComVariant* out) {
    std::u16string digits;
    if (Peek() == u'-' || Peek() == u'+') digits += text_[pos_++];
    SkipBlanks();
    bool decimal = false;
    while (!AtEnd() && (IsDigit(Peek()) || Peek() == u'.')) {
      if (Peek() == u'.') {
        if (decimal) return Fail(u"a malformed number");
        decimal = true;
      }
      digits += text_[pos_++];
    }
    if (!AtEnd() && IsIdentChar(Peek())) return Fail(u"a malformed number");
    double value = 0;
    if (digits.find_first_of(u"0123456789") == std::u16string::npos ||
        FAILED(TextToNumber(digits, &value))) {
      return Fail(u"a malformed number");
    }
    if (!decimal && value >= -2147483648.0 && value <= 2147483647.0) {
      *out = CComVariant(static_cast<LONG>(value));
    } else {
      *out = CComVariant(value);
    }
    return true;
  }

  std::u16string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

std::u16string ScriptError::Text() const { return u"line " + Number(line) + u": " + message; }

bool ReadStatements(std::u16string_view text, std::vector<Statement>* out, ScriptError* error) {
  Reader reader(text);
  std::vector<Statement> statements;
  if (!reader.ReadAll(&statements)) {
    if (error) *error = reader.error;
    if (out) out->clear();
    return false;
  }
  if (out) *out = std::move(statements);
  return true;
}

bool CheckStatements(std::span<const Statement> statements, std::span<const CallSignature> table,
                     std::u16string_view object_name, ScriptError* error) {
  auto fail = [&](const Statement& s, std::u16string message) {
    if (error) *error = ScriptError{s.line, std::move(message)};
    return false;
  };
  for (const auto& s : statements) {
    if (!s.object.empty() && !EqualNoCaseAscii(s.object, object_name)) {
      return fail(s, u"unknown object \"" + s.object + u"\"");
    }
    const CallSignature* found = nullptr;
    for (const auto& sig : table) {
      if (EqualNoCaseAscii(sig.name, s.name)) found = &sig;
    }
    if (!found) return fail(s, u"\"" + s.name + u"\" cannot be called here");
    int n = static_cast<int>(s.args.size());
    if (n < found->min_args || n > found->max_args) {
      return fail(s, u"wrong number of arguments for \"" + s.name + u"\"");
    }
  }
  return true;
}

}  // namespace plat::script
