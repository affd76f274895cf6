// The DECODE evaluator. The selector is read character by character into postfix order by
// operator precedence; the cases follow as key:value pairs. Texts are cut from an arena of
// chunks that is reused from one sentence to the next.
#include "runtime/convert/decode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/com/bstr.h"

namespace {

constexpr char16_t kNotStarted[] = u"Decode Sentence did not start";
constexpr char16_t kNotCompleted[] = u"This Sentence does not completed";
constexpr char16_t kNoEndSymbol[] = u"Syntax Error : Does Not Found DECODE_PACKAGE_END_SYMBOL";
constexpr char16_t kStackLeft[] = u"There are data that are not yet processed in STACK";
constexpr char16_t kLoneNot[] = u"[Filter] != ???";
constexpr char16_t kLoneAssign[] = u"[Filter] = Was used with independence";
constexpr char16_t kWrongExpression[] = u"It is an expression which goes wrong";
constexpr char16_t kDivisionByZero[] = u"Division by zero";
constexpr char16_t kUnknownOperation[] = u"Unknown operation";

constexpr WCHAR kEndSymbol = u']';        // DECODE_PACKAGE_END_SYMBOL
constexpr size_t kArenaChunkChars = 256;  // 512 bytes
constexpr size_t kKeptChunks = 4;

int Precedence(int code) {
  switch (code) {
    case kOpAnd:
    case kOpOr:
      return 1;
    case kOpAdd:
    case kOpSubtract:
      return 3;
    case kOpMultiply:
    case kOpDivide:
      return 4;
    case kOpBitOr:
    case kOpBitAnd:
    case kOpBitXor:
    case kOpRemainder:
      return 5;
    case kOpGroup:
      return 0;
    default:
      return 2;  // comparisons and "@"
  }
}

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

WCHAR Fold(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

// The C library's text-to-double reading: text that is not a number gives 0.
double TextToDouble(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (WCHAR c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '\x01');
  return std::strtod(narrow.c_str(), nullptr);
}

// Cuts a number to 32 bits the way a conversion to a 64-bit integer and then to 32 bits
// would, for every finite value (no undefined conversion for large magnitudes).
uint32_t CutTo32(double value) {
  if (!std::isfinite(value)) return 0;
  double t = std::fmod(std::trunc(value), 4294967296.0);
  if (t < 0) t += 4294967296.0;
  return static_cast<uint32_t>(t);
}

int CompareTexts(const DecodeOperand& a, const DecodeOperand& b) {
  if (!a.text || !b.text) return (a.text ? 1 : 0) - (b.text ? 1 : 0);
  const std::u16string_view x = a.View();
  const std::u16string_view y = b.View();
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    const WCHAR p = Fold(x[i]);
    const WCHAR q = Fold(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

}  // namespace

// Chunks of at least 512 bytes; a longer text gets a chunk of its own size.
class CDecodeEvaluator::Arena {
 public:
  const WCHAR* Copy(std::u16string_view text) {
    const size_t need = text.size() + 1;
    while (current_ < chunks_.size() && chunks_[current_].size - chunks_[current_].used < need) {
      ++current_;
    }
    if (current_ == chunks_.size()) {
      const size_t size = need > kArenaChunkChars ? need : kArenaChunkChars;
      chunks_.push_back({std::make_unique<WCHAR[]>(size), size, 0});
    }
    Chunk& c = chunks_[current_];
    WCHAR* out = c.data.get() + c.used;
    std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
    out[text.size()] = 0;
    c.used += need;
    return out;
  }
  // Keeps a few chunks of the usual size for the next sentence; oversized ones go, so that a
  // reused evaluator does not hold on to the largest texts it ever saw.
  void Reset() {
    std::erase_if(chunks_, [](const Chunk& c) { return c.size > kArenaChunkChars; });
    if (chunks_.size() > kKeptChunks) chunks_.resize(kKeptChunks);
    for (Chunk& c : chunks_) c.used = 0;
    current_ = 0;
  }

 private:
  struct Chunk {
    std::unique_ptr<WCHAR[]> data;
    size_t size;
    size_t used;
  };
  std::vector<Chunk> chunks_;
  size_t current_ = 0;
};

CDecodeEvaluator::CDecodeEvaluator() : arena_(std::make_unique<Arena>()) {
  op_stack_.reserve(kDecodeStackDepth);
  eval_stack_.reserve(kDecodeStackDepth);
}

CDecodeEvaluator::~CDecodeEvaluator() = default;

void CDecodeEvaluator::SetText(DecodeOperand* record, std::u16string_view text) {
  record->type = kDecodeText;
  record->text = arena_->Copy(text);
  record->length = text.size();
}

void CDecodeEvaluator::SetNumber(DecodeOperand* record, double number) {
  record->type = kDecodeNumber;
  record->text = nullptr;
  record->length = 0;
  record->number = number;
}

bool CDecodeEvaluator::Fail(std::u16string_view message) {
  message_ = message;
  return false;
}

int CDecodeEvaluator::FailCode(std::u16string_view message) {
  message_ = message;
  return 0;
}

HRESULT CDecodeEvaluator::Evaluate(std::u16string_view sentence, DecodeVariableCallback callback,
                                   void* user, VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  message_.clear();
  arena_->Reset();
  op_stack_.clear();
  eval_stack_.clear();
  postfix_.clear();
  cases_.clear();
  parsed_ = false;
  callback_ = callback;
  user_ = user;

  size_t pos = 0;
  if (!ParseHeader(sentence, &pos)) return E_FAIL;
  const int selector_end = ParseSelector(sentence, &pos);
  if (selector_end == 0) return E_FAIL;
  if (selector_end == 1 && !ParseCases(sentence, &pos)) return E_FAIL;
  parsed_ = true;
  DecodeOperand selector;
  if (!EvaluateSelector(&selector)) return E_FAIL;
  if (!Choose(selector, result)) return E_FAIL;
  return S_OK;
}

bool CDecodeEvaluator::ParseHeader(std::u16string_view s, size_t* pos) {
  size_t p = 0;
  while (p < s.size() && IsBlank(s[p])) ++p;
  constexpr std::u16string_view kWord = u"decode";
  if (s.size() - p < kWord.size() + 1) return Fail(kNotStarted);
  for (size_t i = 0; i < kWord.size(); ++i) {
    if (Fold(s[p + i]) != kWord[i]) return Fail(kNotStarted);
  }
  p += kWord.size();
  if (s[p] != u'[') return Fail(kNotStarted);
  *pos = p + 1;
  return true;
}

bool CDecodeEvaluator::ReadLiteral(std::u16string_view s, size_t* pos, std::u16string* out) {
  const WCHAR quote = s[*pos];
  size_t p = *pos + 1;
  while (p < s.size() && s[p] != quote) {
    if (s[p] == u'\\' && p + 1 < s.size()) ++p;
    out->push_back(s[p]);
    ++p;
  }
  if (p >= s.size()) return false;
  *pos = p + 1;
  return true;
}

bool CDecodeEvaluator::PushOperator(int code) {
  // A deeper stack than the evaluator holds would silently lose operators: refuse.
  if (op_stack_.size() >= kDecodeStackDepth) return Fail(kWrongExpression);
  DecodeOperand op;
  op.kind = code;
  op.type = kDecodeOperator;
  op_stack_.push_back(op);
  return true;
}

DecodeOperand CDecodeEvaluator::MakeValue(std::u16string_view text, bool quoted, bool variable) {
  DecodeOperand v;
  if (variable) {
    v.type = kDecodeVariable;
    v.text = arena_->Copy(text);
    v.length = text.size();
  } else if (quoted) {
    SetText(&v, text);
  } else {
    v.type = kDecodeNumber;
    v.number = TextToDouble(text);
  }
  return v;
}

bool CDecodeEvaluator::FlushOperand(std::u16string* buffer, bool* quoted, bool* variable) {
  if (!buffer->empty() || *quoted || *variable) {
    postfix_.push_back(MakeValue(*buffer, *quoted, *variable));
  }
  buffer->clear();
  *quoted = false;
  *variable = false;
  return true;
}

int CDecodeEvaluator::ParseSelector(std::u16string_view s, size_t* pos) {
  size_t p = *pos;
  while (p < s.size() && IsBlank(s[p])) ++p;
  std::u16string operand;
  bool quoted = false;
  bool variable = false;
  int depth = 0;
  auto move_all = [&] {
    while (!op_stack_.empty()) {
      postfix_.push_back(op_stack_.back());
      op_stack_.pop_back();
    }
  };
  while (true) {
    if (p >= s.size()) return FailCode(kNotCompleted);
    const WCHAR c = s[p];
    const WCHAR next = p + 1 < s.size() ? s[p + 1] : 0;
    if (IsBlank(c)) {
      ++p;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      if (!ReadLiteral(s, &p, &operand)) return FailCode(kNotCompleted);
      quoted = true;
      continue;
    }
    if (c == u'$') {
      variable = true;
      ++p;
      continue;
    }
    if ((c == u',' && depth == 0) || c == kEndSymbol) {
      FlushOperand(&operand, &quoted, &variable);
      move_all();
      *pos = p + 1;
      return c == u',' ? 1 : 2;
    }
    int code = -1;
    size_t width = 1;
    switch (c) {
      case u'>':
        code = next == u'=' ? kOpGreaterEqual : kOpGreater;
        break;
      case u'<':
        code = next == u'=' ? kOpLessEqual : kOpLess;
        break;
      case u'=':
        if (next != u'=') return FailCode(kLoneAssign);
        code = kOpEqual;
        break;
      case u'!':
        if (next != u'=') return FailCode(kLoneNot);
        code = kOpNotEqual;
        break;
      case u'@':
        code = kOpContains;
        break;
      case u'&':
        code = next == u'&' ? kOpAnd : kOpBitAnd;
        break;
      case u'|':
        code = next == u'|' ? kOpOr : kOpBitOr;
        break;
      case u'+':
        code = kOpAdd;
        break;
      case u'-':
        code = kOpSubtract;
        break;
      case u'*':
        code = kOpMultiply;
        break;
      case u'/':
        code = kOpDivide;
        break;
      case u'^':
        code = kOpBitXor;
        break;
      case u'%':
        code = kOpRemainder;
        break;
      case u'(':
        code = kOpGroup;
        break;
      case u')':
        code = kOpGroupEnd;
        break;
      default:
        break;
    }
    if (code < 0) {
      operand.push_back(c);
      ++p;
      continue;
    }
    if (code == kOpGreaterEqual || code == kOpLessEqual || code == kOpEqual ||
        code == kOpNotEqual || code == kOpAnd || code == kOpOr) {
      width = 2;
    }
    p += width;
    FlushOperand(&operand, &quoted, &variable);
    if (code == kOpGroup) {
      if (!PushOperator(code)) return 0;
      ++depth;
    } else if (code == kOpGroupEnd) {
      if (depth == 0) {
        // A ")" without its "(" ends the selector and the sentence: there are no cases.
        move_all();
        *pos = p;
        return 2;
      }
      while (!op_stack_.empty() && op_stack_.back().kind != kOpGroup) {
        postfix_.push_back(op_stack_.back());
        op_stack_.pop_back();
      }
      if (!op_stack_.empty()) op_stack_.pop_back();
      --depth;
    } else {
      while (!op_stack_.empty() && Precedence(op_stack_.back().kind) >= Precedence(code)) {
        postfix_.push_back(op_stack_.back());
        op_stack_.pop_back();
      }
      if (!PushOperator(code)) return 0;
    }
  }
}

bool CDecodeEvaluator::ParseCases(std::u16string_view s, size_t* pos) {
  size_t p = *pos;
  while (true) {
    while (p < s.size() && IsBlank(s[p])) ++p;
    if (p >= s.size()) return Fail(kNotCompleted);
    std::u16string part;
    bool quoted = false;
    bool variable = false;
    Case item;
    item.key.type = kDecodeOperator;
    bool have_key = false;
    while (true) {
      if (p >= s.size()) return Fail(kNoEndSymbol);
      const WCHAR c = s[p];
      if (c == u'\'' || c == u'"') {
        if (!ReadLiteral(s, &p, &part)) return Fail(kNoEndSymbol);
        quoted = true;
        continue;
      }
      ++p;
      if (c == u'$') {
        variable = true;
      } else if (c == u':' && !have_key) {
        item.key = MakeValue(part, quoted, variable);
        have_key = true;
        part.clear();
        quoted = variable = false;
      } else if (c == u',' || c == kEndSymbol) {
        item.value = MakeValue(part, quoted, variable);
        cases_.push_back(item);
        if (c == kEndSymbol) {
          *pos = p;
          return true;
        }
        break;
      } else {
        part.push_back(c);
      }
    }
  }
}

void CDecodeEvaluator::Resolve(DecodeOperand* record) {
  if (record->type != kDecodeVariable) return;
  DecodeOperand resolved = *record;
  if (callback_) callback_(user_, &resolved, this);
  if (resolved.type == kDecodeVariable) {  // left untouched: an absent text
    resolved.type = kDecodeText;
    resolved.text = nullptr;
    resolved.length = 0;
  }
  *record = resolved;
}

bool CDecodeEvaluator::EvaluateSelector(DecodeOperand* out) {
  for (const DecodeOperand& item : postfix_) {
    if (item.kind == kOpOperand || item.kind == kOpGroup || item.kind == kOpGroupEnd) {
      if (eval_stack_.size() >= kDecodeStackDepth) return Fail(kWrongExpression);
      DecodeOperand v = item;
      Resolve(&v);
      eval_stack_.push_back(v);
      continue;
    }
    // An operator with a missing operand fails without a message.
    if (eval_stack_.size() < 2) return Fail(u"");
    const DecodeOperand right = eval_stack_.back();
    eval_stack_.pop_back();
    const DecodeOperand left = eval_stack_.back();
    eval_stack_.pop_back();
    if (left.type == kDecodeOperator || right.type == kDecodeOperator) {
      return Fail(kWrongExpression);
    }
    DecodeOperand result;
    result.type = kDecodeNumber;
    if (!Apply(item.kind, left, right, &result.number)) return false;
    eval_stack_.push_back(result);
  }
  if (eval_stack_.size() != 1) return Fail(kStackLeft);
  if (eval_stack_.back().type == kDecodeOperator) return Fail(kWrongExpression);
  *out = eval_stack_.back();
  return true;
}

bool CDecodeEvaluator::Apply(int code, const DecodeOperand& left, const DecodeOperand& right,
                             double* out) {
  const bool numbers = left.type == kDecodeNumber && right.type == kDecodeNumber;
  const double l = left.type == kDecodeNumber ? left.number : 0;
  const double r = right.type == kDecodeNumber ? right.number : 0;
  switch (code) {
    case kOpGreater:
    case kOpLess:
    case kOpEqual:
    case kOpNotEqual:
    case kOpGreaterEqual:
    case kOpLessEqual: {
      int cmp;
      if (left.type == kDecodeNumber) {
        cmp = l < r ? -1 : (l > r ? 1 : 0);
      } else {
        cmp = CompareTexts(left, right);
      }
      bool t = false;
      switch (code) {
        case kOpGreater:
          t = cmp > 0;
          break;
        case kOpLess:
          t = cmp < 0;
          break;
        case kOpEqual:
          t = cmp == 0;
          break;
        case kOpNotEqual:
          t = cmp != 0;
          break;
        case kOpGreaterEqual:
          t = cmp >= 0;
          break;
        default:
          t = cmp <= 0;
          break;
      }
      *out = t ? 1 : 0;
      return true;
    }
    case kOpContains:
      if (left.type != kDecodeText) return Fail(u"");
      if (!left.text || !right.text || right.type != kDecodeText || left.length == 0) {
        *out = 0;
      } else {
        *out = left.View().find(right.View()) != std::u16string_view::npos ? 1 : 0;
      }
      return true;
    case kOpAnd:
      *out = (l != 0 && r != 0) ? 1 : 0;  // a text counts as 0
      return true;
    case kOpOr:
      *out = (l != 0 || r != 0) ? 1 : 0;
      return true;
    case kOpAdd:
    case kOpSubtract:
    case kOpMultiply:
    case kOpDivide:
      if (!numbers) return Fail(u"");
      if (code == kOpAdd) *out = l + r;
      if (code == kOpSubtract) *out = l - r;
      if (code == kOpMultiply) *out = l * r;
      if (code == kOpDivide) {
        if (r == 0) return Fail(kDivisionByZero);
        *out = l / r;
      }
      return true;
    case kOpBitOr:
    case kOpBitAnd:
    case kOpBitXor:
    case kOpRemainder: {
      if (!numbers) return Fail(u"");
      const uint32_t a = CutTo32(l);
      const uint32_t b = CutTo32(r);
      uint32_t v = 0;
      if (code == kOpBitOr) v = a | b;
      if (code == kOpBitAnd) v = a & b;
      if (code == kOpBitXor) v = a ^ b;
      if (code == kOpRemainder) {
        // A remainder by 0 fails like a division by 0 instead of trapping.
        if (b == 0) return Fail(kDivisionByZero);
        v = a % b;
      }
      *out = static_cast<double>(v);
      return true;
    }
    default:
      return Fail(kUnknownOperation);
  }
}

void CDecodeEvaluator::SetResult(const DecodeOperand& value, VARIANT* result) {
  DecodeOperand v = value;
  Resolve(&v);
  if (v.type == kDecodeNumber) {
    result->vt = VT_R8;
    result->dblVal = v.number;
  } else {
    result->vt = VT_BSTR;
    result->bstrVal = plat::AllocBstr(v.View());
  }
}

bool CDecodeEvaluator::Choose(const DecodeOperand& selector, VARIANT* result) {
  if (cases_.empty()) {
    SetResult(selector, result);
    return true;
  }
  if (cases_.front().key.type == kDecodeOperator) {
    // A condition: a non-zero number picks the first case, anything else the second.
    const bool first = selector.type == kDecodeNumber && selector.number != 0;
    if (first) {
      SetResult(cases_[0].value, result);
    } else if (cases_.size() > 1) {
      SetResult(cases_[1].value, result);
    }
    return true;
  }
  for (Case& c : cases_) {
    if (c.key.type == kDecodeOperator) continue;
    Resolve(&c.key);
    if (c.key.type != selector.type) continue;
    const bool match = selector.type == kDecodeNumber ? c.key.number == selector.number
                                                      : c.key.View() == selector.View();
    if (match) {
      SetResult(c.value, result);
      return true;
    }
  }
  if (cases_.back().key.type == kDecodeOperator) SetResult(cases_.back().value, result);
  return true;
}
