// Evaluating an attribute expression: the walk over a compiled token list for one row, the
// names of the row context, the function library and the folding of rows by aggregates
// and group forms. The dataset is read only through IDataSetU with 1-based rows.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>

#include "common/variant_type.h"
#include "grid/expr/case_map.h"
#include "grid/expr/display_format.h"
#include "grid/expr/grid_expr.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "support/ascii.h"

namespace {

using plat::CComBSTR;
using plat::CComVariant;

bool IsOperator(short op) {
  return (op >= kOpLoad && op <= kOpConcat) || op == kOpMultiply || op == kOpDivide ||
         (op >= kOpEqual && op <= kOpLessEqual) || op == kOpAnd || op == kOpOr;
}

// A work value of the walk, cleared with the fast rule of ClearVariant.
struct WorkValue : VARIANT {
  WorkValue() : VARIANT() {}
  ~WorkValue() { ClearVariant(this); }
  WorkValue(const WorkValue&) = delete;
  WorkValue& operator=(const WorkValue&) = delete;
};

// The value moves into the result; the work value is left empty.
void TakeValue(VARIANT* result, VARIANT* take) {
  ClearVariant(result);
  *result = *take;
  take->vt = VT_EMPTY;
}

void SetI4(VARIANT* out, LONG v) {
  ClearVariant(out);
  out->vt = VT_I4;
  out->lVal = v;
}
void SetR8(VARIANT* out, double v) {
  ClearVariant(out);
  out->vt = VT_R8;
  out->dblVal = v;
}
void SetText(VARIANT* out, std::u16string_view text) {
  ClearVariant(out);
  out->vt = VT_BSTR;
  out->bstrVal = plat::AllocBstr(text.substr(0, kGridExprTextLimit));
}

// Applies an operator of the walk to the value so far and the next operand: arithmetic and
// concatenation through a work value that then becomes the value, logic and comparisons as
// their 0 or 1.
void Combine(short op, VARIANT* value, const VARIANT& operand, WorkValue* scratch) {
  if (CombineIntegersInPlace(op, value, operand)) return;
  switch (op) {
    case kOpAdd:
      AddValues(*value, operand, scratch);
      break;
    case kOpSubtract:
      SubtractValues(*value, operand, scratch);
      break;
    case kOpConcat:
      ConcatValues(*value, operand, scratch);
      break;
    case kOpMultiply:
      MultiplyValues(*value, operand, scratch);
      break;
    case kOpDivide:
      DivideValues(*value, operand, scratch);
      break;
    case kOpAnd:
    case kOpOr:
      return SetI4(value, LogicValues(*value, operand, op));
    default:
      return SetI4(value, CompareValues(*value, operand, op));
  }
  TakeValue(value, scratch);
}

std::u16string NumberText(LONG n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

const char16_t* StatusLetter(LONG status) {
  switch (status) {
    case 1:
      return u"I";
    case 2:
      return u"D";
    case 3:
      return u"U";
    case 4:
      return u"L";
    default:
      return u"N";
  }
}

// An integer argument: text by its leading digits, numbers truncated; false for no value.
bool IntArg(const VARIANT& v, LONG* out) {
  switch (v.vt) {
    case VT_BSTR:
      *out = LeadingInt(plat::BstrView(v.bstrVal));
      return true;
    case VT_I4:
      *out = v.lVal;
      return true;
    case VT_I2:
      *out = v.iVal;
      return true;
    case VT_I8:
      if (v.llVal <= 0) return false;
      *out = static_cast<LONG>(static_cast<uint32_t>(static_cast<uint64_t>(v.llVal)));
      return true;
    case VT_R4:
    case VT_R8: {
      const double d = std::trunc(v.vt == VT_R4 ? v.fltVal : v.dblVal);
      if (!(d > -2147483649.0 && d < 2147483648.0)) return false;
      *out = static_cast<LONG>(d);
      return true;
    }
    default:
      return false;
  }
}

bool AsText(const VARIANT& v, std::u16string* out) {
  CComVariant c(v);
  if (c.vt == VT_I8) {
    if (VariantChangeTypeI8(&c, VT_BSTR) != 0) return false;
  } else if (c.vt != VT_BSTR && FAILED(ChangeVariantType(&c, VT_BSTR))) {
    return false;
  }
  *out = plat::BstrView(c.bstrVal);
  return true;
}

// The value written with six decimals ("%f"), in a text as long as it needs.
std::string SixDecimals(double value) {
  const int n = std::snprintf(nullptr, 0, "%f", value);
  if (n <= 0) return "0.000000";
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), "%f", value);
  s.resize(static_cast<size_t>(n));
  return s;
}

// The whole of a "%f" text read back: no length limit, so a value of 1e130 keeps all of its
// integer digits.
double ReadFixed(std::string_view s) {
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  (void)end;
  return ec == std::errc() ? value : 0.0;
}

double IntegerPartOf(const std::string& s) { return ReadFixed(std::string_view(s).substr(0, s.find('.'))); }

// A value converted to VT_I4 as the platform converts it: a 64-bit integer that does not fit
// 32 bits overflows and has no value.
bool ToI4(const VARIANT& v, LONG* out) {
  CComVariant c(v);
  if (c.vt == VT_I8) {
    if (c.llVal < INT32_MIN || c.llVal > INT32_MAX) return false;
    *out = static_cast<LONG>(c.llVal);
    return true;
  }
  if (FAILED(ChangeVariantType(&c, VT_I4))) return false;
  *out = c.lVal;
  return true;
}

bool DecimalsNonZero(const std::string& s) {
  const size_t dot = s.find('.');
  if (dot == std::string::npos) return false;
  return s.find_first_not_of('0', dot + 1) != std::string::npos;
}

bool ToReal(const VARIANT& v, double* out) {
  CComVariant c(v);
  if (c.vt == VT_I8) {
    if (VariantChangeTypeI8(&c, VT_R8) != 0) return false;
  } else if (FAILED(ChangeVariantType(&c, VT_R8))) {
    return false;
  }
  *out = c.dblVal;
  return true;
}

class Walker {
 public:
  Walker(const std::vector<CGridExprToken>& tokens, IDataSetU* ds, IDataSetU* ds2, LONG row2,
         const std::vector<LONG>* bound)
      : t_(tokens), ds_(ds), ds2_(ds2), row2_(row2), bound_(bound) {
    if (!bound_) token_columns_.fill(kUnknownColumn);
  }

  void Run(int start, LONG row, VARIANT* result, int collect);

 private:
  void Operand(size_t i, LONG row, VARIANT* out, int collect);
  LONG RowOf(const CGridExprToken& tok, LONG row);
  void Argument(const CGridExprToken& tok, LONG row, VARIANT* out);
  void Call(size_t i, LONG row, VARIANT* out, int collect);
  void Context(const CGridExprToken& tok, LONG row, VARIANT* out);
  LONG TokenColumn(const CGridExprToken& tok);
  void Execute(short code, int n, VARIANT* args, LONG row, VARIANT* out);
  void Aggregate(short code, const CGridExprToken& first, int n, VARIANT* args, LONG row,
                 VARIANT* out, int collect);
  void GroupForm(short code, LONG row, LONG level, LONG n, VARIANT* out);
  struct CellFold;
  bool PlanCellFold(int start, CellFold* fold);
  LONG ColumnIndex(std::u16string_view name);
  LONG Level(LONG row1) const {
    LONG v = 0;
    if (!ds_ || FAILED(ds_->get_RowLevel(row1, &v))) return 0;
    return v;
  }
  LONG Count() const {
    LONG v = 0;
    if (ds_) ds_->get_CountRow(&v);
    return v;
  }
  LONG StartRow(LONG row1, LONG level) const {
    LONG v = 0;
    if (ds_) ds_->get_LevelStartRow(row1, level, &v);
    return v;
  }
  LONG EndRow(LONG row1, LONG level) const {
    LONG v = 0;
    if (ds_) ds_->get_LevelEndRow(row1, level, &v);
    return v;
  }

  const std::vector<CGridExprToken>& t_;
  IDataSetU* ds_;
  IDataSetU* ds2_;
  LONG row2_;
  const std::vector<LONG>* bound_;  // column indexes taken by CGridExpr::Bind, or null
  std::unordered_map<std::u16string, LONG> columns_;  // column indexes of this walk, by name
  static constexpr size_t kCachedTokens = 32;
  static constexpr LONG kUnknownColumn = -2;
  // By token, the first ones; filled with kUnknownColumn only for a walk that is not bound.
  std::array<LONG, kCachedTokens> token_columns_;
};

LONG Walker::ColumnIndex(std::u16string_view name) {
  std::u16string key(name);
  auto it = columns_.find(key);
  if (it != columns_.end()) return it->second;
  LONG index = 0;
  if (ds_) {
    CComBSTR id(name);
    if (FAILED(ds_->get_ColumnIndex(id, &index))) index = 0;
  }
  columns_.emplace(std::move(key), index);
  return index;
}

void Walker::Run(int start, LONG row, VARIANT* result, int collect) {
  WorkValue operand, scratch;
  for (size_t i = static_cast<size_t>(start); i < t_.size(); ++i) {
    const CGridExprToken& tok = t_[i];
    if (!IsOperator(tok.op)) break;
    ClearVariant(&operand);
    Operand(i, row, &operand, collect);
    if (tok.kind == kKindCall && tok.link > 0) i += static_cast<size_t>(tok.link);
    VARIANT* take = nullptr;
    if (tok.op == kOpLoad) {
      take = &operand;
    } else if (collect) {
      const bool literal = tok.kind == kKindText || tok.kind == kKindInt || tok.kind == kKindReal;
      const bool after_single = i > 0 && t_[i - 1].link == 1;
      if (!literal && !after_single) take = &operand;
    } else {
      Combine(tok.op, result, operand, &scratch);
    }
    if (take) TakeValue(result, take);
  }
}

LONG Walker::RowOf(const CGridExprToken& tok, LONG row) {
  if (!tok.hasRow || tok.link < 1) return row;
  CComVariant index;
  Run(tok.link, row, &index, 0);
  switch (index.vt) {
    case VT_I4:
      return static_cast<LONG>(static_cast<uint32_t>(index.lVal) - 1u);
    case VT_I8:
      return static_cast<LONG>(static_cast<uint32_t>(static_cast<uint64_t>(index.llVal)) - 1u);
    case VT_R4:
    case VT_R8: {
      LONG n = 0;
      IntArg(index, &n);
      return static_cast<LONG>(static_cast<uint32_t>(n) - 1u);
    }
    case VT_BSTR:
      return static_cast<LONG>(static_cast<uint32_t>(LeadingInt(plat::BstrView(index.bstrVal))) -
                               1u);
    default:
      return row;
  }
}

void Walker::Operand(size_t i, LONG row, VARIANT* out, int collect) {
  const CGridExprToken& tok = t_[i];
  switch (tok.kind) {
    case kKindText:
      SetText(out, tok.text);
      break;
    case kKindInt:
      SetI4(out, tok.ival);
      break;
    case kKindReal:
      SetR8(out, tok.dval);
      break;
    case kKindName:
      if (bound_ && !tok.hasRow && i < bound_->size() && (*bound_)[i] > 0) {
        // A bound column of the row itself: read in place.
        ClearVariant(out);
        ds_->get_ColumnValue(static_cast<LONG>(static_cast<uint32_t>(row) + 1u), (*bound_)[i],
                             out);
      } else {
        Context(tok, RowOf(tok, row), out);
      }
      break;
    case kKindSubExpr:
      if (tok.link >= 1) Run(tok.link, row, out, collect);
      break;
    case kKindCall:
      Call(i, row, out, collect);
      break;
    default:
      break;
  }
}

void Walker::Argument(const CGridExprToken& tok, LONG row, VARIANT* out) {
  if (tok.op != kOpArgument) return;
  switch (tok.kind) {
    case kKindText:
      SetText(out, tok.text);
      break;
    case kKindInt:
      SetI4(out, tok.ival);
      break;
    case kKindReal:
      SetR8(out, tok.dval);
      break;
    case kKindName:
      Context(tok, RowOf(tok, row), out);
      break;
    case kKindSubExpr:
      if (tok.link >= 1) Run(tok.link, row, out, 0);
      break;
    default:
      break;
  }
}

void Walker::Call(size_t i, LONG row, VARIANT* out, int collect) {
  const CGridExprToken& tok = t_[i];
  const short code = tok.keyword;
  if (code <= 0) return;  // not a function: its arguments are not evaluated
  const int n = std::max<int>(tok.link, 0);
  const int family = code & 0x0F00;
  std::vector<CComVariant> args(static_cast<size_t>(n));
  auto arg_token = [&](int k) -> const CGridExprToken* {
    const size_t at = i + 1 + static_cast<size_t>(k);
    return at < t_.size() ? &t_[at] : nullptr;
  };
  if (family == 0x300) {
    if (n == 0) {
      if (code == kFnCrosstabCount) Execute(code, 0, nullptr, row, out);
      return;
    }
    const CGridExprToken* first = arg_token(0);
    if (!first || !(first->kind == kKindText || first->kind == kKindName)) return;
    CComVariant name(std::u16string_view{first->text});
    Execute(code, 1, &name, row, out);
    return;
  }
  if (family == 0x200) {
    const CGridExprToken* first = arg_token(0);
    if (!first || first->op != kOpArgument || n < 1) return;
    for (int k = 1; k < n; ++k) {
      if (const CGridExprToken* a = arg_token(k)) Argument(*a, row, &args[k]);
    }
    const bool column_form = first->kind == kKindText || first->kind == kKindInt ||
                             first->kind == kKindReal ||
                             (first->kind == kKindName && !first->hasRow);
    if (column_form) {
      if (first->kind == kKindInt) {
        args[0] = CComVariant(LONG{first->ival});
      } else if (first->kind == kKindReal) {
        LONG v = 0;
        IntArg(CComVariant(first->dval), &v);
        args[0] = CComVariant(v);
      } else {
        args[0] = CComVariant(std::u16string_view{first->text});
      }
      Execute(code, n, args.data(), row, out);
    } else {
      Aggregate(code, *first, n, args.data(), row, out, collect);
    }
    return;
  }
  for (int k = 0; k < n; ++k) {
    if (const CGridExprToken* a = arg_token(k)) Argument(*a, row, &args[k]);
  }
  Execute(code, n, args.empty() ? nullptr : args.data(), row, out);
}

void Walker::Context(const CGridExprToken& tok, LONG row, VARIANT* out) {
  ClearVariant(out);
  if (!ds_) return;
  // The dataset's 1-based row; an index past the last row wraps to a row no dataset has, as
  // the index's own reading does.
  const LONG row1 = static_cast<LONG>(static_cast<uint32_t>(row) + 1u);
  LONG v = 0;
  switch (tok.context) {
    case kCtxEmpty:
      return;
    case kCtxCurRow:
      return SetI4(out, row1);
    case kCtxSecondRow:
      return SetI4(out, row2_ + 1);
    case kCtxCount:
    case kCtxLastRow:
      return SetI4(out, Count());
    case kCtxSecondCount:
      if (ds2_) ds2_->get_CountRow(&v);
      return SetI4(out, v);
    case kCtxRealCount:
      ds_->get_RealCount(0, 0, &v);
      return SetI4(out, v);
    case kCtxSecondRealCount:
      if (ds2_) ds2_->get_RealCount(0, 0, &v);
      return SetI4(out, v);
    case kCtxPrevRow:
    case kCtxNextRow:
      ds_->get_NextRow(row1, tok.context == kCtxPrevRow ? -1 : 1, &v);
      return SetI4(out, v);
    case kCtxFirstRow:
      return SetI4(out, Count() >= 1 ? 1 : 0);
    case kCtxLevel:
      return SetI4(out, Level(row1));
    case kCtxStatus:
      ds_->get_RowStatus(row1, &v);
      return SetText(out, StatusLetter(v));
    case kCtxSysStatus:
      ds_->get_SysStatus(row1, &v);
      return SetText(out, StatusLetter(v));
    case kCtxRowPos:
      ds_->get_RowPosition(&v);
      return SetI4(out, v);
    default:
      break;
  }
  const LONG index = TokenColumn(tok);
  if (index > 0) {
    ds_->get_ColumnValue(row1, index, out);
    return;
  }
  if (ds2_) {
    ds2_->get_NameValue(row2_ + 1, tok.name.m_str, out);
    return;
  }
  ds_->get_NameValue(row1, tok.name.m_str, out);
}

// The dataset column of a name token, asked once per walk.
LONG Walker::TokenColumn(const CGridExprToken& tok) {
  const size_t at = static_cast<size_t>(&tok - t_.data());
  if (bound_) return at < bound_->size() ? (*bound_)[at] : ColumnIndex(tok.text);
  if (at < kCachedTokens) {
    if (token_columns_[at] == kUnknownColumn) {
      LONG index = 0;
      if (FAILED(ds_->get_ColumnIndex(tok.name.m_str, &index))) index = 0;
      token_columns_[at] = index;
    }
    return token_columns_[at];
  }
  return ColumnIndex(tok.text);
}

void Walker::GroupForm(short code, LONG row, LONG level, LONG n, VARIANT* out) {
  ClearVariant(out);
  if (n >= level) return;
  const LONG s = StartRow(row + 1, level), e = EndRow(row + 1, level);
  int32_t isum = 0;
  double dsum = 0;
  int count = 0;
  int32_t imin = std::numeric_limits<int32_t>::max(), imax = std::numeric_limits<int32_t>::min();
  double dmin = 1.7e308, dmax = -1.7e308;
  std::u16string tmin(1, u'\xFFFF'), tmax;
  bool imoved = false, dmoved = false, tmoved = false;
  CComVariant v;
  // The dataset's range of a group row holds the rows it sums, without the group row
  // itself, so both ends belong to it (a child group row may stand at either end).
  for (LONG r = e; r >= s && r >= 1; --r) {
    if (Level(r) != n) continue;
    ClearVariant(&v);
    Run(0, r - 1, &v, 1);
    const bool integer = v.vt == VT_I4;
    const bool real = v.vt == VT_R8 || v.vt == VT_R4;
    const double d = v.vt == VT_R4 ? v.fltVal : v.vt == VT_R8 ? v.dblVal : 0;
    switch (code) {
      case kFnSubSum:
        if (integer) {
          isum = static_cast<int32_t>(static_cast<uint32_t>(isum) + static_cast<uint32_t>(v.lVal));
        } else if (real) {
          dsum += d;
        } else {
          return;
        }
        break;
      case kFnSubAvg:
        if (!integer && !real) return;
        dsum += integer ? v.lVal : d;
        ++count;
        break;
      case kFnSubMin:
      case kFnSubMax: {
        const bool min = code == kFnSubMin;
        if (integer) {
          if (min ? v.lVal < imin : v.lVal > imax) {
            (min ? imin : imax) = v.lVal;
            imoved = true;
          }
        } else if (real) {
          if (min ? d < dmin : d > dmax) {
            (min ? dmin : dmax) = d;
            dmoved = true;
          }
        } else if (v.vt == VT_BSTR) {
          const std::u16string_view text = plat::BstrView(v.bstrVal);
          if (min ? text.compare(tmin) < 0 : text.compare(tmax) > 0) {
            (min ? tmin : tmax) = text;
            tmoved = true;
          }
        } else {
          return;
        }
        break;
      }
      default:
        return;
    }
  }
  switch (code) {
    case kFnSubSum:
      if (isum != 0) return SetI4(out, isum);
      if (dsum != 0) return SetR8(out, dsum);
      return;
    case kFnSubAvg:
      if (count > 0) SetR8(out, dsum / count);
      return;
    default: {
      const bool min = code == kFnSubMin;
      if (imoved) return SetI4(out, min ? imin : imax);
      if (dmoved) return SetR8(out, min ? dmin : dmax);
      if (tmoved) return SetText(out, min ? tmin : tmax);
      return;
    }
  }
}

// A sub-list that only adds, subtracts and multiplies columns of the row, left to right, as
// Run folds it: its value is read from the row's cells in place (IDataSetUCells), without a
// variant per cell. Rows whose cells are all 32-bit integers or reals are folded here with
// the operators' rules for numbers; any other row goes the walker's way.
struct Walker::CellFold {
  static constexpr size_t kMax = 8;
  plat::CComPtr<IDataSetUCells> cells;
  std::array<LONG, kMax> cols{};
  std::array<short, kMax> ops{};
  LONG count = 0;

  // The row's value into `out` (VT_I4 or VT_R8); false when a cell is of another kind.
  bool Value(LONG row1, VARIANT* out) const {
    std::array<DataSetCellRef, kMax> read;
    if (FAILED(cells->ReadRowCells(row1, count, cols.data(), read.data()))) return false;
    bool integer = true;
    int32_t i = 0;
    double d = 0;
    for (LONG k = 0; k < count; ++k) {
      const DataSetCellRef& cell = read[static_cast<size_t>(k)];
      if (cell.vt != VT_I4 && cell.vt != VT_R8) return false;
      const bool cell_integer = cell.vt == VT_I4;
      const auto ci = static_cast<int32_t>(cell.integer);
      if (k == 0) {
        integer = cell_integer;
        i = ci;
        d = cell.number;
        continue;
      }
      if (integer && cell_integer) {
        // 32-bit integers wrap around, as the operators make them.
        const auto ua = static_cast<uint32_t>(i), ub = static_cast<uint32_t>(ci);
        i = static_cast<int32_t>(ops[static_cast<size_t>(k)] == kOpAdd        ? ua + ub
                                 : ops[static_cast<size_t>(k)] == kOpSubtract ? ua - ub
                                                                              : ua * ub);
        continue;
      }
      const double x = integer ? i : d;
      const double y = cell_integer ? ci : cell.number;
      d = ops[static_cast<size_t>(k)] == kOpAdd        ? x + y
          : ops[static_cast<size_t>(k)] == kOpSubtract ? x - y
                                                       : x * y;
      integer = false;
    }
    if (integer) {
      out->vt = VT_I4;
      out->lVal = i;
    } else {
      out->vt = VT_R8;
      out->dblVal = d;
    }
    return true;
  }
};

bool Walker::PlanCellFold(int start, CellFold* fold) {
  if (start < 1) return false;
  for (size_t i = static_cast<size_t>(start); i < t_.size() && IsOperator(t_[i].op); ++i) {
    const CGridExprToken& tok = t_[i];
    const bool first = i == static_cast<size_t>(start);
    const bool op_ok = first ? tok.op == kOpLoad
                             : tok.op == kOpAdd || tok.op == kOpSubtract || tok.op == kOpMultiply;
    if (!op_ok || tok.kind != kKindName || tok.hasRow || tok.context != kCtxColumn) return false;
    if (fold->count == static_cast<LONG>(CellFold::kMax)) return false;
    const LONG index = TokenColumn(tok);
    if (index <= 0) return false;
    fold->cols[static_cast<size_t>(fold->count)] = index;
    fold->ops[static_cast<size_t>(fold->count)] = tok.op;
    ++fold->count;
  }
  if (fold->count == 0) return false;
  fold->cells = plat::ComQuery<IDataSetUCells>(ds_);
  return fold->cells != nullptr;
}

void Walker::Aggregate(short code, const CGridExprToken& first, int n, VARIANT* args, LONG row,
                       VARIANT* out, int collect) {
  ClearVariant(out);
  if (!ds_) return;
  const bool sub = (code & 0xF0) == 0x10;
  const short base = static_cast<short>(sub ? code - 0x10 : code);
  LONG from = 1, to = Count();
  if (sub) {
    LONG level = Level(row + 1);
    LONG given = 0;
    if (n >= 2 && IntArg(args[1], &given) && given > 0) level = given;
    from = StartRow(row + 1, level);
    to = EndRow(row + 1, level);
  }
  CComVariant running, value, scratch;
  CellFold fold;
  const bool folded = !collect && first.kind == kKindSubExpr && PlanCellFold(first.link, &fold);
  for (LONG r = from; r <= to && r >= 1; ++r) {
    if (Level(r) != 0) continue;
    ClearVariant(&value);
    if (!folded || !fold.Value(r, &value)) {
      if (first.kind == kKindSubExpr) {
        if (first.link >= 1) Run(first.link, r - 1, &value, collect);
      } else {
        Context(first, RowOf(first, r - 1), &value);
      }
    }
    if (base == kFnSum || base == kFnAvg) {
      AddValues(running, value, &scratch);
      std::swap(static_cast<VARIANT&>(running), static_cast<VARIANT&>(scratch));
    } else {
      const int op = base == kFnMin ? kOpLessEqual : kOpGreaterEqual;
      if (!CompareValues(running, value, op)) {
        std::swap(static_cast<VARIANT&>(running), static_cast<VARIANT&>(value));
      }
    }
  }
  if (base == kFnAvg) {
    LONG count = 0;
    if (sub) {
      ds_->get_RealCount(from, to, &count);
    } else {
      ds_->get_RealCount(0, 0, &count);
    }
    if (count < 1) return;
    DivideValues(running, CComVariant(count), out);
    return;
  }
  CopyVariant(out, &running);
}

void Walker::Execute(short code, int n, VARIANT* args, LONG row, VARIANT* out) {
  ClearVariant(out);
  if (!ds_ || code <= 0) return;
  LONG v = 0, k = 0;
  auto has = [&](int i) { return i < n && args; };
  auto int_arg = [&](int i, LONG* value) { return has(i) && IntArg(args[i], value); };
  auto text_of = [&](int i, std::u16string* s) { return has(i) && AsText(args[i], s); };
  switch (code) {
    case kFnCurRow:
      return SetI4(out, row + 1);
    case kFnCurLevel:
      return SetI4(out, Level(row + 1));
    case kFnCurStatus:
      ds_->get_RowStatus(row + 1, &v);
      return SetText(out, StatusLetter(v));
    case kFnCount:
      return SetI4(out, Count());
    case kFnRealCount:
      ds_->get_RealCount(-1, -1, &v);
      return SetI4(out, v);
    case kFnSubCount: {
      const LONG level = Level(row + 1);
      if (n == 2) {
        LONG child = 0;
        if (!int_arg(1, &child) || child < 1) child = 0;
        if (level <= child) return SetI4(out, 0);
        const LONG s = StartRow(row + 1, level), e = EndRow(row + 1, level);
        LONG groups = 0;
        for (LONG r = std::max<LONG>(s, 1); r <= e; ++r) groups += Level(r) == child;
        return SetI4(out, groups);
      }
      const LONG s = StartRow(row + 1, level), e = EndRow(row + 1, level);
      return SetI4(out, (s > e || (s == 0 && e == 0)) ? 0 : e - s + 1);
    }
    case kFnSubRealCount: {
      LONG level = 0;
      if (!int_arg(0, &level) || level < 1) level = Level(row + 1);
      ds_->get_RealCount(StartRow(row + 1, level), EndRow(row + 1, level), &v);
      return SetI4(out, v);
    }
    case kFnPrevRow:
    case kFnNextRow:
      if (!int_arg(0, &k)) k = 1;
      ds_->get_NextRow(
          row + 1, code == kFnPrevRow ? static_cast<LONG>(0u - static_cast<uint32_t>(k)) : k, &v);
      return SetI4(out, v);
    case kFnFirstRow:
    case kFnLastRow: {
      if (n == 0) return SetI4(out, code == kFnFirstRow ? (Count() >= 1 ? 1 : 0) : Count());
      LONG level = 0;
      if (!int_arg(0, &level) || level < 1) level = Level(row + 1);
      return SetI4(out, code == kFnFirstRow ? StartRow(row + 1, level) : EndRow(row + 1, level));
    }
    case kFnLevel:
    case kFnStatus:
    case kFnSysStatus: {
      LONG r = 0;
      if (!int_arg(0, &r) || r < 1) r = row + 1;
      if (code == kFnLevel) return SetI4(out, Level(r));
      if (code == kFnStatus) {
        ds_->get_RowStatus(r, &v);
      } else {
        ds_->get_SysStatus(r, &v);
      }
      return SetText(out, StatusLetter(v));
    }
    case kFnSecondRow:
      return SetI4(out, row2_ + 1);
    case kFnSecondCount:
      if (ds2_) ds2_->get_CountRow(&v);
      return SetI4(out, v);
    case kFnSecondRealCount:
      if (ds2_) ds2_->get_RealCount(-1, -1, &v);
      return SetI4(out, v);
    case kFnRowPos:
      ds_->get_RowPosition(&v);
      return SetI4(out, v);
    case kFnSum:
    case kFnMin:
    case kFnMax:
    case kFnAvg:
    case kFnSubSum:
    case kFnSubMin:
    case kFnSubMax:
    case kFnSubAvg: {
      if (!has(0)) return;
      LONG c = 0;
      if (args[0].vt == VT_BSTR) {
        c = ColumnIndex(plat::BstrView(args[0].bstrVal));
      } else if (args[0].vt == VT_I4) {
        c = args[0].lVal;
      }
      if (c < 1) return;
      const bool sub = (code & 0xF0) == 0x10;
      LONG s = 0, e = 0;
      if (sub) {
        const LONG level = Level(row + 1);
        if (n == 2) {
          LONG child = 0;
          if (!int_arg(1, &child) || child < 1) child = 0;
          return GroupForm(code, row, level, child, out);
        }
        s = StartRow(row + 1, level);
        e = EndRow(row + 1, level);
      }
      switch (sub ? code - 0x10 : code) {
        case kFnSum:
          ds_->get_Sum(c, s, e, out);
          return;
        case kFnMin:
          ds_->get_Min(c, s, e, out);
          return;
        case kFnMax:
          ds_->get_Max(c, s, e, out);
          return;
        default: {
          DOUBLE avg = 0;
          ds_->get_Avg(c, s, e, &avg);
          return SetR8(out, avg);
        }
      }
    }
    case kFnCrosstabCount: {
      LONG count = 0;
      for (LONG i = 1; ColumnIndex(u"xkeyname_" + NumberText(i)) > 0; ++i) count = i;
      return SetI4(out, count);
    }
    case kFnCrosstabSum:
    case kFnCrosstabAvg:
    case kFnCrosstabMin:
    case kFnCrosstabMax: {
      std::u16string prefix;
      if (!text_of(0, &prefix)) return;
      CComVariant acc, value, scratch;
      LONG found = 0;
      bool taken = false;
      for (LONG i = 1;; ++i) {
        const std::u16string name = prefix + u"_" + NumberText(i);
        const LONG index = ColumnIndex(name);
        if (index <= 0) break;
        found = i;
        VariantClear(&value);
        ds_->get_ColumnValue(row + 1, index, &value);
        if (value.vt == VT_EMPTY) continue;
        if (code == kFnCrosstabSum || code == kFnCrosstabAvg) {
          AddValues(acc, value, &scratch);
          acc = scratch;
        } else if (!taken) {
          acc = value;
          taken = true;
        } else if (!CompareValues(acc, value,
                                  code == kFnCrosstabMin ? kOpLessEqual : kOpGreaterEqual)) {
          acc = value;
        }
      }
      if (code == kFnCrosstabAvg) {
        if (found == 0 || FAILED(ChangeVariantType(&acc, VT_R8))) return;
        DivideValues(acc, CComVariant(found), out);
        return;
      }
      CopyVariant(out, &acc);
      return;
    }
    case kFnString:
    case kFnInteger:
    case kFnNumber: {
      if (!has(0)) return;
      if (code == kFnInteger) {
        LONG i = 0;
        if (ToI4(args[0], &i)) SetI4(out, i);
        return;
      }
      CComVariant c(args[0]);
      const VARTYPE to = code == kFnString ? VT_BSTR : VT_R8;
      if (c.vt == VT_I8 ? VariantChangeTypeI8(&c, to) != 0 : FAILED(ChangeVariantType(&c, to)))
        return;
      CopyVariant(out, &c);
      return;
    }
    case kFnUpper:
    case kFnLower: {
      std::u16string s;
      if (!text_of(0, &s)) return;
      for (char16_t& c : s) c = code == kFnUpper ? ToUpperSimple(c) : ToLowerSimple(c);
      return SetText(out, s);
    }
    case kFnLeft:
    case kFnRight:
    case kFnMid: {
      std::u16string s;
      if (!text_of(0, &s)) return;
      if (n < 2) return SetText(out, s);
      LONG a = 0;
      if (!int_arg(1, &a)) a = 0;
      const LONG len = static_cast<LONG>(std::min<size_t>(s.size(), 0x7FFFFFFF));
      if (code == kFnLeft) return SetText(out, a < 1 ? u"" : s.substr(0, std::min(a, len)));
      if (code == kFnRight) {
        return SetText(out, a < 1 ? u"" : s.substr(static_cast<size_t>(len - std::min(a, len))));
      }
      const LONG start = std::max<LONG>(a, 1);
      if (start > len) return SetText(out, u"");
      LONG count = len - start + 1;
      if (n >= 3) {
        LONG m = 0;
        if (!int_arg(2, &m)) m = 0;
        if (m < 1) return SetText(out, u"");
        count = std::min(count, m);
      }
      return SetText(out, s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
    }
    case kFnSpace: {
      if (!has(0)) return SetText(out, u"");
      LONG m = 0;
      if (!IntArg(args[0], &m)) m = 0;
      if (m < 1) return SetText(out, u"");
      return SetText(out, std::u16string(std::min<size_t>(m, kGridExprTextLimit), u' '));
    }
    case kFnFill: {
      if (n < 2) return;
      std::u16string s;
      if (!AsText(args[0], &s)) return SetText(out, u"");
      if (s.empty()) return;
      LONG m = 0;
      if (!IntArg(args[1], &m)) m = static_cast<LONG>(std::min<size_t>(s.size(), 0x7FFFFFFF));
      if (m < 1) return SetText(out, u"");
      return SetText(out, std::u16string(std::min<size_t>(m, kGridExprTextLimit), s[0]));
    }
    case kFnLTrim:
    case kFnRTrim:
    case kFnTrim: {
      std::u16string s;
      if (!has(0)) return SetText(out, u"");
      if (!AsText(args[0], &s)) return SetText(out, u"");
      size_t a = 0, b = s.size();
      if (code != kFnRTrim)
        while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
      if (code != kFnLTrim)
        while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
      return SetText(out, s.substr(a, b - a));
    }
    case kFnLen: {
      if (!has(0)) return;
      CComVariant c(args[0]);
      if (VariantChangeTypeI8(&c, VT_BSTR) != 0) return SetI4(out, -1);
      return SetI4(
          out, static_cast<LONG>(std::min<size_t>(plat::BstrView(c.bstrVal).size(), 0x7FFFFFFF)));
    }
    case kFnDisplayFormat: {
      if (n < 2 || args[1].vt != VT_BSTR) return;
      CComVariant c(args[0]);
      if (VariantChangeTypeI8(&c, VT_BSTR) != 0) return;
      return SetText(out,
                     FormatDisplayText(plat::BstrView(args[1].bstrVal), plat::BstrView(c.bstrVal)));
    }
    case kFnGreatest:
    case kFnLeast: {
      if (!has(0)) return;
      if (n == 1) {
        CopyVariant(out, &args[0]);
        return;
      }
      CComVariant a(args[0]), b(args[1]);
      // The comparison turns a number into text when the other side is text, and the
      // winner is given in that form.
      if (a.vt == VT_BSTR || b.vt == VT_BSTR) {
        std::u16string ta, tb;
        if (AsText(a, &ta)) a = CComVariant(std::u16string_view{ta});
        if (AsText(b, &tb)) b = CComVariant(std::u16string_view{tb});
      }
      const bool first = CompareValues(a, b, code == kFnGreatest ? kOpGreaterEqual : kOpLessEqual);
      CopyVariant(out, first ? &a : &b);
      return;
    }
    case kFnAbs: {
      if (!has(0)) return SetR8(out, 0);
      const VARIANT& x = args[0];
      if (x.vt == VT_I4 || x.vt == VT_I2) {
        const int32_t i = x.vt == VT_I4 ? x.lVal : x.iVal;
        return SetI4(out, i < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(i)) : i);
      }
      if (x.vt == VT_I8) {
        const int64_t i = x.llVal;
        VariantAssignI8(out, i < 0 ? static_cast<int64_t>(0u - static_cast<uint64_t>(i)) : i);
        return;
      }
      double d = 0;
      if (!ToReal(x, &d)) return SetR8(out, 0);
      return SetR8(out, std::fabs(d));
    }
    case kFnCeil:
    case kFnFloor:
    case kFnRound:
    case kFnTruncate: {
      double d = 0;
      if (!has(0) || !ToReal(args[0], &d)) return SetR8(out, 0);
      LONG digits = 0;
      if (has(1) && ToI4(args[1], &digits)) digits = std::max<LONG>(digits, 0);
      if (code == kFnRound) {
        const double scale = std::pow(10.0, static_cast<double>(std::min<LONG>(digits, 400)));
        double t = d * scale;
        t = t <= 0 ? std::ceil(t - 0.5) : std::floor(t + 0.5);
        return SetR8(out, t / scale);
      }
      const std::string text = SixDecimals(d);
      if (code == kFnTruncate) {
        const size_t dot = text.find('.');
        std::string cut = text;
        if (dot != std::string::npos && digits <= 6) cut = text.substr(0, dot + 1 + digits);
        return SetR8(out, ReadFixed(cut));
      }
      const double integer = IntegerPartOf(text);
      const bool negative = !text.empty() && text[0] == '-';
      const bool rest = DecimalsNonZero(text);
      if (code == kFnCeil) return SetR8(out, !negative && rest ? integer + 1 : integer);
      return SetR8(out, negative && rest ? integer - 1 : integer);
    }
    case kFnIf: {
      if (n < 2) return;
      bool yes = false;
      if (args[0].vt == VT_I4) {
        yes = args[0].lVal != 0;
      } else {
        yes = LogicValues(args[0], CComVariant(LONG{1}), kOpAnd) == 1;
      }
      if (yes) {
        CopyVariant(out, &args[1]);
      } else if (n >= 3) {
        CopyVariant(out, &args[2]);
      }
      return;
    }
    case kFnDecode: {
      if (n < 2) return;
      std::u16string key;
      if (!AsText(args[0], &key)) return;
      for (int i = 1; i + 1 < n; i += 2) {
        std::u16string value;
        if (AsText(args[i], &value) && value == key) {
          CopyVariant(out, &args[i + 1]);
          return;
        }
      }
      if (n % 2 == 0) CopyVariant(out, &args[n - 1]);
      return;
    }
    default:
      return;
  }
}

}  // namespace

void CGridExpr::Bind(IDataSetU* dataset) {
  Compile();
  bound_dataset_ = dataset;
  bound_columns_.assign(tokens_.size(), 0);
  compare_column_ = 0;
  binary_op_ = 0;
  if (!dataset) return;
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const CGridExprToken& t = tokens_[i];
    if (t.kind != kKindName || t.context != kCtxColumn) continue;
    LONG index = 0;
    if (FAILED(dataset->get_ColumnIndex(t.name.m_str, &index))) index = 0;
    bound_columns_[i] = index;
  }
  // "<operand> <operator> <operand>" and nothing after it, each operand a bound column of
  // the row or a number: the walk would load the first and apply the operator with the second.
  const auto plain_operand = [&](size_t i) {
    const CGridExprToken& t = tokens_[i];
    return t.kind == kKindInt || t.kind == kKindReal ||
           (t.kind == kKindName && !t.hasRow && bound_columns_[i] > 0);
  };
  if (tokens_.size() >= 2 && tokens_[0].op == kOpLoad && tokens_[1].op != kOpLoad &&
      IsOperator(tokens_[1].op) && (tokens_.size() == 2 || !IsOperator(tokens_[2].op)) &&
      plain_operand(0) && plain_operand(1)) {
    binary_op_ = tokens_[1].op;
  }
  // "<column> <comparison> <number>" and nothing after it: the walk would load the column's
  // value, compare it with the number and leave the comparison's 0 or 1.
  if (tokens_.size() < 2 || bound_columns_[0] <= 0) return;
  const CGridExprToken& load = tokens_[0];
  const CGridExprToken& compare = tokens_[1];
  if (load.op != kOpLoad || load.kind != kKindName || load.hasRow) return;
  if (compare.op < kOpEqual || compare.op > kOpLessEqual) return;
  if (compare.kind != kKindInt && compare.kind != kKindReal) return;
  if (tokens_.size() > 2 && IsOperator(tokens_[2].op)) return;
  if (compare.kind == kKindInt) {
    SetI4(&compare_value_, compare.ival);
  } else {
    SetR8(&compare_value_, compare.dval);
  }
  compare_op_ = compare.op;
  compare_column_ = bound_columns_[0];
}

int CGridExpr::EvaluateTruth(IDataSetU* dataset, LONG row) const {
  CComVariant value;
  if (compare_column_ > 0 && dataset && dataset == bound_dataset_) {
    dataset->get_ColumnValue(row + 1, compare_column_, &value);
    if (CombineIntegersInPlace(compare_op_, &value, compare_value_)) return value.lVal;
    return CompareValues(value, compare_value_, compare_op_) != 0 ? 1 : 0;
  }
  Evaluate(dataset, nullptr, row, 0, 0, &value, 0);
  switch (value.vt) {  // the conversions to a boolean that need no conversion call
    case VT_EMPTY:
      return 0;
    case VT_I4:
      return value.lVal != 0 ? 1 : 0;
    case VT_BOOL:
      return value.boolVal != 0 ? 1 : 0;
    default:
      break;
  }
  if (FAILED(ChangeVariantType(&value, VT_BOOL))) return 0;
  return value.boolVal ? 1 : 0;
}

int CGridExpr::Evaluate(IDataSetU* dataset, IDataSetU* dataset2, LONG row, LONG row2, int start,
                        VARIANT* out, int collect) const {
  if (!out) return 0;
  ClearVariant(out);
  const long compiled = Compile();
  if (tokens_.empty()) {
    if (compiled < 0) {
      out->vt = VT_BSTR;
      out->bstrVal = plat::AllocBstr(u"Error");
    }
    return 0;
  }
  if (start < 0 || static_cast<size_t>(start) >= tokens_.size()) return 0;
  const bool bound =
      dataset && dataset == bound_dataset_ && bound_columns_.size() == tokens_.size();
  if (bound && binary_op_ != 0 && start == 0 && !collect) {
    // The two operands read straight into place, then the operator the walk would apply.
    const LONG row1 = static_cast<LONG>(static_cast<uint32_t>(row) + 1u);
    const auto read = [&](size_t i, VARIANT* value) {
      const CGridExprToken& t = tokens_[i];
      if (t.kind == kKindInt) return SetI4(value, t.ival);
      if (t.kind == kKindReal) return SetR8(value, t.dval);
      dataset->get_ColumnValue(row1, bound_columns_[i], value);
    };
    WorkValue operand, scratch;
    read(0, out);
    read(1, &operand);
    Combine(binary_op_, out, operand, &scratch);
    return static_cast<int>(tokens_.size());
  }
  Walker walker(tokens_, dataset, dataset2, row2, bound ? &bound_columns_ : nullptr);
  walker.Run(start, row, out, collect);
  return static_cast<int>(tokens_.size());
}
