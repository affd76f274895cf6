// The expression compiler: a reader that builds parse nodes by the chain rule (operators
// group by levels read left to right, not by conventional precedence), and the code
// generator that turns them into slots and steps, binding each operator to the static
// kinds of its operands. Every error is recorded and the reading goes on.
#include "mgrid/expr/expr_compiler.h"

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mgrid/expr/expr_functions.h"
#include "mgrid/expr/expr_values.h"
#include "platform/com/variant.h"
#include "support/ascii.h"

using namespace mgrid_expr;

namespace {

constexpr int kChainStartLevel = INT_MAX;

// Internal kinds of a name constant, resolved during code generation.
constexpr int kKindColumnName = 100;
constexpr int kKindVariableName = 101;

// Operator codes the reader produces (the routines are in expr_operators.cpp).
enum : int {
  kOpNothing = 0,
  kOpAdd = 1,
  kOpNegate = 2,
  kOpMultiply = 3,
  kOpDivide = 4,
  kOpPower = 5,
  kOpRemainder = 6,
  kOpEqual = 7,
  kOpExactEqual = 8,
  kOpNotEqual = 9,
  kOpGreater = 10,
  kOpGreaterEqual = 11,
  kOpLess = 12,
  kOpLessEqual = 13,
  kOpNot = 14,
  kOpAnd = 15,
  kOpOr = 16,
  kOpContains = 17,
};

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
  enum class Kind { kConstant, kCall, kChain } kind;
  // Constant: its text and kind (ExprKind, or a column or variable name).
  std::u16string text;
  int value_kind = kKindNone;
  // Call: the table entry (-1 when not in the table) and the arguments (null: empty).
  int entry = -1;
  std::vector<NodePtr> args;
  // Chain: the first operand and each operator with its right operand; every operator
  // after the first takes the previous one's result as its left operand.
  NodePtr first;
  struct Op {
    int code;
    NodePtr right;
  };
  std::vector<Op> ops;

  explicit Node(Kind k) : kind(k) {}
  // Children are freed here one level at a time; the depth is bounded by the reader.
};

NodePtr Constant(std::u16string text, int kind) {
  auto n = std::make_unique<Node>(Node::Kind::kConstant);
  n->text = std::move(text);
  n->value_kind = kind;
  return n;
}

bool IsNameChar(char16_t c) { return support::IsAlnum(c) || c == u'_'; }

// ---- Reading ----

class Reader {
 public:
  Reader(std::u16string_view text, const CMGridExprCompiler& compiler, XExprParserException* errors)
      : text_(text), compiler_(compiler), errors_(errors) {}

  NodePtr ReadExpression() {
    NodePtr root = ReadChain(kChainStartLevel, nullptr, -1, false, 0);
    char16_t stop = Peek();
    if (stop == u')') {
      Record(kExprMissingChar, u"(");
    } else if (stop == u',' && errors_->empty()) {
      Record(kExprSyntaxError, text_.substr(pos_));
    }
    return root;
  }

  void Record(int number, std::u16string_view s = {}, int d = 0) {
    if (errors_->GetMessageCount() < kMaxExprErrors)
      errors_->Add(number, FormatExprMessage(number, s, d));
  }

 private:
  // NUL, CR and LF end the expression (a CR or LF joined by ";" was skipped already).
  bool AtEnd() const {
    return pos_ >= text_.size() || text_[pos_] == 0 || text_[pos_] == u'\r' || text_[pos_] == u'\n';
  }
  char16_t Peek() const { return AtEnd() ? 0 : text_[pos_]; }
  char16_t PeekAt(size_t k) const {
    size_t at = pos_ + k;
    if (at >= text_.size()) return 0;
    return text_[at];
  }

  // Blanks, and ";" with the blanks, CR and LF that join the next line.
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      char16_t c = text_[pos_];
      if (support::IsBlank(c)) {
        ++pos_;
      } else if (c == u';') {
        ++pos_;
        while (pos_ < text_.size() && support::IsBlank(text_[pos_])) ++pos_;
        if (pos_ < text_.size() && text_[pos_] == u'\r') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == u'\n') ++pos_;
      } else {
        break;
      }
    }
  }

  struct Operator {
    int code;
    int level;
    bool unary;
  };

  // A chain from the current position up to the ")" or "," that closes the enclosing group
  // or argument, or the end. A nested chain starts with its operator and that operator's
  // left operand.
  NodePtr ReadChain(int level, NodePtr start_left, int start_code, bool gf_argument, int depth) {
    if (depth > kMaxExprNesting) {
      Record(kExprSyntaxError, text_.substr(pos_));
      pos_ = text_.size();
      pending_negative_ = pending_negation_ = false;
      return start_left;
    }
    // The chain node is made with its first operator: most chains (an argument, a group)
    // are one operand, returned as it is.
    NodePtr chain;
    if (start_code >= 0) {
      chain = std::make_unique<Node>(Node::Kind::kChain);
      chain->first = std::move(start_left);
      chain->ops.push_back({start_code, nullptr});
    }
    auto has_ops = [&chain] { return chain && !chain->ops.empty(); };
    NodePtr current;
    for (;;) {
      Operator op;
      NodePtr operand;
      bool is_operator = false;
      if (pending_negative_) {
        // "a - 5": the minus after "+" begins a negative literal.
        pending_negative_ = false;
        operand = ReadNumber();
      } else if (pending_negation_) {
        // "a - b": a negation stands in front of what follows the "+".
        pending_negation_ = false;
        op = Operator{kOpNegate, 8, true};
        is_operator = true;
      } else {
        SkipBlanks();
        char16_t c = Peek();
        if (c == 0 || c == u')' || c == u',') break;
        is_operator = ReadOperator(current != nullptr, &op);
        if (!is_operator) operand = ReadOperand(gf_argument, depth, &is_operator, &op);
      }
      if (is_operator) {
        if (!op.unary && !current) {
          Record(kExprMissingOperand);
          if (has_ops()) Record(kExprMissingOperand);
        }
        if (op.level > level && has_ops()) {
          current = ReadChain(op.level, std::move(current), op.code, gf_argument, depth + 1);
        } else {
          Append(&chain, std::move(current), op.code);
          level = op.level;
        }
        continue;
      }
      if (!operand) continue;
      if (current) {
        // Two operands with no operator between them: joined by the do-nothing operator.
        Record(kExprMissingOperator);
        Append(&chain, std::move(current), kOpNothing);
      }
      current = std::move(operand);
    }
    if (!has_ops()) return current;
    if (!current) Record(kExprMissingOperand);
    chain->ops.back().right = std::move(current);
    return chain;
  }

  // The operand read so far becomes the right operand of the chain's last operator (or the
  // chain's first operand), and the new operator joins the chain.
  static void Append(NodePtr* chain_ptr, NodePtr operand, int code) {
    if (!*chain_ptr) *chain_ptr = std::make_unique<Node>(Node::Kind::kChain);
    Node* chain = chain_ptr->get();
    if (chain->ops.empty()) {
      chain->first = std::move(operand);
    } else {
      chain->ops.back().right = std::move(operand);
    }
    chain->ops.push_back({code, nullptr});
  }

  // Reads an operator made of characters. A "-" after an operand is "+" followed by a
  // negated right operand: a negative literal when a digit follows, else a negation.
  bool ReadOperator(bool after_operand, Operator* op) {
    char16_t c = Peek();
    char16_t next = PeekAt(1);
    auto take = [&](size_t n, int code, int level, bool unary = false) {
      pos_ += n;
      *op = Operator{code, level, unary};
      return true;
    };
    switch (c) {
      case u'+':
        return after_operand ? take(1, kOpAdd, 2) : take(1, kOpAdd, 8, true);
      case u'-':
        if (!after_operand) {
          if (support::IsDigit(next)) return false;  // a negative number literal
          return take(1, kOpNegate, 8, true);
        }
        if (support::IsDigit(next)) {
          pending_negative_ = true;
          *op = Operator{kOpAdd, 2, false};
          return true;  // the minus stays: it begins the literal
        }
        pending_negation_ = true;
        return take(1, kOpAdd, 2);
      case u'*':
        return next == u'*' ? take(2, kOpPower, 4) : take(1, kOpMultiply, 3);
      case u'/':
        return take(1, kOpDivide, 3);
      case u'^':
        return take(1, kOpPower, 4);
      case u'%':
        return take(1, kOpRemainder, 3);
      case u'=':
        return next == u'=' ? take(2, kOpExactEqual, 0) : take(1, kOpEqual, 0);
      case u'<':
        if (next == u'>') return take(2, kOpNotEqual, 0);
        if (next == u'=') return take(2, kOpLessEqual, 1);
        return take(1, kOpLess, 1);
      case u'>':
        return next == u'=' ? take(2, kOpGreaterEqual, 1) : take(1, kOpGreater, 0);
      case u'#':
        return take(1, kOpNotEqual, 0);
      case u'!':
        return next == u'=' ? take(2, kOpNotEqual, 0) : take(1, kOpNot, 5, true);
      case u'$':
        return take(1, kOpContains, 2);
      default:
        return false;
    }
  }

  static bool WordOperator(std::u16string_view word, Operator* op) {
    if (support::EqualNoCaseAscii(word, u"AND")) {
      *op = Operator{kOpAnd, 6, false};
    } else if (support::EqualNoCaseAscii(word, u"OR")) {
      *op = Operator{kOpOr, 7, false};
    } else if (support::EqualNoCaseAscii(word, u"NOT")) {
      *op = Operator{kOpNot, 5, true};
    } else {
      return false;
    }
    return true;
  }

  NodePtr ReadOperand(bool gf_argument, int depth, bool* is_operator, Operator* op) {
    char16_t c = Peek();
    if (c == u'"' || c == u'\'' || c == u'[') return ReadString(c == u'[' ? u']' : c);
    if (c == u'{') return ReadDate();
    if (c == u'.' && support::IsAlpha(PeekAt(1))) return ReadPointWord(is_operator, op);
    if (support::IsDigit(c) || c == u'.' || c == u'-') return ReadNumber();
    if (IsNameChar(c)) return ReadName(gf_argument, depth, is_operator, op);
    if (c == u'(') {
      ++pos_;
      NodePtr group = ReadChain(kChainStartLevel, nullptr, -1, false, depth + 1);
      if (Peek() == u')') {
        ++pos_;
      } else {
        Record(kExprMissingChar, u")");
      }
      return group;
    }
    Record(kExprSyntaxError, text_.substr(pos_));
    ++pos_;
    return nullptr;
  }

  NodePtr ReadString(char16_t close) {
    ++pos_;
    std::u16string value;
    for (;;) {
      if (AtEnd()) {
        Record(kExprMissingChar, std::u16string_view(&close, 1));
        break;
      }
      char16_t c = text_[pos_++];
      if (c == close) break;
      if (c != u'\\') {
        value += c;
        continue;
      }
      if (pos_ >= text_.size() || text_[pos_] == 0) {
        value += u'\\';  // a backslash at the very end stays
        continue;
      }
      char16_t e = text_[pos_];
      switch (e) {
        case u'\\':
        case u'"':
        case u'\'':
        case u'[':
        case u']':
          value += e;
          ++pos_;
          break;
        case u'b':
          value += u'\b';
          ++pos_;
          break;
        case u'n':
          value += u'\n';
          ++pos_;
          break;
        case u'r':
          value += u'\r';
          ++pos_;
          break;
        case u't':
          value += u'\t';
          ++pos_;
          break;
        default:
          value += u'\\';  // the backslash and the next character both stay
          break;
      }
    }
    return Constant(std::move(value), kKindString);
  }

  NodePtr ReadDate() {
    ++pos_;
    size_t start = pos_;
    while (!AtEnd() && text_[pos_] != u'}') ++pos_;
    std::u16string value(text_.substr(start, pos_ - start));
    if (Peek() == u'}') {
      ++pos_;
    } else {
      Record(kExprMissingChar, u"}");
    }
    return Constant(std::move(value), kKindDate);
  }

  NodePtr ReadPointWord(bool* is_operator, Operator* op) {
    ++pos_;
    size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    std::u16string_view word = text_.substr(start, pos_ - start);
    if (Peek() == u'.') {
      ++pos_;
    } else {
      Record(kExprMissingChar, u".");
    }
    if (IsLogicalLiteral(word)) return Constant(std::u16string(word), kKindLogical);
    if (WordOperator(word, op)) {
      *is_operator = true;
      return nullptr;
    }
    Record(kExprSyntaxError, word);
    return nullptr;
  }

  // The longest run of digits and points, with a leading minus sign where one is allowed.
  NodePtr ReadNumber() {
    size_t start = pos_;
    if (Peek() == u'-') ++pos_;
    while (pos_ < text_.size() && (support::IsDigit(text_[pos_]) || text_[pos_] == u'.')) ++pos_;
    std::u16string_view run = text_.substr(start, pos_ - start);
    if (run == u"." || run == u"-") {
      Record(kExprSyntaxError, text_.substr(start));
      return nullptr;
    }
    return Constant(std::u16string(run), kKindNumber);
  }

  NodePtr ReadName(bool gf_argument, int depth, bool* is_operator, Operator* op) {
    size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    std::u16string_view name = text_.substr(start, pos_ - start);
    if (compiler_.IsColumnName(name, name.size())) {
      // Directly in an argument of a GF function the column is named, not read.
      if (gf_argument) return Constant(std::u16string(name), kKindString);
      return Constant(std::u16string(name), kKindColumnName);
    }
    if (FindRowVariable(name) >= 0) return Constant(std::u16string(name), kKindVariableName);
    if (Peek() == u'(') return ReadCall(name, depth);
    if (WordOperator(name, op)) {
      *is_operator = true;
      return nullptr;
    }
    return Constant(std::u16string(name), kKindAny);
  }

  NodePtr ReadCall(std::u16string_view name, int depth) {
    ++pos_;  // "("
    auto call = std::make_unique<Node>(Node::Kind::kCall);
    call->entry = FindFunction(name);
    const bool gf = support::StartsWithNoCaseAscii(name, u"GF");
    bool closed = false;
    SkipBlanks();
    for (;;) {
      NodePtr arg = ReadChain(kChainStartLevel, nullptr, -1, gf, depth + 1);
      char16_t c = Peek();
      if (c == u',') {
        ++pos_;
        call->args.push_back(std::move(arg));
        continue;
      }
      if (c == u')') {
        ++pos_;
        closed = true;
      }
      // An argument before ")" counts; an empty one (after a comma, or "()") does not.
      if (arg) call->args.push_back(std::move(arg));
      break;
    }
    const int count = static_cast<int>(call->args.size());
    if (call->entry < 0) {
      Record(kExprNotImplemented, name);
      if (!closed) Record(kExprMissingParenthesis, name);
      return call;
    }
    const FunctionEntry& f = Function(call->entry);
    if (!closed) Record(kExprMissingParenthesis, f.name);
    if (count < f.min_args) Record(kExprTooFewArguments, f.name);
    if (f.max_args >= 0 && count > f.max_args) Record(kExprTooManyArguments, f.name);
    return call;
  }

  std::u16string_view text_;
  const CMGridExprCompiler& compiler_;
  XExprParserException* errors_;
  size_t pos_ = 0;
  bool pending_negative_ = false;
  bool pending_negation_ = false;
};

// ---- Code generation ----

class Generator {
 public:
  // The work vectors are the compiler's, kept from compile to compile so that their growth
  // is not paid again; they start empty.
  Generator(CMGridExprContext* context, Reader* reader, CMGridExprCompiler::WorkVectors* work)
      : context_(context),
        reader_(reader),
        slots_(work->slots),
        kinds_(work->kinds),
        steps_(work->steps),
        operands_(work->operands),
        pending_(work->pending) {
    slots_.clear();
    kinds_.clear();
    steps_.clear();
    operands_.clear();
    pending_.clear();
  }

  struct Slot {
    uint32_t index;
    int kind;
  };

  uint32_t NewSlot(int kind) {
    VARIANT v;
    VariantInit(&v);
    slots_.push_back(v);
    kinds_.push_back(kind);
    return static_cast<uint32_t>(slots_.size() - 1);
  }

  Slot Generate(const Node* n) {
    if (!n) return {0, kKindNumber};
    switch (n->kind) {
      case Node::Kind::kConstant:
        return GenerateConstant(*n);
      case Node::Kind::kCall:
        return GenerateCall(*n);
      case Node::Kind::kChain:
        return GenerateChain(*n);
    }
    return {0, kKindNumber};
  }

  void Discard() {
    for (VARIANT& v : slots_) VariantClear(&v);
    slots_.clear();
  }

 private:
  Slot ConstantSlot(std::u16string_view text, int kind) {
    uint32_t s = NewSlot(kind);
    VARIANT& v = slots_[s];
    switch (kind) {
      case kKindNumber:
        SetNumber(&v, LeadingNumber(text));
        break;
      case kKindString:
        SetLongText(&v, text);
        break;
      case kKindLogical:
        SetBool(&v, !text.empty() && (support::FoldUpper(text[0]) == u'T' ||
                                      support::FoldUpper(text[0]) == u'Y'));
        break;
      case kKindDate: {
        DATE d;
        if (SUCCEEDED(plat::TextToDate(text, &d))) {
          SetDate(&v, d);
        } else {
          kinds_[s] = kKindNone;  // no date: an empty value of no kind
        }
        break;
      }
      default:
        break;
    }
    return {s, kinds_[s]};
  }

  // A default argument: the entry's text compiled as a constant of the declared kind.
  Slot DefaultSlot(const FunctionEntry& f, size_t i) {
    int kind = f.kinds[i] == kKindAny ? kKindString : f.kinds[i];
    return ConstantSlot(f.defaults[i], kind);
  }

  Slot GenerateConstant(const Node& n) {
    if (n.value_kind == kKindColumnName) {
      long index = context_ ? context_->GetColumnIndex(n.text) : -1;
      Slot arg = ConstantSlot({}, kKindNumber);
      SetNumber(&slots_[arg.index], index);
      // The index is known now: the step carries it and reads no slot per row.
      if (index > INT_MIN && index <= INT_MAX)
        return AddStep(ColumnAtRoutine(), static_cast<int>(index), &arg.index, 1, kKindAny);
      return AddStep(Function(kColumnEntry).routine, kColumnEntry, &arg.index, 1, kKindAny);
    }
    if (n.value_kind == kKindVariableName) {
      int index = FindRowVariable(n.text);
      Slot arg = ConstantSlot({}, kKindNumber);
      SetNumber(&slots_[arg.index], index);
      return AddStep(Function(kKeywordEntry).routine, kKeywordEntry, &arg.index, 1,
                     RowVariableKind(index));
    }
    if (n.value_kind == kKindAny) {
      reader_->Record(kExprVariableNotFound, n.text);
      return {NewSlot(kKindAny), kKindAny};
    }
    return ConstantSlot(n.text, n.value_kind);
  }

  Slot GenerateCall(const Node& n) {
    if (n.entry < 0) {
      for (const NodePtr& a : n.args) Generate(a.get());
      return AddStep([](const ExprCall&) { return true; }, -1, nullptr, 0, kKindAny);
    }
    const FunctionEntry& f = Function(n.entry);
    // The operands gather on a stack shared with the calls nested in the arguments, which
    // push and pop above this call's part.
    const size_t base = pending_.size();
    const size_t given = n.args.size();
    const size_t positions =
        f.max_args < 0 ? given : std::max<size_t>(given, static_cast<size_t>(f.max_args));
    int keyword_kind = kKindAny;
    for (size_t i = 0; i < positions; ++i) {
      Slot s;
      if (i < given && n.args[i]) {
        s = Generate(n.args[i].get());
      } else if (f.max_args >= 0 && i < static_cast<size_t>(f.max_args)) {
        s = DefaultSlot(f, i);
      } else {
        s = {NewSlot(kKindAny), kKindAny};  // an empty argument of an open list
      }
      if (f.max_args >= 0 && i < static_cast<size_t>(f.max_args)) {
        int declared = f.kinds[i];
        if (!(declared == kKindAny || s.kind == kKindAny || s.kind == declared))
          reader_->Record(kExprArgumentMismatch, f.name, static_cast<int>(i) + 1);
      }
      // KEYWORD called by name: a constant variable index gives the variable's kind.
      if (n.entry == kKeywordEntry && i == 0 && given > 0 && n.args[0] &&
          n.args[0]->kind == Node::Kind::kConstant && s.kind == kKindNumber) {
        double index = slots_[s.index].dblVal;
        keyword_kind = index >= 0 && index < kRowVariableCount
                           ? RowVariableKind(static_cast<int>(index))
                           : kKindNumber;
      }
      pending_.push_back(s.index);
    }
    int kind = n.entry == kKeywordEntry ? keyword_kind : f.result;
    Slot slot = AddStep(f.routine, n.entry, pending_.data() + base, pending_.size() - base, kind);
    pending_.resize(base);
    return slot;
  }

  Slot GenerateChain(const Node& n) {
    Slot left = Generate(n.first.get());
    uint32_t result = NewSlot(kKindAny);
    int kind = left.kind;
    for (size_t i = 0; i < n.ops.size(); ++i) {
      const Node::Op& op = n.ops[i];
      uint32_t left_slot = i == 0 ? left.index : result;
      int left_kind = i == 0 ? left.kind : kind;
      Slot right = Generate(op.right.get());
      int bound = BindOperator(op.code, left_kind, right.kind);
      if (bound < 0) {
        reader_->Record(kExprTypeMismatch);
        bound = kKindAny;
      }
      kind = bound;
      steps_.push_back(
          {OperatorRoutine(op.code), op.code, static_cast<uint32_t>(operands_.size()), 2, result});
      operands_.push_back(left_slot);
      operands_.push_back(right.index);
      ++operator_steps_;
    }
    kinds_[result] = kind;
    return {result, kind};
  }

  // A call step over `count` operand slots.
  Slot AddStep(ExprRoutine routine, int tag, const uint32_t* operands, size_t count, int kind) {
    uint32_t result = NewSlot(kind);
    steps_.push_back({routine, tag, static_cast<uint32_t>(operands_.size()),
                      static_cast<uint32_t>(count), result});
    operands_.insert(operands_.end(), operands, operands + count);
    ++call_steps_;
    return {result, kind};
  }

  CMGridExprContext* context_;
  Reader* reader_;
  std::vector<VARIANT>& slots_;
  std::vector<int>& kinds_;
  std::vector<CMGridExprStep>& steps_;
  std::vector<uint32_t>& operands_;
  std::vector<uint32_t>& pending_;  // operands of the calls being generated
  size_t operator_steps_ = 0;
  size_t call_steps_ = 0;

  friend class ::CMGridExprCompiler;
};

}  // namespace

bool IsLogicalLiteral(std::u16string_view word) {
  if (word.size() != 1) return false;
  char16_t c = support::FoldUpper(word[0]);
  return c == u'T' || c == u'Y' || c == u'F' || c == u'N';
}

int CMGridExprCompiler::Compile(std::u16string_view text, CMGridExpr* expr,
                                XExprParserException* errors) {
  XExprParserException local;
  if (!errors) errors = &local;
  errors->Clear();
  expr->Reset();
  Reader reader(text, *this, errors);
  NodePtr root = reader.ReadExpression();
  if (!root) reader.Record(kExprMissingExpression);
  Generator gen(context_, &reader, &work_);
  uint32_t zero = gen.NewSlot(kKindNumber);
  SetNumber(&gen.slots_[zero], 0);
  Generator::Slot result = gen.Generate(root.get());
  if (!errors->empty()) {
    gen.Discard();
    return 0;
  }
  // The expression takes the slots' values over (the work vector forgets them unfreed) into
  // one block of its exact size.
  expr->Build(gen.slots_, gen.steps_, gen.operands_);
  gen.slots_.clear();
  expr->result_slot_ = result.index;
  expr->operator_steps_ = gen.operator_steps_;
  expr->call_steps_ = gen.call_steps_;
  expr->compiled_ = true;
  return 1;
}

namespace {
std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = support::FoldUpper(c);
  return folded;
}
}  // namespace

bool CMGridExprCompiler::AddColumnName(std::u16string_view name) {
  if (name.empty() || !folded_names_.insert(FoldName(name)).second) return false;
  column_names_.emplace_back(name);
  return true;
}

bool CMGridExprCompiler::IsColumnName(std::u16string_view text, size_t n) const {
  std::u16string_view name = text.substr(0, std::min(n, text.size()));
  return !name.empty() && folded_names_.count(FoldName(name)) > 0;
}
