// Field expressions: unwrapping, the lexer, the grouping parse into a tree and the
// left-to-right evaluation walk.
#include "report/engine/rep_expr.h"

#include <cstring>
#include <cwctype>
#include <optional>

#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "report/engine/rep_program.h"
#include "support/ascii.h"

namespace {

struct Tok {
  enum Type { kOp, kGroup, kWord } type;
  std::u16string text;
  RepOp op = RepOp::kNone;
};

bool IsSpaceChar(char16_t c) {
  return c == u'\n' || c == u'\r' || std::iswspace(static_cast<wint_t>(c));
}

bool IsOpChar(char16_t c) {
  return c == u'+' || c == u'-' || c == u'&' || c == u'/' || c == u'*' || c == u'<' || c == u'>' ||
         c == u'=';
}

int Closer(const std::u16string& text, size_t i) {
  return FindMatchingBracketW(text.c_str(), static_cast<int>(i));
}

// The characters of a quoted text up to the next unescaped same quote; a backslash takes the
// following character literally.
std::u16string Unquote(std::u16string_view text) {
  std::u16string out;
  if (text.empty()) return out;
  const char16_t quote = text[0];
  for (size_t i = 1; i < text.size() && text[i] != quote; ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

std::u16string Trim(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
  while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
  return std::u16string(text.substr(b, e - b));
}

// An outer bracket is taken off only when its closer ends the text, so that "(a + b) * 2"
// keeps its "* 2".
std::u16string Unwrap(std::u16string_view view) {
  std::u16string text = Trim(view);
  if (text.empty()) return text;
  const char16_t c = text[0];
  if (c == u'(' || c == u'{' || c == u'[') {
    const int close = Closer(text, 0);
    if (close == static_cast<int>(text.size()) - 1) return Trim(text.substr(1, text.size() - 2));
    return text;
  }
  if (c == u'"' || c == u'\'') return Unquote(text);
  return text;
}

std::optional<RepOp> WordOp(std::u16string_view word) {
  if (support::EqualNoCaseAscii(word, u"and")) return RepOp::kAnd;
  if (support::EqualNoCaseAscii(word, u"or")) return RepOp::kOr;
  return std::nullopt;
}

// Cuts the text into tokens; false when a group has no closer or a closer stands alone.
bool Lex(const std::u16string& text, std::vector<Tok>* out) {
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && (IsSpaceChar(text[i]) || text[i] == u'\\')) ++i;
    if (i >= n) return true;
    const char16_t c = text[i];
    if (IsOpChar(c)) {
      Tok t{Tok::kOp, std::u16string(1, c)};
      const char16_t next = i + 1 < n ? text[i + 1] : u'\0';
      switch (c) {
        case u'+':
          t.op = RepOp::kAdd;
          break;
        case u'-':
          t.op = RepOp::kSub;
          break;
        case u'&':
          t.op = RepOp::kConcat;
          break;
        case u'*':
          t.op = RepOp::kMul;
          break;
        case u'/':
          t.op = RepOp::kDiv;
          break;
        case u'=':
          t.op = RepOp::kEq;
          break;
        case u'<':
          t.op = next == u'=' ? RepOp::kLe : next == u'>' ? RepOp::kNe : RepOp::kLt;
          break;
        case u'>':
          t.op = next == u'=' ? RepOp::kGe : RepOp::kGt;
          break;
      }
      i += (t.op == RepOp::kLe || t.op == RepOp::kGe || t.op == RepOp::kNe) ? 2 : 1;
      out->push_back(std::move(t));
      continue;
    }
    if (c == u'(' || c == u'[' || c == u'"' || c == u'\'') {
      const int close = Closer(text, i);
      if (close < 0) return false;
      out->push_back(Tok{Tok::kGroup, text.substr(i, static_cast<size_t>(close) - i + 1)});
      i = static_cast<size_t>(close) + 1;
      continue;
    }
    if (c == u')' || c == u']') return false;
    if (c == u'{') return true;  // a "{" at a word start ends the tokens
    size_t e = i;
    while (e < n) {
      const char16_t d = text[e];
      if (IsOpChar(d) || d == u'(' || d == u'[' || d == u'"' || d == u'\'' || IsSpaceChar(d) ||
          d == u',' || d == u')' || d == u']' || d == u'{')
        break;
      ++e;
    }
    if (e > i) {
      std::u16string word = text.substr(i, e - i);
      if (auto op = WordOp(word)) {
        out->push_back(Tok{Tok::kOp, std::move(word), *op});
      } else {
        out->push_back(Tok{Tok::kWord, std::move(word)});
      }
    }
    i = e;
    while (i < n && (IsSpaceChar(text[i]) || text[i] == u',')) ++i;
  }
}

class Parser {
 public:
  // The tree of a text (after unwrapping); null with ok for a text without operands.
  bool ParseText(std::u16string_view text, int depth, std::unique_ptr<RepSeq>* out) {
    if (depth > kMaxExprDepth) return false;
    std::vector<Tok> toks;
    if (!Lex(Unwrap(text), &toks)) return false;
    return ParseRange(toks, 0, toks.size(), depth, out);
  }

 private:
  bool ParseRange(const std::vector<Tok>& t, size_t b, size_t e, int depth,
                  std::unique_ptr<RepSeq>* out) {
    if (depth > kMaxExprDepth) return false;
    int low = 1000, high = 0;
    for (size_t i = b; i < e; ++i) {
      if (t[i].type != Tok::kOp) continue;
      low = std::min(low, RepOpLevel(t[i].op));
      high = std::max(high, RepOpLevel(t[i].op));
    }
    const int level = (high == 0 || low == high) ? 0 : low;
    auto seq = std::make_unique<RepSeq>();
    RepOp pending = RepOp::kNone;
    bool first = true;
    auto add = [&](std::unique_ptr<RepOperand> operand) {
      RepOp code = pending;
      if (code == RepOp::kNone) {
        // A second operand straight after another one is dropped.
        if (!first) return;
        code = RepOp::kFirst;
      }
      seq->items.push_back({code, std::move(operand)});
      first = false;
      pending = RepOp::kNone;
    };
    size_t i = b;
    while (i < e) {
      // A tighter operator where an operand should stand (at the start, or after an
      // operator of the parse level) leads a group of its own up to the next operator of
      // the parse level, where it applies to an empty left operand: "a > -5" is
      // "a > (-5)", never "a - 5".
      const bool leading = t[i].type == Tok::kOp && level > 0 && RepOpLevel(t[i].op) > level;
      if (t[i].type == Tok::kOp && !leading) {
        pending = t[i].op;  // of two operators in a row the later one counts
        ++i;
        continue;
      }
      if (level > 0) {
        // The run up to the next operator of the parse level: one operand, or a group when
        // a tighter operator stands in it.
        size_t run_end = i + (leading ? 1 : 0);
        bool tighter = leading;
        while (run_end < e &&
               !(t[run_end].type == Tok::kOp && RepOpLevel(t[run_end].op) == level)) {
          if (t[run_end].type == Tok::kOp) tighter = true;
          ++run_end;
        }
        if (tighter) {
          auto operand = std::make_unique<RepOperand>();
          operand->kind = RepOperand::kSub;
          if (!ParseRange(t, i, run_end, depth + 1, &operand->sub)) return false;
          add(std::move(operand));
          i = run_end;
          continue;
        }
      }
      std::unique_ptr<RepOperand> operand;
      if (!Classify(t, &i, e, depth, &operand)) return false;
      add(std::move(operand));
    }
    // A text that ends with an operator has nothing for it to join.
    if (pending != RepOp::kNone) return false;
    if (seq->items.empty()) seq.reset();
    *out = std::move(seq);
    return true;
  }

  bool Classify(const std::vector<Tok>& t, size_t* pos, size_t e, int depth,
                std::unique_ptr<RepOperand>* out) {
    auto o = std::make_unique<RepOperand>();
    const Tok& tok = t[*pos];
    ++*pos;
    const char16_t c = tok.text[0];
    if (c == u'"' || c == u'\'') {
      o->kind = RepOperand::kText;
      o->text = Unquote(tok.text);
      o->literal = CRepVariant(std::u16string_view(o->text));
    } else if (support::IsDigit(c)) {
      Number(tok.text, o.get());
    } else if (c == u'(') {
      o->kind = RepOperand::kSub;
      // The group with its parentheses: parsing unwraps it once, so a quoted text at the
      // start of the group stays a literal.
      if (!ParseText(tok.text, depth + 1, &o->sub)) return false;
    } else if (tok.type == Tok::kWord && *pos < e && t[*pos].type == Tok::kGroup &&
               t[*pos].text[0] == u'[') {
      o->kind = RepOperand::kName;
      o->text = tok.text;
      // The index with its brackets, unwrapped once by the parse.
      if (!ParseText(t[*pos].text, depth + 1, &o->index)) return false;
      ++*pos;
    } else if (tok.type == Tok::kWord && *pos < e && t[*pos].type == Tok::kGroup &&
               t[*pos].text[0] == u'(') {
      o->kind = RepOperand::kCall;
      o->text = tok.text;
      const std::u16string& group = t[*pos].text;
      if (!Arguments(group.substr(1, group.size() - 2), depth + 1, o.get())) return false;
      ++*pos;
    } else if (support::EqualNoCaseAscii(tok.text, u"true") ||
               support::EqualNoCaseAscii(tok.text, u"false")) {
      o->kind = RepOperand::kInt;
      o->literal = CRepVariant(LONG{support::EqualNoCaseAscii(tok.text, u"true") ? 1 : 0});
    } else {
      o->kind = RepOperand::kName;
      o->text = tok.text;
    }
    *out = std::move(o);
    return true;
  }

  // An integer or real literal from the leading part of the text that forms a number.
  static void Number(std::u16string_view text, RepOperand* o) {
    const bool real = text.find(u'.') != std::u16string_view::npos;
    o->text = text;
    std::string narrow;
    size_t i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) narrow += char(text[i++]);
    bool point = false;
    for (; i < text.size(); ++i) {
      if (support::IsDigit(text[i])) {
        narrow += char(text[i]);
      } else if (text[i] == u'.' && !point) {
        point = true;
        narrow += '.';
      } else {
        break;
      }
    }
    if (real) {
      o->kind = RepOperand::kReal;
      o->literal = CRepVariant(std::strtod(narrow.c_str(), nullptr));
      return;
    }
    o->kind = RepOperand::kInt;
    errno = 0;
    const long long v = std::strtoll(narrow.c_str(), nullptr, 10);
    // A literal beyond 32 bits keeps its value as a 64-bit integer.
    if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) {
      o->literal = CRepVariant(static_cast<LONG>(v));
    } else {
      o->literal = CRepVariant(static_cast<LONGLONG>(v));
    }
  }

  static bool IsNumberText(std::u16string_view s) {
    size_t i = (!s.empty() && (s[0] == u'+' || s[0] == u'-')) ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
      if (!support::IsDigit(s[i]) && s[i] != u'.') return false;
    return true;
  }
  static bool IsQuotedText(const std::u16string& s) {
    if (s.empty() || (s[0] != u'"' && s[0] != u'\'')) return false;
    const int close = Closer(s, 0);
    return close < 0 || close == static_cast<int>(s.size()) - 1;
  }
  static bool IsNameText(std::u16string_view s) {
    if (s.empty()) return false;
    for (char16_t c : s)
      if (!support::IsAlnum(c) && c != u'_' && c != u'-') return false;
    return true;
  }

  bool Arguments(std::u16string_view inner, int depth, RepOperand* call) {
    std::vector<std::u16string> pieces;
    std::u16string current;
    int parens = 0;
    char16_t quote = 0;
    bool any = false;
    for (size_t i = 0; i < inner.size(); ++i) {
      const char16_t c = inner[i];
      any = true;
      if (quote) {
        current.push_back(c);
        if (c == u'\\' && i + 1 < inner.size()) {
          current.push_back(inner[++i]);
        } else if (c == quote) {
          quote = 0;
        }
        continue;
      }
      if (c == u'\\') continue;  // dropped outside quotes
      if (c == u'"' || c == u'\'') quote = c;
      if (c == u'(') ++parens;
      if (c == u')') --parens;
      if (c == u',' && parens == 0) {
        pieces.push_back(std::move(current));
        current.clear();
        continue;
      }
      current.push_back(c);
    }
    if (any && !current.empty()) pieces.push_back(std::move(current));
    for (const std::u16string& raw : pieces) {
      // An argument is read without the blanks around it, so that "f(a, 'x')" passes the
      // text x as its second argument.
      const std::u16string piece = Trim(raw);
      auto a = std::make_unique<RepOperand>();
      if (piece.empty()) {
        a->kind = RepOperand::kText;
        a->literal = CRepVariant(std::u16string_view(u""));
      } else if (IsNumberText(piece)) {
        Number(piece, a.get());
      } else if (IsQuotedText(piece)) {
        a->kind = RepOperand::kText;
        a->text = Unquote(piece);
        a->literal = CRepVariant(std::u16string_view(a->text));
      } else if (IsNameText(piece)) {
        a->kind = RepOperand::kName;
        a->text = piece;
      } else {
        a->kind = RepOperand::kSub;
        a->text = Trim(piece);
        if (!ParseText(a->text, depth + 1, &a->sub)) return false;
      }
      call->args.push_back(std::move(a));
    }
    return true;
  }
};

// A truncated real as a row index; -1 for one no row index can be (past the range, NaN).
LONG RealRow(double d) {
  return d > -2147483649.0 && d < 2147483648.0 ? static_cast<LONG>(d) : -1;
}

// A row index from the index value: integers, the leading integer of a text, a truncated
// real; -1 for any other value.
LONG IndexRow(const VARIANT& v) {
  switch (v.vt) {
    case VT_I4:
      return v.lVal;
    case VT_I2:
      return v.iVal;
    case VT_I8:
      return static_cast<LONG>(v.llVal);
    case VT_R8:
      return RealRow(v.dblVal);
    case VT_R4:
      return RealRow(v.fltVal);
    case VT_BSTR:
      return LeadingNumberW(v.bstrVal);
    default:
      return -1;
  }
}

}  // namespace

CRepExpr::CRepExpr() = default;
CRepExpr::CRepExpr(std::u16string_view text) : text_(text) {}
CRepExpr::CRepExpr(const CRepExpr& other) : text_(other.text_) {}
CRepExpr::~CRepExpr() = default;

CRepExpr& CRepExpr::operator=(const CRepExpr& other) {
  if (this != &other) {
    text_ = other.text_;
    compiled_ = false;
    result_ = 0;
    program_.reset();
    root_.reset();
  }
  return *this;
}

int CRepExpr::Compile() const {
  if (compiled_) return result_;
  compiled_ = true;
  Parser parser;
  std::unique_ptr<RepSeq> root;
  if (!parser.ParseText(text_, 0, &root)) {
    result_ = -1;
    root_.reset();
    return result_;
  }
  root_ = std::move(root);
  if (root_) program_ = CRepProgram::Build(*root_);
  result_ = root_ ? static_cast<int>(root_->items.size()) : 0;
  return result_;
}

bool CRepExpr::HasProgram() const {
  Compile();
  return program_ != nullptr;
}

void CRepExpr::EvaluateRest(IDataSetU* detail, IDataSetU* master, LONG row, LONG master_row,
                            CRepVariant* out, int collect) const {
  // A program is there only once the text compiled to a tree: without one, compile first.
  if (!program_) {
    const int result = compiled_ ? result_ : Compile();
    if (result < 0) {
      *out = CRepVariant(std::u16string_view(u"Error"));
      return;
    }
    if (!root_) return;
    if (program_ && !collect && program_->Run(detail, row, out)) return;
  }
  EvalSeq(*root_, RepEvalContext{detail, master, row, master_row}, out, collect);
}

void CRepExpr::EvaluateTree(IDataSetU* detail, IDataSetU* master, LONG row, LONG master_row,
                            CRepVariant* out, int collect) const {
  out->Clear();
  if (Compile() < 0) {
    *out = CRepVariant(std::u16string_view(u"Error"));
    return;
  }
  if (root_) EvalSeq(*root_, RepEvalContext{detail, master, row, master_row}, out, collect);
}

void CRepExpr::EvalSeq(const RepSeq& seq, const RepEvalContext& c, CRepVariant* out,
                       int collect) const {
  // A sequence of one operand (each level of a nested expression makes one) is that operand.
  if (seq.items.size() == 1 && seq.items.front().op == RepOp::kFirst) {
    EvalOperand(*seq.items.front().operand, c, out, collect);
    return;
  }
  CRepVariant value;
  for (const RepSeq::Item& item : seq.items) {
    CRepVariant v;
    EvalOperand(*item.operand, c, &v, collect);
    if (collect) {
      const RepOperand& o = *item.operand;
      const bool keeps = o.IsLiteral() ||
                         (o.kind == RepOperand::kCall &&
                          (o.args.size() == 1 || (!o.args.empty() && o.args.back()->IsLiteral())));
      if (item.op == RepOp::kFirst || !keeps) value = std::move(v);
      continue;
    }
    if (item.op == RepOp::kFirst) {
      value = std::move(v);
    } else {
      CRepVariant joined;
      RepApply(item.op, value, v, &joined);
      value = std::move(joined);
    }
  }
  out->Clear();
  *out = std::move(value);
}

void CRepExpr::EvalOperand(const RepOperand& o, const RepEvalContext& c, CRepVariant* out,
                           int collect) const {
  out->Clear();
  switch (o.kind) {
    case RepOperand::kText:
    case RepOperand::kInt:
    case RepOperand::kReal:
      out->Copy(&o.literal);
      return;
    case RepOperand::kSub:
      if (o.sub) EvalSeq(*o.sub, c, out, collect);
      return;
    case RepOperand::kName: {
      RepEvalContext at = c;
      if (o.index) {
        CRepVariant index;
        EvalSeq(*o.index, c, &index, 0);
        const LONG n = IndexRow(index);
        if (n != -1 || index.vt == VT_I4) at.row = n - 1;
      }
      GetNameValue(at, o, out);
      return;
    }
    case RepOperand::kCall:
      CallFunction(o, c, out);
      return;
  }
}

size_t RepTextHash::operator()(std::u16string_view text) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t left = text.size() * sizeof(char16_t);
  uint64_t h = left * 0x9E3779B97F4A7C15ULL;
  for (; left >= 8; bytes += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 32;
  }
  if (left) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, left);
    h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 32;
  }
  return static_cast<size_t>(h ^ (h >> 29));
}

const CRepExpr& CRepExprCache::Find(std::u16string_view text) {
  auto it = exprs_.find(text);
  if (it == exprs_.end())
    it = exprs_.emplace(std::u16string(text), std::make_unique<CRepExpr>(text)).first;
  last_ = it->second.get();
  return *last_;
}
