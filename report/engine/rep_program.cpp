// The flat program of a field expression: building it from the tree, the number operators
// with the VARIANT operators' promotion, overflow, division and comparison rules, the typed
// register steps for the kinds the columns are read with, and the run over the detail row's
// stored numbers.
#include "report/engine/rep_program.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/com/unknown.h"

namespace {

using Number = RepNumber;

double Real(const Number& v) { return v.kind == Number::kR8 ? v.r : static_cast<double>(v.i); }

using Arith = RepArith;

// Real arithmetic; a divisor within 1e-15 of zero gives empty.
Number RealArith(Arith op, double a, double b) {
  double r = 0;
  return RepRealArith(op, a, b, &r) ? Number::Real(r) : Number{};
}

// Two numbers (neither empty): a real side makes the operation real; otherwise it counts in
// 64 bits, gives a 64-bit integer when a side is one or a 32-bit result leaves 32 bits, and
// is done again in reals when it leaves 64 bits. Integer division truncates; by zero it is
// empty.
Number Arithmetic(Arith op, const Number& x, const Number& y) {
  if (x.kind == Number::kR8 || y.kind == Number::kR8) return RealArith(op, Real(x), Real(y));
  LONGLONG r = 0;
  const RepIntResult result = RepIntArith(op, x.i, y.i, &r);
  if (result == RepIntResult::kEmpty) return Number{};
  if (result == RepIntResult::kOverflow) return RealArith(op, Real(x), Real(y));
  return Number::Int(
      x.kind == Number::kI8 || y.kind == Number::kI8 || r < INT32_MIN || r > INT32_MAX
          ? Number::kI8
          : Number::kI4,
      r);
}

// + and -: an empty side gives the other side (negated on the right of "-").
Number AddOrSubtract(const Number& a, const Number& b, bool subtract) {
  if (a.kind == Number::kEmpty) {
    if (!subtract || b.kind == Number::kEmpty) return b;
    return Arithmetic(Arith::kSub, Number{b.kind, 0, 0}, b);
  }
  if (b.kind == Number::kEmpty) return a;
  return Arithmetic(subtract ? Arith::kSub : Arith::kAdd, a, b);
}

// A side as a 64-bit integer for a comparison beside one: reals truncated, false for a real
// beyond 64 bits (or NaN) and for empty.
bool Int64Of(const Number& v, LONGLONG* out) {
  if (v.kind == Number::kI4 || v.kind == Number::kI8) {
    *out = v.i;
    return true;
  }
  if (v.kind != Number::kR8) return false;
  const double t = std::trunc(v.r);
  if (!(t >= -9.2233720368547758e18 && t < 9.2233720368547758e18)) return false;
  *out = static_cast<LONGLONG>(t);
  return true;
}

// 1 or 0: beside a 64-bit integer both sides compare as 64-bit integers, else as reals; an
// empty side (or a side that does not convert) makes every comparison 0.
LONG Compare(const Number& a, const Number& b, RepOp op) {
  int c = 0;
  if (a.kind == Number::kI8 || b.kind == Number::kI8) {
    LONGLONG x = 0, y = 0;
    if (!Int64Of(a, &x) || !Int64Of(b, &y)) return 0;
    c = x < y ? -1 : x > y ? 1 : 0;
  } else {
    if (a.kind == Number::kEmpty || b.kind == Number::kEmpty) return 0;
    const double x = Real(a), y = Real(b);
    c = x < y ? -1 : x > y ? 1 : 0;
  }
  return RepOrderHolds(op, c);
}

void ToVariant(const Number& n, VARIANT* v) {
  switch (n.kind) {
    case Number::kEmpty:
      v->vt = VT_EMPTY;
      break;
    case Number::kI4:
      v->vt = VT_I4;
      v->lVal = static_cast<LONG>(n.i);
      break;
    case Number::kI8:
      v->vt = VT_I8;
      v->llVal = n.i;
      break;
    case Number::kR8:
      v->vt = VT_R8;
      v->dblVal = n.r;
      break;
  }
}

Number Int32(LONG v) { return Number::Int(Number::kI4, v); }

// Column k's value into its register (an integer as a real too) and its kind into kinds,
// two bits a column.
void Load(const Number& n, LONG k, CRepProgram::Register* regs, uint64_t* kinds) {
  regs[k].i = n.i;
  regs[k].r = n.kind == Number::kI4 ? static_cast<double>(n.i) : n.r;
  *kinds |= uint64_t{n.kind} << (2 * k);
}

Number::Kind KindOf(uint64_t kinds, size_t k) {
  return static_cast<Number::Kind>((kinds >> (2 * k)) & 3);
}

// A stored value as a program value; false for any other type.
bool FromCell(const DataSetCellRef& cell, Number* out) {
  switch (cell.vt) {
    case VT_EMPTY:
      *out = Number{};
      return true;
    case VT_I4:
      *out = Int32(static_cast<LONG>(cell.integer));
      return true;
    case VT_I8:
      *out = Number::Int(Number::kI8, cell.integer);
      return true;
    case VT_R8:
      *out = Number::Real(cell.number);
      return true;
    default:
      return false;
  }
}

// A VARIANT (a literal, or a column read the general way) as the same stored value.
bool FromVariant(const VARIANT& v, Number* out) {
  DataSetCellRef cell;
  cell.vt = v.vt;
  if (v.vt == VT_I4) cell.integer = v.lVal;
  if (v.vt == VT_I8) cell.integer = v.llVal;
  if (v.vt == VT_R8) cell.number = v.dblVal;
  return FromCell(cell, out);
}

// Every operator on every pair of kinds.
[[gnu::noinline]] bool ApplyAny(RepOp op, const Number& a, const Number& b, Number* out) {
  switch (op) {
    case RepOp::kFirst:
      *out = b;
      return true;
    case RepOp::kAdd:
      *out = AddOrSubtract(a, b, false);
      return true;
    case RepOp::kSub:
      *out = AddOrSubtract(a, b, true);
      return true;
    case RepOp::kMul:
    case RepOp::kDiv:
      *out = a.kind == Number::kEmpty || b.kind == Number::kEmpty
                 ? Number{}
                 : Arithmetic(op == RepOp::kMul ? Arith::kMul : Arith::kDiv, a, b);
      return true;
    case RepOp::kConcat:
      return false;
    case RepOp::kAnd:
    case RepOp::kOr: {
      // The truth of a real goes by the platform's conversion: the VARIANT operator decides.
      VARIANT x, y;
      ToVariant(a, &x);
      ToVariant(b, &y);
      *out = Int32(RepLogical(x, y, op));
      return true;
    }
    case RepOp::kNone:
      *out = Number{};
      return true;
    default:
      *out = Int32(Compare(a, b, op));
      return true;
  }
}

Number IntResult(LONGLONG r) {
  return Number::Int(r < INT32_MIN || r > INT32_MAX ? Number::kI8 : Number::kI4, r);
}

// The same, in place of the left value, with the pairs met most inline: two 32-bit integers
// (whose sums, differences and products cannot leave 64 bits) and reals beside 32-bit
// integers or reals.
inline bool Apply(RepOp op, Number* a, const Number& b) {
  const unsigned kinds = (1u << a->kind) | (1u << b.kind);
  constexpr unsigned kInt = 1u << Number::kI4, kReal = 1u << Number::kR8;
  if ((kinds & ~(kInt | kReal)) == 0 && op >= RepOp::kEq && op <= RepOp::kNe) {
    *a = Int32(Compare(*a, b, op));
    return true;
  }
  if (kinds == kInt) {
    const LONGLONG x = a->i, y = b.i;
    switch (op) {
      case RepOp::kAdd:
        *a = IntResult(x + y);
        return true;
      case RepOp::kSub:
        *a = IntResult(x - y);
        return true;
      case RepOp::kMul:
        *a = IntResult(x * y);
        return true;
      case RepOp::kDiv:
        *a = y == 0 ? Number{} : IntResult(x / y);
        return true;
      default:
        break;
    }
  } else if ((kinds & ~(kInt | kReal)) == 0) {
    const double x = Real(*a), y = Real(b);
    switch (op) {
      case RepOp::kAdd:
        *a = Number::Real(x + y);
        return true;
      case RepOp::kSub:
        *a = Number::Real(x - y);
        return true;
      case RepOp::kMul:
        *a = Number::Real(x * y);
        return true;
      case RepOp::kDiv:
        *a = RealArith(Arith::kDiv, x, y);
        return true;
      default:
        break;
    }
  }
  return ApplyAny(op, *a, b, a);
}

}  // namespace

const RepOperand* CRepProgram::LiteralBranchCall(const RepSeq& root) {
  const RepSeq* seq = &root;
  for (int depth = 0; depth <= kMaxExprDepth; ++depth) {
    if (seq->items.size() != 1 || seq->items.front().op != RepOp::kFirst) return nullptr;
    const RepOperand* o = seq->items.front().operand.get();
    if (!o) return nullptr;
    if (o->kind == RepOperand::kSub) {
      if (!o->sub) return nullptr;
      seq = o->sub.get();
      continue;
    }
    if (o->kind != RepOperand::kCall || o->args.size() < 2 || !o->args[0] ||
        CRepExpr::LookupFunction(o->text) != kRepFunctionIf)
      return nullptr;
    for (size_t i = 1; i < o->args.size(); ++i)
      if (!o->args[i] || !o->args[i]->IsLiteral()) return nullptr;
    return o;
  }
  return nullptr;
}

std::unique_ptr<CRepProgram> CRepProgram::Build(const RepSeq& root) {
  auto program = std::make_unique<CRepProgram>();
  if (const RepOperand* call = LiteralBranchCall(root)) {
    if (!program->EmitOperand(*call->args[0], 1) || program->stack_ != 1) return nullptr;
    program->branch_call_ = call;
  } else if (!program->EmitSeq(root, 0) || program->stack_ != 1) {
    return nullptr;
  }
  program->typed_regs_.resize(program->columns_.size());
  return program;
}

bool CRepProgram::Push(Step step) {
  if (step.code == Step::kApply) {
    --stack_;
  } else if (step.code < Step::kApply && ++stack_ > kMaxDepth) {
    return false;
  }
  steps_.push_back(step);
  return true;
}

// A sequence starts from empty and joins each operand to the value so far, left to right.
bool CRepProgram::EmitSeq(const RepSeq& seq, int depth) {
  if (depth > kMaxExprDepth) return false;
  if (seq.items.empty()) return Push(Step{});
  for (size_t i = 0; i < seq.items.size(); ++i) {
    const RepSeq::Item& item = seq.items[i];
    if (item.op == RepOp::kConcat || !item.operand) return false;
    const bool starts = i == 0 && item.op == RepOp::kFirst;
    if (i == 0 && !starts && !Push(Step{})) return false;
    if (starts) {
      if (!EmitOperand(*item.operand, depth)) return false;
      continue;
    }
    // A number or a column on the right joins the value so far in one step.
    Step apply;
    if (!EmitOperand(*item.operand, depth, &apply)) return false;
    apply.op = item.op;
    if (!Push(apply)) return false;
  }
  return true;
}

bool CRepProgram::EmitOperand(const RepOperand& o, int depth, Step* apply) {
  Step step;
  switch (o.kind) {
    case RepOperand::kInt:
    case RepOperand::kReal:
      if (!FromVariant(o.literal, &step.number)) return false;
      step.code = Step::kPushNumber;
      break;
    case RepOperand::kSub:
      if (!(o.sub ? EmitSeq(*o.sub, depth + 1) : Push(Step{}))) return false;
      if (apply) apply->code = Step::kApply;
      return true;
    case RepOperand::kName:
      if (o.index || o.text.empty() || CRepExpr::IsRowVariable(o.text) ||
          columns_.size() >= kMaxColumns)
        return false;
      step.code = Step::kPushColumn;
      step.column = static_cast<uint16_t>(columns_.size());
      columns_.push_back(&o);
      break;
    default:
      return false;
  }
  if (!apply) return Push(step);
  *apply = step;
  apply->code = step.code == Step::kPushNumber ? Step::kApplyNumber : Step::kApplyColumn;
  return true;
}

// The columns at the detail row, found in the detail dataset by name once for as long as it
// keeps its column count. No current row, a column the detail does not have (the tree walk
// then looks in the master) or a cell that is not a number gives false.
bool CRepProgram::ReadColumns(IDataSetU* d, LONG row, uint64_t* kinds) const {
  if (!d || row < 0) return false;
  if (d != read_from_.get()) {
    read_from_ = d;
    cells_ = plat::ComQuery<IDataSetUCells>(d);
    index_columns_ = -1;
  }
  LONG columns = 0;
  d->get_CountColumn(&columns);
  if (columns != index_columns_) {
    index_columns_ = columns;
    index_ok_ = FindColumns(columns);
  }
  // A column of texts stays one for as long as the dataset keeps its columns: its rows go
  // to the tree walk without being read twice.
  if (!index_ok_) return false;
  const LONG count = static_cast<LONG>(columns_.size());
  Register* regs = typed_regs_.data();
  uint64_t read = 0;
  if (IDataSetUCells* direct = cells_.get();
      direct && SUCCEEDED(direct->ReadRowCells(row + 1, count, index_, cells_read_))) {
    for (LONG k = 0; k < count; ++k) {
      const DataSetCellRef& cell = cells_read_[k];
      Register& reg = regs[k];
      RepNumber::Kind kind = RepNumber::kEmpty;
      switch (cell.vt) {
        case VT_EMPTY:
          reg = Register{0, 0};
          break;
        case VT_I4:
          reg.i = static_cast<LONG>(cell.integer);
          reg.r = static_cast<double>(reg.i);
          kind = RepNumber::kI4;
          break;
        case VT_I8:
          reg = Register{cell.integer, 0};
          kind = RepNumber::kI8;
          break;
        case VT_R8:
          reg = Register{0, cell.number};
          kind = RepNumber::kR8;
          break;
        default:
          return NotNumbers();
      }
      read |= uint64_t{kind} << (2 * k);
    }
    *kinds = read;
    return true;
  }
  // A refused read (the rows are not held in memory) reads the cells one by one.
  RepNumber n;
  for (LONG k = 0; k < count; ++k) {
    CRepVariant v;
    d->get_ColumnValue(row + 1, index_[k], &v);
    if (!FromVariant(v, &n)) return NotNumbers();
    Load(n, k, regs, &read);
  }
  *kinds = read;
  return true;
}

bool CRepProgram::FindColumns(LONG columns) const {
  IDataSetU* d = read_from_.get();
  for (size_t k = 0; k < columns_.size(); ++k) {
    const RepOperand& o = *columns_[k];
    index_[k] = CRepExpr::CachedColumnIndex(d, columns, o.text, &o.detail_cache);
    if (index_[k] <= 0) return false;
  }
  return true;
}

bool CRepProgram::NotNumbers() const {
  index_ok_ = false;
  return false;
}

bool CRepProgram::BuildTyped(uint64_t kinds) const {
  // An integer's register holds it as a real too, so that it joins a real as one. The
  // columns' registers hold the row just read.
  typed_.clear();
  typed_regs_.resize(columns_.size());
  for (const Step& s : steps_)
    if (s.code == Step::kPushNumber || s.code == Step::kApplyNumber)
      typed_regs_.push_back(Register{s.number.i, Real(s.number)});
  size_t number = columns_.size();   // the next number's register
  size_t next = typed_regs_.size();  // the next result's register
  // The general steps' stack as registers with their kinds.
  struct Value {
    size_t reg;
    bool is_int;
  };
  Value stack[kMaxDepth];
  int top = 0;
  auto operand = [&](const Step& s, Value* v) {
    const bool is_number = s.code == Step::kPushNumber || s.code == Step::kApplyNumber;
    const RepNumber::Kind kind = is_number ? s.number.kind : KindOf(kinds, s.column);
    v->reg = is_number ? number++ : s.column;
    v->is_int = kind == RepNumber::kI4;
    return kind == RepNumber::kI4 || kind == RepNumber::kR8;
  };
  // Registers by number while building; their addresses once the register file is sized.
  struct Numbered {
    TypedStep::Code code;
    size_t a, b, to;
  };
  std::vector<Numbered> numbered;
  auto emit = [&](TypedStep::Code code, size_t a, size_t b) {
    numbered.push_back(Numbered{code, a, b, next});
    return next++;
  };
  for (const Step& s : steps_) {
    if (next + 2 > kMaxRegisters) return false;
    Value right{0, false};
    switch (s.code) {
      case Step::kPushEmpty:
        return false;
      case Step::kPushNumber:
      case Step::kPushColumn:
        if (!operand(s, &stack[top])) return false;
        ++top;
        continue;
      case Step::kApply:
        right = stack[--top];
        break;
      case Step::kApplyNumber:
      case Step::kApplyColumn:
        if (!operand(s, &right)) return false;
        break;
    }
    Value& left = stack[top - 1];
    const bool compare = s.op >= RepOp::kEq && s.op <= RepOp::kNe;
    int arith = -1;
    switch (s.op) {
      case RepOp::kAdd:
        arith = 0;
        break;
      case RepOp::kSub:
        arith = 1;
        break;
      case RepOp::kMul:
        arith = 2;
        break;
      case RepOp::kDiv:
        arith = 3;
        break;
      default:
        if (!compare) return false;
    }
    // A 32-bit side beside a real is taken as a real.
    const bool ints = left.is_int && right.is_int;
    if (compare) {
      const int base = ints ? TypedStep::kIntEq : TypedStep::kRealEq;
      const int k = static_cast<int>(s.op) - static_cast<int>(RepOp::kEq);
      left.reg = emit(static_cast<TypedStep::Code>(base + k), left.reg, right.reg);
      left.is_int = true;
    } else {
      const int base = ints ? TypedStep::kIntAdd : TypedStep::kRealAdd;
      left.reg = emit(static_cast<TypedStep::Code>(base + arith), left.reg, right.reg);
      left.is_int = ints;
    }
  }
  if (top != 1) return false;
  typed_regs_.resize(next, Register{0, 0});
  Register* regs = typed_regs_.data();
  for (const Numbered& n : numbered) {
    TypedStep t;
    t.code = n.code;
    t.a = regs + n.a;
    t.b = regs + n.b;
    t.to = regs + n.to;
    typed_.push_back(t);
  }
  typed_int_ = stack[0].is_int;
  typed_result_ = regs + stack[0].reg;
  return true;
}

namespace {

// A 32-bit integer result, kept as a real too; false for one that leaves 32 bits.
bool IntTo(LONGLONG r, CRepProgram::Register* to) {
  if (r < INT32_MIN || r > INT32_MAX) return false;
  to->i = r;
  to->r = static_cast<double>(r);
  return true;
}

// A comparison's 1 or 0.
void Truth(bool holds, CRepProgram::Register* to) {
  to->i = holds;
  to->r = holds;
}

}  // namespace

bool CRepProgram::RunTyped(CRepVariant* out) const {
  for (const TypedStep& t : typed_) {
    const Register& a = *t.a;
    const Register& b = *t.b;
    Register& to = *t.to;
    switch (t.code) {
      case TypedStep::kIntAdd:
        if (!IntTo(a.i + b.i, &to)) return false;
        break;
      case TypedStep::kIntSub:
        if (!IntTo(a.i - b.i, &to)) return false;
        break;
      case TypedStep::kIntMul:
        if (!IntTo(a.i * b.i, &to)) return false;
        break;
      case TypedStep::kIntDiv:
        if (b.i == 0 || !IntTo(a.i / b.i, &to)) return false;
        break;
      case TypedStep::kRealAdd:
        to.r = a.r + b.r;
        break;
      case TypedStep::kRealSub:
        to.r = a.r - b.r;
        break;
      case TypedStep::kRealMul:
        to.r = a.r * b.r;
        break;
      case TypedStep::kRealDiv:
        if (b.r > -1e-15 && b.r < 1e-15) return false;
        to.r = a.r / b.r;
        break;
      case TypedStep::kIntEq:
        Truth(a.i == b.i, &to);
        break;
      case TypedStep::kIntGt:
        Truth(a.i > b.i, &to);
        break;
      case TypedStep::kIntGe:
        Truth(a.i >= b.i, &to);
        break;
      case TypedStep::kIntLt:
        Truth(a.i < b.i, &to);
        break;
      case TypedStep::kIntLe:
        Truth(a.i <= b.i, &to);
        break;
      case TypedStep::kIntNe:
        Truth(a.i != b.i, &to);
        break;
      // Reals compare as the general operator does: neither below nor above is equal, so
      // that NaN equals everything.
      case TypedStep::kRealEq:
        Truth(!(a.r < b.r) && !(a.r > b.r), &to);
        break;
      case TypedStep::kRealGt:
        Truth(a.r > b.r, &to);
        break;
      case TypedStep::kRealGe:
        Truth(!(a.r < b.r), &to);
        break;
      case TypedStep::kRealLt:
        Truth(a.r < b.r, &to);
        break;
      case TypedStep::kRealLe:
        Truth(!(a.r > b.r), &to);
        break;
      case TypedStep::kRealNe:
        Truth(a.r < b.r || a.r > b.r, &to);
        break;
      default:
        // Every step holds one of the codes above: no check of its range.
        __builtin_unreachable();
    }
  }
  const Register& r = *typed_result_;
  if (typed_int_) {
    out->vt = VT_I4;
    out->lVal = static_cast<LONG>(r.i);
  } else {
    out->vt = VT_R8;
    out->dblVal = r.r;
  }
  return true;
}

bool RunRepProgram(const CRepProgram& program, IDataSetU* detail, LONG row, CRepVariant* out) {
  return program.Run(detail, row, out);
}

bool CRepProgram::RunValue(IDataSetU* detail, LONG row, CRepVariant* out) const {
  uint64_t kinds = 0;
  if (!columns_.empty() && !ReadColumns(detail, row, &kinds)) return false;
  if (kinds != typed_kinds_) {
    typed_kinds_ = kinds;
    typed_ok_ = BuildTyped(kinds);
  }
  if (typed_ok_ && RunTyped(out)) return true;
  return RunSteps(kinds, out);
}

bool CRepProgram::Run(IDataSetU* detail, LONG row, CRepVariant* out) const {
  if (!branch_call_) return RunValue(detail, row, out);
  // A call is evaluated only with a detail dataset: without one the tree gives empty.
  if (!detail) return false;
  CRepVariant cond;  // a number or empty: nothing to free
  if (!RunValue(detail, row, &cond)) return false;
  const size_t taken = RepIfBranch(cond);
  if (taken < branch_call_->args.size()) out->Copy(&branch_call_->args[taken]->literal);
  return true;
}

bool CRepProgram::RunSteps(uint64_t kinds, CRepVariant* out) const {
  RepNumber values[kMaxColumns];
  for (size_t k = 0; k < columns_.size(); ++k)
    values[k] = RepNumber{KindOf(kinds, k), typed_regs_[k].i, typed_regs_[k].r};
  RepNumber stack[kMaxDepth];
  int top = 0;
  for (const Step& s : steps_) {
    switch (s.code) {
      case Step::kPushEmpty:
        stack[top++] = RepNumber{};
        break;
      case Step::kPushNumber:
        stack[top++] = s.number;
        break;
      case Step::kPushColumn:
        stack[top++] = values[s.column];
        break;
      case Step::kApply:
        --top;
        if (!Apply(s.op, &stack[top - 1], stack[top])) return false;
        break;
      case Step::kApplyNumber:
        if (!Apply(s.op, &stack[top - 1], s.number)) return false;
        break;
      case Step::kApplyColumn:
        if (!Apply(s.op, &stack[top - 1], values[s.column])) return false;
        break;
    }
  }
  ToVariant(stack[0], out);
  return true;
}
