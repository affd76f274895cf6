// Compiling an attribute expression: the text is cut into tokens, split at its lowest
// operator level into operands and operators, and written as a flat token list whose
// sub-expressions and bracketed row indexes follow as sub-lists. Function names are
// resolved here once. A text that does not compile leaves an empty list and -1.
#include <algorithm>
#include <array>

#include "grid/expr/grid_expr.h"
#include "support/ascii.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x3000; }

// The index of what closes the quote or bracket at i, or npos: brackets nest with their own
// kind and are ignored inside quotes; a backslash inside quotes takes the next character.
size_t FindClose(std::u16string_view text, size_t i) {
  const char16_t open = text[i];
  if (open == u'"' || open == u'\'') {
    for (size_t j = i + 1; j < text.size(); ++j) {
      if (text[j] == u'\\') {
        ++j;
      } else if (text[j] == open) {
        return j;
      }
    }
    return std::u16string_view::npos;
  }
  const char16_t close = open == u'(' ? u')' : open == u'[' ? u']' : open == u'{' ? u'}' : 0;
  if (!close) return std::u16string_view::npos;
  int depth = 0;
  for (size_t j = i; j < text.size(); ++j) {
    const char16_t c = text[j];
    if (c == u'"' || c == u'\'') {
      j = FindClose(text, j);
      if (j == std::u16string_view::npos) return j;
    } else if (c == open) {
      ++depth;
    } else if (c == close && --depth == 0) {
      return j;
    }
  }
  return std::u16string_view::npos;
}

std::u16string TrimBlanksTabs(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return std::u16string(s.substr(a, b - a));
}

// Quotes and brackets taken off (see the language's unwrapping rule).
std::u16string Unwrap(std::u16string_view text) {
  if (text.empty()) return {};
  const char16_t first = text[0];
  if (first == u'"' || first == u'\'') {
    std::u16string out;
    for (size_t j = 1; j < text.size() && text[j] != first; ++j) {
      if (text[j] == u'\\') {
        if (++j >= text.size()) break;
      }
      out += text[j];
    }
    if (out.size() > kGridExprTextLimit) out.resize(kGridExprTextLimit);
    return out;
  }
  if (first == u'(' || first == u'[' || first == u'{') {
    const size_t close = FindClose(text, 0);
    if (close == std::u16string_view::npos) return std::u16string(text.substr(1));
    return TrimBlanksTabs(text.substr(1, close - 1));
  }
  return std::u16string(text);
}

enum class TokType { kEnd, kError, kOperator, kWord };

struct LexToken {
  TokType type = TokType::kEnd;
  short op = 0;
  int level = 0;
  std::u16string text;
};

struct OpInfo {
  std::u16string_view text;
  short op;
  int level;
};
constexpr std::array<OpInfo, 12> kOperators = {{
    {u"<=", kOpLessEqual, 30},
    {u">=", kOpGreaterEqual, 30},
    {u"<", kOpLess, 30},
    {u">", kOpGreater, 30},
    {u"=", kOpEqual, 30},
    {u"&", kOpConcat, 50},
    {u"+", kOpAdd, 50},
    {u"-", kOpSubtract, 50},
    {u"*", kOpMultiply, 60},
    {u"/", kOpDivide, 60},
    {u"and", kOpAnd, 20},
    {u"or", kOpOr, 10},
}};

bool EndsWord(char16_t c) {
  switch (c) {
    case u'"':
    case u'\'':
    case u'&':
    case u'(':
    case u'*':
    case u'+':
    case u'-':
    case u'/':
    case u'<':
    case u'=':
    case u'>':
    case u'[':
    case u',':
    case u')':
    case u']':
    case u'{':
      return true;
    default:
      return IsBlank(c);
  }
}

LexToken NextToken(std::u16string_view text, size_t* pos) {
  size_t i = *pos;
  while (i < text.size() && (IsBlank(text[i]) || text[i] == u'\\')) ++i;
  LexToken t;
  if (i >= text.size()) {
    *pos = i;
    return t;
  }
  const char16_t c = text[i];
  if (c == u'"' || c == u'\'' || c == u'(' || c == u'[') {
    const size_t close = FindClose(text, i);
    if (close == std::u16string_view::npos) {
      *pos = text.size();
      t.type = TokType::kError;
      return t;
    }
    t.type = TokType::kWord;
    t.text = text.substr(i, close - i + 1);
    *pos = close + 1;
    return t;
  }
  if (c == u')' || c == u']') {
    *pos = i + 1;
    t.type = TokType::kError;
    return t;
  }
  for (const OpInfo& o : kOperators) {
    if (support::IsAlpha(o.text[0])) continue;  // "and" and "or" are words, below
    if (text.substr(i, o.text.size()) == o.text) {
      t.type = TokType::kOperator;
      t.op = o.op;
      t.level = o.level;
      t.text = o.text;
      *pos = i + o.text.size();
      return t;
    }
  }
  size_t j = i;
  while (j < text.size() && !EndsWord(text[j])) ++j;
  t.text = text.substr(i, j - i);
  if (j < text.size() && text[j] == u',') ++j;
  if (t.text.empty()) {
    *pos = text.size();  // a "{" or "," where a token should be ends the stream
    return t;
  }
  while (j < text.size() && (IsBlank(text[j]) || text[j] == u',')) ++j;
  *pos = j;
  t.type = TokType::kWord;
  if (support::EqualNoCaseAscii(t.text, u"and")) {
    t.type = TokType::kOperator;
    t.op = kOpAnd;
    t.level = 20;
  } else if (support::EqualNoCaseAscii(t.text, u"or")) {
    t.type = TokType::kOperator;
    t.op = kOpOr;
    t.level = 10;
  }
  return t;
}

bool IsNumberText(std::u16string_view s) {
  if (s.empty()) return false;
  const char16_t f = s[0];
  if (!((f >= u'0' && f <= u'9') || f == u'.' || f == u'+' || f == u'-')) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    if (!((s[i] >= u'0' && s[i] <= u'9') || s[i] == u'.')) return false;
  }
  return true;
}

bool IsQuotedText(std::u16string_view s) {
  if (s.empty() || (s[0] != u'"' && s[0] != u'\'')) return false;
  const size_t close = FindClose(s, 0);
  return close == std::u16string_view::npos || close == s.size() - 1;
}

bool IsNameText(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s) {
    if (!(support::IsAlpha(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')) return false;
  }
  return true;
}

// Commas outside quotes and parentheses; outside quotes a backslash is dropped.
std::vector<std::u16string> SplitArguments(std::u16string_view text) {
  if (text.size() > kGridExprArgumentLimit) text = text.substr(0, kGridExprArgumentLimit);
  std::vector<std::u16string> args;
  std::u16string cur;
  int depth = 0;
  char16_t quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (quote) {
      cur += c;
      if (c == u'\\' && i + 1 < text.size()) {
        cur += text[++i];
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == u'\\') continue;
    if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      if (depth > 0) --depth;
    } else if (c == u',' && depth == 0) {
      args.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) args.push_back(std::move(cur));
  return args;
}

void SetLiteralNumber(CGridExprToken* t, std::u16string_view text) {
  t->text = text;
  if (text.find(u'.') != std::u16string_view::npos) {
    t->kind = kKindReal;
    t->dval = LeadingDouble(text);
  } else {
    t->kind = kKindInt;
    t->ival = LeadingInt(text);
  }
}

class Compiler {
 public:
  explicit Compiler(std::vector<CGridExprToken>* tokens) : tokens_(tokens) {}

  // Appends the list of text; the number of tokens added, 0 for an empty text, -1 on error.
  int ParseTokens(std::u16string_view text) {
    std::vector<LexToken> all;
    size_t pos = 0;
    int low = 1000, high = 0;
    for (;;) {
      LexToken t = NextToken(text, &pos);
      if (t.type == TokType::kError) return -1;
      if (t.type == TokType::kEnd) break;
      if (t.type == TokType::kOperator) {
        low = std::min(low, t.level);
        high = std::max(high, t.level);
      }
      all.push_back(std::move(t));
    }
    if (all.empty()) return 0;
    const int split = (high == 0 || low == high) ? 0 : low;
    const size_t before = tokens_->size();
    Pending p;
    bool first = true;
    for (size_t i = 0; i < all.size();) {
      LexToken chunk = NextChunk(all, &i, split);
      if (first) {
        first = false;
        if (chunk.type == TokType::kOperator) {
          p.op = chunk.op;
          p.has_op = true;
        } else {
          p.operand = std::move(chunk.text);
          p.has_operand = true;
          p.op = kOpLoad;
          p.has_op = true;
        }
        continue;
      }
      Step(&p, std::move(chunk));
    }
    if (p.has_operand && p.has_op) AppendOperand(p.op, p.operand);
    CGridExprToken end;
    end.op = kOpEnd;
    tokens_->push_back(end);
    return static_cast<int>(tokens_->size() - before);
  }

 private:
  struct Pending {
    bool has_operand = false;
    bool has_op = false;
    short op = 0;
    std::u16string operand;
  };

  static LexToken NextChunk(const std::vector<LexToken>& all, size_t* i, int split) {
    if (split == 0 || (all[*i].type == TokType::kOperator && all[*i].level == split)) {
      return all[(*i)++];
    }
    size_t end = *i;
    while (end < all.size() && !(all[end].type == TokType::kOperator && all[end].level == split))
      ++end;
    if (end - *i == 1) return all[(*i)++];
    LexToken group;
    group.type = TokType::kWord;
    group.text = u"(";
    for (size_t k = *i; k < end; ++k) {
      if (k > *i) group.text += u' ';
      group.text += all[k].text;
    }
    group.text += u')';
    *i = end;
    return group;
  }

  static bool IsWord(std::u16string_view s) {
    return !s.empty() && s[0] != u'"' && s[0] != u'\'' && s[0] != u'(' && s[0] != u'[' &&
           !(s[0] >= u'0' && s[0] <= u'9');
  }

  void Step(Pending* p, LexToken chunk) {
    const bool is_op = chunk.type == TokType::kOperator;
    if (!p->has_operand || !p->has_op) {
      if (is_op) {
        p->op = chunk.op;
        p->has_op = true;
      } else {
        p->operand = std::move(chunk.text);
        p->has_operand = true;
      }
      return;
    }
    if (IsWord(p->operand) && !is_op && !chunk.text.empty() && chunk.text[0] == u'[') {
      CGridExprToken t;
      t.op = p->op;
      t.kind = kKindName;
      t.hasRow = 1;
      t.text = p->operand;
      t.rowText = Unwrap(chunk.text);
      tokens_->push_back(std::move(t));
      *p = Pending{};
      return;
    }
    if (IsWord(p->operand) && !is_op && !chunk.text.empty() && chunk.text[0] == u'(') {
      AppendCall(p->op, p->operand, Unwrap(chunk.text));
      *p = Pending{};
      return;
    }
    AppendOperand(p->op, p->operand);
    p->has_operand = false;
    if (is_op) {
      p->op = chunk.op;
      p->has_op = true;
    } else {
      p->has_op = false;  // operands up to the next operator are dropped
    }
  }

  void AppendOperand(short op, std::u16string_view operand) {
    CGridExprToken t;
    t.op = op;
    const char16_t f = operand.empty() ? 0 : operand[0];
    if (f == u'"' || f == u'\'') {
      t.kind = kKindText;
      t.text = Unwrap(operand);
    } else if (f >= u'0' && f <= u'9') {
      SetLiteralNumber(&t, operand);
    } else if (f == u'(') {
      t.kind = kKindSubExpr;
      t.text = Unwrap(operand);
    } else if (support::EqualNoCaseAscii(operand, u"true")) {
      t.kind = kKindInt;
      t.text = u"1";
      t.ival = 1;
    } else if (support::EqualNoCaseAscii(operand, u"false")) {
      t.kind = kKindInt;
      t.text = u"0";
      t.ival = 0;
    } else {
      t.kind = kKindName;
      t.text = operand;
    }
    tokens_->push_back(std::move(t));
  }

  void AppendCall(short op, std::u16string_view name, std::u16string_view content) {
    std::vector<std::u16string> args = SplitArguments(content);
    CGridExprToken call;
    call.op = op;
    call.kind = kKindCall;
    call.text = name;
    call.keyword = CGridExpr::LookupKeyword(name);
    call.link = static_cast<short>(std::min<size_t>(args.size(), 0x7FFF));
    tokens_->push_back(std::move(call));
    for (size_t i = 0; i < static_cast<size_t>(tokens_->back().link) && i < args.size(); ++i) {
      const std::u16string& a = args[i];
      CGridExprToken t;
      t.op = kOpArgument;
      if (a.empty()) {
        t.kind = kKindText;
      } else if (IsNumberText(a)) {
        SetLiteralNumber(&t, a);
      } else if (IsQuotedText(a)) {
        t.kind = kKindText;
        t.text = Unwrap(a);
      } else if (IsNameText(a)) {
        t.kind = kKindName;
        t.text = a;
      } else {
        t.kind = kKindSubExpr;
        t.text = TrimBlanksTabs(a);
      }
      tokens_->push_back(std::move(t));
    }
  }

  std::vector<CGridExprToken>* tokens_;
};

}  // namespace

long CompileGridExpr(std::u16string_view source, std::vector<CGridExprToken>* tokens) {
  tokens->clear();
  Compiler compiler(tokens);
  const int n = compiler.ParseTokens(Unwrap(source));
  if (n < 0 || tokens->size() >= 0x7FFF) {
    tokens->clear();
    return -1;
  }
  // Sub-lists: each visit may append more; the depth of every sub-list is bounded.
  std::vector<int> depth(tokens->size(), 0);
  for (size_t i = 0; i < tokens->size(); ++i) {
    CGridExprToken& t = (*tokens)[i];
    const bool sub = t.kind == kKindSubExpr && t.link < 0;
    const bool row = t.kind == kKindName && t.hasRow && t.link < 0;
    if (!sub && !row) continue;
    const int level = depth[i] + 1;
    if (level > kGridExprMaxDepth || tokens->size() >= 0x7FFF) {
      tokens->clear();
      return -1;
    }
    const size_t start = tokens->size();
    // Both texts were unwrapped when their token was made.
    const std::u16string text = sub ? t.text : t.rowText;
    const int added = compiler.ParseTokens(text);
    if (added < 0 || tokens->size() >= 0x7FFF) {
      tokens->clear();
      return -1;
    }
    depth.resize(tokens->size(), level);
    CGridExprToken& again = (*tokens)[i];  // the list may have moved
    if (added == 0) {
      if (sub) {
        again.link = 0;  // an empty group: no sub-list, the empty value
      } else {
        again.hasRow = 0;
        again.link = -1;
      }
    } else {
      again.link = static_cast<short>(start);
    }
  }
  for (CGridExprToken& t : *tokens) {
    if (t.kind != kKindName) continue;
    t.context = GridExprContextOf(t.text);
    t.name = plat::CComBSTR(std::u16string_view{t.text});
  }
  return static_cast<long>(tokens->size());
}

short GridExprContextOf(std::u16string_view name) {
  struct Entry {
    std::u16string_view name;
    short code;
  };
  static constexpr Entry kNames[] = {
      {u"currow", kCtxCurRow},       {u"m_currow", kCtxSecondRow},
      {u"count", kCtxCount},         {u"rowcount", kCtxCount},
      {u"m_count", kCtxSecondCount}, {u"m_rowcount", kCtxSecondCount},
      {u"realcount", kCtxRealCount}, {u"m_realcount", kCtxSecondRealCount},
      {u"prevrow", kCtxPrevRow},     {u"nextrow", kCtxNextRow},
      {u"firstrow", kCtxFirstRow},   {u"lastrow", kCtxLastRow},
      {u"level", kCtxLevel},         {u"curlevel", kCtxLevel},
      {u"status", kCtxStatus},       {u"curstatus", kCtxStatus},
      {u"sysstatus", kCtxSysStatus}, {u"rowpos", kCtxRowPos},
      {u"rowposition", kCtxRowPos},
  };
  if (name.empty()) return kCtxEmpty;
  for (const Entry& e : kNames) {
    if (support::EqualNoCaseAscii(e.name, name)) return e.code;
  }
  return kCtxColumn;
}

long CGridExpr::CompileNow() {
  result_ = CompileGridExpr(text_, &tokens_);
  return result_;
}

long CGridExpr::Compile() const {
  // Once compiled, the flag alone is read; the first compile runs under call_once.
  if (!done_.load(std::memory_order_acquire)) {
    std::call_once(compiled_, [this] {
      const_cast<CGridExpr*>(this)->CompileNow();
      done_.store(true, std::memory_order_release);
    });
  }
  return result_;
}

short CGridExpr::LookupKeyword(std::u16string_view name) {
  struct Entry {
    std::u16string_view name;
    short code;
  };
  static constexpr Entry kTable[] = {
      {u"currow", kFnCurRow},
      {u"curlevel", kFnCurLevel},
      {u"curstatus", kFnCurStatus},
      {u"count", kFnCount},
      {u"rowcount", kFnCount},
      {u"realcount", kFnRealCount},
      {u"subcount", kFnSubCount},
      {u"subrealcount", kFnSubRealCount},
      {u"realsubcount", kFnSubRealCount},
      {u"prevrow", kFnPrevRow},
      {u"nextrow", kFnNextRow},
      {u"firstrow", kFnFirstRow},
      {u"lastrow", kFnLastRow},
      {u"level", kFnLevel},
      {u"status", kFnStatus},
      {u"sysstatus", kFnSysStatus},
      {u"m_currow", kFnSecondRow},
      {u"m_count", kFnSecondCount},
      {u"m_rowcount", kFnSecondCount},
      {u"m_realcount", kFnSecondRealCount},
      {u"rowpos", kFnRowPos},
      {u"rowposition", kFnRowPos},
      {u"sum", kFnSum},
      {u"min", kFnMin},
      {u"max", kFnMax},
      {u"avg", kFnAvg},
      {u"subsum", kFnSubSum},
      {u"submin", kFnSubMin},
      {u"submax", kFnSubMax},
      {u"subavg", kFnSubAvg},
      {u"crosstabcount", kFnCrosstabCount},
      {u"crosstabsum", kFnCrosstabSum},
      {u"crosstabmin", kFnCrosstabMin},
      {u"crosstabmax", kFnCrosstabMax},
      {u"crosstabavg", kFnCrosstabAvg},
      {u"string", kFnString},
      {u"tostring", kFnString},
      {u"integer", kFnInteger},
      {u"tointeger", kFnInteger},
      {u"number", kFnNumber},
      {u"tonumber", kFnNumber},
      {u"upper", kFnUpper},
      {u"toupper", kFnUpper},
      {u"lower", kFnLower},
      {u"tolower", kFnLower},
      {u"left", kFnLeft},
      {u"right", kFnRight},
      {u"mid", kFnMid},
      {u"space", kFnSpace},
      {u"fill", kFnFill},
      {u"ltrim", kFnLTrim},
      {u"lefttrim", kFnLTrim},
      {u"rtrim", kFnRTrim},
      {u"righttrim", kFnRTrim},
      {u"trim", kFnTrim},
      {u"len", kFnLen},
      {u"displayformat", kFnDisplayFormat},
      {u"greatest", kFnGreatest},
      {u"least", kFnLeast},
      {u"abs", kFnAbs},
      {u"ceil", kFnCeil},
      {u"ceiling", kFnCeil},
      {u"floor", kFnFloor},
      {u"round", kFnRound},
      {u"truncate", kFnTruncate},
      {u"if", kFnIf},
      {u"decode", kFnDecode},
      {u"case", kFnDecode},
  };
  for (const Entry& e : kTable) {
    if (support::EqualNoCaseAscii(e.name, name)) return e.code;
  }
  return -1;
}
